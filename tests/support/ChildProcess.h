// What the tests that fork a child check of how it ended (POSIX only).
#ifndef TESTS_SUPPORT_CHILDPROCESS_H
#define TESTS_SUPPORT_CHILDPROCESS_H

#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

// Waits for the child `pid`: success when a signal `signalNumber` ended it,
// otherwise a failure that says how it ended.
inline ::testing::AssertionResult EndedBySignal(pid_t pid, int signalNumber) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return ::testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
  }
  if (!WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the child exited with status " << WEXITSTATUS(status);
  }
  if (WTERMSIG(status) != signalNumber) {
    return ::testing::AssertionFailure() << "the child ended by signal " << WTERMSIG(status);
  }
  return ::testing::AssertionSuccess();
}

#endif  // !_WIN32

#endif  // TESTS_SUPPORT_CHILDPROCESS_H

// The pending temporary on POSIX: handlers of the signals that end a run
// remove it, then let the signal end the process.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/PendingTemporary.h"

namespace {

// Every signal whose default action ends the process, but SIGKILL, which
// nothing can catch (SIGSTOP only stops it), and SIGXFSZ, which is ignored
// instead: a write past the file size limit then fails and is reported. The
// real-time signals end it too; they are added at run time, as SIGRTMIN is no
// constant.
constexpr int kCleanupSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#if defined(__linux__)
    SIGSTKFLT, SIGPOLL, SIGPWR,
#endif
};

// The signals above and the real-time ones, as a set.
void CleanupSignals(sigset_t* set) {
  sigemptyset(set);
  for (const int signalNumber : kCleanupSignals) {
    sigaddset(set, signalNumber);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    sigaddset(set, signalNumber);
  }
#endif
}

// The highest signal number there is, the real-time ones included.
int LastSignal() {
#if defined(SIGRTMAX)
  return SIGRTMAX;
#else
  return NSIG - 1;
#endif
}

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemovePendingAndDie(int signalNumber) {
  PendingName& pending = ThePendingName();
  if (pending.set != 0) {
    static_cast<void>(unlink(pending.name));
    pending.set = 0;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(signalNumber, &action, nullptr));
  // Delivered when the handler returns, with the default action: the process
  // dies of the signal, as its parent expects.
  static_cast<void>(raise(signalNumber));
}

}  // namespace

PendingGuard::PendingGuard() {
  sigset_t blocked;
  CleanupSignals(&blocked);
  // With valid arguments it cannot fail.
  static_cast<void>(sigprocmask(SIG_BLOCK, &blocked, &m_saved));
}

// A signal that arrived meanwhile is delivered here.
PendingGuard::~PendingGuard() {
  static_cast<void>(sigprocmask(SIG_SETMASK, &m_saved, nullptr));
}

// The handlers remove the name as it is.
bool KeepPlatformPendingName(const char*) {
  return true;
}

void IgnoreFileSizeSignal() {
  // A write past RLIMIT_FSIZE then fails with EFBIG and is reported. Setting
  // the disposition of a valid signal cannot fail.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

// Each time, once a run: it holds in a forked child too.
void PrepareForOutputFiles() {
  IgnoreFileSizeSignal();
  sigset_t cleanup;
  CleanupSignals(&cleanup);
  const int last = LastSignal();
  for (int signalNumber = 1; signalNumber <= last; ++signalNumber) {
    if (sigismember(&cleanup, signalNumber) != 1) {
      continue;
    }
    struct sigaction old;
    // A signal ignored by whoever started us (nohup) stays ignored, and one
    // already handled is left as it is.
    if (sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemovePendingAndDie;
    // Another of them arriving meanwhile waits, and finds the file gone.
    action.sa_mask = cleanup;
    // Without the handler an interrupted run leaves its temporary file, no
    // worse than before; there is no one to tell.
    static_cast<void>(sigaction(signalNumber, &action, nullptr));
  }
}

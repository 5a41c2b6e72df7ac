// The pending temporary on POSIX: handlers of the signals that end a run
// remove it, then let the signal end the process.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/PendingTemporary.h"

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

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
  sigemptyset(&blocked);
  for (const int signalNumber : kCleanupSignals) {
    sigaddset(&blocked, signalNumber);
  }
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

// Each time: a few calls beside a file's, and it holds in a forked child too.
void PrepareForOutputFiles() {
  IgnoreFileSizeSignal();
  for (const int signalNumber : kCleanupSignals) {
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
    sigemptyset(&action.sa_mask);
    for (const int other : kCleanupSignals) {
      sigaddset(&action.sa_mask, other);
    }
    // Without the handler an interrupted run leaves its temporary file, no
    // worse than before; there is no one to tell.
    static_cast<void>(sigaction(signalNumber, &action, nullptr));
  }
}

#include "platform/PendingTemporary.h"

#include <csignal>
#include <cstring>

#include "platform/FileSystem.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The name the cleanup handlers remove; g_pendingSet says whether it is valid.
char g_pendingName[kMaxTemporaryName];
volatile std::sig_atomic_t g_pendingSet = 0;

#if defined(_WIN32)
// The console's control handler runs on a thread of its own: it takes this
// lock, and never gives it back, since the process ends after it.
SRWLOCK g_pendingLock = SRWLOCK_INIT;
// The pending name as the handler removes it, widened in advance.
wchar_t g_pendingWide[kMaxTemporaryName];
#else
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif

}  // namespace

void SetPendingLocked(const char* name) {
  g_pendingSet = 0;
  if (name == nullptr || std::strlen(name) >= sizeof g_pendingName) {
    return;
  }
#if defined(_WIN32)
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, g_pendingWide,
                          kMaxTemporaryName) <= 0) {
    return;
  }
#endif
  std::memcpy(g_pendingName, name, std::strlen(name) + 1);
  g_pendingSet = 1;
}

void ForgetPendingLocked(const char* path) {
  if (g_pendingSet != 0 && std::strcmp(path, g_pendingName) == 0) {
    g_pendingSet = 0;
  }
}

void SetPendingTemporary(const char* name) {
  const PendingGuard guard;
  SetPendingLocked(name);
}

#if defined(_WIN32)

PendingGuard::PendingGuard() {
  AcquireSRWLockExclusive(&g_pendingLock);
}

PendingGuard::~PendingGuard() {
  ReleaseSRWLockExclusive(&g_pendingLock);
}

namespace {

// Runs on a thread of its own, while the main thread may be writing the file:
// it is shared for deletion, so it goes once its last handle closes, as the
// process ends.
BOOL WINAPI RemovePendingOnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&g_pendingLock);
    if (g_pendingSet != 0) {
      static_cast<void>(DeleteFileW(g_pendingWide));
      g_pendingSet = 0;
    }
  }
  // The next handler, the system's, ends the process as it would have.
  return FALSE;
}

}  // namespace

// Windows has no SIGXFSZ: a write past a quota fails and is reported.
void IgnoreFileSizeSignal() {}

// A console whose Ctrl+C was turned off by whoever started the process does
// not call the handler for it, so that stays as it was.
void PrepareForOutputFiles() {
  static bool prepared = false;
  if (prepared) {
    return;
  }
  prepared = true;
  // Without the handler an interrupted run leaves its temporary file; there
  // is no one to tell.
  static_cast<void>(SetConsoleCtrlHandler(RemovePendingOnControl, TRUE));
}

#else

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

namespace {

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemovePendingAndDie(int signalNumber) {
  if (g_pendingSet != 0) {
    static_cast<void>(unlink(g_pendingName));
    g_pendingSet = 0;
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

void IgnoreFileSizeSignal() {
  // A write past RLIMIT_FSIZE then fails with EFBIG and is reported. Setting
  // the disposition of a valid signal cannot fail.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

int RunMain(int argc, char** argv, int (*entry)(int, char**)) {
  // From the first line on: also while a piped image is copied.
  IgnoreFileSizeSignal();
  return entry(argc, argv);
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

#endif

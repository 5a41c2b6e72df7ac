// The pending temporary on Windows: a console control handler removes it.
#include <windows.h>

#include "platform/PendingTemporary.h"

namespace {

// The console's control handler runs on a thread of its own: it takes this
// lock, and never gives it back, since the process ends after it.
SRWLOCK pendingLock = SRWLOCK_INIT;
// The pending name as the handler removes it, widened in advance.
wchar_t pendingWide[kMaxTemporaryName];

// Runs on a thread of its own, while the main thread may be writing the file:
// it is shared for deletion, so it goes once its last handle closes, as the
// process ends.
BOOL WINAPI RemovePendingOnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&pendingLock);
    PendingName& pending = ThePendingName();
    if (pending.set != 0) {
      static_cast<void>(DeleteFileW(pendingWide));
      pending.set = 0;
    }
  }
  // The next handler, the system's, ends the process as it would have.
  return FALSE;
}

}  // namespace

PendingGuard::PendingGuard() {
  AcquireSRWLockExclusive(&pendingLock);
}

PendingGuard::~PendingGuard() {
  ReleaseSRWLockExclusive(&pendingLock);
}

bool KeepPlatformPendingName(const char* name) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, pendingWide,
                             kMaxTemporaryName) > 0;
}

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

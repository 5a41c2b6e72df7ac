// The pending temporary as the seam's file calls keep it: they change the
// file and the name together, under a guard the cleanup handlers respect.
// The public side (SetPendingTemporary, PrepareForOutputFiles) is in
// FileSystem.h. The name is kept in PendingTemporary.cpp; the guard and the
// handlers that remove the file are each platform's own, in
// PendingTemporaryPosix.cpp and PendingTemporaryWindows.cpp.
#ifndef PLATFORM_PENDINGTEMPORARY_H
#define PLATFORM_PENDINGTEMPORARY_H

#include <csignal>

#include "platform/FileSystem.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

// Keeps the cleanup handlers out while the pending name and the file it names
// change together, so that they see both before or both after.
class PendingGuard {
 public:
  PendingGuard();
  ~PendingGuard();
  PendingGuard(const PendingGuard&) = delete;
  PendingGuard& operator=(const PendingGuard&) = delete;

 private:
#if !defined(_WIN32)
  sigset_t m_saved;
#endif
};

// The name the cleanup handlers remove; `set` says whether it is valid.
struct PendingName {
  char name[kMaxTemporaryName];
  volatile std::sig_atomic_t set;
};
// The one pending name of the process, which the handlers read.
PendingName& ThePendingName();

// Under a PendingGuard: `name` becomes the pending temporary; null clears it.
void SetPendingLocked(const char* name);
// Under a PendingGuard: `path` no longer names the pending file.
void ForgetPendingLocked(const char* path);
// What a platform keeps beside a name that is becoming pending, made before
// it is: false when it cannot, and the name is then not pending.
bool KeepPlatformPendingName(const char* name);

#endif  // PLATFORM_PENDINGTEMPORARY_H

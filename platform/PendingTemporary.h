// The pending temporary as the seam's file calls keep it: they change the
// file and the name together, under a guard the cleanup handlers respect.
// The public side (SetPendingTemporary, PrepareForOutputFiles) is in
// FileSystem.h.
#ifndef PLATFORM_PENDINGTEMPORARY_H
#define PLATFORM_PENDINGTEMPORARY_H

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

// Under a PendingGuard: `name` becomes the pending temporary; null clears it.
void SetPendingLocked(const char* name);
// Under a PendingGuard: `path` no longer names the pending file.
void ForgetPendingLocked(const char* path);

#endif  // PLATFORM_PENDINGTEMPORARY_H

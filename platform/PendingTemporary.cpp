/*
 * Holds the process's one pending temporary name, whose `set` flag is lowered before the name
 * changes and raised only once the new one is stored whole.
 */
#include "platform/PendingTemporary.h"

#include <cstring>

namespace {

PendingName pendingName = {};

}  // namespace

PendingName& ThePendingName() {
  return pendingName;
}

void SetPendingLocked(const char* name) {
  pendingName.set = 0;
  // A name must leave room for its NUL.
  if (name == nullptr || std::strlen(name) >= sizeof pendingName.name ||
      !KeepPlatformPendingName(name)) {
    return;
  }
  std::memcpy(pendingName.name, name, std::strlen(name) + 1);
  pendingName.set = 1;
}

void ForgetPendingLocked(const char* path) {
  if (pendingName.set != 0 && std::strcmp(path, pendingName.name) == 0) {
    pendingName.set = 0;
  }
}

void SetPendingTemporary(const char* name) {
  const PendingGuard guard;
  SetPendingLocked(name);
}

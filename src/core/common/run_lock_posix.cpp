// The run lock on POSIX systems: flock on the open folder. The lock belongs to the open folder,
// which the process's end closes; the descriptor is not inherited by programs it starts.
#include "common/run_lock.h"

#include <cerrno>
#include <sys/file.h>

namespace lumora {

LockResult LockFolder(UniqueFile &folder, const FileStatus &, LockUse use, UniqueFile &token) {
  const int operation = (use == LockUse::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc = 0;
  while ((rc = flock(static_cast<int>(folder.Native()), operation)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    token = std::move(folder);
    return LockResult::Locked;
  }
  // Other failures (a network file system without locks) leave the run unlocked rather than
  // refusing it.
  return errno == EWOULDBLOCK ? LockResult::InUse : LockResult::NotLockable;
}

} // namespace lumora

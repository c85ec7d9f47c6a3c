// Runs that keep out of each other's way: a run locks the folders it writes into or deletes from,
// and a second run that finds such a lock does not start. The system releases the locks when the
// process ends, also when it crashes, so nothing stale is ever left behind; and nothing is
// written into the folders: the lock is on the folder itself (flock on POSIX), or on a named
// system object that stands for it (Windows), so no file shows up in a listing, a ZIP or a count
// of pictures.
#pragma once

#include "common/errors.h"
#include "common/file_system.h"

#include <string>
#include <vector>

namespace lumora {

enum class LockUse {
  Shared,    // runs that only add new folders of their own side by side (imports into one place)
  Exclusive, // a run that replaces or deletes files there
};

enum class LockResult {
  Locked,      // held until the RunLock is destroyed
  InUse,       // another run holds a lock that excludes this one
  NotLockable, // the folder cannot be opened, or its file system has no locks: nothing is held
};

// The locks one run holds, identified by the folders themselves (their volume and file number),
// so that two spellings of one folder ("card/" and a link to it) meet on one lock. Locks of the
// same process exclude each other as those of two processes do.
class RunLock {
public:
  RunLock() = default;
  RunLock(RunLock &&) = default;
  RunLock &operator=(RunLock &&) = default;

  // Locks `folder` for `use`. A folder this RunLock holds already is not locked a second time
  // (lock the exclusive use first).
  LockResult Add(const std::string &folder, LockUse use);
  // True when at least one folder is locked.
  bool Holds() const { return !held_.empty(); }

private:
  struct Held {
    FileStatus folder;
    UniqueFile token; // the open folder (POSIX) or the named object (Windows)
  };
  std::vector<Held> held_;
};

// The platform's lock on one opened folder: takes the lock and hands what holds it to `token`.
LockResult LockFolder(UniqueFile &folder, const FileStatus &status, LockUse use, UniqueFile &token);

// "\"<folder>\" is in use by another Lumora run", the folder without a trailing separator.
std::string InUseText(const std::string &folder);

// A run that cannot begin because another Lumora run holds the folder; says InUseText.
class FolderInUse : public RunNotStarted {
public:
  explicit FolderInUse(const std::string &folder) : RunNotStarted(InUseText(folder)) {}
};

} // namespace lumora

// Locks of a run on its folders (see the header); the platform's lock itself is in
// run_lock_posix.cpp and run_lock_windows.cpp.
#include "common/run_lock.h"

#include "common/display_text.h"
#include "common/paths.h"

namespace lumora {

namespace {

constexpr std::uint32_t kTypeBits = 0170000;
constexpr std::uint32_t kFolderType = 0040000;

// The folder above `path` (one with links resolved), or empty at a root.
std::string FolderAbove(const std::string &path) {
  std::string above = FolderPart(path);
  if (above.empty() || above.size() >= path.size()) {
    return {};
  }
  while (above.size() > 1 && IsPathSeparator(above.back()) && !IsDriveRoot(above)) {
    above.pop_back();
  }
  return above;
}

} // namespace

LockResult RunLock::Add(const std::string &folder, LockUse use) {
  const LockResult own = Hold(folder, use);
  if (own != LockResult::Locked) {
    return own;
  }
  // A folder above that cannot be opened (no permission to read it) is passed over.
  if (const std::optional<std::string> real = RealPath(folder)) {
    for (std::string above = FolderAbove(*real); !above.empty(); above = FolderAbove(above)) {
      if (Hold(above, LockUse::Shared) == LockResult::InUse) {
        return LockResult::InUse;
      }
    }
  }
  return LockResult::Locked;
}

LockResult RunLock::Hold(const std::string &folder, LockUse use) {
  UniqueFile file = OpenForReading(folder);
  const std::optional<FileStatus> status = file.Valid() ? file.Status() : std::nullopt;
  if (!status || (status->mode & kTypeBits) != kFolderType) {
    return LockResult::NotLockable;
  }
  for (const Held &held : held_) {
    if (SameFile(held.folder, *status)) {
      return LockResult::Locked;
    }
  }
  UniqueFile token;
  const LockResult result = LockFolder(file, *status, use, token);
  if (result == LockResult::Locked) {
    held_.push_back({*status, std::move(token)});
  }
  return result;
}

std::string InUseText(const std::string &folder) {
  return "\"" + DisplayText(WithoutTrailingSeparator(folder)) +
         "\" is in use by another Lumora run";
}

} // namespace lumora

// Locks of a run on its folders (see the header); the platform's lock itself is in
// run_lock_posix.cpp and run_lock_windows.cpp.
#include "common/run_lock.h"

#include "common/display_text.h"
#include "common/paths.h"

namespace lumora {

namespace {

constexpr std::uint32_t kTypeBits = 0170000;
constexpr std::uint32_t kFolderType = 0040000;

} // namespace

LockResult RunLock::Add(const std::string &folder, LockUse use) {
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

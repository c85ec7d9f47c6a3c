// Telling a folder that takes no more files (a full disk, a read-only card, a folder that went
// away) from one file that could not be written: a run stops at the first, and goes on after the
// second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

struct WriteRefusal {
  bool diskFull = false; // no space left (or the user's quota is used up)
  std::string reason;    // the system's words: "Read-only file system", "Permission denied"
};

// Writes a file of `bytes` zero bytes under a temporary name in `folder`, flushes it to the disk
// and removes it again. Nothing when the folder took it; otherwise why not.
std::optional<WriteRefusal> FolderRefusesFile(const std::string &folder, std::uint64_t bytes);

// True when the last failure of a file call in this thread was a full disk or quota.
bool LastErrorIsDiskFull();

} // namespace lumora

// The trial write into a folder (see the header).
#include "common/write_check.h"

#include "common/file_system.h"
#include "common/paths.h"

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

// A trial is as large as the file that failed, up to this much: enough to meet a full disk
// without writing a whole video again.
constexpr std::uint64_t kLargestTrial = 64ull << 20;

} // namespace

std::optional<WriteRefusal> FolderRefusesFile(const std::string &folder, std::uint64_t bytes) {
  const auto refused = [] { return WriteRefusal{LastErrorIsDiskFull(), LastErrorText()}; };
  const std::string path = TemporaryPathFor(AppendSeparator(folder) + "write-check");
  UniqueFile file = CreateNewFile(path);
  if (!file.Valid()) {
    return refused();
  }
  std::optional<WriteRefusal> refusal;
  const std::vector<unsigned char> block(64 << 10);
  for (std::uint64_t left = std::min(bytes, kLargestTrial); left > 0 && !refusal;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (!file.WriteAll(block.data(), n)) {
      refusal = refused();
    }
    left -= n;
  }
  // A full disk may show only when the written blocks are given their place on it.
  if (!refusal && !file.Sync()) {
    refusal = refused();
  }
  if (!file.Close() && !refusal) {
    refusal = refused();
  }
  DeleteFile(path);
  return refusal;
}

} // namespace lumora

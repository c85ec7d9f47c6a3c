// The index of the files already in an import's destination (see the header).
#include "import/imported_files.h"

#include "common/file_system.h"
#include "common/paths.h"
#include "import/destination_area.h"

#include <functional>
#include <string_view>

namespace lumora {
namespace {

// Enough of a picture's start to tell apart files of one size that are not copies of each other:
// cameras that write RAW files of a fixed size put the time and a running number there.
constexpr std::size_t kHeadSize = 64 * 1024;

std::optional<std::size_t> HeadOf(const std::string &path, CopyBuffers &buffers) {
  UniqueFile file = OpenForReading(path);
  if (!file.Valid()) {
    return std::nullopt;
  }
  const std::optional<std::size_t> read = file.ReadFully(buffers.first.data(), kHeadSize);
  if (!read) {
    return std::nullopt;
  }
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char *>(buffers.first.data()), *read));
}

} // namespace

ImportedFiles::ImportedFiles(const std::string &destination, const DestinationArea &area) {
  Walk(destination, area);
}

void ImportedFiles::Walk(const std::string &folder, const DestinationArea &area) {
  const std::string prefix = AppendSeparator(folder);
  const std::vector<DirEntry> entries = ListFolderOrNothing(prefix);
  // Only the destination itself can be in the source and still hold run folders (when both are
  // one folder); every other folder in the source is not entered at all.
  const bool takeFiles = !area.InSource(folder);
  for (const DirEntry &entry : entries) {
    const std::string path = prefix + entry.name;
    if (entry.isFolder) {
      if (!entry.isSymlink && !area.InSource(path)) {
        Walk(path, area);
      }
    } else if (entry.isFile && takeFiles && !IsTemporaryName(entry.name)) {
      if (const std::optional<std::uint64_t> size = FileSize(path)) {
        Add(path, *size);
      }
    }
  }
}

void ImportedFiles::Add(const std::string &path, std::uint64_t size) {
  // An empty file holds no picture: an empty file of the card is never taken for imported.
  if (size == 0) {
    return;
  }
  bySize_[size].push_back({path});
  ++count_;
}

std::vector<std::string> ImportedFiles::Candidates(const std::string &path, CopyBuffers &buffers) {
  std::vector<std::string> candidates;
  const std::optional<std::uint64_t> size = FileSize(path);
  const auto bucket = size ? bySize_.find(*size) : bySize_.end();
  if (bucket == bySize_.end()) {
    return candidates;
  }
  std::vector<Entry> &entries = bucket->second;
  if (entries.size() == 1) {
    candidates.push_back(entries.front().path);
    return candidates;
  }
  // Several files of this size (a camera that writes RAW files of one size): each is read once
  // for its head, and compared in full only when that matches.
  const std::optional<std::size_t> head = HeadOf(path, buffers);
  if (!head) {
    return candidates;
  }
  for (Entry &entry : entries) {
    if (!entry.headRead) {
      entry.head = HeadOf(entry.path, buffers);
      entry.headRead = true;
    }
    if (entry.head == head) {
      candidates.push_back(entry.path);
    }
  }
  return candidates;
}

} // namespace lumora

// The files an import's destination already holds, by size, for telling which files of a card
// were imported before: a file of the card is compared only with the few of its size.
#pragma once

#include "import/picture_copy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora {

class DestinationArea;

class ImportedFiles {
public:
  // Every plain file under `destination`, at any depth, except Lumora's temporary files and empty
  // files. Links to folders are not followed, folders that cannot be listed are passed over (their
  // files are then imported again, never lost), and what the import reads (`area`'s source) is
  // left out: a source inside the destination holds no earlier copies.
  ImportedFiles(const std::string &destination, const DestinationArea &area);

  // A file of `size` bytes that this run has made.
  void Add(const std::string &path, std::uint64_t size);

  // The files that may hold the content of the file `path`: those of its size and, where several
  // have it, only those that also begin with the same bytes. Each is still to be compared.
  std::vector<std::string> Candidates(const std::string &path, CopyBuffers &buffers);

  // How many files the index holds.
  std::size_t Count() const { return count_; }

private:
  struct Entry {
    std::string path;
    bool headRead = false;
    std::optional<std::size_t> head = {}; // a hash of the first bytes; nothing when unreadable
  };

  void Walk(const std::string &folder, const DestinationArea &area);

  std::unordered_map<std::uint64_t, std::vector<Entry>> bySize_;
  std::size_t count_ = 0;
};

} // namespace lumora

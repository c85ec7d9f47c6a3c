// What an import's photo log says of each file on the card: where it was, where it went (or the
// earlier copy that holds it), its size, SHA-256 and times, the camera's facts, and what became
// of it; and a row for each number missing in a camera folder's numbering. The run adds the
// files as their turns end and what it left on the card at its end.
#pragma once

#include "codecs/exif_facts.h"
#include "common/photo_log.h"
#include "import/file_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class ImportPhotoLog {
public:
  // `destination`: the import's destination folder, which the destination paths are shown
  // relative to.
  explicit ImportPhotoLog(std::string destination) : destination_(std::move(destination)) {}

  // A file whose turn came, with its file time and the facts of its Exif data.
  void AddFile(const ImportFileRecord &record, std::optional<std::int64_t> fileTimeNs,
               const ExifFacts &facts);
  // A file or folder the run left on the card without its turn: not a picture, a folder that
  // could not be read, a file after a cancel. `path` is below the source; `bytes` the file's size
  // where known.
  void AddLeft(const std::string &path, std::optional<std::uint64_t> bytes, std::string remark);

  // The rows in the order a file manager shows the card's paths, with the numbering gaps among
  // them.
  PhotoLogTable Table() const;

private:
  struct Row {
    std::string path; // below the source, "/" between folders
    std::string destination;
    std::string bytes;
    std::string digest;
    std::string fileTime;
    ExifFacts facts;
    std::string result;
    std::string remark;
  };

  std::string destination_;
  std::vector<Row> rows_;
};

// A moment (nanoseconds since the epoch) as local ISO 8601 time with its offset from UTC:
// "2024-05-03T14:22:04+02:00".
std::string LocalIsoText(std::int64_t ns);

} // namespace lumora

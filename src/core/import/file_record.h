// What became of one file that an import handled, as a value: the makings of a record of the run.
#pragma once

#include "common/sha256.h"
#include "import/file_problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ImportFileRecord {
  enum class Result {
    Copied,          // a copy holds it and the source stays (a copy run, or a failed deletion)
    Moved,           // a copy holds it and the source is deleted
    AlreadyImported, // left out: `destination` is the earlier copy (a move deleted the source)
    LeftOnSource,    // a sidecar kept with its picture; `problems` says why
    Failed,          // no copy holds it; the source stays
  };
  std::string source;      // the path below the chosen source folder
  std::string destination; // the file that holds it (Copied, Moved, AlreadyImported)
  std::uint64_t size = 0;  // the source's size when its turn came
  // The SHA-256 of the copy that holds it, as its verification read it back (with a checksum list
  // or a photo log).
  std::optional<Sha256Digest> digest = {};
  Result result = Result::Failed;
  // What went wrong, in the order of the file's log line; each makes the file an error of the run.
  std::vector<FileProblem> problems = {};
};

} // namespace lumora

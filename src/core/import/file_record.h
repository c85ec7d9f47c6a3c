// What became of one file that an import handled, as a value: the makings of a record of the run.
#pragma once

#include "import/file_problem.h"

#include <cstdint>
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
  Result result = Result::Failed;
  // What went wrong, in the order of the file's log line; each makes the file an error of the run.
  std::vector<FileProblem> problems = {};
};

} // namespace lumora

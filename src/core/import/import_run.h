// The import run: copies or moves every picture of the import list into
// <destination>/<run folder>/<group>/, grouped by time gaps; a move deletes a source only after
// its copy has been written and verified.
#pragma once

#include "common/local_time.h"
#include "common/option_ranges.h"
#include "common/progress_log.h"
#include "ffolder/import_scan.h"

#include <string>
#include <vector>

namespace lumora {

enum class ImportOperation { Move, Copy };

struct ImportOptions {
  ImportOperation Operation = ImportOperation::Move;
  int IntervalMinutes = kDefaultIntervalMinutes; // 0..360; 0 puts every picture into group 1
  std::string DestinationFolder;                 // ends in a separator; exists when the run starts
  std::string SourceFolder; // in the log; a destination inside it is kept out of the run
  // The plain files the scan found that are not pictures (ScanOptions::OtherFiles): the run
  // leaves them where they are and says how many there are.
  std::vector<std::string> OtherFiles;
};

// "2011-03-09-14-05-07" for a run started on 9 March 2011 at 14:05:07.
std::string RunFolderName(const LocalDateTime &start);

// Runs the import, started at `start` (local time), reporting through `log`, ending with
// log.Finish. Entries of `list` in the destination area (DestinationArea) are left out. The run
// folder is made under the first free name of "<name>", "<name> (2)" ... Returns the number of
// pictures that failed.
int RunImport(const ImportOptions &options, const ImportList &list, ProgressLog &log,
              const LocalDateTime &start);

} // namespace lumora

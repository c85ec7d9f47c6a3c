// The import run: copies or moves every picture of the import list into
// <destination>/<run folder>/<group>/, grouped by time gaps; a move deletes a source only after
// its copy has been written and verified.
#pragma once

#include "common/local_time.h"
#include "common/option_ranges.h"
#include "common/progress_log.h"
#include "common/run_lock.h"
#include "common/run_outcome.h"
#include "import/import_scan.h"

#include <optional>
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
  // The folders the scan could not list (ScanFolder's result): each is an error of the run.
  std::vector<UnreadableFolder> UnreadableFolders;
  // The checksum list "Lumora.sha256" of the copies in the run folder; every copy, also of a
  // copy run, is then read back and verified.
  bool WriteChecksums = false;
  // Leaves out every file whose content the destination already holds, at any depth, also under
  // another name: an earlier import of the same card, or a copy this run has made already. A
  // move deletes such a file once the copy found has been read back and compared.
  bool SkipImported = false;
};

// "2011-03-09-14-05-07" for a run started on 9 March 2011 at 14:05:07.
std::string RunFolderName(const LocalDateTime &start);

// Whether an import from `source` into `destination` (an existing folder) may start, checked
// before anything is scanned or copied; returns why not, as a message for the user, or nullopt.
// A destination that really lies inside the source (links resolved: a link into the card) is
// refused, as the pictures would stay on the source. Then the locks are taken: the source for
// this run alone, as a move deletes from it, and the destination shared with other imports, which
// each write a run folder of their own there; a folder another run holds refuses the import.
std::optional<std::string> PrepareImport(const std::string &source, const std::string &destination,
                                         RunLock &lock);

// Runs the import, started at `start` (local time), reporting through `log`. Entries of `list` in
// the destination area (DestinationArea) are left out. The run folder is made under the first free
// name of "<name>", "<name> (2)" ... The sidecars of an entry go into its group folder, after it,
// under its copy's name when that got a number. The run holds `lock` (PrepareImport), or makes
// PrepareImport's checks and takes the locks itself when `lock` holds none; they are released
// when the run returns. A run that PrepareImport refuses (a destination inside the source, folders
// another run holds), or whose run folder cannot be made, ends as NotStarted; one whose
// destination stops taking files (a full disk) stops there with one message. The errors of the
// outcome are the files that failed, the folders that could not be read and a checksum list that
// could not be written.
RunOutcome RunImport(const ImportOptions &options, const ImportList &list, ProgressLog &log,
                     const LocalDateTime &start, RunLock lock = RunLock());

} // namespace lumora

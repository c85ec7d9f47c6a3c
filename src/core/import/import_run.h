// The import run: copies or moves every picture the scan found into
// <destination>/<run folder>/<group>/, grouped by time gaps; a move deletes a source only after
// its copy has been written and verified.
#pragma once

#include "common/local_time.h"
#include "common/option_ranges.h"
#include "common/progress_log.h"
#include "common/run_outcome.h"
#include "import/file_record.h"
#include "import/import_scan.h"

#include <functional>
#include <optional>
#include <string>

namespace lumora {

enum class ImportOperation { Move, Copy };

struct ImportOptions {
  ImportOperation Operation = ImportOperation::Move;
  int IntervalMinutes = kDefaultIntervalMinutes; // 0..360; 0 puts every picture into group 1
  std::string DestinationFolder;                 // ends in a separator; exists when the run starts
  std::string SourceFolder; // in the log; a destination inside it is kept out of the run
  // The checksum list "Lumora.sha256" of the copies in the run folder; every copy, also of a
  // copy run, is then read back and verified.
  bool WriteChecksums = false;
  // Leaves out every file whose content the destination already holds, at any depth, also under
  // another name: an earlier import of the same card, or a copy this run has made already. A
  // move deletes such a file once the copy found has been read back and compared.
  bool SkipImported = false;
  // The photo log "Lumora.csv" in the run folder: every file on the card with what became of it,
  // and the gaps in the camera's numbering. Every copy is then read back and verified too.
  bool WritePhotoLog = false;
  // When set, called for every file whose turn came (pictures and sidecars), once its log line
  // is complete.
  std::function<void(const ImportFileRecord &)> OnFile;
};

// Why an import from `source` into `destination` (an existing folder) cannot start now, as a
// message for the user, or nullopt: a destination inside the source, or a folder that another run
// holds. The locks are only tried: the run takes its own.
std::optional<std::string> CheckImportStart(const std::string &source,
                                            const std::string &destination);

// Runs the import of what `scan` found, started at `start` (local time), reporting through
// `log`. The run holds the source and the destination for as long as it runs (see
// CheckImportStart); a run refused there, or whose run folder cannot be made, ends as NotStarted.
// What the scan found in the destination area (DestinationArea) is left out. The run folder is
// made under the first free name of "<name>", "<name> (2)" ... The sidecars of an entry go into
// its group folder, after it, under its copy's name when that got a number. A run whose
// destination stops taking files (a full disk) stops there with one message. The errors of the
// outcome are the files that failed, the folders that could not be read and a checksum list that
// could not be written.
RunOutcome RunImport(const ImportOptions &options, const ImportScan &scan, ProgressLog &log,
                     const LocalDateTime &start);

// RunImport of a source that is scanned once the run holds its folders: `scan` is called then,
// with the run's destination area to leave out, so that a second run never lists what the first
// is moving away; a refused run scans nothing.
using ImportScanStep = std::function<ImportScan(const DestinationArea &area)>;
RunOutcome ScanAndImport(const ImportOptions &options, const ImportScanStep &scan, ProgressLog &log,
                         const LocalDateTime &start);

} // namespace lumora

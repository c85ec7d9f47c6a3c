// "lumora-cli import": the camera and folder import on the terminal. The run's log goes to
// standard output line by line, exactly as the progress window shows it; everything else to
// standard error.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/run_end.h"
#include "cli/terminal_log.h"

#include "common/display_text.h"
#include "common/file_system.h"
#include "common/local_time.h"
#include "common/option_ranges.h"
#include "import/import_run.h"
#include "import/import_scan.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace lumora::cli {
namespace {

// ---- Parsing: the command line into ImportArguments ------------------------------------------

struct ImportArguments {
  std::string source;      // as given
  std::string destination; // as given
  std::optional<ImportOperation> operation;
  int interval = kDefaultIntervalMinutes; // kIntervalMinutesRange
  bool checksums = false;
  bool skipImported = false;
  bool includeRawVideo = false;
  bool photoLog = false;
  bool groupByTaken = false;
  bool help = false;
};

std::optional<int> ParseInterval(const std::string &text) {
  if (text.empty() || text.size() > 3) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  if (!kIntervalMinutesRange.Contains(value)) {
    return std::nullopt;
  }
  return value;
}

std::vector<Option> ImportOptionTable(ImportArguments &out) {
  auto operation = [&out](ImportOperation op) {
    return [&out, op](const std::string &) {
      if (out.operation && *out.operation != op) {
        throw BadArguments{"--move and --copy exclude each other"};
      }
      out.operation = op;
    };
  };
  auto help = [&out](const std::string &) { out.help = true; };
  return {
      {"--move", false, operation(ImportOperation::Move)},
      {"--copy", false, operation(ImportOperation::Copy)},
      {"--interval", true,
       [&out](const std::string &value) {
         const std::optional<int> minutes = ParseInterval(value);
         if (!minutes) {
           throw BadArguments{"--interval must be a whole number " + kIntervalMinutesRange.Text() +
                              ", not \"" + DisplayText(value) + "\""};
         }
         out.interval = *minutes;
       },
       "a number of minutes"},
      {"--checksums", false, [&out](const std::string &) { out.checksums = true; }},
      {"--skip-imported", false, [&out](const std::string &) { out.skipImported = true; }},
      {"--include-raw-video", false, [&out](const std::string &) { out.includeRawVideo = true; }},
      {"--photo-log", false, [&out](const std::string &) { out.photoLog = true; }},
      {"--group-by-taken", false, [&out](const std::string &) { out.groupByTaken = true; }},
      {"--help", false, help},
      {"-h", false, help},
  };
}

// Throws BadArguments.
ImportArguments ParseArguments(const std::vector<std::string> &args) {
  ImportArguments out;
  const std::vector<std::string> operands = ParseOptions(args, ImportOptionTable(out));
  if (out.help) {
    return out;
  }
  if (operands.size() > 2) {
    throw BadArguments{"unexpected argument \"" + DisplayText(operands[2]) +
                       "\": only SOURCE and DESTINATION may be given"};
  }
  if (operands.size() != 2) {
    throw BadArguments{operands.empty() ? "SOURCE and DESTINATION are missing"
                                        : "DESTINATION is missing"};
  }
  out.source = operands[0];
  out.destination = operands[1];
  if (!out.operation) {
    throw BadArguments{"choose --move or --copy"};
  }
  return out;
}

// ---- Running: scan, destination, the import run ----------------------------------------------

// What the scan found, on standard error before the run's log; what the import does not take is
// named, so that nobody formats the card believing it empty.
void ReportScan(const ImportScan &found) {
  std::cerr << "Scan complete - " << found.Pictures.size() << " image(s) found";
  if (!found.UnreadableFolders.empty()) {
    // Each one is named with its reason by the run's log, and counted among its errors.
    std::cerr << " (" << found.UnreadableFolders.size() << " folder(s) could not be read)";
  }
  std::cerr << '\n';
  for (const std::string &path : found.OtherFiles) {
    std::cerr << "lumora-cli: left on the source: " << DisplayText(path) << '\n';
  }
}

int RunImportCommand(const ImportArguments &arguments) {
  // Both folders are taken from the current folder when relative, as the conversion's is.
  const std::string source = FolderFromArgument(arguments.source);
  if (!FolderExists(source)) {
    std::cerr << "lumora-cli import: source folder not found: " << arguments.source << '\n';
    return kExitNotRun;
  }
  const std::string destinationFolder = FolderFromArgument(arguments.destination);
  const std::optional<std::string> destination =
      destinationFolder.empty() ? std::nullopt : PrepareDestination(destinationFolder);
  if (!destination) {
    std::cerr << "lumora-cli import: cannot use destination " << arguments.destination
              << " (it must be a folder that exists or can be created)\n";
    return kExitNotRun;
  }
  ImportOptions options;
  options.Operation = *arguments.operation;
  options.IntervalMinutes = arguments.interval;
  options.DestinationFolder = *destination;
  options.SourceFolder = source;
  options.WriteChecksums = arguments.checksums;
  options.SkipImported = arguments.skipImported;
  options.WritePhotoLog = arguments.photoLog;

  // Stop requests are the run's from the end of the scan on; until then they end the process.
  std::optional<StopSignals> signals;
  TerminalLog log;
  // The scan is made once the run holds its folders, so that a second run never lists what the
  // first is moving away, and nothing is scanned for a destination that is really on the card.
  const auto scan = [&](const DestinationArea &area) {
    ScanOptions scanOptions;
    scanOptions.Area = area; // earlier runs into a folder inside the source
    scanOptions.IncludeRawVideo = arguments.includeRawVideo;
    scanOptions.GroupByTaken = arguments.groupByTaken;
    ImportScan found = ScanFolder(source, scanOptions);
    ReportScan(found);
    SortImportList(found.Pictures);
    signals.emplace();
    return found;
  };
  const RunOutcome outcome = ScanAndImport(options, scan, log, LocalNow());
  return EndOfRun(outcome, log);
}

} // namespace

int ImportCommand(const std::vector<std::string> &args) {
  ImportArguments arguments;
  try {
    arguments = ParseArguments(args);
  } catch (const BadArguments &bad) {
    return ReportBadArguments("lumora-cli import", bad.message);
  }
  if (arguments.help) {
    std::cout << UsageText();
    return kExitOk;
  }
  return RunImportCommand(arguments);
}

} // namespace lumora::cli

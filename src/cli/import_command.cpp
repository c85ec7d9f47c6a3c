// "lumora-cli import": the camera and folder import on the terminal. The run's log goes to
// standard output line by line, exactly as the progress window shows it; everything else to
// standard error.
#include "cli/commands.h"
#include "cli/terminal_log.h"

#include "common/file_system.h"
#include "common/local_time.h"
#include "ffolder/import_scan.h"
#include "import/import_run.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace lumora::cli {
namespace {

struct ImportArguments {
  std::string source;
  std::string destination;
  std::optional<ImportOperation> operation;
  int interval = 60;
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
  if (value > 360) {
    return std::nullopt;
  }
  return value;
}

// Fills `out`; returns an error message, empty when the arguments are good.
std::string ParseArguments(const std::vector<std::string> &args, ImportArguments &out) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  auto setOperation = [&](ImportOperation op) -> std::string {
    if (out.operation && *out.operation != op) {
      return "--move and --copy exclude each other";
    }
    out.operation = op;
    return {};
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    std::string error;
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--move") {
      error = setOperation(ImportOperation::Move);
    } else if (arg == "--copy") {
      error = setOperation(ImportOperation::Copy);
    } else if (arg == "--interval" || arg.rfind("--interval=", 0) == 0) {
      std::string value;
      if (arg == "--interval") {
        if (i + 1 >= args.size()) {
          return "--interval needs a number of minutes";
        }
        value = args[++i];
      } else {
        value = arg.substr(std::string("--interval=").size());
      }
      const std::optional<int> minutes = ParseInterval(value);
      if (!minutes) {
        return "--interval must be a whole number from 0 to 360, not \"" + value + "\"";
      }
      out.interval = *minutes;
    } else {
      return "unknown option " + arg;
    }
    if (!error.empty()) {
      return error;
    }
  }
  if (out.help) {
    return {};
  }
  if (positional.size() != 2) {
    return "expected SOURCE and DESTINATION";
  }
  out.source = positional[0];
  out.destination = positional[1];
  if (!out.operation) {
    return "choose --move or --copy";
  }
  return {};
}

} // namespace

int ImportCommand(const std::vector<std::string> &args) {
  ImportArguments arguments;
  const std::string error = ParseArguments(args, arguments);
  if (arguments.help && error.empty()) {
    std::cout << UsageText();
    return kExitOk;
  }
  if (!error.empty()) {
    std::cerr << "lumora-cli import: " << error << "\n\n" << UsageText();
    return kExitBadArguments;
  }
  if (!FolderExists(arguments.source)) {
    std::cerr << "lumora-cli import: source folder not found: " << arguments.source << '\n';
    return kExitNotRun;
  }

  ImportList list;
  std::vector<std::string> otherFiles;
  ScanOptions scan;
  scan.OtherFiles = &otherFiles;
  scan.Destination = arguments.destination; // earlier runs into a folder inside the source
  ScanFolder(arguments.source, list, scan);
  std::cerr << "Scan complete - " << list.size() << " image(s) found\n";
  SortImportList(list);

  // What the import does not take, so that nobody formats the card believing it empty.
  for (const std::string &path : otherFiles) {
    std::cerr << "lumora-cli: left on the source: " << path << '\n';
  }

  const std::optional<std::string> destination = PrepareDestination(arguments.destination);
  if (!destination) {
    std::cerr << "lumora-cli import: cannot use destination " << arguments.destination
              << " (it must be an absolute path to a folder that exists or can be created)\n";
    return kExitNotRun;
  }

  ImportOptions options;
  options.Operation = *arguments.operation;
  options.IntervalMinutes = arguments.interval;
  options.DestinationFolder = *destination;
  options.SourceFolder = arguments.source;
  options.OtherFiles = std::move(otherFiles);

  TerminalLog log;
  CancelOnInterrupt(log);
  const int errors = RunImport(options, list, log, LocalNow());
  log.Flush();

  if (log.CancelRequested()) {
    return kExitCancelled;
  }
  return errors > 0 ? kExitPictureErrors : kExitOk;
}

} // namespace lumora::cli

// lumora-cli convert: the conversion run of a folder, with the main window's defaults.
#include "cli/commands.h"
#include "cli/terminal_log.h"
#include "common/file_system.h"
#include "conversion/conversion_run.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace lumora::cli {

namespace {

struct BadArguments {
  std::string message;
};

std::optional<int> ParseInt(const std::string &text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The overwrite question on the terminal; without a terminal (or with --overwrite) it is
// answered without asking.
class TerminalConfirmation : public Confirmation {
public:
  explicit TerminalConfirmation(bool overwrite) : overwrite_(overwrite) {}
  bool AskYesNo(const std::string &question) override {
    if (overwrite_) {
      return true;
    }
    if (isatty(STDIN_FILENO) != 1) {
      std::fprintf(stderr,
                   "lumora-cli: the output folder exists; not overwriting without a terminal "
                   "to ask (use --overwrite)\n");
      return false;
    }
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
  }

private:
  bool overwrite_;
};

struct ConvertArguments {
  ConversionOptions options;
  bool overwrite = false;
};

ConvertArguments Parse(const std::vector<std::string> &args) {
  ConvertArguments parsed;
  ConversionOptions &o = parsed.options;
  o.RenameAll = false;
  std::optional<std::string> folder;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    auto value = [&]() -> const std::string & {
      if (i + 1 >= args.size()) {
        throw BadArguments{arg + " needs a value"};
      }
      return args[++i];
    };
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (folder) {
        throw BadArguments{"only one FOLDER may be given"};
      }
      folder = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--size") {
      const std::string &v = value();
      if (v == "640x480") {
        o.reduceTo = ReduceTo::Size640x480;
      } else if (v == "800x600") {
        o.reduceTo = ReduceTo::Size800x600;
      } else if (v == "1024x768") {
        o.reduceTo = ReduceTo::Size1024x768;
      } else if (v == "none") {
        o.reduceTo = ReduceTo::None;
      } else {
        throw BadArguments{"--size must be 640x480, 800x600, 1024x768 or none"};
      }
    } else if (arg == "--quality") {
      const auto q = ParseInt(value());
      if (!q || *q < 70 || *q > 100) {
        throw BadArguments{"--quality must be a whole number from 70 to 100"};
      }
      o.JpegQuality = *q;
    } else if (arg == "--colors") {
      const std::string &v = value();
      if (v == "millions") {
        o.colorDepth = ColorDepth::Millions;
      } else if (v == "thousands") {
        o.colorDepth = ColorDepth::Thousands;
      } else if (v == "hundreds") {
        o.colorDepth = ColorDepth::Hundreds;
      } else {
        throw BadArguments{"--colors must be millions, thousands or hundreds"};
      }
    } else if (arg == "--rename") {
      o.RenameAll = true;
      o.BaseName = value();
    } else if (arg == "--pdf") {
      const auto n = ParseInt(value());
      if (!n || *n < 1 || *n > 3) {
        throw BadArguments{"--pdf must be 1, 2 or 3 (pictures per page)"};
      }
      o.CreatePdf = true;
      o.PicturesPerPage = *n;
    } else if (arg == "--pdf-names") {
      o.PdfFileNames = true;
    } else if (arg == "--zip") {
      o.CreateZip = true;
    } else if (arg == "--overwrite") {
      parsed.overwrite = true;
    } else {
      throw BadArguments{"unknown option " + arg};
    }
  }
  if (!folder) {
    throw BadArguments{"FOLDER is missing"};
  }
  if (o.PdfFileNames && !o.CreatePdf) {
    throw BadArguments{"--pdf-names needs --pdf"};
  }
  o.SourceFolder = *folder;
  return parsed;
}

} // namespace

int ConvertCommand(const std::vector<std::string> &args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  ConvertArguments parsed;
  try {
    parsed = Parse(args);
  } catch (const BadArguments &bad) {
    std::fprintf(stderr, "lumora-cli convert: %s\n\n%s", bad.message.c_str(), UsageText());
    return kExitBadArguments;
  }
  if (!FolderExists(parsed.options.SourceFolder)) {
    std::fprintf(stderr, "lumora-cli convert: \"%s\" is not a folder\n",
                 parsed.options.SourceFolder.c_str());
    return kExitNotRun;
  }

  TerminalLog log;
  CancelOnInterrupt(log);
  TerminalConfirmation confirm(parsed.overwrite);
  const ConversionResult result = RunConversion(parsed.options, log, confirm);
  log.Flush();
  if (result.abandoned) {
    return kExitNotRun;
  }
  if (result.cancelled) {
    return kExitCancelled;
  }
  return result.errors > 0 ? kExitPictureErrors : kExitOk;
}

} // namespace lumora::cli

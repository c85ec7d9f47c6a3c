// lumora-cli convert: the conversion run of a folder, with the main window's defaults.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/run_end.h"
#include "cli/terminal_log.h"
#include "codecs/more_formats.h"
#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/run_lock.h"
#include "conversion/conversion_run.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace lumora::cli {

namespace {

// `, not "VALUE"` for a message on a wrong option value, the value readable on one line.
std::string NotValue(const std::string &value) {
  return ", not \"" + DisplayText(value) + "\"";
}

// Takes the whole text or nothing: from_chars stops at the first character that does not fit, so
// "80%" ends one short of the end and is refused. Empty text, a leading space or "+", and a number
// too large for int are refused as well. A minus sign is read, so callers must still check the
// range.
std::optional<int> ParseInt(const std::string &text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The overwrite question on the terminal. With --overwrite it is answered Yes without asking;
// without a terminal to ask on it is answered No, with the way out on standard error.
class TerminalConfirmation : public Confirmation {
public:
  TerminalConfirmation(bool overwrite, std::string outputFolder)
      : overwrite_(overwrite), outputFolder_(std::move(outputFolder)) {}
  // --overwrite is tested before the terminal, so a script without one can still replace an
  // earlier output folder. The prompt goes to standard error, which keeps it out of a redirected
  // log.
  bool AskYesNo(const std::string &question) override {
    if (overwrite_) {
      return true;
    }
    if (!InputIsConsole()) {
      std::fprintf(stderr, "lumora-cli: \"%s\" exists; use --overwrite to replace its pictures\n",
                   DisplayText(outputFolder_).c_str());
      return false;
    }
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    // WaitForInput comes first, and when it returns false nothing is read. End of input counts as
    // No in the same way, so a broken-off question never replaces pictures.
    if (!WaitForInput() || !std::getline(std::cin, answer)) {
      std::fputc('\n', stderr); // the prompt's line is left open by Ctrl-C or Ctrl-D
      return false;
    }
    // Only these four spellings agree. A bare Enter, "YES" or "y " with a trailing space is a No,
    // matching the capital N in the prompt.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
  }

private:
  bool overwrite_;
  std::string outputFolder_;
};

// Filled by the callbacks of ConvertOptions. The two flags stay outside ConversionOptions because
// they steer this command: one answers the overwrite question, the other ends it before a run.
struct ConvertArguments {
  ConversionOptions options;
  bool overwrite = false;
  bool help = false;
};

// The callbacks keep references into `parsed`, so the table must not be used after that object is
// gone or has been copied elsewhere. A repeated option simply writes again, and the last one wins:
// "--size none --size 800x600" reduces to 800x600.
std::vector<Option> ConvertOptions(ConvertArguments &parsed) {
  ConversionOptions &o = parsed.options;
  return {
      {"--size", true,
       [&o](const std::string &v) {
         if (v == "640x480") {
           o.reduceTo = ReduceTo::Size640x480;
         } else if (v == "800x600") {
           o.reduceTo = ReduceTo::Size800x600;
         } else if (v == "1024x768") {
           o.reduceTo = ReduceTo::Size1024x768;
         } else if (v == "none") {
           o.reduceTo = ReduceTo::None;
         } else {
           throw BadArguments{"--size must be 640x480, 800x600, 1024x768 or none" + NotValue(v)};
         }
       }},
      {"--quality", true,
       [&o](const std::string &v) {
         const auto q = ParseInt(v);
         // The test for a missing number must stand first, since *q may be read only when ParseInt
         // found one.
         if (!q || !kJpegQualityRange.Contains(*q)) {
           throw BadArguments{"--quality must be a whole number " + kJpegQualityRange.Text() +
                              NotValue(v)};
         }
         o.JpegQuality = *q;
       }},
      {"--colors", true,
       [&o](const std::string &v) {
         if (v == "millions") {
           o.colourDepth = ColourDepth::Millions;
         } else if (v == "thousands") {
           o.colourDepth = ColourDepth::Thousands;
         } else if (v == "hundreds") {
           o.colourDepth = ColourDepth::Hundreds;
         } else {
           throw BadArguments{"--colors must be millions, thousands or hundreds" + NotValue(v)};
         }
       }},
      {"--rename", true,
       [&o](const std::string &v) {
         // The name is not checked here; even the empty one from "--rename=" goes on to Validate
         // in Parse.
         o.RenameAll = true;
         o.BaseName = v;
       }},
      {"--pdf", true,
       [&o](const std::string &v) {
         const auto n = ParseInt(v);
         if (!n || !kPicturesPerPageRange.Contains(*n)) {
           throw BadArguments{"--pdf must be 1, 2 or 3 (pictures per page)" + NotValue(v)};
         }
         // Set only after the number has passed, so one option both asks for the PDF and fixes its
         // layout.
         o.CreatePdf = true;
         o.PicturesPerPage = *n;
       }},
      {"--pdf-names", false, [&o](const std::string &) { o.PdfFileNames = true; }},
      {"--zip", false, [&o](const std::string &) { o.CreateZip = true; }},
      {"--checksums", false, [&o](const std::string &) { o.WriteChecksums = true; }},
      {"--photo-log", false, [&o](const std::string &) { o.WritePhotoLog = true; }},
      {"--upright", false, [&o](const std::string &) { o.TurnUpright = true; }},
      {"--more-formats", false,
       [&o](const std::string &) {
         // Refused while parsing, before any folder is touched, instead of starting a run that
         // lacks the decoders.
         if (!kMoreFormatsBuilt) {
           throw BadArguments{"--more-formats is not available: this build of Lumora has no "
                              "HEIC, AVIF, WebP and TIFF decoders"};
         }
         o.MoreFormats = true;
       }},
      {"--overwrite", false, [&parsed](const std::string &) { parsed.overwrite = true; }},
      {"--help", false, [&parsed](const std::string &) { parsed.help = true; }},
      {"-h", false, [&parsed](const std::string &) { parsed.help = true; }},
  };
}

ConvertArguments Parse(const std::vector<std::string> &args) {
  ConvertArguments parsed;
  // Must come before ParseOptions, because --rename switches it on; set afterwards, this would
  // undo the option.
  parsed.options.RenameAll = false;
  const std::vector<std::string> operands = ParseOptions(args, ConvertOptions(parsed));
  // Tested before the operands, so "convert --help" works without a FOLDER. A wrong option
  // anywhere on the line still throws first, as ParseOptions has gone through all the words by
  // now.
  if (parsed.help) {
    return parsed;
  }
  if (operands.size() > 1) {
    throw BadArguments{"unexpected argument \"" + DisplayText(operands[1]) +
                       "\": only one FOLDER may be given"};
  }
  if (operands.empty()) {
    throw BadArguments{"FOLDER is missing"};
  }
  // Checked once all options are applied and not in the callback, so "--pdf-names --pdf 2" is
  // accepted in either order.
  if (parsed.options.PdfFileNames && !parsed.options.CreatePdf) {
    throw BadArguments{"--pdf-names needs --pdf"};
  }
  // Still as typed; ConvertCommand makes it absolute after parsing.
  parsed.options.SourceFolder = operands.front();
  if (const std::optional<std::string> problem = parsed.options.Validate()) {
    throw BadArguments{*problem}; // each option checked its own range: a safety net
  }
  return parsed;
}

} // namespace

int ConvertCommand(const std::vector<std::string> &args) {
  ConvertArguments parsed;
  try {
    parsed = Parse(args);
  } catch (const BadArguments &bad) {
    return ReportBadArguments("lumora-cli convert", bad.message);
  }
  if (parsed.help) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  // A copy, since the next line overwrites the field; the error message can then show the folder
  // as the user typed it.
  const std::string given = parsed.options.SourceFolder;
  parsed.options.SourceFolder = FolderFromArgument(given);
  if (!FolderExists(parsed.options.SourceFolder)) {
    std::fprintf(stderr, "lumora-cli convert: \"%s\" is not a folder\n", given.c_str());
    return kExitNotRun;
  }
  // The output folder as the run makes it, without its trailing separator.
  const std::string &source = parsed.options.SourceFolder;
  // Serves only the refusal message of TerminalConfirmation. The run gets the source folder alone,
  // so both must form the name in the same way.
  const std::string outputFolder = AppendSeparator(source) + OutputFolderName(source);

  // Declared before the log and the run, and alive until EndOfRun has returned, because both
  // CancelRequested and EndOfRun ask StopSignals::Caught for the signal.
  StopSignals signals;
  TerminalLog log;
  TerminalConfirmation confirm(parsed.overwrite, outputFolder);
  const RunOutcome outcome = RunConversion(parsed.options, log, confirm);
  return EndOfRun(outcome, log);
}

} // namespace lumora::cli

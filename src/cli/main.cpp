// lumora-cli: the conversion and the import without a window, over the same engine.
#include "cli/commands.h"
#include "cli/console.h"
#include "common/display_text.h"
#include "common/version.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lumora::cli {

// Shared by main and by the --help of both sub-commands. The text is one string literal, so the
// pointer stays valid for the whole program, and it ends in a newline, so callers print it
// unchanged. Its ranges and exit statuses are written out by hand: a change to kJpegQualityRange,
// kIntervalMinutesRange, an option table or a kExit constant must be repeated here.
const char *UsageText() {
  return "Usage:\n"
         "  lumora-cli convert FOLDER [--size 640x480|800x600|1024x768|none]\n"
         "                            [--quality 70..100] [--colors millions|thousands|hundreds]\n"
         "                            [--rename BASE] [--pdf 1|2|3] [--pdf-names] [--zip]\n"
         "                            [--upright] [--checksums] [--photo-log] [--more-formats]\n"
         "                            [--overwrite]\n"
         "  lumora-cli import SOURCE DESTINATION (--move | --copy) [--interval 0..360]\n"
         "                    [--skip-imported] [--include-raw-video] [--checksums]\n"
         "                    [--photo-log] [--group-by-taken]\n"
         "  lumora-cli --help | --version\n"
         "\n"
         "convert writes a fresh, metadata-free JPEG of every BMP, JPEG and PNG picture directly\n"
         "in FOLDER into \"FOLDER/<name> Revised\". import moves or copies every picture under\n"
         "SOURCE into DESTINATION/<start time>/<group>/, grouped by gaps in time.\n"
         "--upright turns each JPEG upright as its camera orientation tag asks (and HEIC\n"
         "and TIFF pictures as theirs do).\n"
         "--more-formats also converts the HEIC, HEIF, AVIF, WebP and TIFF pictures in FOLDER\n"
         "(.heic .heif .hif .avif .webp .tif .tiff): of a multi-page TIFF or an animated WebP\n"
         "the first page or frame.\n"
         "--skip-imported leaves out files whose content DESTINATION already holds (a move\n"
         "deletes them from SOURCE after comparing them with that copy), and\n"
         "--include-raw-video also takes RAW, HEIC and video files, with their .thm, .xmp\n"
         "and .aae files.\n"
         "Options take their value as \"--quality 80\" or \"--quality=80\"; \"--\" ends the "
         "options.\n"
         "A relative FOLDER, SOURCE or DESTINATION is taken from the current folder.\n"
         "--checksums writes Lumora.sha256 into the output folder (convert: every file written\n"
         "and every source read) or the run folder (import: every copy, each one verified), for\n"
         "\"sha256sum -c Lumora.sha256\" there.\n"
         "--photo-log writes Lumora.csv beside them: for each picture its source (name, size,\n"
         "SHA-256, when and with which camera it was taken) and what became of it (convert: the\n"
         "output with its SHA-256, the book's page, and \"Photo log\" pages in the book; import:\n"
         "where each file went, and the gaps in the camera's numbering).\n"
         "--group-by-taken groups an import by the time each picture was taken (its Exif data)\n"
         "instead of its file time, which copying from a phone or a laptop may have changed.\n"
         "\n"
         "Exit status: 0 done; 1 some pictures failed or were damaged (decoded in part), a source\n"
         "folder could not be read, or a requested PDF, ZIP, checksum list or photo log was not\n"
         "written;\n"
         "2 bad arguments; 3 the run did not happen (also when another Lumora run is working in\n"
         "its folder); 130 cancelled with Ctrl-C or because standard output was closed; 129\n"
         "(SIGHUP) or 143 (SIGTERM) cancelled by that signal. On Windows Ctrl-Break counts as\n"
         "Ctrl-C, and closing the console as SIGHUP.\n";
}

// Returns the exit status as well as printing, so a caller can end with "return
// ReportBadArguments(...)". The message is passed as an argument and not as the format, so a
// percent sign in it is harmless. DisplayText is not applied here: words from the command line
// must go through it where the message is built, as main does for an unknown command.
int ReportBadArguments(const char *prefix, const std::string &message) {
  std::fprintf(stderr, "%s: %s\nTry 'lumora-cli --help' for more information.\n", prefix,
               message.c_str());
  return kExitBadArguments;
}

} // namespace lumora::cli

// Picks the sub-command by the first word and returns its result as the exit status of the
// process. Everything after that word is left to the sub-command's own parser.
int main(int argc, char **argv) {
  using namespace lumora::cli;
  std::vector<std::string> args = StartConsole(argc, argv);
  // Must precede front(), which is undefined on an empty vector.
  if (args.empty()) {
    return ReportBadArguments("lumora-cli", "a command is missing (convert or import)");
  }
  // Copied, not referenced, because the erase below moves the next word into this place. From
  // "convert Photos --zip" the sub-command receives "Photos --zip".
  const std::string command = args.front();
  args.erase(args.begin());
  // Recognised only as the first word; "convert --help" goes to ConvertCommand, which prints the
  // same text. Further words after it are ignored. Help that was asked for goes to standard output
  // with status 0, unlike the report of a wrong command line.
  if (command == "--help" || command == "-h") {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("lumora-cli %s\n", lumora::kVersion);
    return kExitOk;
  }
  if (command == "convert") {
    return ConvertCommand(args);
  }
  if (command == "import") {
    return ImportCommand(args);
  }
  // Also reached by an option placed before the command: "--zip convert Photos" reports "--zip" as
  // the unknown command.
  return ReportBadArguments("lumora-cli",
                            "unknown command \"" + lumora::DisplayText(command) + "\"");
}

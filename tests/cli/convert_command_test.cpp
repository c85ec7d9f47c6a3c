// lumora-cli convert as a user runs it: arguments, standard output, exit status.
#include "codecs/jpeg_codec.h"
#include "codecs/more_formats.h"
#include "support/checksum_check.h"
#include "support/jpeg_fixtures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace lumora {
namespace {

using testing::RunCommand;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;
const std::string kPicture = std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg";

// A wrong command line is named on one line (a value as it was given, readable on that line),
// followed by where the usage is, not the whole usage.
TEST(ConvertCommand, BadArgumentsAreNamedOnOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "lumora-cli: a command is missing (convert or import)"},
      {{"frobnicate"}, "lumora-cli: unknown command \"frobnicate\""},
      {{"convert"}, "lumora-cli convert: FOLDER is missing"},
      {{"convert", "/tmp", "--size", "10x10"},
       "lumora-cli convert: --size must be 640x480, 800x600, 1024x768 or none, not \"10x10\""},
      {{"convert", "/tmp", "--size", "1\n2"},
       "lumora-cli convert: --size must be 640x480, 800x600, 1024x768 or none, not \"1\\x0A2\""},
      {{"convert", "/tmp", "--quality", "69"},
       "lumora-cli convert: --quality must be a whole number from 70 to 100, not \"69\""},
      {{"convert", "/tmp", "--quality", "9x"},
       "lumora-cli convert: --quality must be a whole number from 70 to 100, not \"9x\""},
      {{"convert", "/tmp", "--colors", "billions"},
       "lumora-cli convert: --colors must be millions, thousands or hundreds, not \"billions\""},
      {{"convert", "/tmp", "--pdf", "4"},
       "lumora-cli convert: --pdf must be 1, 2 or 3 (pictures per page), not \"4\""},
      {{"convert", "/tmp", "--rename"}, "lumora-cli convert: --rename needs a value"},
      {{"convert", "/tmp", "--bogus"}, "lumora-cli convert: unknown option --bogus"},
      {{"convert", "/tmp", "--upright=yes"}, "lumora-cli convert: --upright takes no value"},
      {{"convert", "/tmp", "/other"},
       "lumora-cli convert: unexpected argument \"/other\": only one FOLDER may be given"},
  };
  for (const auto &c : cases) {
    const auto result = RunCommand(kCli, c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, c.message + "\nTry 'lumora-cli --help' for more information.\n");
    EXPECT_TRUE(result.out.empty()) << c.message;
  }
}

TEST(ConvertCommand, MissingFolderIsNotRun) {
  TempFolder root;
  const auto result = RunCommand(kCli, {"convert", root / "missing"});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(result.out.empty());
}

TEST(ConvertCommand, PrintsTheLogAndExitsByOutcome) {
  TempFolder root;
  const std::string source = root / "-Trip";
  std::filesystem::create_directory(source);
  std::filesystem::copy_file(kPicture, source + "/a.jpg");
  testing::WriteBytes(source + "/b.png", "not a png");

  // A folder name that starts with a dash is taken after "--".
  auto result = RunCommand(kCli, {"convert", "--size", "none", "--", source});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string header = "Processing pictures ---\nSource folder: " + source + "/\n---\n";
  EXPECT_EQ(result.out.substr(0, header.size()), header);
  EXPECT_NE(result.out.find("\na.jpg\n"), std::string::npos);
  EXPECT_NE(result.out.find("\nb.png !!! Error. Bad format?\n"), std::string::npos);
  EXPECT_TRUE(result.out.ends_with("---\nFinished: 1 pictures processed, 1 errors.\n"));
  EXPECT_TRUE(std::filesystem::exists(source + "/-Trip Revised/a.jpg"));

  // The output folder exists now: without a terminal the question is answered No, and not
  // printed; the way out is.
  result = RunCommand(kCli, {"convert", "--", source});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(result.err, "lumora-cli: \"" + source +
                            "/-Trip Revised\" exists; use --overwrite to "
                            "replace its pictures\n");

  std::filesystem::remove(source + "/b.png");
  result = RunCommand(kCli, {"convert", "--overwrite", "--rename", "Case 7", "--", source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(source + "/-Trip Revised/Case 7_1_640x480.jpg"));
}

// --upright turns a picture the camera stored on its side and says so in the header; the help
// names it.
TEST(ConvertCommand, UprightTurnsCameraPicturesAndSaysSo) {
  TempFolder root;
  const std::string source = root / "Phone";
  std::filesystem::create_directory(source);
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/orientation/orientation-6.jpg",
                             source + "/side.jpg");
  const auto result = RunCommand(kCli, {"convert", source, "--upright"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string header = "Processing pictures ---\nSource folder: " + source +
                             "/\nReduce image size to 640x480\nTurn pictures upright\n---\n";
  EXPECT_EQ(result.out.substr(0, header.size()), header);
  const std::string bytes = testing::ReadBytes(source + "/Phone Revised/side_640x480.jpg");
  RgbImage image;
  DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image);
  EXPECT_EQ(image.width, 640); // stored 48 by 64, upright 64 by 48
  EXPECT_EQ(image.height, 480);

  EXPECT_NE(RunCommand(kCli, {"--help"}).out.find("[--upright]"), std::string::npos);
}

// A requested PDF, ZIP, checksum list or photo log that could not be written (a folder holds its
// name) is a failure of the run: exit 1, and standard error says which file is missing.
TEST(ConvertCommand, MissingPdfZipOrChecksumListExitsWithOneAndSaysWhich) {
  struct Case {
    std::vector<std::string> options;
    std::string blocked; // made a folder in the output folder beforehand
    std::string logLine; // how the run's log reports it
    std::string kind;
  };
  const std::vector<Case> cases = {
      {{"--pdf", "2"}, "Lumora.pdf", "PDF error: ", "PDF"},
      {{"--zip"}, "Lumora.zip", "Zip error: ", "ZIP"},
      {{"--checksums"}, "Lumora.sha256", "Checksum error: ", "checksum list"},
      {{"--photo-log"}, "Lumora.csv", "Photo log error: ", "photo log"},
  };
  for (const Case &c : cases) {
    TempFolder root;
    const std::string source = root / "Trip";
    const std::string output = source + "/Trip Revised";
    std::filesystem::create_directories(output + "/" + c.blocked);
    std::filesystem::copy_file(kPicture, source + "/a.jpg");
    std::vector<std::string> args = {"convert", "--overwrite"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source);

    const auto result = RunCommand(kCli, args);
    EXPECT_EQ(result.status, 1) << c.kind << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("\n" + c.logLine), std::string::npos) << result.out;
    EXPECT_TRUE(result.out.ends_with("Finished: 1 pictures processed, 0 errors.\n"));
    EXPECT_EQ(result.err, "lumora-cli: the " + c.kind + " \"" + output + "/" + c.blocked +
                              "\" was not written\nlumora-cli: Finished with 1 error.\n");
  }
}

// --checksums: the log says so in its header and before the summary, and sha256sum accepts the
// outputs' list and the sources' list in the output folder.
TEST(ConvertCommand, ChecksumsListTheRunForSha256sum) {
  TempFolder root;
  const std::string source = root / "Trip";
  std::filesystem::create_directory(source);
  std::filesystem::copy_file(kPicture, source + "/a.jpg");
  const auto result = RunCommand(kCli, {"convert", "--checksums", "--zip", source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\nWrite a checksum list\n---\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("\nCreating ZIP archive\nChecksums: Lumora.sha256\n"
                                   "Checksums: Lumora-sources.sha256\n---\n"
                                   "Finished: 1 pictures processed, 0 errors.\n"))
      << result.out;
  testing::ShellResult check = testing::VerifyChecksumList(source + "/Trip Revised");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "a_640x480.jpg: OK\nLumora.zip: OK\n");
  check = testing::VerifyChecksumList(source + "/Trip Revised", "Lumora-sources.sha256");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "../a.jpg: OK\n");
}

// Why a picture failed goes to standard error, one line per picture, its name readable on one
// line; the log on standard output stays as the window shows it.
TEST(ConvertCommand, SaysWhyEachPictureFailedOnStandardError) {
  TempFolder root;
  const std::string source = root / "Trip";
  std::filesystem::create_directory(source);
  std::filesystem::copy_file(kPicture, source + "/a.jpg");
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/damaged/truncated-in-scan.jpg",
                             source + "/cut.jpg");
  testing::WriteBytes(source + "/b.png", "not a png");
  testing::WriteBytes(source + "/bell\a.bmp", "not a bmp");

  const auto result = RunCommand(kCli, {"convert", source});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.out.find("\nb.png !!! Error. Bad format?\n"), std::string::npos);
  EXPECT_NE(result.out.find("\ncut.jpg !!! Warning. Damaged, decoded in part.\n"),
            std::string::npos);
  EXPECT_EQ(result.out.find("lumora-cli"), std::string::npos);

  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(result.err.substr(start, end - start));
  }
  // The closing sentence comes last, as the window's end says it.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "lumora-cli: Finished with 2 errors and 1 warning.");
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u) << result.err;
  // A reason follows the name; what it says is the decoder's.
  EXPECT_TRUE(lines[0].starts_with("lumora-cli: b.png: ") && lines[0].size() > 19) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("lumora-cli: bell\\x07.bmp: ") && lines[1].size() > 26)
      << lines[1];
  EXPECT_EQ(lines[2], "lumora-cli: cut.jpg: damaged, decoded in part");
}

// --more-formats takes the HEIC, AVIF, WebP and TIFF files too, each failure with its reason;
// without it they stay out of the run. A build without their decoders refuses the option.
TEST(ConvertCommand, MoreFormatsTakesThePhoneWebAndScannerFiles) {
  TempFolder root;
  const std::string source = root / "Phone";
  std::filesystem::create_directory(source);
  std::filesystem::copy_file(kPicture, source + "/a.jpg");
  testing::WriteBytes(source + "/b.heic", "not a heic");
  testing::WriteBytes(source + "/c.WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));

  const auto without = RunCommand(kCli, {"convert", source});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out.find("b.heic"), std::string::npos);

  const auto with = RunCommand(kCli, {"convert", source, "--more-formats", "--overwrite"});
  if (!kMoreFormatsBuilt) {
    EXPECT_EQ(with.status, 2);
    EXPECT_NE(with.err.find("--more-formats is not available"), std::string::npos) << with.err;
    return;
  }
  EXPECT_EQ(with.status, 1) << with.err;
  EXPECT_NE(with.out.find("\nb.heic !!! Error. Bad format?\n"), std::string::npos) << with.out;
  EXPECT_NE(with.err.find("lumora-cli: b.heic: not a HEIF picture\n"), std::string::npos)
      << with.err;
  EXPECT_NE(with.err.find("lumora-cli: c.WebP: Invalid WebP file: "), std::string::npos)
      << with.err;
  EXPECT_NE(with.out.find("Finished: 1 pictures processed, 2 errors."), std::string::npos)
      << with.out;
}

// What the run's outcome makes of the exit status: a damaged picture (decoded in part) and a
// book that was not written are failures; junk between a JPEG's header segments is not; an
// output folder that cannot exist stops the run before it starts.
TEST(ConvertCommand, ExitStatusFollowsDamageAndMissingBook) {
  const std::string damaged = std::string(LUMORA_TESTDATA) + "/jpeg/damaged/truncated-in-scan.jpg";
  struct Case {
    const char *label;
    std::string folderName;
    std::function<void(const std::string &folder)> fill;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> out; // lines of standard output that must be there
    std::string err;              // all of standard error; "@" stands for the source folder
  };
  const std::vector<Case> cases = {
      {"a damaged picture",
       "Trip",
       [&](const std::string &folder) {
         std::filesystem::copy_file(damaged, folder + "/cut.jpg");
         std::filesystem::copy_file(kPicture, folder + "/a.jpg");
       },
       {},
       1,
       {"a.jpg", "cut.jpg !!! Warning. Damaged, decoded in part.",
        "Finished: 2 pictures processed, 0 errors."},
       "lumora-cli: cut.jpg: damaged, decoded in part\nlumora-cli: Finished with 1 warning.\n"},
      {"junk between header segments",
       "Trip",
       [](const std::string &folder) {
         testing::WriteBytes(folder + "/junk.jpg",
                             testing::WithHeaderJunk(testing::ReadBytes(kPicture)));
       },
       {},
       0,
       {"junk.jpg", "Finished: 1 pictures processed, 0 errors."},
       ""},
      {"every picture failed, with a book",
       "Trip",
       [](const std::string &folder) { testing::WriteBytes(folder + "/a.jpg", "no JPEG"); },
       {"--pdf", "2"},
       1,
       {"a.jpg !!! Error. Bad format?",
        "PDF error: Lumora.pdf was not written: no picture went into the book",
        "Finished: 0 pictures processed, 1 errors."},
       "lumora-cli: a.jpg: not a JPEG picture\n"
       "lumora-cli: the PDF \"@/Trip Revised/Lumora.pdf\" was not written\n"
       "lumora-cli: Finished with 2 errors.\n"},
      {"an empty folder",
       "Trip",
       [](const std::string &folder) { testing::WriteBytes(folder + "/notes.txt", "x"); },
       {},
       0,
       {"Finished: 0 pictures processed, 0 errors."},
       "lumora-cli: No pictures found in @.\n"},
      {"a file in the output folder's place",
       "Trip",
       [](const std::string &folder) {
         std::filesystem::copy_file(kPicture, folder + "/a.jpg");
         testing::WriteBytes(folder + "/Trip Revised", "a file");
       },
       {},
       3,
       {"Reduce image size to 640x480"},
       "lumora-cli: Cannot create the output folder \"@/Trip Revised\": a file of that name is in "
       "the way\n"},
      {"an output folder name too long",
       std::string(250, 'F'),
       [](const std::string &folder) { std::filesystem::copy_file(kPicture, folder + "/a.jpg"); },
       {"--zip"},
       3,
       {},
       "lumora-cli: Cannot create the output folder \"@/" + std::string(250, 'F') +
           " Revised\": its name is longer than the file system allows\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder root;
    const std::string folder = root / c.folderName;
    std::filesystem::create_directory(folder);
    c.fill(folder);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder);
    const auto result = RunCommand(kCli, args);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    for (const std::string &line : c.out) {
      EXPECT_NE(result.out.find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                        << result.out;
    }
    if (c.out.empty()) {
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
    std::string err = c.err;
    for (std::size_t at = 0; (at = err.find('@', at)) != std::string::npos; at += folder.size()) {
      err.replace(at, 1, folder);
    }
    EXPECT_EQ(result.err, err);
  }
}

} // namespace
} // namespace lumora

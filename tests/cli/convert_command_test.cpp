// lumora-cli convert as a user runs it: arguments, standard output, exit status.
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace lumora {
namespace {

using testing::RunCommand;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;
const std::string kPicture = std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg";

TEST(ConvertCommand, BadArgumentsExitWithTwoAndUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"convert"},
      {"convert", "/tmp", "--size", "10x10"},
      {"convert", "/tmp", "--quality", "69"},
      {"convert", "/tmp", "--quality", "9x"},
      {"convert", "/tmp", "--colors", "billions"},
      {"convert", "/tmp", "--pdf", "4"},
      {"convert", "/tmp", "--rename"},
      {"convert", "/tmp", "--bogus"},
      {"convert", "/tmp", "/other"},
      {"frobnicate"},
  };
  for (const auto &args : cases) {
    const auto result = RunCommand(kCli, args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << args.back();
    EXPECT_TRUE(result.out.empty());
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

// A requested PDF or ZIP that could not be written (a folder holds its name) is a failure of the
// run: exit 1, and standard error says which file is missing.
TEST(ConvertCommand, MissingPdfOrZipExitsWithOneAndSaysWhich) {
  struct Case {
    std::vector<std::string> options;
    std::string blocked; // made a folder in the output folder beforehand
    std::string logLine; // how the run's log reports it
    std::string kind;
  };
  const std::vector<Case> cases = {
      {{"--pdf", "2"}, "Lumora.pdf", "PDF error: ", "PDF"},
      {{"--zip"}, "Lumora.zip", "Zip error: ", "ZIP"},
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
                              "\" was not written\n");
  }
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
  EXPECT_NE(result.out.find("\ncut.jpg\n"), std::string::npos);
  EXPECT_EQ(result.out.find("lumora-cli"), std::string::npos);

  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(result.err.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u) << result.err;
  // A reason follows the name; what it says is the decoder's.
  EXPECT_TRUE(lines[0].starts_with("lumora-cli: b.png: ") && lines[0].size() > 19) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("lumora-cli: bell\\x07.bmp: ") && lines[1].size() > 26)
      << lines[1];
  EXPECT_EQ(lines[2], "lumora-cli: cut.jpg: damaged, decoded in part");
}

} // namespace
} // namespace lumora

// lumora-cli convert as a user runs it: arguments, standard output, exit status.
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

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

  // The output folder exists now: without a terminal the question is answered No.
  result = RunCommand(kCli, {"convert", "--", source});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(result.out.empty());
  EXPECT_NE(result.err.find("--overwrite"), std::string::npos);

  std::filesystem::remove(source + "/b.png");
  result = RunCommand(kCli, {"convert", "--overwrite", "--rename", "Case 7", "--", source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(source + "/-Trip Revised/Case 7_1_640x480.jpg"));
}

} // namespace
} // namespace lumora

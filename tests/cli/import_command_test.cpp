// lumora-cli import as a user runs it: arguments, exit status, and the log on standard output.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/run_command.h"

namespace lumora {
namespace {

using testing::At;
using testing::FolderNames;
using testing::MakePicture;
using testing::RunCommand;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;

class ImportCommand : public ::testing::Test {
protected:
  void SetUp() override {
    first = MakePicture(src + "/DCIM/100CAM/IMG_1.JPG", At(10, 0, 0)).Path;
    second = MakePicture(src + "/DCIM/101CAM/IMG_2.JPG", At(12, 0, 0)).Path;
  }
  // The one run folder the command made in dest.
  std::string RunFolder() const {
    const std::vector<std::string> runs = FolderNames(dest);
    return runs.size() == 1 ? dest + "/" + runs[0] + "/" : "(" + std::to_string(runs.size()) + ")";
  }

  TempFolder tmp;
  std::string src = tmp / "card";
  std::string dest = tmp / "photos";
  std::string first;
  std::string second;
};

TEST_F(ImportCommand, BadArgumentsExitWithTwoAndTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"import"},
      {"import", src, dest},
      {"import", src, dest, "--move", "--copy"},
      {"import", src, "--copy"},
      {"import", src, dest, "extra", "--copy"},
      {"import", src, dest, "--copy", "--interval"},
      {"import", src, dest, "--copy", "--interval", "361"},
      {"import", src, dest, "--copy", "--interval", "-1"},
      {"import", src, dest, "--copy", "--interval", "6O"},
      {"import", src, dest, "--copy", "--bogus"},
      {"import", "--copy", "--", src, dest, "--move"},
  };
  for (const auto &args : cases) {
    const auto result = RunCommand(kCli, args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << args.back();
    EXPECT_TRUE(result.out.empty()) << args.back();
  }
  EXPECT_FALSE(PathExists(dest));
  EXPECT_TRUE(FileExists(first));
}

TEST_F(ImportCommand, UnusableSourceOrDestinationExitsWithThree) {
  testing::WriteBytes(tmp / "file", "x");
  const std::vector<std::vector<std::string>> cases = {
      {"import", tmp / "missing", dest, "--move"},
      {"import", tmp / "file", dest, "--move"},
      {"import", src, "file/photos", "--move"},
      {"import", src, tmp / "file", "--move"},
  };
  for (const auto &args : cases) {
    const auto result = RunCommand(kCli, args, tmp.Path());
    EXPECT_EQ(result.status, 3) << args[1] << " " << args[2];
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(result.err.empty());
  }
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
}

TEST_F(ImportCommand, HelpExitsWithZero) {
  const auto result = RunCommand(kCli, {"import", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("lumora-cli import SOURCE DESTINATION"), std::string::npos);
}

TEST_F(ImportCommand, CopyPrintsExactlyTheLog) {
  const auto result = RunCommand(kCli, {"import", "--copy", "--interval", "0", "--", src, dest});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Scan complete - 2 image(s) found"), std::string::npos);
  const std::string run = RunFolder();
  EXPECT_EQ(result.out, "COPY pictures ---\nFrom: " + src + "\nTo: " + run + "\n---\n" + first +
                            "\n" + second + "\n---\nFinished.\n");
  EXPECT_EQ(FolderNames(run + "1"), (std::vector<std::string>{"IMG_1.JPG", "IMG_2.JPG"}));
  EXPECT_TRUE(FileExists(first));
}

TEST_F(ImportCommand, MoveReportsASourceThatStaysAndExitsWithOne) {
  testing::DeletionBlocker blocker(src + "/DCIM/100CAM");
  if (!blocker.Works()) {
    GTEST_SKIP() << "cannot make a folder refuse deletions here (no chattr +i, no permissions)";
  }
  const auto result = RunCommand(kCli, {"import", src, dest, "--move"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string run = RunFolder();
  EXPECT_EQ(result.out, "MOVE pictures ---\nFrom: " + src + "\nTo: " + run + "\n---\n" + first +
                            " !!! Error. Copied, but source not deleted.\n" + second +
                            "\n---\nFinished: 1 error.\n");
  EXPECT_TRUE(FileExists(run + "1/IMG_1.JPG"));
  EXPECT_TRUE(FileExists(run + "2/IMG_2.JPG"));
  EXPECT_TRUE(FileExists(first));
  EXPECT_FALSE(FileExists(second));
  EXPECT_FALSE(FolderExists(src + "/DCIM/101CAM"));
}

} // namespace
} // namespace lumora

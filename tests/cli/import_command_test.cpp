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

// A wrong command line is named on one line, followed by where the usage is; nothing is touched.
TEST_F(ImportCommand, BadArgumentsExitWithTwoAndTouchNothing) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import"}, "SOURCE and DESTINATION are missing"},
      {{"import", src, dest}, "choose --move or --copy"},
      {{"import", src, dest, "--move", "--copy"}, "--move and --copy exclude each other"},
      {{"import", src, "--copy"}, "DESTINATION is missing"},
      {{"import", src, dest, "extra", "--copy"},
       "unexpected argument \"extra\": only SOURCE and DESTINATION may be given"},
      {{"import", src, dest, "--copy", "--interval"}, "--interval needs a number of minutes"},
      {{"import", src, dest, "--copy", "--interval", "361"},
       "--interval must be a whole number from 0 to 360, not \"361\""},
      {{"import", src, dest, "--copy", "--interval", "-1"},
       "--interval must be a whole number from 0 to 360, not \"-1\""},
      {{"import", src, dest, "--copy", "--interval", "6O"},
       "--interval must be a whole number from 0 to 360, not \"6O\""},
      {{"import", src, dest, "--copy", "--bogus"}, "unknown option --bogus"},
      {{"import", "--copy", "--", src, dest, "--move"},
       "unexpected argument \"--move\": only SOURCE and DESTINATION may be given"},
  };
  for (const auto &c : cases) {
    const auto result = RunCommand(kCli, c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "lumora-cli import: " + c.message +
                              "\nTry 'lumora-cli --help' for more information.\n");
    EXPECT_TRUE(result.out.empty()) << c.message;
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

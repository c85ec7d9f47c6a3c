// The command line of both sub-commands: "--opt value" and "--opt=value", "--" ending the
// options, and relative folders taken from the current folder in their normal form.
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

// `text` with every "@" replaced by `folder`.
std::string WithFolder(std::string text, const std::string &folder) {
  // Stepping on by the length of `folder` resumes the search behind the inserted text, so an "@"
  // in the folder's own name is not replaced again, which would never end. With "/tmp/x",
  // "@/Trip/" becomes "/tmp/x/Trip/" and the search goes on at index 6.
  for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += folder.size()) {
    text.replace(at, 1, folder);
  }
  return text;
}

TEST(CommandOptions, BothCommandsParseAlike) {
  struct Case {
    std::vector<std::string> args; // run in a folder that holds Trip/a.jpg and card/IMG_1.JPG
    // Compared exactly, and it also picks the stream that `expected` is searched in. In the table,
    // 2 goes with a faulty option and 3 with a folder that cannot be used: "--zip" after "--" is
    // read as a folder name, so that row ends with 3, not 2.
    int status;
    std::string expected; // found in standard output (status 0) or standard error; "@" = folder
  };
  const std::vector<Case> cases = {
      {{"convert", "--size=800x600", "--quality=80", "Trip"},
       0,
       "Source folder: @/Trip/\nReduce image size to 800x600\n---\na.jpg\n"},
      {{"convert", "--rename=Case 7", "--pdf", "1", "./Trip/"},
       0,
       "Source folder: @/Trip/\nReduce image size to 640x480\nRename image to \"Case 7\"\n"},
      {{"convert", "Trip/missing/..", "--colors=hundreds"}, 0, "Source folder: @/Trip/\n"},
      {{"convert", "--quality=69", "Trip"}, 2, "--quality must be a whole number from 70 to 100"},
      {{"convert", "--zip=yes", "Trip"}, 2, "--zip takes no value"},
      {{"convert", "Trip", "--size"}, 2, "--size needs a value"},
      {{"convert", "--bogus=1", "Trip"}, 2, "unknown option --bogus\n"},
      {{"convert", "--", "--zip"}, 3, "\"--zip\" is not a folder"},
      {{"import", "--copy", "--interval=30", "card", "photos"}, 0, "From: @/card\nTo: @/photos/"},
      {{"import", "card/", "./photos/../dest//", "--move"}, 0, "From: @/card\nTo: @/dest/"},
      {{"import", "--copy", "--", "card", "-dest"}, 0, "To: @/-dest/"},
      {{"import", "--copy", "--interval=", "card", "photos"},
       2,
       "--interval must be a whole number from 0 to 360, not \"\""},
      {{"import", "--copy=1", "card", "photos"}, 2, "--copy takes no value"},
      {{"import", "card", "photos", "--copy", "--interval"},
       2,
       "--interval needs a number of minutes"},
      {{"import", "--copy", "card", "a.txt/photos"}, 3, "cannot use destination a.txt/photos"},
  };
  for (const Case &c : cases) {
    // A new folder for each case, since the runs write into it and a "--move" row may empty card.
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "Trip");
    std::filesystem::create_directories(tmp / "card");
    std::filesystem::copy_file(kPicture, tmp / "Trip/a.jpg");
    std::filesystem::copy_file(kPicture, tmp / "card/IMG_1.JPG");
    // A plain file where a folder would be needed, so that the destination a.txt/photos of the
    // last row cannot be created.
    testing::WriteBytes(tmp / "a.txt", "a file, not a folder");

    const auto result = RunCommand(kCli, c.args, tmp.Path());
    // Only for the failure messages: the arguments are joined without quotes, so "--rename=Case 7"
    // looks like two.
    std::string line;
    for (const std::string &a : c.args) {
      line += " " + a;
    }
    EXPECT_EQ(result.status, c.status) << line << "\n" << result.err;
    const std::string &where = c.status == 0 ? result.out : result.err;
    // A part of the output is enough, so a row lists only the lines it is about.
    EXPECT_NE(where.find(WithFolder(c.expected, tmp.Path())), std::string::npos) << line << "\n"
                                                                                 << where;
    // A refused command must not have printed even its header.
    if (c.status != 0) {
      EXPECT_TRUE(result.out.empty()) << line;
    }
  }
}

} // namespace
} // namespace lumora

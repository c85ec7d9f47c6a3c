// A lumora-cli run stopped from outside (SIGTERM, SIGHUP, Ctrl-C, a reader of its standard
// output that goes away) ends as a cancelled run: the picture at hand is completed, the
// conversion's PDF copies are removed and the PDF is closed, no ZIP is written, no hidden
// temporary file stays, and the exit status tells what stopped it.
#include "child_process.h"
#include "cli_fixtures.h"
#include "support/folder_names.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace lumora {
namespace {

using testing::Child;
using testing::FolderNames;
using testing::HiddenFilesBelow;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;

struct StopCase {
  const char *what;
  int signal; // 0: the reading end of standard output is closed instead
  int status;
};

const StopCase kStopCases[] = {
    {"SIGTERM", SIGTERM, 128 + SIGTERM},
    {"SIGHUP", SIGHUP, 128 + SIGHUP},
    {"SIGINT", SIGINT, 130},
    {"standard output closed", 0, 130},
};

// Stops the child once `lines` log lines are out, then waits for it to end; its exit status, or
// -1 when a signal ended it.
int StopAt(Child &child, std::size_t lines, const StopCase &stop) {
  EXPECT_TRUE(child.ReadLines(lines)) << stop.what << ": the run ended early:\n" << child.Output();
  if (stop.signal != 0) {
    kill(child.Pid(), stop.signal);
    child.ReadToEnd();
  } else {
    child.CloseOutput();
  }
  return child.ExitStatus();
}

std::size_t CountEndingWith(const std::vector<std::string> &names, const std::string &end) {
  return static_cast<std::size_t>(std::count_if(
      names.begin(), names.end(), [&](const std::string &n) { return n.ends_with(end); }));
}

TEST(StopCommand, ConversionStopsAfterThePictureAtHandAndCleansUp) {
  constexpr int kPictures = 40;
  for (const StopCase &stop : kStopCases) {
    SCOPED_TRACE(stop.what);
    TempFolder tmp;
    testing::MakeManyPictures(tmp / "Many", kPictures);
    const int err = open((tmp / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Child child(kCli, {"convert", "--pdf", "1", "--zip", "Many"}, {tmp.Path(), err});
    close(err);

    // Header (4 lines) and two picture lines: a line is printed when the next picture starts,
    // so the first two pictures have their outputs by then.
    const int status = StopAt(child, 6, stop);
    EXPECT_EQ(status, stop.status) << testing::ReadBytes(tmp / "err.txt");

    const std::string output = tmp / "Many/Many Revised";
    const std::vector<std::string> names = FolderNames(output);
    const std::size_t converted = CountEndingWith(names, "_640x480.jpg");
    EXPECT_GE(converted, 2u);
    EXPECT_LT(converted, static_cast<std::size_t>(kPictures)) << "the run was not stopped";
    EXPECT_EQ(CountEndingWith(names, "_pdf.jpg"), 0u);
    EXPECT_EQ(HiddenFilesBelow(tmp.Path()), std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(output + "/Lumora.zip"));
    // The book was closed as after "Cancel": a complete PDF.
    const auto check =
        testing::RunCommand("/usr/bin/env", {"qpdf", "--check", output + "/Lumora.pdf"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    if (stop.signal != 0) {
      EXPECT_TRUE(child.Output().ends_with("\n---\nPROCESS CANCELED !\n")) << child.Output();
    }
  }
}

TEST(StopCommand, ImportStopsAfterThePictureAtHandAndLeavesNoTemporaryFile) {
  constexpr int kPictures = 200;
  for (const StopCase &stop : kStopCases) {
    SCOPED_TRACE(stop.what);
    TempFolder tmp;
    testing::MakeManyCameraFiles(tmp / "card", kPictures);
    Child child(kCli, {"import", "--copy", "--interval", "0", "card", "photos"}, {tmp.Path()});

    const int status = StopAt(child, 6, stop);
    EXPECT_EQ(status, stop.status);

    const std::vector<std::string> runs = FolderNames(tmp / "photos");
    ASSERT_EQ(runs.size(), 1u);
    const std::string group = tmp / ("photos/" + runs[0] + "/1");
    const std::vector<std::string> copies = FolderNames(group);
    EXPECT_GE(copies.size(), 2u);
    EXPECT_LT(copies.size(), static_cast<std::size_t>(kPictures)) << "the run was not stopped";
    for (const std::string &copy : copies) {
      EXPECT_EQ(std::filesystem::file_size(group + "/" + copy), 8192u) << copy;
    }
    EXPECT_EQ(HiddenFilesBelow(tmp.Path()), std::vector<std::string>());
    EXPECT_EQ(FolderNames(tmp / "card").size(), static_cast<std::size_t>(kPictures));
    if (stop.signal != 0) {
      EXPECT_TRUE(child.Output().ends_with("\n---\nPROCESS CANCELED !\n")) << child.Output();
    }
  }
}

} // namespace
} // namespace lumora

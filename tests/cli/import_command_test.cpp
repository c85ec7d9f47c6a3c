// lumora-cli import as a user runs it: arguments, exit status, and the log on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "import/picture_tree.h"
#include "support/checksum_check.h"
#include "support/folder_names.h"
#include "support/run_command.h"

namespace lumora {
namespace {

using testing::At;
using testing::FolderNames;
using testing::MakePicture;
using testing::RunCommand;
using testing::TempFolder;

// LUMORA_CLI has to be defined by the build as a string, since nothing here sets it. The tests
// start that program as a process of its own and judge it by status, standard output and standard
// error.
const std::string kCli = LUMORA_CLI;

// Holds a card with two pictures in two camera folders, stamped 10:00 and 12:00. The two hours
// matter: with the default interval the pictures land in groups "1" and "2" of the run folder,
// while "--interval 0" puts both into "1". The folder dest is named but not created, so a test can
// tell whether the command made it.
class ImportCommand : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test and calls this before the test body, so a test
  // that moves or deletes the pictures does not affect the next one.
  void SetUp() override {
    first = MakePicture(src + "/DCIM/100CAM/IMG_1.JPG", At(10, 0, 0)).Path;
    second = MakePicture(src + "/DCIM/101CAM/IMG_2.JPG", At(12, 0, 0)).Path;
  }
  // The one run folder the command made in dest.
  std::string RunFolder() const {
    // The run folder's name is not known beforehand, so it is read back from dest, which makes
    // this useful only after a run. With no or several folders the result is a count such as "(0)"
    // or "(2)", which matches no expected path and shows the number in the failure message. The
    // good result ends in a slash, as the log's "To:" line does, so callers append "1/IMG_1.JPG"
    // directly.
    const std::vector<std::string> runs = FolderNames(dest);
    return runs.size() == 1 ? dest + "/" + runs[0] + "/" : "(" + std::to_string(runs.size()) + ")";
  }

  // Must stay declared ahead of src and dest: members are initialized in declaration order, and
  // both paths are built from it.
  TempFolder tmp;
  std::string src = tmp / "card";
  std::string dest = tmp / "photos";
  std::string first;
  std::string second;
};

// A wrong command line is named on one line, followed by where the usage is; nothing is touched.
TEST_F(ImportCommand, BadArgumentsExitWithTwoAndTouchNothing) {
  // The interval cases sit just outside the range 0 to 360, and "6O" ends in the letter O, so a
  // value with a leading digit is not enough. "-1" after --interval is taken as its value, not as
  // an unknown option. After "--" even "--move" is a plain argument, here the third one where two
  // are allowed.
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
      {{"import", src, dest, "--copy", "--skip-imported=yes"}, "--skip-imported takes no value"},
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
  // The fixture never creates dest, so its absence shows that the arguments were rejected before
  // any folder was made.
  EXPECT_FALSE(PathExists(dest));
  EXPECT_TRUE(FileExists(first));
}

TEST_F(ImportCommand, UnusableSourceOrDestinationExitsWithThree) {
  testing::WriteBytes(tmp / "file", "x");
  // These command lines are well formed, hence status 3 and not 2: the source is missing or is a
  // file, or the destination is a file or lies below one.
  const std::vector<std::vector<std::string>> cases = {
      {"import", tmp / "missing", dest, "--move"},
      {"import", tmp / "file", dest, "--move"},
      {"import", src, "file/photos", "--move"},
      {"import", src, tmp / "file", "--move"},
  };
  for (const auto &args : cases) {
    // The relative destination "file/photos" lies below the file written above only if the command
    // runs in the temporary folder, so that path is passed along.
    const auto result = RunCommand(kCli, args, tmp.Path());
    EXPECT_EQ(result.status, 3) << args[1] << " " << args[2];
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(result.err.empty());
  }
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
}

// A destination that is really on the card (a link into it, the card itself, a folder on it) is
// refused before anything is scanned or copied: formatting the card would lose the pictures.
TEST_F(ImportCommand, DestinationOnTheCardIsRefusedWithThree) {
  std::filesystem::create_directories(src + "/Imported");
  std::filesystem::create_directories(tmp / "home");
  // The link lies outside the card but leads into it, so comparing the paths as text would not
  // notice; the destination has to be resolved first.
  std::filesystem::create_symlink(src + "/Imported", tmp / "home/Imported");
  struct RefusedCase {
    const char *what;
    std::string destination;
    std::string message;
  };
  const std::string outside = ". Choose a destination outside the source.\n";
  // The message gives the destination as the user named it and then the folder it really is, which
  // differ for the link. The trailing slash of "/Imported/" is expected to be gone in both places.
  // The card itself has its own shorter wording, as there is no inner folder to name.
  const RefusedCase cases[] = {
      {"a link into the card", tmp / "home/Imported",
       "lumora-cli: Cannot import into \"" + (tmp / "home/Imported") + "\": it is \"" + src +
           "/Imported\", inside the source folder \"" + src + "\"" + outside},
      {"a folder on the card", src + "/Imported/",
       "lumora-cli: Cannot import into \"" + src + "/Imported\": it is \"" + src +
           "/Imported\", inside the source folder \"" + src + "\"" + outside},
      {"the card itself", src,
       "lumora-cli: Cannot import into \"" + src + "\": it is the source folder itself" + outside},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = RunCommand(kCli, {"import", src, c.destination, "--move"});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(result.err, c.message);
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
    // For the link and the folder on the card, a run folder created too early would show up here.
    EXPECT_TRUE(FolderNames(src + "/Imported").empty());
  }
}

TEST_F(ImportCommand, HelpExitsWithZero) {
  const auto result = RunCommand(kCli, {"import", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("lumora-cli import SOURCE DESTINATION"), std::string::npos);
  EXPECT_NE(result.out.find("[--skip-imported] [--include-raw-video]"), std::string::npos);
}

TEST_F(ImportCommand, CopyPrintsExactlyTheLog) {
  const auto result = RunCommand(kCli, {"import", "--copy", "--interval", "0", "--", src, dest});
  EXPECT_EQ(result.status, 0) << result.err;
  // The scan message belongs to standard error, which is what allows standard output to be
  // compared as a whole below.
  EXPECT_NE(result.err.find("Scan complete - 2 image(s) found"), std::string::npos);
  const std::string run = RunFolder();
  EXPECT_EQ(result.out, "COPY pictures ---\nFrom: " + src + "\nTo: " + run + "\n---\n" + first +
                            "\n" + second + "\n---\nFinished.\n");
  // Interval 0 turns off the splitting by time: the pictures are two hours apart and still share
  // folder "1".
  EXPECT_EQ(FolderNames(run + "1"), (std::vector<std::string>{"IMG_1.JPG", "IMG_2.JPG"}));
  EXPECT_TRUE(FileExists(first));
}

// --checksums: the header and closing line say so, and sha256sum accepts the run folder's list.
TEST_F(ImportCommand, ChecksumsListEveryCopyForSha256sum) {
  const auto result =
      RunCommand(kCli, {"import", "--move", "--checksums", "--interval", "0", "--", src, dest});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string run = RunFolder();
  EXPECT_EQ(result.out, "MOVE pictures ---\nFrom: " + src + "\nTo: " + run +
                            "\nWrite a checksum list\n---\n" + first + "\n" + second +
                            "\nChecksums: Lumora.sha256\n---\nFinished.\n");
  // The list names the copies relative to the run folder, as in "1/IMG_1.JPG", so it is checked
  // from there and not against the card.
  const testing::ShellResult check = testing::VerifyChecksumList(run);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "1/IMG_1.JPG: OK\n1/IMG_2.JPG: OK\n");
}

TEST_F(ImportCommand, MoveReportsASourceThatStaysAndExitsWithOne) {
  // Blocks deletion in the first picture's folder alone, so one run shows both outcomes: IMG_1 is
  // copied but stays on the card, IMG_2 is moved normally.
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
  // The reason, as the conversion gives it for its pictures.
  EXPECT_NE(result.err.find("lumora-cli: " + first + ": cannot delete the picture: "),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FileExists(run + "1/IMG_1.JPG"));
  EXPECT_TRUE(FileExists(run + "2/IMG_2.JPG"));
  EXPECT_TRUE(FileExists(first));
  EXPECT_FALSE(FileExists(second));
  // A move also removes the camera folder it has emptied. 100CAM cannot be used to check this, as
  // its picture stays.
  EXPECT_FALSE(FolderExists(src + "/DCIM/101CAM"));
}

// Declared ahead of its definition because the next test already uses it.
std::vector<std::string> Lines(const std::string &text);

TEST_F(ImportCommand, SkipImportedAndIncludeRawVideo) {
  const std::string cam = src + "/DCIM/100CAM/";
  const std::string raw = MakePicture(cam + "IMG_1.CR2", At(10, 0, 0), "raw").Path;
  const std::string xmp = MakePicture(cam + "IMG_1.XMP", At(10, 0, 0), "settings").Path;
  testing::WriteBytes(cam + "notes.txt", "not a picture");

  const auto initial = RunCommand(
      kCli, {"import", "--copy", "--skip-imported", "--include-raw-video", "--", src, dest});
  EXPECT_EQ(initial.status, 0) << initial.err;
  // Four files are copied but the scan reports three images: the XMP file goes along without being
  // counted as one. The later "Already imported: 4" does include it.
  EXPECT_NE(initial.err.find("Scan complete - 3 image(s) found\n"), std::string::npos)
      << initial.err;
  const std::string run = RunFolder();
  EXPECT_EQ(initial.out, "COPY pictures ---\nFrom: " + src + "\nTo: " + run + "\n---\n" + raw +
                             "\n" + xmp + "\n" + first + "\n" + second +
                             "\nAlready imported: 0\nLeft on the source (not pictures): 1\n---\n"
                             "Finished.\n");
  EXPECT_EQ(FolderNames(run + "1"),
            (std::vector<std::string>{"IMG_1.CR2", "IMG_1.JPG", "IMG_1.XMP"}));

  // Again: nothing is copied, the log says so, and no second run folder stays.
  const auto again =
      RunCommand(kCli, {"import", "--copy", "--skip-imported", "--include-raw-video", src, dest});
  EXPECT_EQ(again.status, 0) << again.err;
  std::vector<std::string> lines = Lines(again.out);
  // Thirteen lines are four of header, four files, "Nothing was copied.", two counts, "---" and
  // "Finished.". The header is left out of the comparison below because its "To:" line depends on
  // the run. The assertion stops the test before a shorter log could be read past its end.
  ASSERT_EQ(lines.size(), 13u) << again.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{raw + " - already imported", xmp + " - already imported",
                                      first + " - already imported", second + " - already imported",
                                      "Nothing was copied.", "Already imported: 4",
                                      "Left on the source (not pictures): 1", "---", "Finished."}));
  EXPECT_EQ(FolderNames(dest).size(), 1u);

  // A move of the pictures alone empties the card of them; the rest stays and is counted.
  const auto move = RunCommand(kCli, {"import", src, dest, "--move", "--skip-imported"});
  EXPECT_EQ(move.status, 0) << move.err;
  lines = Lines(move.out);
  ASSERT_EQ(lines.size(), 11u) << move.out;
  EXPECT_EQ(lines[4], first + " - already imported");
  EXPECT_EQ(lines[5], second + " - already imported");
  EXPECT_EQ(lines[6], "Nothing was copied.");
  EXPECT_EQ(lines[7], "Already imported: 2");
  EXPECT_EQ(lines[8], "Left on the source (not pictures): 3");
  EXPECT_FALSE(FileExists(first));
  EXPECT_FALSE(FileExists(second));
  EXPECT_EQ(FolderNames(cam), (std::vector<std::string>{"IMG_1.CR2", "IMG_1.XMP", "notes.txt"}));
  EXPECT_EQ(FolderNames(dest).size(), 1u);
}

// Splits at line feeds and leaves them out: "a\nb\n" gives "a" and "b", and an empty text gives no
// lines. Text after the last line feed is dropped, so a log whose closing line is not ended would
// lack it here.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs lumora-cli as the unprivileged user "nobody", for whom permissions bind (they do not bind
// root, who runs the tests): setpriv changes the user and group before it starts the program.
testing::CommandResult RunAsNobody(const std::vector<std::string> &args) {
  // The options for setpriv must precede the program's path; what follows the path goes to
  // lumora-cli. Clearing the supplementary groups matters too, as groups inherited from root could
  // still grant access.
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", kCli};
  all.insert(all.end(), args.begin(), args.end());
  return RunCommand("/usr/bin/setpriv", all);
}

// Gives the tree to "nobody", so that only the permissions a case takes away stop it. The folder
// above it (the system's temporary folder) is left as it is: it is open to every user already,
// and changing it would change it for every program on the machine.
void GiveToNobody(const std::string &folder) {
  // The iterator below yields what is inside the folder but not the folder itself, so that is
  // changed here. lchown changes a symbolic link itself and not the file it leads to.
  lchown(folder.c_str(), 65534, 65534);
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    lchown(entry.path().c_str(), 65534, 65534);
  }
}

TEST_F(ImportCommand, FoldersAndPicturesThatCannotBeReadAreErrorsWithTheirReasons) {
  if (!FileExists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs setpriv (util-linux) to run as an unprivileged user";
  }
  const std::string locked = src + "/DCIM/LOCKED";
  struct UnreadableCase {
    const char *what;
    std::string path; // what loses its permissions
    mode_t mode;
    std::string line;   // the log line that names it
    std::string reason; // what standard error says
    bool firstImported;
  };
  // Mode 0444 on a folder lets its names be read but nothing in it be opened or examined; the
  // import has to report that like a folder it cannot list at all. With the source itself closed
  // no picture is found, so firstImported is false, yet the run ends with status 1 and not 3.
  const UnreadableCase cases[] = {
      {"a sub-folder without permissions", locked, 0,
       "Error: Cannot list folder " + locked + "/: Permission denied",
       "lumora-cli: " + locked + "/: cannot list the folder: Permission denied", true},
      {"a sub-folder that can be read but not entered", locked, 0444,
       "Error: Cannot list folder " + locked + "/: Permission denied",
       "lumora-cli: " + locked + "/: cannot list the folder: Permission denied", true},
      {"the source itself", src, 0, "Error: Cannot list folder " + src + "/: Permission denied",
       "lumora-cli: " + src + "/: cannot list the folder: Permission denied", false},
      {"a picture that cannot be read", locked + "/IMG_3.JPG", 0,
       locked + "/IMG_3.JPG !!! Error. Not copied.",
       "lumora-cli: " + locked + "/IMG_3.JPG: cannot open it: Permission denied", true},
  };
  for (const UnreadableCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a rebuilt card, since the previous move took pictures away. The
    // fixture's second picture is not made again: one readable picture and one in the locked
    // folder are enough.
    std::filesystem::remove_all(src);
    std::filesystem::remove_all(dest);
    MakePicture(first, At(10, 0, 0));
    const std::string hidden = MakePicture(locked + "/IMG_3.JPG", At(11, 0, 0)).Path;
    std::filesystem::create_directories(dest);
    // Comes after the card and dest are complete, so that both belong to "nobody" and the chmod
    // below is the one obstacle left.
    GiveToNobody(tmp.Path());
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);

    const auto result = RunAsNobody({"import", "--move", src, dest});
    // Permissions are restored before anything is checked, so the checks and the next round's
    // remove_all meet an open tree.
    chmod(c.path.c_str(), 0755);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << result.out;
    EXPECT_NE(result.err.find(c.reason + "\n"), std::string::npos) << result.err;
    EXPECT_EQ(lines.back(), "Finished: 1 error.");
    // Everything that could be read is imported; what could not stays where it was.
    EXPECT_EQ(FileExists(first), !c.firstImported);
    EXPECT_TRUE(FileExists(hidden));
  }
  // The scan line says how many folders could not be read.
  const auto result = [&] {
    MakePicture(first, At(10, 0, 0));
    GiveToNobody(tmp.Path());
    chmod(locked.c_str(), 0);
    auto r = RunAsNobody({"import", "--copy", src, dest});
    chmod(locked.c_str(), 0755);
    return r;
  }();
  EXPECT_NE(result.err.find("Scan complete - 1 image(s) found (1 folder(s) could not be read)\n"),
            std::string::npos)
      << result.err;
}

} // namespace
} // namespace lumora

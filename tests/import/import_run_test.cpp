// The import run on real folders: grouping, the log, times, the camera-folder clean-up, names
// that are already taken, failures reported per picture, cancel and the empty run.
#include "import/import_run.h"

#include "common/checksum_list.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "import/picture_copy.h"
#include "import/picture_tree.h"
#include "import/run_folders.h"
#include "support/checksum_check.h"
#include "support/folder_names.h"
#include "support/memory_log.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

namespace lumora {
namespace {

using testing::At;
using testing::DeletionBlocker;
using testing::FolderNames;
using testing::MakePicture;
using testing::MemoryLog;
using testing::NativePath;
using testing::ReadBytes;
using testing::TempFolder;

// The memory log with the reasons the run gives, as "NAME: REASON".
class ReasonLog : public MemoryLog {
public:
  // The run hands over the name and the reason separately. They are joined here, in the order they
  // arrive, so a test can compare the whole vector with one list of strings. The base class's
  // version is not called, so these entries exist in this vector and not through the base.
  void PictureProblem(const std::string &name, const std::string &reason) override {
    problems.push_back(name + ": " + reason);
  }
  std::vector<std::string> problems;
};

// A reason as "<start><system's words>": the words are pinned on Linux; Windows (and Wine) word
// them in their own ways.
::testing::AssertionResult IsReason(const std::string &problem, const std::string &start,
                                    const std::string &linuxWords) {
#ifdef _WIN32
  (void)linuxWords;
  // rfind with position 0 tests for a prefix without searching the rest of the text. The size
  // check then demands at least one character of the system's words, so "cannot open it: " with
  // nothing behind it does not pass.
  const bool matches = problem.rfind(start, 0) == 0 && problem.size() > start.size();
#else
  const bool matches = problem == start + linuxWords;
#endif
  if (matches) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << '"' << problem << "\" is not \"" << start << linuxWords << '"';
}

// The two constants belong together: kRun is the folder name that RunFolderName makes of kStart.
// Change one and the other must follow, because Group, Opening and the clean-up between runs build
// their paths from kRun while RunImport is given kStart.
const LocalDateTime kStart{2011, 3, 9, 14, 5, 7};
const std::string kRun = "2011-03-09-14-05-07";

// Paths, options and log shared by the tests of RunImport. GoogleTest builds a new fixture for
// each test, so tests do not see each other's folders. Loops inside one test do share them and
// have to clear the run folder and the source themselves.
class ImportRun : public ::testing::Test {
protected:
  // The destination ends in a slash, as the run joins its folder name to it; Opening expects the
  // same form in the "To:" line. Checksums, skipping and the per-file callback keep their
  // defaults, and a test that needs them sets them on the returned copy.
  ImportOptions Options(ImportOperation op, int interval = 60) const {
    ImportOptions options;
    options.Operation = op;
    options.IntervalMinutes = interval;
    options.DestinationFolder = NativePath(dest + "/");
    options.SourceFolder = src;
    return options;
  }
  // Paths as the run writes them, joined with the system's separator.
  std::string Group(int group) const {
    // Group folders are numbered from 1 and sit directly in the run folder. The result has no
    // separator at its end, so callers add "/" and the file name.
    return NativePath(dest + "/" + kRun + "/" + std::to_string(group));
  }
  // These are the four log lines before the first picture, so in a plain run that picture is at
  // index 4. With checksums switched on, the checksum header comes in before "---" and moves
  // everything after it down by one.
  std::vector<std::string> Opening(const char *first) const {
    return {first, "From: " + src, "To: " + NativePath(dest + "/" + kRun + "/"), "---"};
  }

  // tmp has to be declared before src and dest: members are initialised in the order of
  // declaration, and both paths are made from it.
  TempFolder tmp;
  std::string src = tmp / "src";
  std::string dest = tmp / "dest";
  MemoryLog log;

  // Just the destination is made here. The source comes into being with the first picture a test
  // puts in it, and in the test of the empty list it never exists.
  void SetUp() override { std::filesystem::create_directories(testing::FsPath(dest)); }
};

// Fixed widths make the names sort as text in the order of time: without the leading zeros, month
// 12 would come before month 3.
TEST(RunFolderName, SixFieldsWithLeadingZeros) {
  EXPECT_EQ(RunFolderName({2011, 3, 9, 14, 5, 7}), "2011-03-09-14-05-07");
  EXPECT_EQ(RunFolderName({1999, 12, 31, 23, 59, 58}), "1999-12-31-23-59-58");
}

TEST_F(ImportRun, GroupsByWholeMinutesBetweenNeighbours) {
  struct GroupCase {
    int interval;
    std::vector<LocalDateTime> times;
    std::vector<int> groups;
  };
  // Eleven pictures a minute apart with an interval of 1 give eleven groups. This takes the group
  // number past 9, to the folders "10" and "11".
  std::vector<LocalDateTime> minuteApart;
  std::vector<int> elevenGroups;
  for (int i = 0; i < 11; ++i) {
    minuteApart.push_back(At(10, i, 0));
    elevenGroups.push_back(i + 1);
  }
  // The gaps are 59 min 58 s, 60 min 2 s and 30 min. With an interval of 60 just the middle one
  // opens a group, which gives 1, 1, 2, 2. An interval of 0 turns the splitting off, so the same
  // times all land in group 1.
  const std::vector<LocalDateTime> table = {At(10, 0, 0), At(10, 59, 58), At(12, 0, 0),
                                            At(12, 30, 0)};
  const GroupCase cases[] = {
      {60, table, {1, 1, 2, 2}},
      {0, table, {1, 1, 1, 1}},
      {360, {At(10, 0, 0)}, {1}},
      {0, {At(10, 0, 0)}, {1}},
      {60, {At(10, 0, 0), At(11, 0, 0), At(11, 59, 59)}, {1, 2, 2}}, // exactly 60 opens a group
      {1, minuteApart, elevenGroups},
  };
  for (const GroupCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "interval " << c.interval << ", " << c.times.size());
    // Each case starts at the same kStart. If the run folder of the case before were still there,
    // the run would take the name with " (2)" and Group would point at old files. The old source
    // goes as well, so each case starts with just its own pictures.
    std::filesystem::remove_all(testing::FsPath(dest + "/" + kRun));
    std::filesystem::remove_all(testing::FsPath(src));
    ImportList list;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      list.push_back(MakePicture(src + "/P" + std::to_string(i) + ".JPG", c.times[i]));
    }
    MemoryLog runLog;
    EXPECT_EQ(
        RunImport(Options(ImportOperation::Copy, c.interval), {list}, runLog, kStart).Errors(), 0);
    // Several pictures can share a group, so the expected folder names are gathered in a set.
    // Comparing whole sets also finds a group folder too many, which the check for each file would
    // miss, and the order "1", "10", "11", "2" does not matter.
    std::set<std::string> expectedGroups;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_TRUE(FileExists(Group(c.groups[i]) + "/P" + std::to_string(i) + ".JPG")) << i;
      expectedGroups.insert(std::to_string(c.groups[i]));
    }
    const std::vector<std::string> groups = FolderNames(dest + "/" + kRun);
    EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()), expectedGroups);
  }
}

TEST_F(ImportRun, MoveOfThreeWritesTheCompleteLogAndKeepsTheChosenFolder) {
  ImportList list = {MakePicture(src + "/IMG_1.JPG", At(10, 0, 0)),
                     MakePicture(src + "/IMG_2.JPG", At(10, 1, 0)),
                     MakePicture(src + "/IMG_3.JPG", At(10, 2, 0))};
  // Read before the run, because the move takes the source file away and there would be nothing
  // left to compare the copy with.
  const std::string content = ReadBytes(list[1].Path);

  EXPECT_EQ(RunImport(Options(ImportOperation::Move), {list}, log, kStart).Errors(), 0);

  std::vector<std::string> expected = Opening("MOVE pictures ---");
  for (const ImportPicture &p : list) {
    expected.push_back(p.Path);
  }
  expected.insert(expected.end(), {"---", "Finished."});
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(log.Status(), "All done.");
  // Progress counts pictures: the maximum is the length of the list, and the position has reached
  // it when the run ends.
  EXPECT_EQ(log.Maximum(), 3);
  EXPECT_EQ(log.Position(), 3);
  EXPECT_EQ(FolderNames(Group(1)),
            (std::vector<std::string>{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"}));
  EXPECT_EQ(ReadBytes(Group(1) + "/IMG_2.JPG"), content);
  // Emptied, but the user's own folder (an inbox): it stays.
  EXPECT_TRUE(FolderExists(src));
  EXPECT_TRUE(FolderNames(src).empty());
}

TEST_F(ImportRun, CameraTreeMoveAndCopy) {
  for (ImportOperation op : {ImportOperation::Move, ImportOperation::Copy}) {
    const bool moving = op == ImportOperation::Move;
    SCOPED_TRACE(moving ? "move" : "copy");
    std::filesystem::remove_all(testing::FsPath(dest + "/" + kRun));
    std::filesystem::remove_all(testing::FsPath(src));
    const std::string cam = src + "/DCIM/100CAM";
    // The later picture is made first, so the order in which the files were written is not the
    // order that SortImportList has to give. The checks below go by the index in the sorted list.
    MakePicture(cam + "/IMG_0002.JPG", At(9, 30, 5)); // odd second: the copy gets 09:30:04
    MakePicture(cam + "/IMG_0001.JPG", At(9, 0, 0));
    testing::WriteBytes(cam + "/Thumbs.db", "thumbs");
    testing::WriteBytes(src + "/DCIM/readme.txt", "x"); // not a picture: DCIM keeps it anyway
    ImportList list = ScanFolder(src).Pictures;
    SortImportList(list);
    ASSERT_EQ(list.size(), 2u);
    // The source times are noted before the run, since after a move the sources can no longer be
    // asked. The optional is dereferenced directly: the scan has just found these files.
    std::vector<std::int64_t> sourceTimes;
    for (const ImportPicture &p : list) {
      sourceTimes.push_back(*ModificationTimeNs(p.Path));
    }

    MemoryLog runLog;
    EXPECT_EQ(RunImport(Options(op), {list}, runLog, kStart).Errors(), 0);

    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string copy = Group(1) + "/" + FileNamePart(list[i].Path);
      ASSERT_TRUE(FileExists(copy));
      // The scan's local time is already rounded to two seconds, so the copy's time is exactly
      // that time converted back. For IMG_0002.JPG, 09:30:05 on the card becomes 09:30:04 on the
      // copy, inside the two seconds the next check allows.
      EXPECT_EQ(*ModificationTimeNs(copy), FromLocal(list[i].Time));
      EXPECT_LE(std::llabs(*ModificationTimeNs(copy) - sourceTimes[i]), 2'000'000'000LL);
      EXPECT_EQ(FileExists(list[i].Path), !moving);
    }
    EXPECT_EQ(FolderNames(Group(1)), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}))
        << "no temporary file may be left";
    // After a move, Thumbs.db is all that is left in 100CAM. It does not count as something worth
    // keeping, so it goes and the folder with it. DCIM stays because readme.txt is still in it. A
    // copy leaves the whole tree as it was.
    EXPECT_EQ(FolderExists(cam), !moving);
    EXPECT_EQ(FileExists(cam + "/Thumbs.db"), !moving);
    EXPECT_TRUE(FileExists(src + "/DCIM/readme.txt"));
  }
}

TEST_F(ImportRun, TakenNamesKeepEveryPictureAndEqualContentCountsAsCopied) {
  for (ImportOperation op : {ImportOperation::Copy, ImportOperation::Move}) {
    SCOPED_TRACE(op == ImportOperation::Move ? "move" : "copy");
    std::filesystem::remove_all(testing::FsPath(dest + "/" + kRun));
    std::filesystem::remove_all(testing::FsPath(src));
    // The first picture takes the plain name. The second differs and becomes (2). The third equals
    // the first and shares its file. The fourth differs from both and becomes (3). "second" and
    // "third!" are both six bytes long, so comparing sizes would not be enough to tell them apart.
    ImportList list = {MakePicture(src + "/100CAM/IMG_0001.JPG", At(10, 0, 0), "first"),
                       MakePicture(src + "/101CAM/IMG_0001.JPG", At(10, 0, 2), "second"),
                       MakePicture(src + "/102CAM/IMG_0001.JPG", At(10, 0, 4), "first"),
                       MakePicture(src + "/103CAM/IMG_0001.JPG", At(10, 0, 6), "third!")};
    MemoryLog runLog;
    EXPECT_EQ(RunImport(Options(op), {list}, runLog, kStart).Errors(), 0);
    // Four pictures give three files. The numbered names come first because a space sorts before
    // the dot of the extension.
    EXPECT_EQ(FolderNames(Group(1)),
              (std::vector<std::string>{"IMG_0001 (2).JPG", "IMG_0001 (3).JPG", "IMG_0001.JPG"}));
    EXPECT_EQ(ReadBytes(Group(1) + "/IMG_0001.JPG"), "first");
    EXPECT_EQ(ReadBytes(Group(1) + "/IMG_0001 (2).JPG"), "second");
    EXPECT_EQ(ReadBytes(Group(1) + "/IMG_0001 (3).JPG"), "third!");
    EXPECT_EQ(runLog.Lines().back(), "Finished.");
    for (const ImportPicture &p : list) {
      // A move deletes the third source too, although no file of its own was written for it: an
      // equal copy in the group folder counts as its copy.
      EXPECT_EQ(FileExists(p.Path), op == ImportOperation::Copy);
    }
  }
}

// The run folder's checksum list names every copy once, relative to the run folder, also a copy
// that an equal picture of the same name shares; sha256sum accepts it in the run folder, for a
// copy as for a move, and catches a copy changed afterwards.
TEST_F(ImportRun, ChecksumListOfEveryCopyVerifiesWithSha256sum) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  for (ImportOperation op : {ImportOperation::Copy, ImportOperation::Move}) {
    SCOPED_TRACE(op == ImportOperation::Move ? "move" : "copy");
    std::filesystem::remove_all(testing::FsPath(dest + "/" + kRun));
    std::filesystem::remove_all(testing::FsPath(src));
    // The first three pictures lie within four seconds and share group 1. The last is two hours
    // later and so opens group 2. Its name holds a line break and a letter outside ASCII, the hard
    // cases for a list with one name to a line.
    ImportList list = {MakePicture(src + "/100CAM/IMG_0001.JPG", At(10, 0, 0), "first"),
                       MakePicture(src + "/101CAM/IMG_0001.JPG", At(10, 0, 2), "second"),
                       MakePicture(src + "/102CAM/IMG_0001.JPG", At(10, 0, 4), "first"),
                       MakePicture(src + "/new\nline Zoë.JPG", At(12, 0, 0), "later")};
    ImportOptions options = Options(op);
    options.WriteChecksums = true;
    MemoryLog runLog;
    EXPECT_EQ(RunImport(options, {list}, runLog, kStart).Errors(), 0);

    const std::vector<std::string> &lines = runLog.Lines();
    // Twelve lines: five to open with the checksum header among them, one for each of the four
    // pictures, and the three closing lines compared below. This has to stop the test on failure,
    // as the indexes and the iterator from the end rely on it.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], kChecksumListHeader);
    EXPECT_EQ(lines[4], "---");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Checksums: Lumora.sha256", "---", "Finished."}));
    const std::string runFolder = dest + "/" + kRun;
    auto hex = [](const std::string &content) {
      return HexDigits(Sha256::Of(content.data(), content.size()));
    };
    // The third picture shares the first one's file, so four pictures give three entries. In the
    // sha256sum format a name with a line break is written with \n for the break and a backslash
    // before the digest; without that mark the tool would look for a file with a literal backslash
    // in its name.
    EXPECT_EQ(ReadBytes(runFolder + "/Lumora.sha256"),
              hex("first") + "  1/IMG_0001.JPG\n" + hex("second") + "  1/IMG_0001 (2).JPG\n" +
                  "\\" + hex("later") + "  2/new\\nline Zoë.JPG\n");
    testing::ShellResult check = testing::VerifyChecksumList(runFolder);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // The size changes little but the digest does. The list itself is left alone, so the failure
    // has to come from comparing it with the changed file, and the output must name that file.
    testing::WriteBytes(Group(1) + "/IMG_0001 (2).JPG", "changed");
    check = testing::VerifyChecksumList(runFolder);
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_NE(check.output.find("1/IMG_0001 (2).JPG: FAILED"), std::string::npos) << check.output;
  }
}

// Without the option no list is written and no line logged; a list that cannot be written (a
// folder took its name while the run went on) is an error line and an error of the run.
TEST_F(ImportRun, NoListWithoutTheOptionAndAnUnwritableListIsAnError) {
  ImportList list = {MakePicture(src + "/IMG_1.JPG", At(10, 0, 0))};
  MemoryLog off;
  EXPECT_EQ(RunImport(Options(ImportOperation::Copy), {list}, off, kStart).Errors(), 0);
  EXPECT_EQ(FolderNames(dest + "/" + kRun), std::vector<std::string>{"1"});
  EXPECT_EQ(off.Lines(), (std::vector<std::string>{"COPY pictures ---", "From: " + src,
                                                   "To: " + NativePath(dest + "/" + kRun + "/"),
                                                   "---", list[0].Path, "---", "Finished."}));

  // The first run's folder has to go, or the second run would get a numbered folder and the hook
  // below would make its obstacle in the wrong place.
  std::filesystem::remove_all(testing::FsPath(dest + "/" + kRun));
  ImportOptions options = Options(ImportOperation::Copy);
  options.WriteChecksums = true;
  ReasonLog log;
  // The hook runs while the import is under way, when the run folder has already been made and
  // named. Making the folder any earlier would occupy the run folder's name. create_directories
  // does nothing when the path exists, so it does no harm if the hook is called for several
  // reports.
  log.onReport = [this](MemoryLog &) {
    std::filesystem::create_directories(testing::FsPath(dest + "/" + kRun + "/Lumora.sha256/x"));
  };
  EXPECT_EQ(RunImport(options, {list}, log, kStart).Errors(), 1);
  const std::vector<std::string> &lines = log.Lines();
  // Five opening lines, the picture at index 5, the checksum error at 6, then "---" and the
  // closing line. The picture counts as imported: the one error belongs to the list.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_TRUE(lines[6].starts_with("Checksum error: ")) << lines[6];
  EXPECT_EQ(lines[8], "Finished: 1 error.");
  EXPECT_TRUE(log.problems.empty()); // the outcome names the list (lumora-cli says it once)
  EXPECT_TRUE(FileExists(Group(1) + "/IMG_1.JPG"));
}

TEST_F(ImportRun, SourceThatRefusesDeletionStaysAndIsReported) {
  // The two pictures lie in different folders, so that one source can refuse deletion while the
  // other allows it. The run must carry on after the first failure and finish the second move.
  ImportList list = {MakePicture(src + "/card/IMG_1.JPG", At(10, 0, 0)),
                     MakePicture(src + "/ok/IMG_2.JPG", At(10, 1, 0))};
  const std::string content = ReadBytes(list[0].Path);
  DeletionBlocker blocker(src + "/card");
  if (!blocker.Works()) {
    GTEST_SKIP() << "cannot make a folder refuse deletions here (no chattr +i, no read-only "
                    "folders: Windows has neither)";
  }
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), {list}, log, kStart).Errors(), 1);
  // The copy is complete and stays, although the source could not be removed. The picture then
  // exists twice, which costs space but loses nothing, and the log line says so.
  EXPECT_EQ(ReadBytes(Group(1) + "/IMG_1.JPG"), content);
  EXPECT_TRUE(FileExists(list[0].Path));
  EXPECT_FALSE(FileExists(list[1].Path));
  const std::vector<std::string> &lines = log.Lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4], list[0].Path + " !!! Error. Copied, but source not deleted.");
  EXPECT_EQ(lines[5], list[1].Path);
  EXPECT_EQ(lines[7], "Finished: 1 error.");
}

TEST_F(ImportRun, FailedCopiesAreReportedAndKeepTheirSources) {
  ImportList list = {MakePicture(src + "/IMG_1.JPG", At(10, 0, 0)),
                     MakePicture(src + "/IMG_2.JPG", At(10, 0, 2))};
  // A file where the destination folder belongs: no run or group folder can be made.
  testing::WriteBytes(tmp / "blocking", "blocking");
  // The destination is a path through a plain file, so creating the run folder below it has to
  // fail on every system, whatever the user's rights.
  ImportOptions blocked = Options(ImportOperation::Move);
  blocked.DestinationFolder = tmp / "blocking/";
  // An entry with no file behind it, as if the picture had gone after the scan. The first run
  // never gets as far as opening it; the second run is the one that meets it.
  list.push_back({src + "/vanished.JPG", At(10, 0, 4), std::nullopt});
  // No run folder can be made: the run does not start, and says so in one line.
  ReasonLog first;
  // A run that cannot start must not touch the sources, even though this is a move. It writes the
  // single error line and none of the usual opening lines, so the log is compared as a whole.
  const RunOutcome notStarted = RunImport(blocked, {list}, first, kStart);
  EXPECT_EQ(notStarted.end, RunOutcome::End::NotStarted);
  EXPECT_TRUE(notStarted.message.starts_with("Cannot create the run folder \"" +
                                             NativePath(tmp / "blocking/" + kRun) + "\": "))
      << notStarted.message;
  EXPECT_EQ(first.Lines(), std::vector<std::string>{"Error: " + notStarted.message});
  EXPECT_TRUE(FileExists(list[0].Path));
  EXPECT_TRUE(FileExists(list[1].Path));

  // A source that vanished after the scan, with the group folder available.
  ReasonLog second;
  // The vanished picture is put first to show that the run goes on after a failed copy. The list
  // is taken in the order given, so its line is at index 4, and IMG_1.JPG is still imported into
  // the same group.
  EXPECT_EQ(
      RunImport(Options(ImportOperation::Move), {{list[2], list[0]}}, second, kStart).Errors(), 1);
  EXPECT_EQ(second.Lines()[4], list[2].Path + " !!! Error. Not copied.");
  EXPECT_EQ(FolderNames(Group(1)), std::vector<std::string>{"IMG_1.JPG"});
  ASSERT_EQ(second.problems.size(), 1u);
  EXPECT_TRUE(IsReason(second.problems[0],
                       list[2].Path + ": cannot open it: ", "No such file or directory"));
}

TEST_F(ImportRun, FoldersTheScanCouldNotReadAreErrorsAfterTheHeader) {
  ImportScan scan;
  // The assignment returns a reference to scan.Pictures, so list is another name for the scan's
  // own list and not a copy. It is valid as long as scan lives.
  const ImportList &list = scan.Pictures = {MakePicture(src + "/ok/IMG_1.JPG", At(10, 0, 0))};
  const std::string locked = NativePath(src + "/locked/");
  const std::string tooLong = NativePath(src + "/deep/");
  // The unreadable folders are written into the scan by hand. The test therefore needs no folders
  // with special rights, and the system's words are the same on every platform.
  scan.UnreadableFolders = {{locked, "Permission denied"}, {tooLong, "File name too long"}};
  ReasonLog run;
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), scan, run, kStart).Errors(), 2);
  const std::vector<std::string> &lines = run.Lines();
  // Four opening lines, one line for each of the two folders, the picture and the two closing
  // lines. The folder errors come before the first picture, so a reader of the log meets them
  // first.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "Error: Cannot list folder " + locked + ": Permission denied");
  EXPECT_EQ(lines[5], "Error: Cannot list folder " + tooLong + ": File name too long");
  EXPECT_EQ(lines[6], list[0].Path);
  EXPECT_EQ(lines[8], "Finished: 2 errors.");
  EXPECT_EQ(run.problems,
            (std::vector<std::string>{locked + ": cannot list the folder: Permission denied",
                                      tooLong + ": cannot list the folder: File name too long"}));
  // What could be read is imported all the same.
  EXPECT_FALSE(FileExists(list[0].Path));

  // An empty list with an unreadable source: not "Finished.", and still no run folder.
  ImportScan unreadableSource;
  // With no pictures but a source that could not be read, the run counts one error. Ending with a
  // plain "Finished." would look like an empty card.
  unreadableSource.UnreadableFolders = {{NativePath(src + "/"), "Permission denied"}};
  MemoryLog empty;
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), unreadableSource, empty, kStart).Errors(), 1);
  EXPECT_EQ(empty.Lines().back(), "Finished: 1 error.");
  EXPECT_EQ(FolderNames(dest), std::vector<std::string>{kRun}) << "the first run's alone";
}

TEST_F(ImportRun, TimesOutsideTheDosYearsSortAndGroupByTheirMoment) {
  // A camera whose clock was reset writes 1970; others come from folders that were never on a
  // card. With a 60-minute interval, each is its own group, in the order of the moments.
  struct Dated {
    const char *name;
    LocalDateTime time;
  };
  // DOS times reach from 1980 to 2107, and the list has years on both sides and at both ends.
  // Sorted by name f.jpg would be last, but its 1980 belongs between c and d. If early years were
  // raised to the start of 1980, a, b and c would fall on one moment and share a group.
  const Dated pictures[] = {
      {"e.jpg", {2150, 6, 1, 12, 0, 0}},   {"a.jpg", {1960, 6, 1, 12, 0, 0}},
      {"d.jpg", {2107, 12, 31, 12, 0, 0}}, {"b.jpg", {1970, 1, 2, 12, 0, 0}},
      {"c.jpg", {1979, 12, 31, 12, 0, 0}}, {"f.jpg", {1980, 1, 1, 12, 0, 0}},
  };
  for (const Dated &p : pictures) {
    MakePicture(src + "/" + p.name, p.time);
  }
  ImportList list = ScanFolder(src).Pictures;
  SortImportList(list);
  std::vector<std::string> order;
  for (const ImportPicture &p : list) {
    order.push_back(FileNamePart(p.Path));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "f.jpg", "d.jpg", "e.jpg"}));
  EXPECT_EQ(RunImport(Options(ImportOperation::Copy), {list}, log, kStart).Errors(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(FolderNames(Group(static_cast<int>(i) + 1)), std::vector<std::string>{order[i]});
  }
  // The copies keep their own years too.
  EXPECT_EQ(ToLocal(*ModificationTimeNs(Group(1) + "/a.jpg")).year, 1960);
  // Group 1 holds the earliest picture and group 6 the latest. The moment in 1960 lies before the
  // epoch and is a negative count of nanoseconds; the one in 2150 still fits, as 64 bits reach to
  // the year 2262.
  EXPECT_EQ(ToLocal(*ModificationTimeNs(Group(6) + "/e.jpg")).year, 2150);
}

TEST_F(ImportRun, CancelDuringTheThirdOfTenLeavesTheRestUntouched) {
  ImportList list;
  for (int i = 0; i < 10; ++i) {
    list.push_back(MakePicture(src + "/card/IMG_" + std::to_string(i) + ".JPG", At(10, i, 0)));
  }
  testing::WriteBytes(src + "/card/Thumbs.db", "thumbs");
  // The request comes from inside the run, when the third picture has been counted. That picture
  // is finished, and the run stops before the fourth: indexes 0 to 2 are moved, 3 to 9 stay.
  // Cancelling is not an error, so Errors() is 0.
  log.onReport = [](MemoryLog &l) {
    if (l.Position() == 3) { // after the third entry's progress step
      l.RequestCancel();
    }
  };
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), {list}, log, kStart).Errors(), 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(FileExists(list[i].Path), i >= 3) << i;
    EXPECT_EQ(FileExists(Group(1) + "/IMG_" + std::to_string(i) + ".JPG"), i < 3) << i;
  }
  // The clean-up also runs after a cancel, and it takes Thumbs.db away although seven pictures are
  // still in the folder.
  EXPECT_FALSE(FileExists(src + "/card/Thumbs.db"));
  // Four opening lines, three pictures, then "---" and the cancel line in place of "Finished.".
  EXPECT_EQ(log.Lines().size(), 4u + 3u + 2u);
  EXPECT_EQ(log.Lines()[6], list[2].Path);
  EXPECT_EQ(log.Lines().back(), "PROCESS CANCELED !");
  EXPECT_EQ(log.Status(), "Process canceled.");
}

// The "To:" line names a run folder that is never made: without a picture to copy, the run writes
// its log and leaves the destination empty.
TEST_F(ImportRun, EmptyListCreatesNothing) {
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), {}, log, kStart).Errors(), 0);
  std::vector<std::string> expected = Opening("MOVE pictures ---");
  expected.insert(expected.end(), {"---", "Finished."});
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(log.Status(), "All done.");
  EXPECT_TRUE(FolderNames(dest).empty());
}

TEST_F(ImportRun, FilesThatAreNoPicturesAreCountedBeforeTheEnd) {
  const std::string cam = src + "/DCIM/100CAM";
  MakePicture(cam + "/IMG_0001.JPG", At(9, 0, 0));
  for (const char *name : {"/DCIM/100CAM/IMG_0001.CR2", "/DCIM/100CAM/MVI_0002.MOV",
                           "/DCIM/100CAM/Thumbs.db", "/.DS_Store"}) {
    testing::WriteBytes(src + name, "not a picture");
  }
  // Four files are no pictures, but two are counted: the CR2 and the MOV, which a user might miss.
  // Thumbs.db and .DS_Store are left out of the number, as the system makes them itself.
  const ImportScan scan = ScanFolder(src);

  EXPECT_EQ(RunImport(Options(ImportOperation::Move), scan, log, kStart).Errors(), 0);
  std::vector<std::string> expected = Opening("MOVE pictures ---");
  expected.insert(expected.end(), {NativePath(cam + "/IMG_0001.JPG"),
                                   "Left on the source (not pictures): 2", "---", "Finished."});
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_TRUE(FileExists(cam + "/IMG_0001.CR2"));
  EXPECT_TRUE(FileExists(cam + "/MVI_0002.MOV"));

  // Without other files, and for a cancelled run, which leaves them all the same.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "no other files");
    MemoryLog runLog;
    ImportScan found;
    if (cancel) {
      // The cancelled case borrows the other files of the first scan, so the count of 2 is known.
      // The cancel is asked for before the run starts, so no picture is handled and the line about
      // left files is what stands before the closing lines.
      found.OtherFiles = scan.OtherFiles;
      runLog.RequestCancel();
    }
    found.Pictures = {MakePicture(src + "/b.jpg", At(9, 0, 0))};
    RunImport(Options(ImportOperation::Copy), found, runLog, kStart);
    const std::vector<std::string> &lines = runLog.Lines();
    // The index below subtracts 3 from an unsigned size; with fewer lines it would wrap round to a
    // huge number, so the test has to stop here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3],
              cancel ? "Left on the source (not pictures): 2" : NativePath(src + "/b.jpg"));
  }
}

// Each file whose turn came gives its record: where it went, its size, what became of it and,
// where something went wrong, what it was; the log's reasons are the same problems in words.
TEST_F(ImportRun, EveryFileWhoseTurnCameGivesItsRecord) {
  // An equal picture of the same name already lies in another folder of the destination. With
  // SkipImported the first picture is matched to it and not copied again, and its record points to
  // this older file.
  const std::string earlier =
      MakePicture(dest + "/earlier/IMG_1.JPG", At(9, 0, 0), "imported before").Path;
  ImportList list = {MakePicture(src + "/100CAM/IMG_1.JPG", At(10, 0, 0), "imported before"),
                     MakePicture(src + "/100CAM/IMG_2.JPG", At(10, 0, 2), "new"),
                     MakePicture(src + "/100CAM/IMG_3.JPG", At(10, 0, 4))};
  // The sidecar hangs on a picture that is then deleted. Its picture cannot be copied, so the
  // sidecar stays on the source although it could be read itself. That makes the second of the two
  // errors.
  list[2].Sidecars = {MakePicture(src + "/100CAM/IMG_3.THM", At(10, 0, 4), "thumb")};
  DeleteFile(list[2].Path); // gone after the scan
  ImportOptions options = Options(ImportOperation::Move);
  options.SkipImported = true;
  std::vector<ImportFileRecord> records;
  // The callback adds to a vector it holds by reference, so records has to be declared outside and
  // outlive the run.
  options.OnFile = [&records](const ImportFileRecord &record) { records.push_back(record); };
  ReasonLog runLog;
  EXPECT_EQ(RunImport(options, {list}, runLog, kStart).Errors(), 2);

  using Kind = FileProblem::Kind;
  using Result = ImportFileRecord::Result;
  struct Expected {
    std::string source;
    std::string destination;
    std::uint64_t size;
    Result result;
    std::vector<Kind> problems;
  };
  // Sizes are the lengths of the contents: "imported before" is 15 bytes, "new" 3 and "thumb" 5. A
  // file that was not copied has an empty destination, and the one that could not be opened has
  // size 0. The sidecar has a record of its own, after its picture's.
  const Expected expected[] = {
      {"100CAM/IMG_1.JPG", earlier, 15, Result::AlreadyImported, {}},
      {"100CAM/IMG_2.JPG", Group(1) + NativePath("/IMG_2.JPG"), 3, Result::Moved, {}},
      {"100CAM/IMG_3.JPG", "", 0, Result::Failed, {Kind::SourceUnreadable}},
      {"100CAM/IMG_3.THM", "", 5, Result::LeftOnSource, {Kind::StaysWithPicture}},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  std::vector<std::string> reasons;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ImportFileRecord &record = records[i];
    SCOPED_TRACE(record.source);
    EXPECT_EQ(record.source, NativePath(expected[i].source));
    EXPECT_EQ(record.destination, expected[i].destination);
    EXPECT_EQ(record.size, expected[i].size);
    EXPECT_EQ(record.result, expected[i].result);
    std::vector<Kind> kinds;
    for (const FileProblem &problem : record.problems) {
      kinds.push_back(problem.kind);
      // The reasons are built again from the records, with the relative source put back behind the
      // source folder. The comparison after the loop then shows that log and records tell the same
      // problems in the same order.
      reasons.push_back(NativePath(src + "/" + record.source) + ": " + ProblemText(problem));
    }
    EXPECT_EQ(kinds, expected[i].problems);
  }
  EXPECT_EQ(runLog.problems, reasons);
}

// A destination that really lies inside the source (links resolved) would leave the pictures on
// the card: the run does not start, says why, and touches nothing.
TEST_F(ImportRun, DestinationInsideTheSourceIsRefused) {
  const ImportList list = {MakePicture(src + "/DCIM/a.jpg", At(9, 0, 0))};
  std::filesystem::create_directories(testing::FsPath(src + "/photos"));
  struct InsideCase {
    const char *what;
    std::string destination;
  };
  std::vector<InsideCase> cases = {{"a folder of the source", src + "/photos"},
                                   {"the source itself", src}};
#ifndef _WIN32
  // By its text this path lies outside the source, so comparing the two paths as strings would let
  // it through. It has to be refused for the place the link leads to.
  std::filesystem::create_symlink(src + "/photos", dest + "/link");
  cases.push_back({"a link into the source", dest + "/link"});
#endif
  for (const InsideCase &c : cases) {
    SCOPED_TRACE(c.what);
    ImportOptions options = Options(ImportOperation::Move);
    options.DestinationFolder = NativePath(c.destination + "/");
    MemoryLog runLog;
    const RunOutcome outcome = RunImport(options, {list}, runLog, kStart);
    EXPECT_EQ(outcome.end, RunOutcome::End::NotStarted);
    EXPECT_NE(outcome.message.find("Choose a destination outside the source."), std::string::npos)
        << outcome.message;
    // Unlike a run folder that cannot be made, which leaves an "Error:" line, this refusal comes
    // before anything is logged. The reason is found in the outcome's message alone.
    EXPECT_TRUE(runLog.Lines().empty());
    EXPECT_TRUE(FileExists(list[0].Path));
    EXPECT_TRUE(FolderNames(src + "/photos").empty());
  }
}

TEST_F(ImportRun, RunsStartedInTheSameSecondGetTheirOwnFolders) {
  MakePicture(src + "/a.jpg", At(9, 0, 0));
  // A plain file blocks a name as a folder does. The three runs get the plain name, (2) and then
  // (4), because (3) is taken.
  testing::WriteBytes(dest + "/" + kRun + " (3)", "a file has this name");
  const std::vector<std::string> folders = {kRun, kRun + " (2)", kRun + " (4)"};
  for (const std::string &folder : folders) {
    ImportList list = ScanFolder(src).Pictures;
    MemoryLog runLog;
    EXPECT_EQ(RunImport(Options(ImportOperation::Copy), {list}, runLog, kStart).Errors(), 0);
    EXPECT_EQ(runLog.Lines()[2], "To: " + NativePath(dest + "/" + folder + "/"));
    EXPECT_EQ(FolderNames(dest + "/" + folder + "/1"), std::vector<std::string>{"a.jpg"});
  }
  // The list of names has to hold the blocking file as well. It is added at the end and sorted
  // into its place between (2) and (4), to match the sorted listing.
  std::vector<std::string> expected = folders;
  expected.push_back(kRun + " (3)");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(dest), expected);

  // A run cancelled before its first picture leaves no folder.
  MemoryLog cancelled;
  cancelled.RequestCancel();
  RunImport(Options(ImportOperation::Copy), {{MakePicture(src + "/b.jpg", At(9, 0, 0))}}, cancelled,
            kStart);
  EXPECT_EQ(FolderNames(dest), expected);
}

// Nanoseconds since 1970 for a moment given in UTC. No time zone is asked, so the expected values
// do not depend on the conversions under test. The chrono year is written with its full name
// because the parameter called year hides it.
std::int64_t UtcNs(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_seconds at = sys_days{std::chrono::year{year} / month / day} + hours{hour} +
                         minutes{minute} + seconds{second};
  return static_cast<std::int64_t>(at.time_since_epoch().count()) * 1'000'000'000;
}

TEST_F(ImportRun, CopiesKeepTheMomentInEveryTimeZoneAlsoInTheRepeatedHour) {
  struct ZoneCase {
    const char *zone;
    std::vector<std::int64_t> moments;
  };
  const ZoneCase cases[] = {
      // 2024-10-27 02:30 CEST and 02:30 CET, a summer and a winter day, an odd second.
      {"Europe/Berlin",
       {UtcNs(2024, 10, 27, 0, 30, 0), UtcNs(2024, 10, 27, 1, 30, 0),
        UtcNs(2024, 10, 27, 1, 59, 59), UtcNs(2024, 7, 1, 10, 0, 0),
        UtcNs(2024, 1, 15, 10, 0, 1) + 500'000'000}},
      // 2024-11-03 01:30 EDT and 01:30 EST.
      {"America/New_York",
       {UtcNs(2024, 11, 3, 5, 30, 0), UtcNs(2024, 11, 3, 6, 30, 0), UtcNs(2024, 3, 10, 7, 0, 0)}},
      {"UTC", {UtcNs(2024, 10, 27, 0, 30, 0), UtcNs(2011, 3, 9, 10, 0, 3)}},
  };
  int checked = 0;
  for (const ZoneCase &c : cases) {
    SCOPED_TRACE(c.zone);
    // A zone that cannot be put in force is passed over and not failed. The test counts the zones
    // it did check and reports itself as skipped when there was none.
    const testing::ZoneSetting zone(c.zone);
    if (!zone.InForce()) {
      continue;
    }
    ++checked;
    std::filesystem::remove_all(testing::FsPath(src));
    // The whole destination goes, not just the run folder, and is not made again here: the run has
    // to create it together with its own folder.
    std::filesystem::remove_all(testing::FsPath(dest));
    for (std::size_t i = 0; i < c.moments.size(); ++i) {
      const std::string path = src + "/P" + std::to_string(i) + ".JPG";
      MakePicture(path, At(10, 0, 0), "content " + std::to_string(i));
      // MakePicture takes a local time, which cannot say which of the two 02:30 of the repeated
      // hour is meant and holds no fraction of a second. The exact moment is therefore set
      // afterwards.
      ASSERT_TRUE(SetModificationTimeNs(path, c.moments[i]));
    }
    ImportList list = ScanFolder(src).Pictures;
    SortImportList(list);
    MemoryLog runLog;
    // An interval of 0 keeps pictures that are months apart in group 1, so each copy can be found
    // by its name alone.
    ASSERT_EQ(RunImport(Options(ImportOperation::Copy, 0), {list}, runLog, kStart).Errors(), 0);
    for (std::size_t i = 0; i < c.moments.size(); ++i) {
      const std::string name = "P" + std::to_string(i) + ".JPG";
      const std::optional<std::int64_t> copied = ModificationTimeNs(Group(1) + "/" + name);
      ASSERT_TRUE(copied) << name;
      EXPECT_EQ(ReadBytes(Group(1) + "/" + name), "content " + std::to_string(i));
      // Rounded down to the DOS time's two seconds, never later than the source; a time on an
      // even local second is kept to the nanosecond.
      EXPECT_EQ(*copied, ToDosPrecisionNs(c.moments[i])) << name;
      EXPECT_LE(*copied, c.moments[i]) << name;
      // The largest loss in the table is the winter moment 10:00:01.5 UTC, which becomes 10:00:00,
      // 1.5 seconds earlier. A full two seconds would mean rounding past the nearest even second,
      // so the limit itself is excluded.
      EXPECT_LT(c.moments[i] - *copied, 2'000'000'000) << name;
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << testing::ZoneSkipReason("Europe/Berlin, America/New_York or UTC");
  }
}

// The conversions the copy's kept times rest on, in zones with daylight-saving time: the hour
// that repeats is read as its later moment, a time in the skipped hour with the offset before the
// change, and the DOS time is taken from the local fields.
TEST(LocalTimeInZone, RepeatedAndSkippedHoursAndDosTimes) {
  struct Moment {
    LocalDateTime local;
    std::int64_t fromLocal; // FromLocal(local)
    LocalDateTime shown;    // ToLocal(fromLocal)
  };
  struct ZoneCase {
    const char *zone;
    std::vector<Moment> moments;
  };
  // In Berlin 02:30 on 2024-03-31 does not exist. Read with the winter offset of one hour it is
  // 01:30 UTC, and that moment is shown as 03:30 in summer time, so shown differs from local. New
  // York's 02:30 on 2024-03-10 goes through 07:30 UTC to 03:30 in the same way.
  const ZoneCase cases[] = {
      {"Europe/Berlin",
       {{{2024, 10, 27, 2, 30, 0}, UtcNs(2024, 10, 27, 1, 30, 0), {2024, 10, 27, 2, 30, 0}},
        {{2024, 10, 27, 1, 59, 59}, UtcNs(2024, 10, 26, 23, 59, 59), {2024, 10, 27, 1, 59, 59}},
        {{2024, 10, 27, 3, 0, 0}, UtcNs(2024, 10, 27, 2, 0, 0), {2024, 10, 27, 3, 0, 0}},
        {{2024, 3, 31, 2, 30, 0}, UtcNs(2024, 3, 31, 1, 30, 0), {2024, 3, 31, 3, 30, 0}},
        {{2024, 7, 1, 12, 0, 0}, UtcNs(2024, 7, 1, 10, 0, 0), {2024, 7, 1, 12, 0, 0}},
        {{1980, 1, 1, 0, 0, 0}, UtcNs(1979, 12, 31, 23, 0, 0), {1980, 1, 1, 0, 0, 0}}}},
      {"America/New_York",
       {{{2024, 11, 3, 1, 30, 0}, UtcNs(2024, 11, 3, 6, 30, 0), {2024, 11, 3, 1, 30, 0}},
        {{2024, 3, 10, 2, 30, 0}, UtcNs(2024, 3, 10, 7, 30, 0), {2024, 3, 10, 3, 30, 0}},
        {{2024, 1, 15, 9, 0, 1}, UtcNs(2024, 1, 15, 14, 0, 1), {2024, 1, 15, 9, 0, 1}}}},
  };
  int checked = 0;
  for (const ZoneCase &c : cases) {
    SCOPED_TRACE(c.zone);
    const testing::ZoneSetting zone(c.zone);
    if (!zone.InForce()) {
      continue;
    }
    ++checked;
    for (const Moment &m : c.moments) {
      SCOPED_TRACE(RunFolderName(m.local));
      EXPECT_EQ(FromLocal(m.local), m.fromLocal);
      EXPECT_EQ(ToLocal(m.fromLocal), m.shown);
      EXPECT_EQ(ToDosDateTime(ToLocal(m.fromLocal)), ToDosDateTime(m.shown));
    }
  }
  // Both 02:30 of the repeated hour in Berlin keep their own moment in DOS precision, an odd
  // second and a fraction rounded down to the even second before.
  const testing::ZoneSetting berlin("Europe/Berlin");
  if (berlin.InForce()) {
    // These two moments are an hour apart and both are shown as 02:30:00. Rounding through the
    // local fields alone would give one moment for both; each has to come back as itself. The
    // added 1.7 seconds are an odd second and a fraction, and both must be dropped.
    for (const std::int64_t at : {UtcNs(2024, 10, 27, 0, 30, 0), UtcNs(2024, 10, 27, 1, 30, 0)}) {
      EXPECT_EQ(ToDosPrecisionNs(at + 1'700'000'000), at);
      EXPECT_EQ(ToLocal(at), (LocalDateTime{2024, 10, 27, 2, 30, 0}));
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << testing::ZoneSkipReason("Europe/Berlin or America/New_York");
  }
}

TEST(CompareFiles, ComparesWholeContentAcrossBlocks) {
  TempFolder tmp;
  // Ten bytes more than one block, so the comparison has to read a second time. A difference in
  // the last byte is found just in that second, partly filled block.
  const std::string big(CopyBuffers::kBlockSize + 10, 'a');
  std::string lastByte = big;
  lastByte.back() = 'b';
  std::string firstByte = big;
  firstByte.front() = 'b';
  testing::WriteBytes(tmp / "big", big);
  testing::WriteBytes(tmp / "big2", big);
  testing::WriteBytes(tmp / "last", lastByte);
  testing::WriteBytes(tmp / "first", firstByte);
  // One byte shorter and otherwise equal from the start, as the content is the same letter
  // throughout. The length is the one thing that tells it from big.
  testing::WriteBytes(tmp / "short", big.substr(1));
  CopyBuffers buffers;
  struct CompareCase {
    const char *other;
    Comparison result;
  };
  // Same means two files with equal content, SameFile one file reached twice. The difference
  // matters to a move: deleting a source that is the same file as its copy would delete the
  // picture.
  std::vector<CompareCase> cases = {
      {"big2", Comparison::Same},       {"last", Comparison::Different},
      {"first", Comparison::Different}, {"short", Comparison::Different},
      {"big", Comparison::SameFile},    {"missing", Comparison::Unreadable}};
#ifndef _WIN32
  // Windows makes symbolic links only with a privilege that tests do not have.
  std::filesystem::create_symlink(tmp / "big", tmp / "link");
  cases.push_back({"link", Comparison::SameFile});
#endif
  for (const CompareCase &c : cases) {
    EXPECT_EQ(CompareFiles(tmp / "big", tmp / c.other, buffers).result, c.result) << c.other;
  }
  // A run that keeps digests has the first file's from the same reading, and only for equal files.
  buffers.keepDigests = true;
  // The digest must be the one FileDigest gets by reading the file separately. For files that
  // differ, the optional stays empty, so no digest of a comparison that ended early can be taken
  // for the whole file's.
  EXPECT_EQ(CompareFiles(tmp / "big", tmp / "big2", buffers).digestOfA, FileDigest(tmp / "big"));
  EXPECT_FALSE(CompareFiles(tmp / "big", tmp / "last", buffers).digestOfA);
}

// A copy that cannot be made says which step failed and the system's reason; the log's words are
// made from that.
TEST(CopyPictureInto, AFailedCopyNamesWhatWentWrongAndTheSystemsReason) {
  TempFolder tmp;
  testing::WriteBytes(tmp / "a.jpg", "picture");
  std::filesystem::create_directories(testing::FsPath(tmp / "group"));
  struct FailureCase {
    const char *what;
    std::string source;
    std::string folder;
    FileProblem::Kind kind;
    std::string start;      // of the log's reason
    std::string linuxWords; // the system's words after it; empty when it was not asked
  };
  // Each case fails at a different step: opening the source, creating the copy, or finding that
  // the source is no plain file. In the last case the system reports no error, so linuxWords is
  // empty and the text has to end after the start.
  std::vector<FailureCase> cases = {
      {"a source that is gone", tmp / "gone.jpg", tmp / "group/",
       FileProblem::Kind::SourceUnreadable, "cannot open it: ", "No such file or directory"},
      {"a group folder that is not there", tmp / "a.jpg", tmp / "missing/",
       FileProblem::Kind::CopyNotCreated, "cannot create the copy: ", "No such file or directory"},
  };
#ifndef _WIN32
  // Windows opens no folder as a file at all.
  cases.push_back({"a source that is a folder", tmp / "group", tmp / "group/",
                   FileProblem::Kind::NotPlainFile, "not a plain file", ""});
#endif
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.what);
    CopyBuffers buffers;
    const CopyOutcome outcome =
        CopyPictureInto(NativePath(c.source), NativePath(c.folder), 0, true, buffers);
    EXPECT_EQ(outcome.status, CopyOutcome::Status::NotCopied);
    ASSERT_TRUE(outcome.problem.has_value());
    EXPECT_EQ(outcome.problem->kind, c.kind);
    EXPECT_FALSE(outcome.problem->diskFull);
    if (c.linuxWords.empty()) {
      EXPECT_EQ(ProblemText(*outcome.problem), c.start);
    } else {
      EXPECT_TRUE(IsReason(ProblemText(*outcome.problem), c.start, c.linuxWords));
      // The bare reason is checked too: the problem holds the system's words alone, and
      // ProblemText puts the start before them.
      EXPECT_TRUE(IsReason(c.start + outcome.problem->reason, c.start, c.linuxWords));
    }
  }
  // The group folder is the target in the cases where the source is at fault, so a partial or
  // temporary file of a failed copy would show up here.
  EXPECT_EQ(FolderNames(tmp / "group"), std::vector<std::string>{}) << "nothing left behind";
}

TEST(NumberedName, SuffixBeforeTheExtension) {
  // Number 1 stands for the name as it is; numbering that shows begins at 2. The suffix goes
  // before the last dot, so "a.b.jpg" keeps "a.b" together and its extension at the end.
  EXPECT_EQ(NumberedName("IMG_0001.JPG", 1), "IMG_0001.JPG");
  EXPECT_EQ(NumberedName("IMG_0001.JPG", 2), "IMG_0001 (2).JPG");
  EXPECT_EQ(NumberedName("a.b.jpg", 3), "a.b (3).jpg");
}

} // namespace
} // namespace lumora

// Imports that leave out what the destination already holds: a card imported twice, earlier
// copies under other names, look-alikes that are not copies, a move that empties a card copied
// before, and the index of the destination itself.
#include "import/import_run.h"

#include "common/file_system.h"
#include "common/paths.h"
#include "import/card_import.h"
#include "import/imported_files.h"
#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/memory_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
using testing::WriteBytes;

const LocalDateTime kFirst{2011, 3, 9, 14, 5, 7};
const LocalDateTime kSecond{2011, 3, 9, 15, 0, 0};
const LocalDateTime kThird{2011, 3, 9, 16, 0, 0};

class AlreadyImported : public testing::CardImportTest {
protected:
  // Scans the card and imports it as the wizard and the command line do.
  int Import(ImportOperation op, bool skip, const LocalDateTime &start, MemoryLog &log) {
    ImportList list = ScanFolder(src).Pictures;
    SortImportList(list);
    return RunImport(Options(op, skip), {list}, log, start).Errors();
  }
  std::vector<std::string> Opening(const char *first, const LocalDateTime &start) const {
    return {first, "From: " + src, "To: " + Run(start) + NativePath("/"), "---"};
  }
};

TEST_F(AlreadyImported, ACardImportedAgainCopiesOnlyWhatIsNewAndGroupsItFromOne) {
  const std::string one = MakePicture(src + "/DCIM/100CAM/IMG_1.JPG", At(10, 0, 0)).Path;
  const std::string two = MakePicture(src + "/DCIM/100CAM/IMG_2.JPG", At(10, 1, 0)).Path;
  MemoryLog first;
  ASSERT_EQ(Import(ImportOperation::Copy, true, kFirst, first), 0);
  std::vector<std::string> expected = Opening("COPY pictures ---", kFirst);
  expected.insert(expected.end(), {one, two, "Already imported: 0", "---", "Finished."});
  EXPECT_EQ(first.Lines(), expected);

  // Two hours later a third picture: with the earlier two left out it opens group 1, not 2.
  const std::string three = MakePicture(src + "/DCIM/100CAM/IMG_3.JPG", At(12, 0, 0)).Path;
  MemoryLog second;
  ASSERT_EQ(Import(ImportOperation::Copy, true, kSecond, second), 0);
  expected = Opening("COPY pictures ---", kSecond);
  expected.insert(expected.end(), {one + " - already imported", two + " - already imported", three,
                                   "Already imported: 2", "---", "Finished."});
  EXPECT_EQ(second.Lines(), expected);
  EXPECT_EQ(FolderNames(Run(kSecond)), std::vector<std::string>{"1"});
  EXPECT_EQ(FolderNames(Run(kSecond) + "/1"), std::vector<std::string>{"IMG_3.JPG"});

  // Once more: nothing is copied, and no run folder is left behind; the log says so, as its
  // "To:" line named the folder.
  MemoryLog third;
  ASSERT_EQ(Import(ImportOperation::Copy, true, kThird, third), 0);
  EXPECT_EQ(third.Lines()[6], three + " - already imported");
  EXPECT_EQ(third.Lines()[7], "Nothing was copied.");
  EXPECT_EQ(third.Lines()[8], "Already imported: 3");
  EXPECT_EQ(FolderNames(dest),
            (std::vector<std::string>{RunFolderName(kFirst), RunFolderName(kSecond)}));

  // Without the option the card is imported in full again, and the closing lines are as ever.
  MemoryLog plain;
  ASSERT_EQ(Import(ImportOperation::Copy, false, kThird, plain), 0);
  expected = Opening("COPY pictures ---", kThird);
  expected.insert(expected.end(), {one, two, three, "---", "Finished."});
  EXPECT_EQ(plain.Lines(), expected);
  EXPECT_EQ(FolderNames(Run(kThird)), (std::vector<std::string>{"1", "2"}));
}

TEST_F(AlreadyImported, OnlyAFileOfTheSameContentCountsWhereverAndHoweverItIsNamed) {
  const std::string content = "the picture's own bytes";
  std::string sameSize = content;
  sameSize.back() = '!';
  struct DestinationCase {
    const char *what;
    std::string relative; // in the destination
    std::string bytes;
    bool imported;
  };
  const DestinationCase cases[] = {
      {"a renamed earlier copy", "2010-01-01-10-00-00/1/holiday.jpg", content, true},
      {"a numbered copy deep down", "sorted/2011/March/IMG_1 (2).JPG", content, true},
      {"a file placed by hand", "IMG_1.JPG", content, true},
      {"the same name, other content of the same size", "old/1/IMG_1.JPG", sameSize, false},
      {"the same name, other size", "old/1/IMG_1.JPG", content + "x", false},
      {"a temporary file of a run", "old/.IMG_1.JPG.lumora-123-4.tmp", content, false},
  };
  for (const DestinationCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(testing::FsPath(dest));
    std::filesystem::remove_all(testing::FsPath(src));
    const std::string picture = MakePicture(src + "/IMG_1.JPG", At(10, 0, 0), content).Path;
    const std::string earlier = dest + "/" + c.relative;
    std::filesystem::create_directories(testing::FsPath(FolderPart(earlier)));
    WriteBytes(earlier, c.bytes);

    MemoryLog log;
    ASSERT_EQ(Import(ImportOperation::Move, true, kFirst, log), 0);
    EXPECT_EQ(log.Lines()[4], picture + (c.imported ? " - already imported" : ""));
    const std::size_t after = c.imported ? 6 : 5; // "Nothing was copied." first
    EXPECT_EQ(log.Lines()[after], std::string("Already imported: ") + (c.imported ? "1" : "0"));
    EXPECT_EQ(FileExists(Run(kFirst) + "/1/IMG_1.JPG"), !c.imported);
    EXPECT_FALSE(FileExists(picture)); // moved, or found and deleted
    EXPECT_EQ(ReadBytes(earlier), c.bytes);
  }
}

TEST_F(AlreadyImported, SameNameOtherContentGetsANumberAndACopyOfThisRunCountsForLaterOnes) {
  MakePicture(src + "/100CAM/IMG_0001.JPG", At(10, 0, 0), "first");
  MakePicture(src + "/101CAM/IMG_0001.JPG", At(10, 0, 2), "other");
  const std::string twin = MakePicture(src + "/102CAM/IMG_0001.JPG", At(10, 0, 4), "first").Path;
  MemoryLog log;
  ASSERT_EQ(Import(ImportOperation::Copy, true, kFirst, log), 0);
  EXPECT_EQ(FolderNames(Run(kFirst) + "/1"),
            (std::vector<std::string>{"IMG_0001 (2).JPG", "IMG_0001.JPG"}));
  EXPECT_EQ(ReadBytes(Run(kFirst) + "/1/IMG_0001.JPG"), "first");
  EXPECT_EQ(ReadBytes(Run(kFirst) + "/1/IMG_0001 (2).JPG"), "other");
  EXPECT_EQ(log.Lines()[6], twin + " - already imported");
  EXPECT_EQ(log.Lines()[7], "Already imported: 1");
}

TEST_F(AlreadyImported, MoveAfterAnEarlierCopyEmptiesTheCardAndLosesNothing) {
  const std::string cam = src + "/DCIM/100CAM";
  // Sizes of their own, so that each picture is compared with its earlier copy alone.
  const std::string one = MakePicture(cam + "/IMG_1.JPG", At(10, 0, 0), "first picture").Path;
  const std::string two = MakePicture(cam + "/IMG_2.JPG", At(10, 1, 0), "two's bytes").Path;
  WriteBytes(cam + "/Thumbs.db", "thumbs");
  MemoryLog copy;
  ASSERT_EQ(Import(ImportOperation::Copy, false, kFirst, copy), 0);
  // The earlier copy of IMG_2 went bad on the disk without changing its size: only a
  // comparison of the content tells, and the card's picture must not be deleted on its word.
  WriteBytes(Run(kFirst) + "/1/IMG_2.JPG", "two's byteZ");
  const std::string three = MakePicture(cam + "/IMG_3.JPG", At(10, 2, 0), "three's bytes").Path;

  MemoryLog move;
  ASSERT_EQ(Import(ImportOperation::Move, true, kSecond, move), 0);
  std::vector<std::string> expected = Opening("MOVE pictures ---", kSecond);
  expected.insert(expected.end(), {one + " - already imported", two, three, "Already imported: 1",
                                   "---", "Finished."});
  EXPECT_EQ(move.Lines(), expected);
  EXPECT_FALSE(FolderExists(cam)) << "the camera folder was emptied and removed";
  EXPECT_EQ(ReadBytes(Run(kFirst) + "/1/IMG_1.JPG"), "first picture");
  EXPECT_EQ(ReadBytes(Run(kSecond) + "/1/IMG_2.JPG"), "two's bytes");
  EXPECT_EQ(ReadBytes(Run(kSecond) + "/1/IMG_3.JPG"), "three's bytes");
  EXPECT_EQ(FolderNames(Run(kSecond) + "/1"), (std::vector<std::string>{"IMG_2.JPG", "IMG_3.JPG"}));

  // A card that refuses deletions keeps a picture found in the destination, and says so.
  const std::string locked =
      MakePicture(src + "/LOCKED/IMG_1.JPG", At(10, 0, 0), "first picture").Path;
  DeletionBlocker blocker(src + "/LOCKED");
  if (!blocker.Works()) {
    GTEST_SKIP() << "cannot make a folder refuse deletions here";
  }
  MemoryLog refused;
  EXPECT_EQ(Import(ImportOperation::Move, true, kThird, refused), 1);
  EXPECT_EQ(refused.Lines()[4], locked + " - already imported !!! Error. Source not deleted.");
  EXPECT_EQ(refused.Lines().back(), "Finished: 1 error.");
  EXPECT_TRUE(FileExists(locked));
}

TEST_F(AlreadyImported, ACardInsideTheDestinationIsNotItsOwnEarlierCopy) {
  src = NativePath(dest + "/incoming");
  const std::string fresh = MakePicture(src + "/IMG_1.JPG", At(10, 0, 0), "new").Path;
  const std::string known = MakePicture(src + "/IMG_2.JPG", At(10, 1, 0), "known").Path;
  WriteBytes(dest + "/IMG_2 earlier.JPG", "known");
#ifndef _WIN32
  // A second name of the card's own file is no copy of it either.
  std::filesystem::create_hard_link(fresh, dest + "/IMG_1 second name.JPG");
#endif
  MemoryLog log;
  ASSERT_EQ(Import(ImportOperation::Move, true, kFirst, log), 0);
  EXPECT_EQ(log.Lines()[4], fresh);
  EXPECT_EQ(log.Lines()[5], known + " - already imported");
  EXPECT_EQ(ReadBytes(Run(kFirst) + "/1/IMG_1.JPG"), "new");
  EXPECT_FALSE(FileExists(fresh));
  EXPECT_FALSE(FileExists(known));
}

TEST(ImportedFiles, ComparesOnlyFilesOfTheSizeAndWithManyOfOneSizeThoseOfTheSameStart) {
  TempFolder tmp;
  const std::string dest = tmp / "dest";
  std::string picture(100 * 1024, 'p');
  picture[10] = 'x';
  WriteBytes(tmp / "card.jpg", picture);
  std::string otherStart = picture;
  otherStart[10] = 'y';
  std::string otherEnd = picture;
  otherEnd.back() = 'e'; // beyond the compared start
  std::filesystem::create_directories(testing::FsPath(dest + "/a"));
  std::filesystem::create_directories(testing::FsPath(dest + "/b"));
  WriteBytes(dest + "/a/same.jpg", picture);
  WriteBytes(dest + "/a/other start.jpg", otherStart);
  WriteBytes(dest + "/b/other end.jpg", otherEnd);
  WriteBytes(dest + "/b/longer.jpg", picture + "+");
  WriteBytes(dest + "/b/empty.jpg", "");

  ImportedFiles files(dest, DestinationArea(tmp / "card", dest));
  EXPECT_EQ(files.Count(), 4u) << "empty files are left out";
  CopyBuffers buffers;
  std::vector<std::string> candidates = files.Candidates(tmp / "card.jpg", buffers);
  std::sort(candidates.begin(), candidates.end());
  EXPECT_EQ(candidates, (std::vector<std::string>{NativePath(dest + "/a/same.jpg"),
                                                  NativePath(dest + "/b/other end.jpg")}));

  // One file of a size is compared without reading its start.
  WriteBytes(tmp / "unique.jpg", picture + "+");
  EXPECT_EQ(files.Candidates(tmp / "unique.jpg", buffers),
            std::vector<std::string>{NativePath(dest + "/b/longer.jpg")});
  EXPECT_TRUE(files.Candidates(tmp / "missing.jpg", buffers).empty());
  files.Add(tmp / "unique.jpg", picture.size() + 1);
  EXPECT_EQ(files.Candidates(tmp / "unique.jpg", buffers).size(), 2u);
}

} // namespace
} // namespace lumora

// What real cards and sticks bring to the import: names that are one file elsewhere (case and
// Unicode form), destinations that cannot rename without replacing (FAT and exFAT through FUSE),
// junk that is no photo, and the nights the clocks change.
#include "import/import_run.h"

#include "common/file_system.h"
#include "common/name_key.h"
#include "common/paths.h"
#include "import/card_import.h"
#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/memory_log.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace lumora {
namespace {

using testing::At;
using testing::FolderNames;
using testing::MakePicture;
using testing::MemoryLog;
using testing::NativePath;
using testing::ReadBytes;

const LocalDateTime kStart{2026, 10, 25, 9, 0, 0};

class RealCards : public testing::CardImportTest {
protected:
  std::string Group(int group) const {
    return NativePath(Run(kStart) + "/" + std::to_string(group));
  }
  // Every name of the group folder as NameKey compares it.
  std::set<std::string> Keys(int group) const {
    std::set<std::string> keys;
    for (const std::string &name : FolderNames(Group(group))) {
      keys.insert(NameKey(name));
    }
    return keys;
  }
};

// Été.JPG and été.JPG (composed or decomposed) from two camera folders are one file once the run
// folder is copied to Windows, macOS or an exFAT stick: each gets a name of its own.
TEST_F(RealCards, CaseAndNormalisationTwinsGetNamesOfTheirOwn) {
  const char *const names[] = {"\xC3\x89t\xC3\xA9.JPG", "\xC3\xA9t\xC3\xA9.JPG",
                               "e\xCC\x81te\xCC\x81.JPG", "\xD0\x96.JPG", "\xD0\xB6.JPG"};
  ImportList list;
  int second = 0;
  for (const char *name : names) {
    const std::string folder = src + "/" + std::to_string(100 + second) + "CAM/";
    list.push_back(MakePicture(folder + name, At(10, 0, second), "picture " + std::string(name)));
    second += 2;
  }
  MemoryLog log;
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), {list}, log, kStart).Errors(), 0);
  EXPECT_EQ(Keys(1).size(), 5u);
  std::set<std::string> contents;
  for (const std::string &name : FolderNames(Group(1))) {
    contents.insert(ReadBytes(Group(1) + "/" + name));
  }
  EXPECT_EQ(contents.size(), 5u) << "every picture kept";
}

// A file layer that can neither rename without replacing nor link, as FAT and exFAT through FUSE:
// the copies go under their final names, nothing is replaced, equal content still shares one copy,
// no temporary file is left, and a move deletes only verified sources.
class RefusingFileLayer {
public:
  RefusingFileLayer() { SetRenameWithoutReplacingRefused(true); }
  ~RefusingFileLayer() { SetRenameWithoutReplacingRefused(false); }
  RefusingFileLayer(const RefusingFileLayer &) = delete;
  RefusingFileLayer &operator=(const RefusingFileLayer &) = delete;
};

TEST_F(RealCards, CopiesArePlacedWithoutRenamesWhereTheFileSystemHasNone) {
  const RefusingFileLayer refusing;
  for (ImportOperation op : {ImportOperation::Copy, ImportOperation::Move}) {
    SCOPED_TRACE(op == ImportOperation::Move ? "move" : "copy");
    std::filesystem::remove_all(testing::FsPath(dest));
    std::filesystem::remove_all(testing::FsPath(src));
    std::filesystem::create_directories(testing::FsPath(dest));
    const ImportList list = {MakePicture(src + "/100CAM/IMG_0001.JPG", At(10, 0, 0), "first"),
                             MakePicture(src + "/101CAM/IMG_0001.JPG", At(10, 0, 2), "second"),
                             MakePicture(src + "/102CAM/IMG_0001.JPG", At(10, 0, 4), "first"),
                             MakePicture(src + "/103CAM/img_0001.jpg", At(10, 0, 6), "third")};
    MemoryLog log;
    EXPECT_EQ(RunImport(Options(op), {list}, log, kStart).Errors(), 0);
    EXPECT_EQ(FolderNames(Group(1)),
              (std::vector<std::string>{"IMG_0001 (2).JPG", "IMG_0001.JPG", "img_0001 (3).jpg"}))
        << "no temporary file may be left";
    EXPECT_EQ(ReadBytes(Group(1) + "/IMG_0001.JPG"), "first");
    EXPECT_EQ(ReadBytes(Group(1) + "/IMG_0001 (2).JPG"), "second");
    EXPECT_EQ(ReadBytes(Group(1) + "/img_0001 (3).jpg"), "third");
    EXPECT_EQ(*ModificationTimeNs(Group(1) + "/IMG_0001 (2).JPG"), FromLocal(At(10, 0, 2)));
    EXPECT_EQ(log.Lines().back(), "Finished.");
    for (const ImportPicture &p : list) {
      EXPECT_EQ(FileExists(p.Path), op == ImportOperation::Copy) << p.Path;
    }
  }
}

// Trash, system and thumbnail folders are not entered and AppleDouble files are left alone; the
// log says how many such files stayed, apart from the user's files that are no pictures.
TEST_F(RealCards, CardJunkStaysAndIsCountedInOneLine) {
  const std::string appleDouble = std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "Mac OS X";
  MakePicture(src + "/DCIM/100CANON/IMG_0001.JPG", At(10, 0, 0));
  MakePicture(src + "/DCIM/100CANON/._IMG_0001.JPG", At(10, 0, 0), appleDouble);
  MakePicture(src + "/.Trashes/501/IMG_0099.JPG", At(9, 0, 0));
  MakePicture(src + "/DCIM/.thumbnails/1.jpg", At(10, 0, 0));
  MakePicture(src + "/notes.txt", At(10, 0, 0));
  const ImportScan scan = ScanFolder(src);
  ASSERT_EQ(scan.Pictures.size(), 1u);
  MemoryLog log;
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), scan, log, kStart).Errors(), 0);
  EXPECT_EQ(FolderNames(Group(1)), std::vector<std::string>{"IMG_0001.JPG"});
  const std::vector<std::string> &lines = log.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "Left on the source (not pictures): 1");
  EXPECT_EQ(lines[lines.size() - 3], "Left out (system and trash files): 3");
  EXPECT_TRUE(FileExists(src + "/.Trashes/501/IMG_0099.JPG"));
  EXPECT_TRUE(FileExists(src + "/DCIM/100CANON/._IMG_0001.JPG"));
}

std::int64_t UtcNs(int year, unsigned month, unsigned day, int hour, int minute) {
  using namespace std::chrono;
  const sys_seconds at =
      sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute};
  return static_cast<std::int64_t>(at.time_since_epoch().count()) * 1'000'000'000;
}

// The nights the clocks change, in both directions and in two zones: pictures are ordered and
// grouped by the moment they were taken, whether the file system gave that moment (true times)
// or only the local time, as FAT stores it (turned into a moment with the rules of that night).
TEST_F(RealCards, ClockChangesNeitherJoinNorSplitGroupsWrongly) {
  struct NightCase {
    const char *zone;
    const char *what;
    std::int64_t first; // the two pictures' moments, in the order they were taken
    std::int64_t second;
    int interval;
    int secondGroup; // the group of the second picture
    bool localTimes; // also as FAT's local times (not within the repeated hour)
  };
  const NightCase cases[] = {
      // 02:40 CEST and 02:20 CET: 40 minutes apart, though the clock shows 20 minutes earlier.
      {"Europe/Berlin", "autumn, repeated hour", UtcNs(2026, 10, 25, 0, 40),
       UtcNs(2026, 10, 25, 1, 20), 30, 2, false},
      // 01:50 CEST and 02:30 CET: 100 minutes apart, 40 on the clock.
      {"Europe/Berlin", "autumn", UtcNs(2026, 10, 24, 23, 50), UtcNs(2026, 10, 25, 1, 30), 60, 2,
       true},
      // 01:50 CET and 03:10 CEST: 20 minutes apart, 80 on the clock.
      {"Europe/Berlin", "spring", UtcNs(2026, 3, 29, 0, 50), UtcNs(2026, 3, 29, 1, 10), 60, 1,
       true},
      // 00:50 EDT and 01:30 EST: 100 minutes apart, 40 on the clock.
      {"America/New_York", "autumn", UtcNs(2026, 11, 1, 4, 50), UtcNs(2026, 11, 1, 6, 30), 60, 2,
       true},
      // 01:50 EST and 03:10 EDT: 20 minutes apart, 80 on the clock.
      {"America/New_York", "spring", UtcNs(2026, 3, 8, 6, 50), UtcNs(2026, 3, 8, 7, 10), 60, 1,
       true},
  };
  int checked = 0;
  for (const NightCase &c : cases) {
    const testing::ZoneSetting zone(c.zone);
    if (!zone.InForce()) {
      continue;
    }
    ++checked;
    for (const bool localTimes : {false, true}) {
      if (localTimes && !c.localTimes) {
        continue;
      }
      SCOPED_TRACE(::testing::Message()
                   << c.zone << ", " << c.what << (localTimes ? ", local times" : ", true times"));
      std::filesystem::remove_all(testing::FsPath(dest));
      std::filesystem::remove_all(testing::FsPath(src));
      std::filesystem::create_directories(testing::FsPath(dest));
      // Named so that a sort by name alone would give the wrong order.
      ImportList list = {MakePicture(src + "/B.JPG", At(10, 0, 0), "first"),
                         MakePicture(src + "/A.JPG", At(10, 0, 0), "second")};
      for (ImportPicture &p : list) {
        const std::int64_t ns = p.Path == NativePath(src + "/B.JPG") ? c.first : c.second;
        ASSERT_TRUE(SetModificationTimeNs(p.Path, ns));
        p.Time = ToLocal(ns);
        p.ModifiedNs = ns;
        if (localTimes) {
          p.ModifiedNs.reset();
        }
      }
      SortImportList(list);
      ASSERT_EQ(FileNamePart(list[0].Path), "B.JPG") << "taken in the order they were taken";
      ImportOptions options = Options(ImportOperation::Copy);
      options.IntervalMinutes = c.interval;
      MemoryLog log;
      ASSERT_EQ(RunImport(options, {list}, log, kStart).Errors(), 0);
      EXPECT_EQ(ReadBytes(Group(1) + "/B.JPG"), "first");
      EXPECT_EQ(ReadBytes(Group(c.secondGroup) + "/A.JPG"), "second");
      EXPECT_EQ(*ModificationTimeNs(Group(c.secondGroup) + "/A.JPG"), c.second)
          << "the copy keeps its moment";
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << testing::ZoneSkipReason("Europe/Berlin or America/New_York");
  }
}

} // namespace
} // namespace lumora

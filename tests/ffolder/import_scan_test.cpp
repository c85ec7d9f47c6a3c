// The wizard's scan (which files count, hidden folders, depth-first order, times), the stable
// sort and the destination check, on real folders.
#include "ffolder/import_scan.h"

#include "common/file_system.h"
#include "import/picture_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace lumora {
namespace {

using testing::At;
using testing::MakePicture;
using testing::TempFolder;

std::vector<std::string> Paths(const ImportList &list) {
  std::vector<std::string> paths;
  for (const ImportPicture &p : list) {
    paths.push_back(p.Path);
  }
  return paths;
}

TEST(ScanFolder, FindsPicturesByNameIncludingHiddenAndFolderNamedLikePictures) {
  TempFolder tmp;
  const std::string src = tmp / "card";
  struct NameCase {
    const char *relative;
    bool found;
  };
  // The files are all made the same way with the same time, so only the name can decide. Case is
  // ignored and ".jp" counts, while ".jpeg" does not. "old.jpg" is a folder here: it must be
  // entered, and must not be listed itself.
  const NameCase cases[] = {
      {"a.jpg", true},
      {"b.JPG", true},
      {"c.Png", true},
      {"d.bmp", true},
      {"i.jp", true},
      {"e.jpeg", false},
      {"f.tiff", false},
      {"g", false},
      {"h.", false},
      {".hidden.jpg", true},
      {".thumbs/t1.JPG", true},
      {"DCIM/100CAM/IMG_1.JPG", true},
      {"old.jpg/inside.png", true},
      {"DCIM/Thumbs.db", false},
  };
  // A set, because the order in which the system lists a folder is not known to the test. Nine of
  // the fourteen rows end up in it.
  std::set<std::string> expected;
  for (const NameCase &c : cases) {
    MakePicture(src + "/" + c.relative, At(10, 0, 0));
    if (c.found) {
      expected.insert(src + "/" + c.relative);
    }
  }
  ImportList list;
  int found = 0;
  // The callback must run once for each picture added to the list, so its count is compared with
  // the list's expected size below.
  ScanFolder(src, list, [&] { ++found; });
  const std::vector<std::string> paths = Paths(list);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  // The set above swallows duplicates, so only the length of the list can show them.
  EXPECT_EQ(paths.size(), expected.size()) << "a picture was listed twice";
  EXPECT_EQ(found, static_cast<int>(expected.size()));

  // A trailing separator is not doubled.
  ImportList again;
  ScanFolder(src + "/", again);
  // Compared as vectors, so the order must match as well; a doubled separator would show up as
  // "card//a.jpg".
  EXPECT_EQ(Paths(again), paths);
}

TEST(ScanFolder, EntersEachSubFolderBeforeTheNextEntry) {
  TempFolder tmp;
  const std::string src = tmp / "src";
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "s1/x.jpg", "s1/y.jpg", "s1/deep/z.jpg",
                           "s2/w.jpg", "s2/v.jpg"}) {
    MakePicture(src + "/" + name, At(10, 0, 0));
  }
  // The expected order follows the system's listing order of every folder, with each sub-folder
  // replaced by its own pictures at its place.
  std::function<void(const std::string &, std::vector<std::string> &)> expect =
      [&](const std::string &folder, std::vector<std::string> &out) {
        for (const DirEntry &e : ListFolder(folder)) {
          if (e.isFolder) {
            // The recursive call appends the whole sub-folder before the loop moves on. If the
            // system lists a.jpg, s1, b.jpg, then y.jpg, x.jpg and deep/z.jpg of s1 all come
            // before b.jpg.
            expect(folder + "/" + e.name, out);
          } else {
            out.push_back(folder + "/" + e.name);
          }
        }
      };
  std::vector<std::string> expected;
  expect(src, expected);
  ImportList list;
  ScanFolder(src, list);
  EXPECT_EQ(Paths(list), expected);
}

TEST(ScanFolder, MissingSourceAndFolderLinksDoNotFailOrLoop) {
  TempFolder tmp;
  ImportList list;
  ScanFolder(tmp / "missing", list);
  EXPECT_TRUE(list.empty());

  MakePicture(tmp / "src/a.jpg", At(10, 0, 0));
  // The link points back to the folder that holds it. A scan that followed it would list
  // src/loop/a.jpg, then src/loop/loop/a.jpg, and so on.
  std::filesystem::create_directory_symlink(tmp / "src", tmp / "src/loop");
  ScanFolder(tmp / "src", list);
  EXPECT_EQ(Paths(list), std::vector<std::string>{tmp / "src/a.jpg"});
}

TEST(ScanFolder, SkipsFoldersItCannotList) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root: folder permissions do not stop listing";
  }
  TempFolder tmp;
  MakePicture(tmp / "src/a.jpg", At(10, 0, 0));
  MakePicture(tmp / "src/locked/b.jpg", At(10, 0, 0));
  // Without any permission the folder itself still shows up in src, but its content cannot be
  // read, so b.jpg is left out while a.jpg is still listed.
  std::filesystem::permissions(tmp / "src/locked", std::filesystem::perms::none);
  ImportList list;
  ScanFolder(tmp / "src", list);
  EXPECT_EQ(Paths(list), std::vector<std::string>{tmp / "src/a.jpg"});
}

TEST(ScanFolder, TimeIsLocalDosTimeClampedIntoItsRange) {
  TempFolder tmp;
  struct TimeCase {
    LocalDateTime file;
    LocalDateTime listed;
  };
  // DOS times count seconds in steps of two and years from 1980 to 2107. Odd seconds are therefore
  // rounded down (10:00:03 becomes 10:00:02), and a time outside the range becomes the first or
  // last one that fits, which ends in 58 seconds.
  const TimeCase cases[] = {
      {At(10, 0, 3), At(10, 0, 2)},
      {At(23, 59, 59), At(23, 59, 58)},
      {{1975, 6, 1, 12, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{2200, 1, 1, 0, 0, 0}, {2107, 12, 31, 23, 59, 58}},
  };
  for (const TimeCase &c : cases) {
    SCOPED_TRACE(c.file.year);
    const std::string path = tmp / "t.jpg";
    MakePicture(path, c.file);
    ImportList list;
    ScanFolder(tmp.Path(), list);
    // Each round writes the same path again, so one entry is expected; the check must stop the
    // test before list[0] is read from an empty list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Time, c.listed);
  }
}

TEST(SortImportList, AscendingAndStableForEqualTimes) {
  // Enough entries that an unstable sort would reorder equal keys.
  ImportList list;
  const LocalDateTime times[] = {At(12, 0, 0), At(9, 0, 0), At(10, 30, 0)};
  for (int i = 0; i < 60; ++i) {
    // The path holds the insertion index, which the loop below reads back to check stability. As 7
    // % 3 is 1, the times simply rotate: 0 gets 12:00, 1 gets 9:00, 2 gets 10:30, 3 gets 12:00
    // again, so 20 entries share each time.
    list.push_back({std::to_string(i), times[(i * 7) % 3]});
  }
  ImportList sorted = list;
  SortImportList(sorted);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const std::int64_t a = LocalSeconds(sorted[i - 1].Time);
    const std::int64_t b = LocalSeconds(sorted[i].Time);
    ASSERT_LE(a, b);
    if (a == b) {
      EXPECT_LT(std::stoi(sorted[i - 1].Path), std::stoi(sorted[i].Path)) << "order of equals";
    }
  }
  // The loop only compares neighbours and would pass on a list that had lost entries.
  EXPECT_EQ(sorted.size(), list.size());
}

TEST(PrepareDestination, AcceptsAbsoluteFoldersAndCreatesThem) {
  TempFolder tmp;
  testing::WriteBytes(tmp / "file", "x");
  std::filesystem::create_directories(tmp / "abs/x");
  struct DestCase {
    std::string field;
    std::optional<std::string> result;
  };
  // An accepted folder comes back with exactly one separator at its end, whether or not it was
  // typed. The leading space is not trimmed, so that path does not start at the root and is
  // refused. A plain file is refused both as the destination and as a parent of it.
  const DestCase cases[] = {
      {"", std::nullopt},
      {"relative/x", std::nullopt},
      {" " + (tmp / "lead"), std::nullopt},
      {tmp / "abs/new/dir", tmp / "abs/new/dir/"},
      {tmp / "abs/x/", tmp / "abs/x/"},
      {tmp / "abs/x", tmp / "abs/x/"},
      {tmp / "file", std::nullopt},
      {tmp / "file/below", std::nullopt},
  };
  for (const DestCase &c : cases) {
    EXPECT_EQ(PrepareDestination(c.field), c.result) << '"' << c.field << '"';
    if (c.result) {
      EXPECT_TRUE(FolderExists(*c.result)) << *c.result;
    }
  }
  // A refused relative path must not leave a folder behind in the working directory.
  EXPECT_FALSE(PathExists("relative"));
}

} // namespace
} // namespace lumora

// The file layer: opening without waiting, exclusive creation, positioned reads and writes, file
// identity, times, folder creation races, volume sizes and the listing's hidden flag.
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

TEST(UniqueFile, OpensAPipeWithoutAWriterWithoutWaitingAndCallsItNoPlainFile) {
  testing::TempFolder temp;
  const std::string pipe = temp / "pipe.jpg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  UniqueFile file = OpenForReading(pipe); // a blocking open would never return
  ASSERT_TRUE(file.Valid());
  const std::optional<FileStatus> status = file.Status();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->isRegular);
  EXPECT_THROW(
      {
        std::vector<unsigned char> bytes;
        ReadWholeFile(pipe, bytes);
      },
      LumoraError);
}

TEST(UniqueFile, CreateNewFileNeverOpensAnExistingName) {
  testing::TempFolder temp;
  bool taken = true;
  UniqueFile first = CreateNewFile(temp / "a", &taken);
  EXPECT_TRUE(first.Valid());
  EXPECT_FALSE(taken);

  UniqueFile second = CreateNewFile(temp / "a", &taken);
  EXPECT_FALSE(second.Valid());
  EXPECT_TRUE(taken);

  UniqueFile third = CreateNewFile(temp / "missing/a", &taken);
  EXPECT_FALSE(third.Valid());
  EXPECT_FALSE(taken); // a failure of another kind is no taken name
  EXPECT_EQ(LastErrorText(), "No such file or directory");
}

TEST(UniqueFile, PositionedWritesTruncationAndReadsAgree) {
  testing::TempFolder temp;
  const std::string path = temp / "data";
  {
    UniqueFile file = CreateNewFile(path);
    ASSERT_TRUE(file.WriteAll("0123456789", 10));
    ASSERT_TRUE(file.WriteAllAt(2, "ab", 2));
    ASSERT_TRUE(file.WriteAllAt(12, "Z", 1)); // past the end: a hole of zeros before it
    ASSERT_TRUE(file.Truncate(12));
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
  }
  UniqueFile file = OpenForReading(path);
  char block[16] = {};
  EXPECT_EQ(file.ReadAt(1, block, 4), std::optional<std::size_t>(4));
  EXPECT_EQ(std::string_view(block, 4), "1ab4");
  EXPECT_EQ(file.ReadAt(12, block, 4), std::optional<std::size_t>(0)); // the end
  // ReadAt leaves the position alone: a full read still starts at the beginning.
  EXPECT_EQ(file.ReadFully(block, sizeof block), std::optional<std::size_t>(12));
  EXPECT_EQ(std::string(block, 12), std::string("01ab456789\0\0", 12));
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(file.ReadFully(block, 3), std::optional<std::size_t>(3));
  EXPECT_EQ(std::string_view(block, 3), "01a");
  EXPECT_EQ(FileSize(path), std::optional<std::uint64_t>(12));
}

TEST(UniqueFile, StatusNamesTheFileAndCarriesTheTimeSetOnIt) {
  testing::TempFolder temp;
  testing::WriteBytes(temp / "a", "same");
  testing::WriteBytes(temp / "copy", "same");
  ASSERT_EQ(link((temp / "a").c_str(), (temp / "link").c_str()), 0);

  // Before the epoch and with a fraction of a second, both kept to the nanosecond.
  const std::int64_t times[] = {-1'500'000'000, 1'300'000'000'123'456'789};
  for (const std::int64_t ns : times) {
    UniqueFile file = CreateNewFile(temp / ("new" + std::to_string(ns)));
    ASSERT_TRUE(file.SetModificationTimeNs(ns));
    EXPECT_EQ(file.Status()->modifiedNs, ns);
    EXPECT_EQ(ModificationTimeNs(temp / ("new" + std::to_string(ns))), ns);
  }
  const FileStatus a = *OpenForReading(temp / "a").Status();
  EXPECT_TRUE(SameFile(a, *OpenForReading(temp / "link").Status()));
  EXPECT_FALSE(SameFile(a, *OpenForReading(temp / "copy").Status()));
  EXPECT_EQ(a.size, 4u);
  struct stat st {};
  ASSERT_EQ(stat((temp / "a").c_str(), &st), 0);
  EXPECT_EQ(a.mode, static_cast<std::uint32_t>(st.st_mode));
}

TEST(Folders, CreateFolderTellsATakenNameFromAFailure) {
  testing::TempFolder temp;
  testing::WriteBytes(temp / "file", "x");
  EXPECT_EQ(CreateFolder(temp / "run"), FolderCreation::Created);
  EXPECT_EQ(CreateFolder(temp / "run"), FolderCreation::NameTaken);
  EXPECT_EQ(CreateFolder(temp / "file"), FolderCreation::NameTaken); // a file has the name
  EXPECT_EQ(CreateFolder(temp / "missing/run"), FolderCreation::Failed);
  EXPECT_TRUE(FolderExists(temp / "run"));
}

TEST(Folders, ListingMarksDotFilesHidden) {
  testing::TempFolder temp;
  testing::WriteBytes(temp / ".hidden", "x");
  testing::WriteBytes(temp / "shown", "x");
  ASSERT_EQ(mkdir((temp / ".folder").c_str(), 0700), 0);
  std::vector<DirEntry> entries = ListFolder(temp.Path());
  ASSERT_EQ(entries.size(), 3u);
  for (const DirEntry &entry : entries) {
    EXPECT_EQ(entry.isHidden, entry.name.front() == '.') << entry.name;
    EXPECT_EQ(entry.isFolder, entry.name == ".folder") << entry.name;
  }
}

TEST(Folders, SpaceOfAVolumeAndOfNothing) {
  testing::TempFolder temp;
  const std::optional<VolumeSpace> space = SpaceOf(temp.Path());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
  EXPECT_FALSE(SpaceOf(temp / "missing"));
}

TEST(Paths, PlatformRulesOnLinux) {
  struct Case {
    const char *path;
    bool absolute, driveRoot, hiddenName;
  };
  const Case cases[] = {
      {"/", true, false, false},         {"/a/b", true, false, false},
      {"a/b", false, false, false},      {"", false, false, false},
      {"C:", false, false, false},       {"C:\\", false, false, false},
      {".DS_Store", false, false, true}, {"..", false, false, true},
      {"./a", false, false, true},       {"a.jpg", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(IsDriveRoot(c.path), c.driveRoot) << c.path;
    EXPECT_EQ(IsHiddenName(c.path), c.hiddenName) << c.path;
  }
}

} // namespace
} // namespace lumora

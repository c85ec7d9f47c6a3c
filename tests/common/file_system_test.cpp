// The file layer: opening without waiting, exclusive creation, positioned reads and writes, file
// identity, times, folder creation races, volume sizes, the listing's hidden flag; names outside
// ASCII and paths past 260 characters, read-only files and replaced outputs, which on Windows go
// through the wide calls and the "\\?\" form.
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumora {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(UniqueFile, OpensAPipeWithoutAWriterWithoutWaitingAndCallsItNoPlainFile) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes in a folder (mkfifo) are a Linux facility";
#else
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
#endif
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
#ifndef _WIN32
  EXPECT_EQ(LastErrorText(), "No such file or directory");
#else
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)); // the text is the system's
#endif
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
  std::filesystem::create_hard_link(testing::FsPath(temp / "a"), testing::FsPath(temp / "link"));

  // Before the epoch and with a fraction of a second: kept to the nanosecond on Linux, to the
  // 100 ns tick of NTFS on Windows, rounded toward the earlier tick as Linux rounds toward the
  // earlier second where it keeps less.
  struct TimeCase {
    std::int64_t set;
    std::int64_t windows;
  };
  const TimeCase times[] = {{-1'500'000'000, -1'500'000'000},
                            {-1'500'000'050, -1'500'000'100},
                            {1'300'000'000'123'456'789, 1'300'000'000'123'456'700}};
  for (const TimeCase &t : times) {
    const std::int64_t expected = kWindows ? t.windows : t.set;
    const std::string path = temp / ("new" + std::to_string(t.set));
    UniqueFile file = CreateNewFile(path);
    ASSERT_TRUE(file.SetModificationTimeNs(t.set));
    EXPECT_EQ(file.Status()->modifiedNs, expected);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ModificationTimeNs(path), expected);
    ASSERT_TRUE(SetModificationTimeNs(path, t.set + 1'000'000'000));
    EXPECT_EQ(ModificationTimeNs(path), expected + 1'000'000'000);
  }
  const FileStatus a = *OpenForReading(temp / "a").Status();
  EXPECT_TRUE(SameFile(a, *OpenForReading(temp / "link").Status()));
  EXPECT_FALSE(SameFile(a, *OpenForReading(temp / "copy").Status()));
  EXPECT_EQ(a.size, 4u);
#ifdef _WIN32
  EXPECT_EQ(a.mode, 0100644u); // a plain file that can be written, in the POSIX form
#else
  struct stat st {};
  ASSERT_EQ(stat((temp / "a").c_str(), &st), 0);
  EXPECT_EQ(a.mode, static_cast<std::uint32_t>(st.st_mode));
#endif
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

TEST(Folders, ListingMarksHiddenEntriesAndTemporariesAreHidden) {
  testing::TempFolder temp;
  testing::WriteBytes(temp / ".dotfile", "x");
  testing::WriteBytes(temp / "shown", "x");
  ASSERT_EQ(CreateFolder(temp / ".folder"), FolderCreation::Created);
  // A temporary of the engine is hidden on both systems: by its dot on Linux, by the hidden
  // attribute as well on Windows; once renamed to its real name it is shown.
  OutputFile output(temp / "out.jpg");
  output.Write("x", 1);
  const std::string temporary = FileNamePart(output.TemporaryPath());
  struct Expected {
    std::string name;
    bool hidden;
    bool folder;
  };
  // Other dot-names carry no attribute on Windows (Wine shows its own Unix dot-files hidden).
  std::vector<Expected> expected = {
      {"shown", false, false},
      {temporary, true, false},
  };
  if (!kWindows) {
    expected.push_back({".dotfile", true, false});
    expected.push_back({".folder", true, true});
  }
  const auto check = [&] {
    std::vector<DirEntry> entries = ListFolder(temp.Path());
    ASSERT_EQ(entries.size(), 4u);
    for (const Expected &e : expected) {
      const auto found = std::find_if(entries.begin(), entries.end(),
                                      [&](const DirEntry &entry) { return entry.name == e.name; });
      ASSERT_NE(found, entries.end()) << e.name;
      EXPECT_EQ(found->isHidden, e.hidden) << e.name;
      EXPECT_EQ(found->isFolder, e.folder) << e.name;
      EXPECT_EQ(found->isFile, !e.folder) << e.name;
    }
  };
  check();
  output.Commit(true);
  expected[1] = {"out.jpg", false, false};
  check();
}

TEST(Folders, SpaceOfAVolumeAndOfNothing) {
  testing::TempFolder temp;
  const std::optional<VolumeSpace> space = SpaceOf(temp.Path());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
  EXPECT_FALSE(SpaceOf(temp / "missing"));
}

TEST(Paths, PlatformRules) {
  struct Case {
    const char *path;
    bool absolute, driveRoot, hiddenName;
    const char *fileName;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:", true, true, false, ""},
      {"C:\\", true, true, false, ""},
      {"c:/", true, true, false, ""},
      {"C:\\Pics", true, false, false, "Pics"},
      {"C:a.jpg", true, false, false, "a.jpg"}, // the current folder of drive C:
      {"\\\\server\\share\\a.jpg", false, false, false, "a.jpg"},
      {"\\Pics\\a.jpg", false, false, false, "a.jpg"},
      {"Pics/a.jpg", false, false, false, "a.jpg"},
      {".DS_Store", false, false, false, ".DS_Store"}, // hidden by attribute, not by name
  };
#else
  const Case cases[] = {
      {"/", true, false, false, ""},
      {"/a/b", true, false, false, "b"},
      {"a/b", false, false, false, "b"},
      {"", false, false, false, ""},
      {"C:", false, false, false, "C:"},
      {"C:\\", false, false, false, "C:\\"},
      {".DS_Store", false, false, true, ".DS_Store"},
      {"..", false, false, true, ".."},
      {"./a", false, false, true, "a"},
      {"a.jpg", false, false, false, "a.jpg"},
  };
#endif
  for (const Case &c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(IsDriveRoot(c.path), c.driveRoot) << c.path;
    EXPECT_EQ(IsHiddenName(c.path), c.hiddenName) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.fileName) << c.path;
  }
}

TEST(Paths, FolderAndNameJoinAndNormalFormWithDriveLetters) {
  struct Case {
    const char *folder;
    const char *appended; // AppendSeparator(folder) + "x.jpg"
    const char *normal;   // NormalizePath(folder + "/../b", current folder)
  };
#ifdef _WIN32
  const char *current = "D:\\work";
  const Case cases[] = {
      {"C:\\Pics", "C:\\Pics\\x.jpg", "C:\\b"},
      {"C:\\Pics\\", "C:\\Pics\\x.jpg", "C:\\b"},
      {"C:", "C:\\x.jpg", "C:\\b"}, // ".." at the root stays there
      {"C:\\", "C:\\x.jpg", "C:\\b"},
      {"C:/Pics/", "C:/Pics/x.jpg", "C:\\b"},
      {"Pics", "Pics\\x.jpg", "D:\\work\\b"},
      {"\\Pics", "\\Pics\\x.jpg", "D:\\b"}, // the current folder's drive
      {"\\\\server\\share", "\\\\server\\share\\x.jpg", "\\\\server\\share\\b"},
      {"//server/share/Pics", "//server/share/Pics\\x.jpg", "\\\\server\\share\\b"},
  };
#else
  const char *current = "/work";
  const Case cases[] = {
      {"/Pics", "/Pics/x.jpg", "/b"},    {"/Pics/", "/Pics/x.jpg", "/b"},   {"/", "/x.jpg", "/b"},
      {"Pics", "Pics/x.jpg", "/work/b"}, {"C:\\", "C:\\/x.jpg", "/work/b"},
  };
#endif
  for (const Case &c : cases) {
    EXPECT_EQ(AppendSeparator(c.folder) + "x.jpg", c.appended) << c.folder;
    EXPECT_EQ(FolderPart(c.appended), AppendSeparator(c.folder)) << c.folder;
    EXPECT_EQ(NormalizePath(std::string(c.folder) + "/../b", current), c.normal) << c.folder;
  }
}

// Names in Latin, Greek and CJK script, and a path past the 260 characters that Windows allows
// without the "\\?\" form: each written, listed, renamed, timed and read back, and seen by an
// independent reader under the name the engine gave it.
TEST(Names, OutsideAsciiAndPastTheOldPathLimitWorkThroughTheWholeLayer) {
  testing::TempFolder temp;
  std::string deep = temp.Path();
  while (deep.size() < 300) {
    deep += "/" + std::string(50, 'd');
  }
  ASSERT_TRUE(CreateFolders(deep));
  struct NameCase {
    std::string folder;
    std::string name;
  };
  const NameCase cases[] = {
      {temp.Path(), "\u00e9t\u00e9 Stra\u00dfe.jpg"},
      {temp.Path(), "\u03c6\u03c9\u03c4\u03bf\u03b3\u03c1\u03b1\u03c6\u03af\u03b1.jpg"},
      {temp.Path(), "\u5199\u771f \u30d5\u30a9\u30c8.jpg"},
      {deep, "long path \u00e9.jpg"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = AppendSeparator(c.folder) + c.name;
    const std::string renamed = AppendSeparator(c.folder) + "renamed " + c.name;
    {
      OutputFile output(path);
      output.Write(c.name.data(), c.name.size());
      output.Commit(true);
    }
    const std::vector<DirEntry> entries = ListFolder(c.folder);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const DirEntry &e) { return e.name == c.name && e.isFile; }));
    RenameFile(path, renamed);
    EXPECT_FALSE(PathExists(path));
    EXPECT_TRUE(FileExists(renamed));
    EXPECT_EQ(FileSize(renamed), c.name.size());
    ASSERT_TRUE(SetModificationTimeNs(renamed, 1'300'000'000'000'000'000));
    EXPECT_EQ(ModificationTimeNs(renamed), 1'300'000'000'000'000'000);
    std::vector<unsigned char> bytes;
    ReadWholeFile(renamed, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.name);
    EXPECT_EQ(testing::ReadBytes(renamed), c.name); // through std::filesystem's wide path
    EXPECT_TRUE(SpaceOf(renamed));
    EXPECT_TRUE(DeleteFile(renamed));
    EXPECT_FALSE(PathExists(renamed));
  }
  EXPECT_TRUE(RemoveEmptyFolder(deep));
}

TEST(OutputFile, ReplacesAnExistingFileInOneStep) {
  testing::TempFolder temp;
  const std::string path = temp / "Lumora.pdf";
  testing::WriteBytes(path, "old content");
#ifndef _WIN32
  // Windows refuses to replace a file that is open, whatever the sharing modes.
  UniqueFile reader = OpenForReading(path);
  ASSERT_TRUE(reader.Valid());
#endif
  {
    OutputFile output(path);
    output.Write("new", 3);
    EXPECT_EQ(testing::ReadBytes(path), "old content"); // untouched until the commit
    output.Commit(true);
  }
  EXPECT_EQ(testing::ReadBytes(path), "new");
#ifndef _WIN32
  char block[32] = {};
  EXPECT_EQ(reader.ReadFully(block, sizeof block), std::optional<std::size_t>(11));
#endif
  EXPECT_EQ(ListFolder(temp.Path()).size(), 1u); // no temporary left behind
}

TEST(ReadOnlyFiles, AreNeitherReplacedNorDeletedAndSaySo) {
#ifndef _WIN32
  GTEST_SKIP() << "on Linux the folder's permissions decide over replacing and deleting a file";
#else
  testing::TempFolder temp;
  const std::string probe = temp / "probe";
  testing::WriteBytes(probe, "x");
  ASSERT_TRUE(SetFileAttributesW(testing::FsPath(probe).c_str(), FILE_ATTRIBUTE_READONLY));
  if (DeleteFileW(testing::FsPath(probe).c_str())) {
    GTEST_SKIP() << "this system deletes read-only files (Wine run as root maps the attribute "
                    "to permission bits, which do not bind root)";
  }
  const std::string path = temp / "kept.jpg";
  testing::WriteBytes(path, "kept");
  ASSERT_TRUE(SetFileAttributesW(testing::FsPath(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string other = temp / "other.jpg";
  testing::WriteBytes(other, "other");
  try {
    RenameFile(other, path);
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const LumoraError &error) {
    EXPECT_EQ(error.Reason(), "The file is read-only");
  }
  try {
    OutputFile output(path);
    output.Write("new", 3);
    output.Commit();
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const LumoraError &error) {
    EXPECT_EQ(error.Reason(), "The file is read-only");
  }
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(LastErrorText(), "The file is read-only");
  EXPECT_EQ(testing::ReadBytes(path), "kept");
  EXPECT_EQ(ListFolder(temp.Path()).size(), 3u); // the failed output left no temporary
#endif
}

} // namespace
} // namespace lumora

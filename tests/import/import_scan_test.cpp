// The wizard's scan (which files count, hidden folders, depth-first order, times), the stable
// sort and the destination check, on real folders.
#include "import/import_scan.h"

#include "common/file_system.h"
#include "common/paths.h"
#include "import/camera_files.h"
#include "import/picture_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#ifndef _WIN32
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumora {
namespace {

using testing::At;
using testing::MakePicture;
using testing::NativePath;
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
  const NameCase cases[] = {
      {"a.jpg", true},
      {"b.JPG", true},
      {"c.Png", true},
      {"d.bmp", true},
      {"i.jp", true},
      {"e.jpeg", true},
      {"f.tiff", false},
      {"g", false},
      {"h.", false},
      {".hidden.jpg", true},
      {".thumbs/t1.JPG", true},
      {"DCIM/100CAM/IMG_1.JPG", true},
      {"old.jpg/inside.png", true},
      {"DCIM/Thumbs.db", false},
  };
  std::set<std::string> expected;
  for (const NameCase &c : cases) {
    MakePicture(src + "/" + c.relative, At(10, 0, 0));
    if (c.found) {
      expected.insert(NativePath(src + "/" + c.relative));
    }
  }
  int found = 0;
  const ImportList list = ScanFolder(src, [&] { ++found; }).Pictures;
  const std::vector<std::string> paths = Paths(list);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  EXPECT_EQ(paths.size(), expected.size()) << "a picture was listed twice";
  EXPECT_EQ(found, static_cast<int>(expected.size()));

  // A trailing separator is not doubled.
  const ImportList again = ScanFolder(NativePath(src + "/")).Pictures;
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
            expect(NativePath(folder + "/" + e.name), out);
          } else {
            out.push_back(NativePath(folder + "/" + e.name));
          }
        }
      };
  std::vector<std::string> expected;
  expect(src, expected);
  const ImportList list = ScanFolder(src).Pictures;
  EXPECT_EQ(Paths(list), expected);
}

TEST(ScanFolder, MissingSourceIsReportedAndFolderLinksDoNotLoop) {
  TempFolder tmp;
  const ImportScan gone = ScanFolder(tmp / "missing");
  const std::vector<UnreadableFolder> &missing = gone.UnreadableFolders;
  EXPECT_TRUE(gone.Pictures.empty());
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].Path, tmp / "missing/");
  EXPECT_FALSE(missing[0].Reason.empty());

  MakePicture(tmp / "src/a.jpg", At(10, 0, 0));
#ifndef _WIN32
  // Windows makes symbolic links only with a privilege that tests do not have.
  std::filesystem::create_directory_symlink(tmp / "src", tmp / "src/loop");
#endif
  const ImportScan found = ScanFolder(tmp / "src");
  EXPECT_TRUE(found.UnreadableFolders.empty());
  EXPECT_EQ(Paths(found.Pictures), std::vector<std::string>{tmp / "src/a.jpg"});
}

#ifndef _WIN32
// A chain of folders, each named with 200 "d", so deep that its path passes the 4,096 bytes a
// path may have on Linux, with a picture at its end. Made and removed one level at a time, as no
// full path can name the deep end.
class DeepFolder {
public:
  static constexpr int kLevels = 24;
  explicit DeepFolder(const std::string &parent) : parent_(parent) {
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
      mkdirat(fd, kName.c_str(), 0755);
      const int next = openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    if (fd >= 0) {
      close(openat(fd, "deep.jpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      close(fd);
    }
  }
  ~DeepFolder() {
    const int fd = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Remove(fd, kLevels);
    close(fd);
  }
  DeepFolder(const DeepFolder &) = delete;
  DeepFolder &operator=(const DeepFolder &) = delete;

  // The path of the folder at `level` (1 is the first below the parent), with a separator.
  std::string Level(int level) const {
    std::string path = parent_;
    for (int i = 0; i < level; ++i) {
      path += "/" + kName;
    }
    return path + "/";
  }

private:
  static void Remove(int fd, int levels) {
    if (levels == 0 || fd < 0) {
      unlinkat(fd, "deep.jpg", 0);
      return;
    }
    const int next = openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Remove(next, levels - 1);
    close(next);
    unlinkat(fd, kName.c_str(), AT_REMOVEDIR);
  }
  inline static const std::string kName = std::string(200, 'd');
  std::string parent_;
};

TEST(ScanFolder, ReportsAFolderWhosePathIsTooLongAndGoesOn) {
  TempFolder tmp;
  MakePicture(tmp / "src/a.jpg", At(10, 0, 0));
  MakePicture(tmp / "src/z/b.jpg", At(10, 0, 0));
  const DeepFolder deep(tmp / "src");
  const ImportScan found = ScanFolder(tmp / "src");
  const ImportList &list = found.Pictures;
  const std::vector<UnreadableFolder> &unreadable = found.UnreadableFolders;
  // Reported: the last level that can be opened, as the paths of its entries no longer fit.
  int last = 1;
  while ((deep.Level(last + 1) + "x").size() < PATH_MAX) {
    ++last;
  }
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].Path, deep.Level(last));
  EXPECT_EQ(unreadable[0].Reason, "File name too long");
  const std::vector<std::string> paths = Paths(list);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
            (std::set<std::string>{tmp / "src/a.jpg", tmp / "src/z/b.jpg"}));
}
#endif

TEST(ScanFolder, TimeIsLocalTimeInEvenSecondsAlsoOutsideTheDosYears) {
  TempFolder tmp;
  struct TimeCase {
    LocalDateTime file;
    LocalDateTime listed;
  };
  const TimeCase cases[] = {
      {At(10, 0, 3), At(10, 0, 2)},
      {At(23, 59, 59), At(23, 59, 58)},
      // Outside the DOS years the time is its own, still in even seconds.
      {{1970, 1, 1, 12, 0, 1}, {1970, 1, 1, 12, 0, 0}},
      {{1979, 12, 31, 23, 59, 59}, {1979, 12, 31, 23, 59, 58}},
      {{1960, 6, 1, 12, 0, 0}, {1960, 6, 1, 12, 0, 0}},
      {{2150, 1, 1, 0, 0, 3}, {2150, 1, 1, 0, 0, 2}},
  };
  for (const TimeCase &c : cases) {
    SCOPED_TRACE(c.file.year);
    const std::string path = tmp / "t.jpg";
    MakePicture(path, c.file);
    const ImportList list = ScanFolder(tmp.Path()).Pictures;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Time, c.listed);
  }
}

// The pictures in trash and system folders and macOS's AppleDouble files are card junk: never
// taken as pictures, but named as left on the source, where the run counts them apart.
TEST(ScanFolder, CollectsTheOtherFilesExceptSystemFiles) {
  TempFolder tmp;
  const std::string src = tmp / "card";
  const std::string appleDouble = std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "Mac OS X";
  struct OtherCase {
    const char *relative;
    bool listed;
    bool junk = false; // IsSystemOrTrashFile
    std::string content = {};
  };
  const OtherCase cases[] = {
      {"DCIM/100CAM/IMG_0001.CR2", true},
      {"DCIM/100CAM/MVI_0002.MOV", true},
      {"notes", true},
      {".hidden.xmp", true},
      {"DCIM/100CAM/Thumbs.db", false},
      {"THUMBS.DB", false},
      {".DS_Store", false},
      {"Desktop.ini", false},
      {"System Volume Information/IndexerVolumeGuid", false},
      {".Trashes/501/old.mov", false},
      // Junk that looks like pictures.
      {"System Volume Information/kept.jpg", true, true},
      {".Trashes/501/IMG_0099.JPG", true, true},
      {".Trash-1000/files/IMG_0098.JPG", true, true},
      {"$RECYCLE.BIN/S-1-5-21/deleted.png", true, true},
      {".Spotlight-V100/Store-V2/preview.jpg", true, true},
      {".fseventsd/x.bmp", true, true},
      {"DCIM/.thumbnails/1234.jpg", true, true},
      {"DCIM/100CAM/._IMG_0001.JPG", true, true, appleDouble},
  };
  std::set<std::string> expected;
  for (const OtherCase &c : cases) {
    MakePicture(src + "/" + c.relative, At(10, 0, 0), c.content);
    if (c.listed) {
      expected.insert(NativePath(src + "/" + c.relative));
      EXPECT_EQ(IsSystemOrTrashFile(NativePath(src + "/" + c.relative), src), c.junk) << c.relative;
    }
  }
  MakePicture(src + "/DCIM/100CAM/IMG_0001.JPG", At(10, 0, 0));
  // A picture whose name only looks like macOS's: it has no AppleDouble magic number.
  MakePicture(src + "/DCIM/100CAM/._real.jpg", At(10, 0, 0), "\xFF\xD8\xFF\xE0 a JPEG");
  // Neither a pipe, nor a link that leads nowhere, nor a folder is a file left behind.
#ifndef _WIN32
  // Windows has no named pipes in folders and makes links only with a privilege.
  ASSERT_EQ(mkfifo((src + "/pipe.mov").c_str(), 0644), 0);
  std::filesystem::create_symlink(src + "/gone", src + "/gone.mov");
#endif
  std::filesystem::create_directories(testing::FsPath(src + "/empty.mov"));

  const ImportScan found = ScanFolder(src);
  const std::vector<std::string> &others = found.OtherFiles;
  EXPECT_EQ(std::set<std::string>(others.begin(), others.end()), expected);
  EXPECT_EQ(others.size(), expected.size());
  const std::vector<std::string> paths = Paths(found.Pictures);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
            (std::set<std::string>{NativePath(src + "/DCIM/100CAM/IMG_0001.JPG"),
                                   NativePath(src + "/DCIM/100CAM/._real.jpg")}));
}

TEST(DestinationArea, HoldsWhatAnImportIntoTheSourceWrites) {
  const std::string cwd = CurrentFolder();
  struct AreaCase {
    std::string source;
    std::string destination;
    std::string path;
    bool held;
  };
#ifdef _WIN32
  // Drive letters, "/" as "\\", and names compared without case as NTFS and FAT compare them.
  const std::string run = "\\2011-03-09-14-05-07";
  const AreaCase cases[] = {
      {"C:\\Pics", "C:\\Pics\\dest", "C:\\Pics\\dest\\x.jpg", true},
      {"C:\\Pics", "c:\\PICS\\Dest", "C:\\pics\\DEST\\x.jpg", true},
      {"C:\\Pics", "C:/Pics/dest/", "c:\\pics\\dest", true},
      {"C:\\Pics", "C:\\Pics\\dest", "C:\\Pics\\dest2\\x.jpg", false},
      {"C:\\Pics", "D:\\Pics\\dest", "D:\\Pics\\dest\\x.jpg", false},
      {"C:", "C:\\dest", "C:\\dest\\x.jpg", true}, // "C:" alone is the drive's root
      {"C:\\", "c:\\dest", "C:\\DEST\\x.jpg", true},
      {"C:\\Pics", "c:\\pics", "C:\\PICS" + run + "\\1\\x.jpg", true},
      {"C:\\Pics", "c:\\pics", "C:\\PICS\\x.jpg", false},
      {"C:\\Pics\\card", "C:\\Pics", "C:\\Pics\\card\\x.jpg", false},
      {"card", "CARD\\dest", cwd + "\\card\\dest\\x.jpg", true},
      {"\\\\server\\share", "\\\\server\\share\\dest", "\\\\SERVER\\share\\dest\\x.jpg", true},
      {"C:\\Pics\\\u00c9t\u00e9", "c:\\pics\\\u00e9T\u00c9\\dest",
       "C:\\Pics\\\u00c9t\u00e9\\dest\\x.jpg", true},
  };
#else
  const std::string run = "/2011-03-09-14-05-07";
  const AreaCase cases[] = {
      // The destination inside the source: all of it, by whole components.
      {"/a", "/a/dest", "/a/dest/2011-03-09-14-05-07/1/x.jpg", true},
      {"/a", "/a/dest", "/a/dest", true},
      {"/a", "/a/dest", "/a/dest/own.jpg", true},
      {"/a", "/a/dest", "/a/dest2/x.jpg", false},
      {"/a", "/a/dest", "/a/de/x.jpg", false},
      {"/a", "/a/dest", "/a/x.jpg", false},
      {"/a/", "/a//./b/../dest/", "/a/dest/x.jpg", true},
      {"/a", "/a/dest", "/a/./dest/../dest/sub/x.jpg", true},
      {"/", "/media/dest", "/media/dest/x.jpg", true},
      {"card", "card/dest", cwd + "/card/dest/x.jpg", true},
      // The destination is the source: only the run folders in it.
      {"/a", "/a/", "/a" + run + "/1/x.jpg", true},
      {"/a", "/a", "/a" + run + " (12)/1/x.jpg", true},
      {"/a", "/a", "/a/12011-03-09-14-05-07/1/x.jpg", true},
      {"/a", "/a", "/a/x.jpg", false},
      {"/a", "/a", "/a/2011-03-09-14-05-0/1/x.jpg", false},
      {"/a", "/a", "/a/2011-03-09-14-05-07 (2/1/x.jpg", false},
      {"/a", "/a", "/a/2011-03-09 14-05-07/1/x.jpg", false},
      {"/a", "/a", "/a/sub" + run + "/1/x.jpg", false},
      // The destination elsewhere, or around the source: nothing.
      {"/a", "/b", "/b/x.jpg", false},
      {"/a/card", "/a", "/a/card/x.jpg", false},
      {"/a", "", "/a/x.jpg", false},
      {"", "/a", "/a/x.jpg", false},
  };
#endif
  for (const AreaCase &c : cases) {
    EXPECT_EQ(DestinationArea(c.source, c.destination).Holds(c.path), c.held)
        << c.source << " -> " << c.destination << ": " << c.path;
  }
  EXPECT_FALSE(DestinationArea().Holds("/a/x.jpg"));
}

// What an import reads, which an index of the destination's earlier copies must leave out.
TEST(DestinationArea, InSourceIsTheSourceOutsideTheArea) {
  struct SourceCase {
    std::string source;
    std::string destination;
    std::string path;
    bool inSource;
  };
#ifdef _WIN32
  const SourceCase cases[] = {
      {"C:\\Pics\\card", "C:\\Pics", "c:\\PICS\\CARD\\x.jpg", true},
      {"C:\\Pics\\card", "C:\\Pics", "C:\\Pics\\card", true},
      {"C:\\Pics\\card", "C:\\Pics", "C:\\Pics\\cards\\x.jpg", false},
      {"C:\\Pics", "C:\\Pics", "C:\\Pics\\2011-03-09-14-05-07\\1\\x.jpg", false},
      {"C:\\Pics", "C:\\Pics", "C:\\Pics\\x.jpg", true},
  };
#else
  const SourceCase cases[] = {
      // The source inside the destination: the source and all below it.
      {"/p/card", "/p", "/p/card/x.jpg", true},
      {"/p/card/", "/p", "/p/card", true},
      {"/p/card", "/p", "/p/cards/x.jpg", false},
      {"/p/card", "/p", "/p/2011-03-09-14-05-07/1/x.jpg", false},
      // One folder: all but the run folders.
      {"/p", "/p", "/p/2011-03-09-14-05-07/1/x.jpg", false},
      {"/p", "/p", "/p/x.jpg", true},
      {"/p", "/p", "/p", true},
      // The destination inside the source: the destination is not read.
      {"/a", "/a/dest", "/a/dest/x.jpg", false},
      {"/a", "/a/dest", "/a/x.jpg", true},
      {"/a", "/b", "/b/x.jpg", false},
      {"", "/b", "/b/x.jpg", false},
  };
#endif
  for (const SourceCase &c : cases) {
    EXPECT_EQ(DestinationArea(c.source, c.destination).InSource(c.path), c.inSource)
        << c.source << " -> " << c.destination << ": " << c.path;
  }
}

TEST(CameraFiles, RawHeicVideoAndSidecarsByExtensionInAnyCase) {
  struct KindCase {
    const char *name;
    bool rawHeicOrVideo;
    bool sidecar;
  };
  const KindCase cases[] = {
      {"IMG_0001.CR2", true, false}, {"a.cr3", true, false},      {"DSC_1.NEF", true, false},
      {"DSC1.Arw", true, false},     {"a.dng", true, false},      {"DSCF1.RAF", true, false},
      {"P1.ORF", true, false},       {"P1.RW2", true, false},     {"IMGP1.PEF", true, false},
      {"SAM_1.SRW", true, false},    {"IMG_1.HEIC", true, false}, {"a.heif", true, false},
      {"a.HIF", true, false},        {"MVI_1.MOV", true, false},  {"a.mp4", true, false},
      {"a.M4V", true, false},        {"a.avi", true, false},      {"00001.MTS", true, false},
      {"00001.m2ts", true, false},   {"a.3GP", true, false},      {"MVI_1.THM", false, true},
      {"IMG_1.xmp", false, true},    {"IMG_1.AAE", false, true},  {"a.CR2.xmp", false, true},
      {"a.jpg", false, false},       {"a.png", false, false},     {"a.txt", false, false},
      {"a.mov.part", false, false},  {"mov", false, false},       {"a.CR", false, false},
      {"a.", false, false},          {"a.mp", false, false},      {".xmp", false, true},
  };
  for (const KindCase &c : cases) {
    EXPECT_EQ(IsRawHeicOrVideoFile(c.name), c.rawHeicOrVideo) << c.name;
    EXPECT_EQ(IsSidecarFile(c.name), c.sidecar) << c.name;
  }
}

TEST(ScanFolder, TakesRawHeicAndVideoWithTheirSidecarsOnlyWhenAsked) {
  TempFolder tmp;
  const std::string src = tmp / "card";
  const char *const files[] = {
      "DCIM/100CAM/IMG_0001.JPG", "DCIM/100CAM/IMG_0001.CR2", "DCIM/100CAM/IMG_0001.XMP",
      "DCIM/100CAM/MVI_0002.MOV", "DCIM/100CAM/MVI_0002.THM", "DCIM/100CAM/IMG_0003.HEIC",
      "DCIM/100CAM/IMG_0003.AAE", "DCIM/100CAM/IMG_0004.CR2", "DCIM/100CAM/IMG_0004.CR2.xmp",
      "DCIM/100CAM/IMG_0005.JPG", "DCIM/100CAM/img_0005.xmp", "DCIM/100CAM/notes.txt",
      "DCIM/100CAM/ORPHAN.XMP",   "DCIM/OTHER/MVI_0002.THM",  "DCIM/100CAM/Thumbs.db",
  };
  for (const char *file : files) {
    MakePicture(src + "/" + file, At(10, 0, 0));
  }
  const auto scan = [&](bool rawVideo, std::vector<std::string> &others) {
    ScanOptions options;
    options.IncludeRawVideo = rawVideo;
    int found = 0;
    options.OnFound = [&found] { ++found; };
    ImportScan all = ScanFolder(src, options);
    const ImportList &list = all.Pictures;
    others = std::move(all.OtherFiles);
    EXPECT_EQ(found, static_cast<int>(list.size())) << "sidecars are not counted as found";
    std::map<std::string, std::vector<std::string>> taken; // picture -> its sidecars
    for (const ImportPicture &p : list) {
      std::vector<std::string> &sidecars = taken[FileNamePart(p.Path)];
      for (const ImportPicture &sidecar : p.Sidecars) {
        EXPECT_EQ(sidecar.ModifiedNs, ModificationTimeNs(sidecar.Path));
        sidecars.push_back(FileNamePart(sidecar.Path));
      }
    }
    return taken;
  };
  const auto names = [](std::vector<std::string> paths) {
    std::set<std::string> result;
    for (const std::string &path : paths) {
      result.insert(path.substr(path.find("DCIM")));
    }
    return result;
  };

  std::vector<std::string> others;
  EXPECT_EQ(scan(false, others), (std::map<std::string, std::vector<std::string>>{
                                     {"IMG_0001.JPG", {}}, {"IMG_0005.JPG", {}}}));
  EXPECT_EQ(others.size(), 12u);

  others.clear();
  EXPECT_EQ(scan(true, others),
            (std::map<std::string, std::vector<std::string>>{{"IMG_0001.JPG", {}},
                                                             {"IMG_0001.CR2", {"IMG_0001.XMP"}},
                                                             {"MVI_0002.MOV", {"MVI_0002.THM"}},
                                                             {"IMG_0003.HEIC", {"IMG_0003.AAE"}},
                                                             {"IMG_0004.CR2", {"IMG_0004.CR2.xmp"}},
                                                             {"IMG_0005.JPG", {"img_0005.xmp"}}}));
  // A sidecar without a file of its name in its own folder stays where it is.
  EXPECT_EQ(names(others), (std::set<std::string>{NativePath("DCIM/100CAM/notes.txt"),
                                                  NativePath("DCIM/100CAM/ORPHAN.XMP"),
                                                  NativePath("DCIM/OTHER/MVI_0002.THM")}));
}

TEST(ScanFolder, LeavesOutTheDestinationArea) {
  TempFolder tmp;
  const std::string src = tmp / "card";
  const std::string run = "2011-03-09-14-05-07";
  const std::vector<std::string> pictures = {
      "a.jpg",          "photos/" + run + "/1/p.jpg", "photos/loose.jpg", "photos2/b.jpg",
      run + "/1/r.jpg", run + " (2)/1/s.jpg",         "2011-03-09/t.jpg",
  };
  for (const std::string &p : pictures) {
    MakePicture(src + "/" + p, At(10, 0, 0));
  }
  testing::WriteBytes(src + "/photos/notes.txt", "x");
  testing::WriteBytes(src + "/notes.txt", "x");
  struct SkipCase {
    std::string destination;
    std::set<std::string> left; // pictures and other files the scan must not see
  };
  const std::set<std::string> underPhotos = {"photos/" + run + "/1/p.jpg", "photos/loose.jpg",
                                             "photos/notes.txt"};
  const SkipCase cases[] = {
      {src + "/photos", underPhotos},
      {src + "/./photos/", underPhotos},
      {src + "/photos/" + run, {"photos/" + run + "/1/p.jpg"}},
      {src, {run + "/1/r.jpg", run + " (2)/1/s.jpg"}},
      {tmp / "elsewhere", {}},
      {tmp.Path(), {}},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.destination);
    ScanOptions options;
    options.Area = DestinationArea(src, c.destination);
    const ImportScan found = ScanFolder(src, options);
    const ImportList &list = found.Pictures;
    const std::vector<std::string> &others = found.OtherFiles;
    std::set<std::string> expected;
    for (const std::string &p : pictures) {
      if (!c.left.contains(p)) {
        expected.insert(NativePath(src + "/" + p));
      }
    }
    const std::vector<std::string> paths = Paths(list);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
    EXPECT_EQ(std::find(others.begin(), others.end(), NativePath(src + "/photos/notes.txt")) !=
                  others.end(),
              !c.left.contains("photos/notes.txt"));

    // The wizard's way: scan everything, drop the area once the destination is known.
    ImportScan all = ScanFolder(src);
    all.LeaveOut(DestinationArea(src, c.destination));
    EXPECT_EQ(Paths(all.Pictures), paths);
    EXPECT_EQ(all.OtherFiles, others);
  }
}

TEST(SortImportList, AscendingAndStableForEqualTimes) {
  // Enough entries that an unstable sort would reorder equal keys.
  ImportList list;
  const LocalDateTime times[] = {At(12, 0, 0), At(9, 0, 0), At(10, 30, 0)};
  for (int i = 0; i < 60; ++i) {
    list.push_back({std::to_string(i), times[(i * 7) % 3], std::nullopt});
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
  EXPECT_EQ(sorted.size(), list.size());
}

TEST(SortImportList, EqualTimesInFileManagerOrder) {
  // Listed as a file system may list them; one moment for all (a burst, a camera that writes
  // whole seconds), except the last.
  const std::vector<std::string> listed = {
      "/card/DCIM/101CAM/IMG_0001.JPG",     "/card/DCIM/100CAM/IMG_0010.JPG",
      "/card/DCIM/100CAM/img_0009.jpg",     "/card/DCIM/100CAM/IMG_0008.JPG",
      "/card/DCIM/100CAM/IMG_0008 (2).JPG", "/card/A.JPG",
      "/card/DCIM/100CAM/IMG_0002.JPG"};
  ImportList list;
  for (const std::string &path : listed) {
    list.push_back({path, path.ends_with("0002.JPG") ? At(9, 0, 0) : At(10, 0, 0), std::nullopt});
  }
  SortImportList(list);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{
                             "/card/DCIM/100CAM/IMG_0002.JPG", "/card/A.JPG",
                             "/card/DCIM/100CAM/IMG_0008 (2).JPG", "/card/DCIM/100CAM/IMG_0008.JPG",
                             "/card/DCIM/100CAM/img_0009.jpg", "/card/DCIM/100CAM/IMG_0010.JPG",
                             "/card/DCIM/101CAM/IMG_0001.JPG"}));

  // Folder by folder: a name is not compared with a folder's name at the same place in the text.
  EXPECT_TRUE(NaturalPathLess("/a/b c/x.jpg", "/a/b/x.jpg") !=
              NaturalPathLess("/a/b/x.jpg", "/a/b c/x.jpg"));
  EXPECT_TRUE(NaturalPathLess("/a/IMG_9/x.jpg", "/a/IMG_10/a.jpg"));
  EXPECT_FALSE(NaturalPathLess("/a/x.jpg", "/a/x.jpg"));
}

TEST(PrepareDestination, AcceptsAbsoluteFoldersAndCreatesThem) {
  TempFolder tmp;
  testing::WriteBytes(tmp / "file", "x");
  std::filesystem::create_directories(testing::FsPath(tmp / "abs/x"));
  struct DestCase {
    std::string field;
    std::optional<std::string> result;
  };
  const DestCase cases[] = {
      {"", std::nullopt},
      {"relative/x", std::nullopt},
      {" " + (tmp / "lead"), std::nullopt},
      {tmp / "abs/new/dir", tmp / "abs/new/dir/"},
      {tmp / "abs/x/", tmp / "abs/x/"},
      {tmp / "abs/x", tmp / "abs/x/"},
      {tmp / "file", std::nullopt},
      {tmp / "file/below", std::nullopt},
#ifdef _WIN32
      // A drive alone is its root; a letter without ":" and network paths are refused.
      {"C:", "C:\\"},
      {"D", std::nullopt},
      {"\\\\server\\share\\Pictures", std::nullopt},
#endif
  };
  for (const DestCase &c : cases) {
    EXPECT_EQ(PrepareDestination(c.field), c.result) << '"' << c.field << '"';
    if (c.result) {
      EXPECT_TRUE(FolderExists(*c.result)) << *c.result;
    }
  }
  EXPECT_FALSE(PathExists("relative"));
}

} // namespace
} // namespace lumora

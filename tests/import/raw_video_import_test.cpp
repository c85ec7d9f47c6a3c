// Imports that take RAW, HEIC and video files along with their sidecars: what a card of a camera
// and a phone leaves behind with and without the choice, sidecars that follow a numbered name or
// stay with a picture that failed, and a second import with both choices.
#include "import/import_run.h"

#include "common/file_system.h"
#include "common/paths.h"
#include "import/card_import.h"
#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/memory_log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumora {
namespace {

using testing::At;
using testing::FolderNames;
using testing::MakePicture;
using testing::MemoryLog;
using testing::NativePath;
using testing::ReadBytes;

// Runs whole imports on small cards written to the source folder, then compares the log lines, the
// names and bytes in the run's group folder and what is still on the card. The fixture scans and
// sorts the source, hands the result to RunImport and returns its error count. The start time
// given to an import also names its run folder, so the two constants keep a first and a second
// import apart.
const LocalDateTime kFirst{2011, 3, 9, 14, 5, 7};
const LocalDateTime kSecond{2011, 3, 9, 15, 0, 0};

class RawVideoImport : public testing::CardImportTest {
protected:
  // Sorts as well, because the tests expect log lines in that order. Kept apart from Import so
  // that a test can change the card between the scan and the run.
  ImportScan Scan(bool rawVideo) const {
    ScanOptions options;
    options.IncludeRawVideo = rawVideo;
    ImportScan found = ScanFolder(src, options);
    SortImportList(found.Pictures);
    return found;
  }
  int Import(ImportOperation op, bool rawVideo, bool skip, const LocalDateTime &start,
             MemoryLog &log) const {
    return RunImport(Options(op, skip), Scan(rawVideo), log, start).Errors();
  }
  std::string Group(const LocalDateTime &start, int group) const {
    return Run(start) + NativePath("/" + std::to_string(group));
  }

  // Initialised right after the base class is constructed, so src must have its value by then; one
  // set in SetUp would come too late.
  std::string cam = src + "/DCIM/100CAM";
};

TEST_F(RawVideoImport, ACameraAndPhoneCardWithAndWithoutTheChoice) {
  struct CardFile {
    const char *name;
    LocalDateTime time;
  };
  const CardFile card[] = {
      {"IMG_0001.JPG", At(10, 0, 0)},  {"IMG_0001.CR2", At(10, 0, 0)},
      {"MVI_0002.MOV", At(10, 5, 0)},  {"MVI_0002.THM", At(10, 5, 2)},
      {"IMG_0003.HEIC", At(10, 9, 0)}, {"notes.txt", At(10, 0, 0)},
  };
  for (const bool rawVideo : {false, true}) {
    SCOPED_TRACE(rawVideo ? "with RAW, HEIC and video" : "pictures only");
    // Both passes use the same start time and so the same run folder name. The first pass moves
    // files off the card and leaves a run folder behind, so both are cleared before the card is
    // written again.
    std::filesystem::remove_all(testing::FsPath(src));
    std::filesystem::remove_all(testing::FsPath(dest + "/" + RunFolderName(kFirst)));
    for (const CardFile &f : card) {
      MakePicture(cam + "/" + f.name, f.time, std::string("bytes of ") + f.name);
    }
    const auto path = [this](const char *name) { return NativePath(cam + "/" + name); };

    MemoryLog log;
    ASSERT_EQ(Import(ImportOperation::Move, rawVideo, false, kFirst, log), 0);
    std::vector<std::string> expected = {
        "MOVE pictures ---", "From: " + src,
        "To: " + NativePath(dest + "/" + RunFolderName(kFirst) + "/"), "---"};
    if (rawVideo) {
      // Equal times in a file manager's order; the THM on the line after its video.
      expected.insert(expected.end(),
                      {path("IMG_0001.CR2"), path("IMG_0001.JPG"), path("MVI_0002.MOV"),
                       path("MVI_0002.THM"), path("IMG_0003.HEIC"),
                       "Left on the source (not pictures): 1"});
    } else {
      // Of the six files only the JPG is taken; the CR2, MOV, THM, HEIC and notes.txt make 5.
      expected.insert(expected.end(),
                      {path("IMG_0001.JPG"), "Left on the source (not pictures): 5"});
    }
    expected.insert(expected.end(), {"---", "Finished."});
    EXPECT_EQ(log.Lines(), expected);

    const std::vector<std::string> copied =
        rawVideo ? std::vector<std::string>{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0003.HEIC",
                                            "MVI_0002.MOV", "MVI_0002.THM"}
                 : std::vector<std::string>{"IMG_0001.JPG"};
    EXPECT_EQ(FolderNames(Group(kFirst, 1)), copied);
    for (const std::string &name : copied) {
      EXPECT_EQ(ReadBytes(Group(kFirst, 1) + "/" + name), "bytes of " + name);
      EXPECT_FALSE(FileExists(cam + "/" + name)) << name;
    }
    // Each keeps its own time, the sidecar too.
    EXPECT_EQ(ModificationTimeNs(Group(kFirst, 1) + "/IMG_0001.JPG"), FromLocal(At(10, 0, 0)));
    // The sidecar's 10:05:02 differs from its video's 10:05:00, so a copy given the video's time
    // would fail here.
    if (rawVideo) {
      EXPECT_EQ(ModificationTimeNs(Group(kFirst, 1) + "/MVI_0002.THM"), FromLocal(At(10, 5, 2)));
    }
    std::vector<std::string> left =
        rawVideo ? std::vector<std::string>{"notes.txt"}
                 : std::vector<std::string>{"IMG_0001.CR2", "IMG_0003.HEIC", "MVI_0002.MOV",
                                            "MVI_0002.THM", "notes.txt"};
    EXPECT_EQ(FolderNames(cam), left);
  }
}

TEST_F(RawVideoImport, SidecarsFollowANumberedNameAndStayWithAPictureThatFails) {
  MakePicture(src + "/100CAM/MVI_0001.MOV", At(10, 0, 0), "first video");
  MakePicture(src + "/100CAM/MVI_0001.THM", At(10, 0, 0), "first thumbnail");
  MakePicture(src + "/101CAM/MVI_0001.MOV", At(10, 0, 2), "second video");
  MakePicture(src + "/101CAM/MVI_0001.THM", At(10, 0, 2), "second thumbnail");
  MakePicture(src + "/102CAM/IMG_0005.DNG", At(10, 0, 4), "first raw");
  MakePicture(src + "/103CAM/IMG_0005.DNG", At(10, 0, 6), "second raw");
  MakePicture(src + "/103CAM/IMG_0005.DNG.xmp", At(10, 0, 6), "second settings");
  const std::string gone = MakePicture(src + "/104CAM/GONE.MOV", At(10, 0, 8)).Path;
  const std::string kept = MakePicture(src + "/104CAM/GONE.THM", At(10, 0, 8), "kept").Path;
  // Scanned before the deletion, so the list still holds GONE.MOV and the import meets a file that
  // is no longer there.
  const ImportScan scan = Scan(true);
  lumora::DeleteFile(gone); // taken out after the scan

  MemoryLog log;
  // One error for the missing video and one for its sidecar, which is held back although it is
  // still there.
  EXPECT_EQ(RunImport(Options(ImportOperation::Move), scan, log, kFirst).Errors(), 2);
  // A sidecar takes the number its picture got: for IMG_0005.DNG.xmp it goes before .DNG, not
  // before .xmp, so the pair still matches. A space sorts before a dot, which puts the numbered
  // names first.
  EXPECT_EQ(FolderNames(Group(kFirst, 1)),
            (std::vector<std::string>{"IMG_0005 (2).DNG", "IMG_0005 (2).DNG.xmp", "IMG_0005.DNG",
                                      "MVI_0001 (2).MOV", "MVI_0001 (2).THM", "MVI_0001.MOV",
                                      "MVI_0001.THM"}));
  // Names alone would not show a mix-up, so the bytes prove that the numbered sidecar came from
  // the second folder.
  EXPECT_EQ(ReadBytes(Group(kFirst, 1) + "/MVI_0001 (2).THM"), "second thumbnail");
  EXPECT_EQ(ReadBytes(Group(kFirst, 1) + "/IMG_0005 (2).DNG.xmp"), "second settings");
  const std::vector<std::string> &lines = log.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 4], gone + " !!! Error. Not copied.");
  EXPECT_EQ(lines[lines.size() - 3], kept + " !!! Error. Not copied, stays with its picture.");
  EXPECT_EQ(ReadBytes(kept), "kept");
}

// A sidecar whose picture was imported before goes with it: the same as the one beside the
// earlier copy, it is left out (and moved off the card) like the picture; edited since, it stays
// on the card with the reason on its line, as a copy in the new run folder would be parted from
// its picture.
TEST_F(RawVideoImport, BothChoicesTheSidecarOfAPictureImportedBeforeGoesWithIt) {
  struct SidecarCase {
    const char *what;
    std::string settings; // on the card at the second import
    std::string line;     // the sidecar's line
    int errors;
  };
  const std::string sidecar = NativePath(cam + "/IMG_0001.XMP");
  const SidecarCase cases[] = {
      {"unchanged", "settings", sidecar + " - already imported", 0},
      {"edited since", "settings, edited",
       sidecar + " !!! Error. Not copied: its picture was imported earlier and this sidecar "
                 "differs from the copy there.",
       1},
  };
  for (const SidecarCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Without an empty destination the first import would find the copies of the previous case and
    // skip them. The card files are written again below because that case's move deleted files
    // from the card.
    std::filesystem::remove_all(testing::FsPath(dest));
    std::filesystem::create_directories(testing::FsPath(dest));
    MakePicture(cam + "/IMG_0001.JPG", At(10, 0, 0), "jpeg");
    MakePicture(cam + "/IMG_0001.CR2", At(10, 0, 0), "raw");
    MakePicture(cam + "/IMG_0001.XMP", At(10, 0, 0), "settings");
    MemoryLog first;
    ASSERT_EQ(Import(ImportOperation::Copy, true, true, kFirst, first), 0);
    EXPECT_EQ(FolderNames(Group(kFirst, 1)),
              (std::vector<std::string>{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.XMP"}));

    // The time changes from 10:00 to 11:00 in both cases, so the unchanged one also shows that
    // equal bytes count as the same sidecar despite a new file time.
    MakePicture(cam + "/IMG_0001.XMP", At(11, 0, 0), c.settings);
    MemoryLog second;
    EXPECT_EQ(Import(ImportOperation::Move, true, true, kSecond, second), c.errors);
    const std::string run = NativePath(dest + "/" + RunFolderName(kSecond) + "/");
    // The sidecar counts like a picture: CR2, XMP and JPG make 3. An edited XMP counts as an error
    // instead, leaving 2.
    const std::string imported = c.errors == 0 ? "3" : "2";
    // The sidecar's line follows the CR2, the first of the two pictures that share its name, and
    // not the JPG.
    EXPECT_EQ(second.Lines(), (std::vector<std::string>{
                                  "MOVE pictures ---", "From: " + src, "To: " + run, "---",
                                  NativePath(cam + "/IMG_0001.CR2") + " - already imported", c.line,
                                  NativePath(cam + "/IMG_0001.JPG") + " - already imported",
                                  "Nothing was copied.", "Already imported: " + imported, "---",
                                  c.errors == 0 ? "Finished." : "Finished: 1 error."}));
    EXPECT_FALSE(FolderExists(run)) << "no new run folder";
    EXPECT_EQ(ReadBytes(Group(kFirst, 1) + "/IMG_0001.XMP"), "settings");
    // The sidecar is on the card exactly when there was an error: the move deletes an unchanged
    // one, while an edited one stays, as its new content has no copy in the destination.
    EXPECT_EQ(FileExists(sidecar), c.errors != 0);
    EXPECT_FALSE(FileExists(cam + "/IMG_0001.CR2"));
  }
}

} // namespace
} // namespace lumora

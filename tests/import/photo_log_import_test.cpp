// The import's photo log and its grouping by the time taken: every file on the card with where it
// went (or where its earlier copy is), the SHA-256 sha256sum gives the copy, the capture facts
// exiftool wrote, what was left on the card and why, the gaps in a camera folder's numbering,
// the files a cancel left; and a folder copied from a phone, whose file times are one afternoon,
// grouped by the days its pictures were taken.
#include "codecs/jpeg_codec.h"
#include "import/card_import.h"
#include "import/import_run.h"
#include "import/picture_tree.h"
#include "support/checksum_check.h"
#include "support/csv_check.h"
#include "support/folder_names.h"
#include "support/gradient_image.h"
#include "support/memory_log.h"
#include "support/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace lumora {
namespace {

using testing::At;
using testing::CaptureShell;
using testing::MakePicture;
using testing::MemoryLog;
using testing::ShellQuote;
using testing::StandardError;

const LocalDateTime kFirst{2011, 3, 9, 14, 5, 7};
const LocalDateTime kSecond{2011, 3, 9, 15, 0, 0};

std::string Jpeg(int width) {
  std::vector<unsigned char> bytes;
  EncodeJpeg(testing::GradientImage(width, 16), 90, bytes);
  return {bytes.begin(), bytes.end()};
}

// Sets the camera's capture time (and the camera) in a picture with exiftool, then its file time.
void TagPicture(const std::string &path, const char *taken, const LocalDateTime &fileTime) {
  ASSERT_EQ(CaptureShell("exiftool -q -overwrite_original -Make=Apple -Model='iPhone 15' "
                         "-DateTimeOriginal='" +
                             std::string(taken) + "' " + ShellQuote(path),
                         StandardError::Merged)
                .exitCode,
            0);
  SetModificationTimeNs(path, FromLocal(fileTime));
}

class PhotoLogImport : public testing::CardImportTest {
protected:
  RunOutcome Import(ImportOperation op, bool skip, const LocalDateTime &start, MemoryLog &log,
                    bool groupByTaken = false, bool rawVideo = false) {
    ImportOptions options = Options(op, skip);
    options.WritePhotoLog = true;
    options.WriteChecksums = true;
    ScanOptions scan;
    scan.GroupByTaken = groupByTaken;
    scan.IncludeRawVideo = rawVideo;
    ImportScan found = ScanFolder(src, scan);
    SortImportList(found.Pictures);
    return RunImport(options, found, log, start);
  }
  // The rows of a run folder's log by their path on the card.
  std::map<std::string, testing::CsvRow> Rows(const LocalDateTime &start) {
    const testing::CsvReading csv = testing::ReadCsv(Run(start) + "/Lumora.csv");
    EXPECT_TRUE(csv.byteOrderMark && csv.crlfOnly);
    return testing::RowsBy(csv, "Path on the card");
  }
};

TEST_F(PhotoLogImport, EveryFileOfTheCardAndEveryGapHasItsRow) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const std::string camera = src + "/DCIM/100CANON/";
  for (const char *name : {"IMG_0011.JPG", "IMG_0012.JPG", "IMG_0015.JPG"}) {
    MakePicture(camera + name, At(10, 0, 0), Jpeg(static_cast<int>(name[7])));
  }
  TagPicture(camera + "IMG_0011.JPG", "2024:05:03 14:22:05", At(10, 0, 0));
  MakePicture(camera + "IMG_0014.CR2", At(10, 0, 0), "raw, not taken without the option");
  MakePicture(src + "/notes.txt", At(10, 0, 0), "a note");
  MemoryLog log;
  const RunOutcome first = Import(ImportOperation::Copy, false, kFirst, log);
  EXPECT_EQ(first.done, 3);
  EXPECT_NE(std::find(log.Lines().begin(), log.Lines().end(), "Write a photo log"),
            log.Lines().end());
  EXPECT_NE(std::find(log.Lines().begin(), log.Lines().end(), "Photo log: Lumora.csv"),
            log.Lines().end());

  auto rows = Rows(kFirst);
  ASSERT_EQ(rows.size(), 6u);
  const std::string run = RunFolderName(kFirst);
  auto &tagged = rows["DCIM/100CANON/IMG_0011.JPG"];
  EXPECT_EQ(tagged["Path in the destination"], run + "/1/IMG_0011.JPG");
  EXPECT_EQ(tagged["Result"], "copied");
  EXPECT_EQ(tagged["Taken"], "2024-05-03T14:22:05");
  EXPECT_EQ(tagged["Camera"], "Apple iPhone 15");
  EXPECT_EQ(tagged["Bytes"], std::to_string(std::filesystem::file_size(camera + "IMG_0011.JPG")));
  EXPECT_EQ(tagged["SHA-256"],
            CaptureShell("sha256sum " + ShellQuote(Run(kFirst) + "/1/IMG_0011.JPG"),
                         StandardError::Dropped)
                .output.substr(0, 64));
  EXPECT_EQ(rows["DCIM/100CANON/IMG_0013"]["Result"], "number missing on the card");
  EXPECT_EQ(rows.count("DCIM/100CANON/IMG_0014"), 0u) << "a file left on the card is no gap";
  EXPECT_EQ(rows["DCIM/100CANON/IMG_0014.CR2"]["Result"], "left on the card");
  EXPECT_NE(rows["DCIM/100CANON/IMG_0014.CR2"]["Remark"].find("RAW"), std::string::npos);
  EXPECT_EQ(rows["notes.txt"]["Remark"], "not a picture");
  EXPECT_EQ(rows["notes.txt"]["Bytes"], "6");
  // The log is listed with the copies, and the list verifies.
  const testing::ShellResult check = testing::VerifyChecksumList(Run(kFirst));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("Lumora.csv: OK"), std::string::npos) << check.output;

  const std::string earlierDigest = rows["DCIM/100CANON/IMG_0012.JPG"]["SHA-256"];

  // The card moved again into the same destination: each picture found in the first run's folder.
  MemoryLog again;
  const RunOutcome second = Import(ImportOperation::Move, true, kSecond, again);
  EXPECT_EQ(second.Errors(), 0);
  EXPECT_NE(std::find(again.Lines().begin(), again.Lines().end(), "Nothing was copied."),
            again.Lines().end());
  rows = Rows(kSecond);
  EXPECT_EQ(rows["DCIM/100CANON/IMG_0012.JPG"]["Result"], "already imported");
  EXPECT_EQ(rows["DCIM/100CANON/IMG_0012.JPG"]["Path in the destination"], run + "/1/IMG_0012.JPG");
  EXPECT_EQ(rows["DCIM/100CANON/IMG_0012.JPG"]["SHA-256"], earlierDigest);
  EXPECT_FALSE(std::filesystem::exists(camera + "IMG_0012.JPG")); // the move deleted it
  EXPECT_EQ(testing::FolderNames(Run(kSecond)),
            (std::vector<std::string>{"Lumora.csv", "Lumora.sha256"}));
}

TEST_F(PhotoLogImport, ACancelLeavesRowsForTheFilesItKeptOnTheCard) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  for (int i = 1; i <= 4; ++i) {
    MakePicture(src + "/DCIM/100CANON/IMG_000" + std::to_string(i) + ".JPG", At(10, i, 0));
  }
  MemoryLog log;
  log.onReport = [](MemoryLog &l) {
    if (l.Lines().size() == 7) { // the second picture's line: the header has six lines
      l.RequestCancel();
    }
  };
  const RunOutcome outcome = Import(ImportOperation::Copy, false, kFirst, log);
  ASSERT_TRUE(outcome.end == RunOutcome::End::Cancelled);
  auto rows = Rows(kFirst);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 1; i <= 4; ++i) {
    auto &row = rows["DCIM/100CANON/IMG_000" + std::to_string(i) + ".JPG"];
    const bool copied = i <= outcome.done;
    EXPECT_EQ(row["Result"], copied ? "copied" : "left on the card") << i;
    EXPECT_EQ(row["Remark"], copied ? "" : "the run was cancelled") << i;
  }
}

// Pictures of three days copied from a phone one afternoon: by file time one group, by the time
// taken three; a picture without Exif data keeps its file time (2011 here, so it comes first).
TEST_F(PhotoLogImport, GroupingByTheTimeTakenFollowsTheCamera) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const struct {
    const char *name;
    const char *taken;
  } pictures[] = {{"IMG_0001.JPG", "2024:05:01 09:00:00"},
                  {"IMG_0002.JPG", "2024:05:03 18:30:00"},
                  {"IMG_0003.JPG", "2024:05:02 12:00:00"}};
  for (const auto &p : pictures) {
    MakePicture(src + "/" + p.name, At(15, 0, 0), Jpeg(20));
    TagPicture(src + "/" + p.name, p.taken, At(15, 0, 0));
  }
  MakePicture(src + "/plain.jpg", At(15, 1, 0), Jpeg(24)); // no Exif: the file time, first
  // A phone's HEIC picture, taken half an hour after IMG_0003.
  ASSERT_EQ(testing::CaptureShell("cd " + ShellQuote(src) +
                                      " && /usr/bin/python3 -c \"from PIL import Image; "
                                      "Image.new('RGB', (16, 16), (200, 0, 0)).save('h.png')\"" +
                                      " && heif-enc -q 50 h.png -o IMG_0004.HEIC && rm h.png",
                                  StandardError::Merged)
                .exitCode,
            0);
  TagPicture(src + "/IMG_0004.HEIC", "2024:05:02 12:30:00", At(15, 0, 0));
  MemoryLog byFile;
  Import(ImportOperation::Copy, false, kFirst, byFile, false, true);
  EXPECT_EQ(testing::FolderNames(Run(kFirst) + "/1").size(), 5u);
  EXPECT_EQ(Rows(kFirst)["IMG_0004.HEIC"]["Taken"], "2024-05-02T12:30:00");

  MemoryLog byTaken;
  Import(ImportOperation::Copy, false, kSecond, byTaken, true, true);
  EXPECT_EQ(testing::FolderNames(Run(kSecond) + "/1"), std::vector<std::string>{"plain.jpg"});
  EXPECT_EQ(testing::FolderNames(Run(kSecond) + "/2"), std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_EQ(testing::FolderNames(Run(kSecond) + "/3"),
            (std::vector<std::string>{"IMG_0003.JPG", "IMG_0004.HEIC"}));
  EXPECT_EQ(testing::FolderNames(Run(kSecond) + "/4"), std::vector<std::string>{"IMG_0002.JPG"});
  // The copies keep their file times.
  EXPECT_EQ(ModificationTimeNs(Run(kSecond) + "/3/IMG_0003.JPG"),
            ModificationTimeNs(src + "/IMG_0003.JPG"));
}

} // namespace
} // namespace lumora

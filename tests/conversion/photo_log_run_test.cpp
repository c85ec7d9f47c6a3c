// The conversion's photo log: every source with the hash sha256sum gives, the capture facts
// exiftool wrote, its output with the hash the checksum list gives, its page in the book, and
// the pictures that failed or that a cancel left; the book's "Photo log" pages as pdftotext reads
// them, with the pages before them unchanged; a log that cannot be written; nothing of it with
// the option off.
#include "codecs/jpeg_codec.h"
#include "conversion/conversion_run.h"
#include "support/checksum_check.h"
#include "support/csv_check.h"
#include "support/gradient_image.h"
#include "support/memory_log.h"
#include "support/outcome.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace lumora {
namespace {

using testing::CaptureShell;
using testing::FixedAnswer;
using testing::MemoryLog;
using testing::ReadBytes;
using testing::ShellQuote;
using testing::StandardError;
using testing::TempFolder;
using testing::WriteBytes;

std::string JpegBytes(int width, int height) {
  std::vector<unsigned char> bytes;
  EncodeJpeg(testing::GradientImage(width, height), 90, bytes);
  return {bytes.begin(), bytes.end()};
}

std::string Shell(const std::string &command) {
  return CaptureShell(command, StandardError::Dropped).output;
}

// The first 64 characters sha256sum prints for the file.
std::string Sha256sum(const std::string &path) {
  return Shell("sha256sum " + ShellQuote(path)).substr(0, 64);
}

class PhotoLogRun : public ::testing::Test {
protected:
  PhotoLogRun() : source(root / "Case 4711") {
    std::filesystem::create_directories(testing::FsPath(source));
    options.WritePhotoLog = true;
  }
  RunOutcome Run(MemoryLog &runLog) {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    return RunConversion(options, runLog, yes);
  }
  std::string Output() const { return source + "/Case 4711 Revised"; }
  // The log's rows by their "Source file", each a map from the header's names.
  std::map<std::string, testing::CsvRow> Rows() const {
    const testing::CsvReading csv = testing::ReadCsv(Output() + "/Lumora.csv");
    EXPECT_TRUE(csv.byteOrderMark);
    EXPECT_TRUE(csv.crlfOnly);
    return testing::RowsBy(csv, "Source file");
  }
  std::string BookText(int first, int last) const {
    return Shell("pdftotext -layout -f " + std::to_string(first) + " -l " + std::to_string(last) +
                 " " + ShellQuote(Output() + "/Lumora.pdf") + " -");
  }
  int BookPages() const {
    const std::string info = Shell("pdfinfo " + ShellQuote(Output() + "/Lumora.pdf"));
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }

  TempFolder root;
  std::string source;
  ConversionOptions options;
};

TEST_F(PhotoLogRun, EachSourceLeadsToItsOutputAndItsPageInTheBook) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  WriteBytes(source + "/IMG_0001.JPG", JpegBytes(400, 300));
  WriteBytes(source + "/IMG_0002.JPG", JpegBytes(300, 400));
  WriteBytes(source + "/IMG_0003.JPG", JpegBytes(200, 100));
  WriteBytes(source + "/broken.jpg", "\xFF\xD8\xFF\xE0 not a picture");
  ASSERT_EQ(CaptureShell("exiftool -q -overwrite_original -ExifByteOrder=MM -Make=Canon "
                         "-Model='Canon EOS R6' -SerialNumber=012345678 "
                         "-DateTimeOriginal='2024:05:03 14:22:05' -OffsetTimeOriginal=+02:00 "
                         "-Orientation#=6 -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
                         "-GPSLongitudeRef=E " +
                             ShellQuote(source + "/IMG_0001.JPG"),
                         StandardError::Merged)
                .exitCode,
            0);
  ASSERT_EQ(CaptureShell("exiftool -q -overwrite_original -ExifByteOrder=II -Make='=cmd|x' "
                         "-Model='Pocket, \"2\"' -DateTimeOriginal='2023:01:02 03:04:05' " +
                             ShellQuote(source + "/IMG_0002.JPG"),
                         StandardError::Merged)
                .exitCode,
            0);
  options.CreatePdf = true;
  options.PicturesPerPage = 2;
  options.PdfFileNames = true;
  options.WriteChecksums = true;
  MemoryLog log;
  const RunOutcome outcome = Run(log);
  EXPECT_EQ(outcome.done, 3);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_TRUE(outcome.missingOutputs.empty());
  const std::vector<std::string> &lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Write a photo log"), lines.end());
  const auto logLine = std::find(lines.begin(), lines.end(), "Photo log: Lumora.csv");
  ASSERT_NE(logLine, lines.end());
  EXPECT_EQ(*(logLine + 1), "Checksums: Lumora.sha256");

  auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  // Against the independent readers: sha256sum for both ends, exiftool's tags as written.
  for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "broken.jpg"}) {
    EXPECT_EQ(rows[name]["Source SHA-256"], Sha256sum(source + "/" + name)) << name;
    EXPECT_EQ(rows[name]["Source bytes"],
              std::to_string(std::filesystem::file_size(testing::FsPath(source + "/" + name))));
  }
  testing::CsvRow &first = rows["IMG_0001.JPG"];
  EXPECT_EQ(first["Number"], "2"); // the broken file comes first in the run's order
  EXPECT_EQ(first["Taken"], "2024-05-03T14:22:05+02:00");
  EXPECT_EQ(first["Camera"], "Canon EOS R6");
  EXPECT_EQ(first["Camera serial"], "'012345678"); // kept as text, its leading zero with it
  EXPECT_EQ(first["Source pixels"], "400x300");
  EXPECT_EQ(first["Orientation"], "6");
  EXPECT_EQ(first["Position"], "GPS");
  EXPECT_EQ(first["Output file"], "IMG_0001_640x480.jpg");
  EXPECT_EQ(first["Output pixels"], "640x480");
  EXPECT_EQ(first["Output SHA-256"], Sha256sum(Output() + "/IMG_0001_640x480.jpg"));
  EXPECT_EQ(first["Book page"], "1");
  EXPECT_EQ(first["Result"], "done");
  EXPECT_EQ(rows["IMG_0002.JPG"]["Taken"], "2023-01-02T03:04:05");
  EXPECT_EQ(rows["IMG_0002.JPG"]["Camera"], "'=cmd|x Pocket, \"2\"");
  EXPECT_EQ(rows["IMG_0002.JPG"]["Output pixels"], "480x640");
  EXPECT_EQ(rows["IMG_0003.JPG"]["Taken"], "");
  EXPECT_EQ(rows["IMG_0003.JPG"]["Book page"], "2");
  EXPECT_EQ(rows["broken.jpg"]["Result"], "failed");
  EXPECT_FALSE(rows["broken.jpg"]["Remark"].empty());
  EXPECT_EQ(rows["broken.jpg"]["Output file"], "");
  // The output carries none of the source's tags.
  EXPECT_EQ(Shell("exiftool -s3 -Make -SerialNumber -GPSLatitude " +
                  ShellQuote(Output() + "/IMG_0001_640x480.jpg")),
            "");

  // The log is listed and verifies with the other outputs.
  EXPECT_NE(ReadBytes(Output() + "/Lumora.sha256").find("  Lumora.csv\n"), std::string::npos);
  const testing::ShellResult check = testing::VerifyChecksumList(Output());
  EXPECT_EQ(check.exitCode, 0) << check.output;

  // Two pages of pictures, then the log page with the short hashes and the pages.
  ASSERT_EQ(BookPages(), 3);
  const std::string logPage = BookText(3, 3);
  EXPECT_NE(logPage.find("Photo log"), std::string::npos) << logPage;
  EXPECT_NE(logPage.find(first["Source SHA-256"].substr(0, 16)), std::string::npos) << logPage;
  EXPECT_EQ(logPage.find(first["Source SHA-256"].substr(0, 17)), std::string::npos) << logPage;
  EXPECT_NE(logPage.find("IMG_0003.jpg"), std::string::npos) << logPage;
  EXPECT_EQ(logPage.find("broken"), std::string::npos) << logPage; // not in the book
  EXPECT_EQ(Shell("qpdf --check " + ShellQuote(Output() + "/Lumora.pdf") + " >/dev/null; echo $?"),
            "0\n");
  const std::string picturePages = BookText(1, 2);

  // The same run without the log: no log file, no header line, the picture pages as they were.
  options.WritePhotoLog = false;
  MemoryLog plainLog;
  Run(plainLog);
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(Output() + "/Lumora.csv")));
  EXPECT_EQ(std::find(plainLog.Lines().begin(), plainLog.Lines().end(), "Write a photo log"),
            plainLog.Lines().end());
  EXPECT_EQ(BookPages(), 2);
  EXPECT_EQ(BookText(1, 2), picturePages);
}

TEST_F(PhotoLogRun, ACancelLeavesRowsForThePicturesItKeptFromConversion) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  for (int i = 1; i <= 5; ++i) {
    WriteBytes(source + "/pic" + std::to_string(i) + ".jpg", JpegBytes(32, 24));
  }
  MemoryLog log;
  // The header has five lines: the second picture's line is the seventh.
  log.onReport = [](MemoryLog &l) {
    if (l.Lines().size() == 7) {
      l.RequestCancel();
    }
  };
  const RunOutcome outcome = Run(log);
  ASSERT_TRUE(outcome.end == RunOutcome::End::Cancelled);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "pic" + std::to_string(i) + ".jpg";
    const bool converted = i <= outcome.done;
    EXPECT_EQ(rows[name]["Result"], converted ? "done" : "not converted") << name;
    EXPECT_EQ(rows[name]["Remark"], converted ? "" : "the run was cancelled") << name;
    EXPECT_EQ(rows[name]["Output file"].empty(), !converted) << name;
    EXPECT_EQ(rows[name]["Number"], std::to_string(i));
  }
}

TEST_F(PhotoLogRun, ALogThatCannotBeWrittenIsAnOutputNotWritten) {
  WriteBytes(source + "/a.jpg", JpegBytes(32, 24));
  std::filesystem::create_directories(testing::FsPath(Output() + "/Lumora.csv"));
  MemoryLog log;
  const RunOutcome outcome = Run(log);
  EXPECT_EQ(outcome.done, 1);
  EXPECT_TRUE(testing::Missing(outcome, "Lumora.csv"));
  EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string &line) {
    return line.starts_with("Photo log error: ");
  }));
}

} // namespace
} // namespace lumora

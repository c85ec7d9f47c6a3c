// The conversion run through the engine, on real folders, with the log kept in memory.
#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/name_key.h"
#include "common/paths.h"
#include "conversion/conversion_run.h"
#include "pdfgen/pdf_readers.h"
#include "support/folder_names.h"
#include "support/gradient_image.h"
#include "support/jpeg_fixtures.h"
#include "support/memory_log.h"
#include "support/outcome.h"
#include "support/shell.h"
#include "support/temp_folder.h"
#include "zip/zip_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace lumora {
namespace {

using testing::CaptureShell;
using testing::FixedAnswer;
using testing::FolderNames;
using testing::FsPath;
using testing::kPdfReadersRun;
using testing::MemoryLog;
using testing::NativePath;
using testing::ReadBytes;
using testing::ShellQuote;
using testing::StandardError;
using testing::TempFolder;
using testing::WriteBytes;

// The folder (and its parents) made, as a test's setting up.
void MakeFolder(const std::string &path) {
  std::filesystem::create_directories(FsPath(path));
}

void RemoveFolder(const std::string &path) {
  std::filesystem::remove_all(FsPath(path));
}

// The entry names of an archive as an independent reader sees them; empty when it cannot read
// the archive.
std::vector<std::string> ArchiveNames(const std::string &archive) {
  const testing::ZipReport report = testing::Inspect(archive);
  EXPECT_TRUE(report.read) << report.output;
  return report.Names();
}

// A small JPEG of the given size with a gradient, as a camera file would be.
void WriteJpeg(const std::string &path, int width, int height) {
  std::vector<unsigned char> bytes;
  EncodeJpeg(testing::GradientImage(width, height), 90, bytes);
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A 24-bit bottom-up BMP of flat colour.
void WriteBmp(const std::string &path, int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const int dataSize = stride * height;
  std::string b(54 + dataSize, '\0');
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b[54 + y * stride + x * 3] = 40;
      b[54 + y * stride + x * 3 + 1] = 90;
      b[54 + y * stride + x * 3 + 2] = static_cast<char>(200);
    }
  }
  WriteBytes(path, b);
}

struct JpegSize {
  int width = 0;
  int height = 0;
};

JpegSize SizeOf(const std::string &path) {
  const std::string bytes = ReadBytes(path);
  RgbImage image;
  DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image);
  return {image.width, image.height};
}

// Standard output of a reader tool; its complaints on standard error are not part of it.
std::string ReadWith(const std::string &command) {
  return CaptureShell(command, StandardError::Dropped).output;
}

int PdfPages(const std::string &path) {
  const std::string info = ReadWith("pdfinfo " + ShellQuote(path));
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The memory log with the reasons the run gives for its pictures.
class ReasonLog : public MemoryLog {
public:
  void PictureProblem(const std::string &name, const std::string &reason) override {
    problems.emplace_back(name, reason);
  }
  std::vector<std::pair<std::string, std::string>> problems;
};

// The current folder changed for one test, and restored.
class CurrentFolderChange {
public:
  explicit CurrentFolderChange(const std::string &folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(FsPath(folder));
  }
  ~CurrentFolderChange() { std::filesystem::current_path(old_); }
  CurrentFolderChange(const CurrentFolderChange &) = delete;
  CurrentFolderChange &operator=(const CurrentFolderChange &) = delete;

private:
  std::filesystem::path old_;
};

const std::string kJpegData = std::string(LUMORA_TESTDATA) + "/jpeg/";

class ConversionRunTest : public ::testing::Test {
protected:
  ConversionRunTest() : source(root / "Smith Pictures") { MakeFolder(source); }
  RunOutcome Run(bool answer = true) {
    options.SourceFolder = source;
    FixedAnswer confirm(answer);
    RunOutcome r = RunConversion(options, log, confirm);
    asked = confirm.asked;
    return r;
  }
  // The output folder as the engine names it (with the system's separator).
  std::string Output() const { return source + NativePath("/Smith Pictures Revised"); }
  std::vector<std::string> PictureLines() const { return PictureLinesOf(log); }
  // The pictures' lines of a run's log: after the header, before the book's, the archive's and
  // the closing lines.
  static std::vector<std::string> PictureLinesOf(const MemoryLog &runLog) {
    const auto &lines = runLog.Lines();
    const auto first = std::find(lines.begin(), lines.end(), "---");
    const auto last = std::find_if(first + 1, lines.end(), [](const std::string &line) {
      return line == "---" || line == "Creating ZIP archive" || line.starts_with("PDF error: ");
    });
    return {first + 1, last};
  }
  // A run of its own (a case of a table), with its own log.
  RunOutcome RunAgain(ReasonLog &runLog) {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    return RunConversion(options, runLog, yes);
  }

  TempFolder root;
  std::string source;
  ConversionOptions options;
  ReasonLog log;
  int asked = 0;
};

TEST_F(ConversionRunTest, HeaderNamesAndSummaryOfAReducedRenamedRun) {
  WriteJpeg(source + "/a.jpg", 400, 300);
  WriteBmp(source + "/b.BMP", 30, 40);
  WriteBytes(source + "/notes.txt", "not a picture");
  options.reduceTo = ReduceTo::Size800x600;
  options.RenameAll = true;
  options.BaseName = "  Smith, John \t";
  const RunOutcome result = Run();

  EXPECT_EQ(asked, 0);
  const auto &lines = log.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Processing pictures ---");
  EXPECT_EQ(lines[1], "Source folder: " + NativePath(source + "/"));
  EXPECT_EQ(lines[2], "Reduce image size to 800x600");
  EXPECT_EQ(lines[3], "Rename image to \"Smith, John\"");
  EXPECT_EQ(lines[4], "---");
  EXPECT_EQ(lines.back(), "Finished: 2 pictures processed, 0 errors.");
  EXPECT_EQ(log.Status(), "All done.");
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(log.Minimum(), 1);
  EXPECT_EQ(log.Maximum(), 2);

  EXPECT_EQ(FolderNames(Output()),
            (std::vector<std::string>{"Smith, John_1_800x600.jpg", "Smith, John_2_800x600.jpg"}));
  // The numbers follow the listing order; sizes fit the box whatever the source size.
  const std::vector<std::string> pictures = PictureLines();
  ASSERT_EQ(pictures.size(), 2u);
  const bool jpegFirst = pictures[0] == "a.jpg";
  const JpegSize landscape =
      SizeOf(Output() + (jpegFirst ? "/Smith, John_1_800x600.jpg" : "/Smith, John_2_800x600.jpg"));
  const JpegSize portrait =
      SizeOf(Output() + (jpegFirst ? "/Smith, John_2_800x600.jpg" : "/Smith, John_1_800x600.jpg"));
  EXPECT_EQ(landscape.width, 800);
  EXPECT_EQ(landscape.height, 600);
  EXPECT_EQ(portrait.width, 600);
  EXPECT_EQ(portrait.height, 800);
}

TEST_F(ConversionRunTest, FailingPictureKeepsItsNumberForTheNextAndGetsTheSuffix) {
  WriteJpeg(source + "/p1.jpg", 64, 48);
  WriteBytes(source + "/p2.jpg", "this is no JPEG");
  WriteJpeg(source + "/p3.jpg", 64, 48);
  WriteBytes(source + "/p4.jp", "short extension passes the test but has no decoder");
  MakeFolder(source + "/old.jpg");
  options.RenameAll = true;
  options.BaseName = "Trip";
  const RunOutcome result = Run();

  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(result.failed, 3);
  std::vector<std::string> lines = PictureLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"old.jpg !!! Error. Bad format?", "p1.jpg",
                                             "p2.jpg !!! Error. Bad format?", "p3.jpg",
                                             "p4.jp !!! Error. Bad format?"}));
  EXPECT_EQ(FolderNames(Output()),
            (std::vector<std::string>{"Trip_1_640x480.jpg", "Trip_2_640x480.jpg"}));
  EXPECT_EQ(log.Lines().back(), "Finished: 2 pictures processed, 3 errors.");
}

// Output size by box: full size keeps size and orientation, a portrait stays a portrait, and a
// picture smaller than the box is enlarged to it.
TEST_F(ConversionRunTest, OutputSizeFollowsTheBox) {
  const struct {
    ReduceTo box;
    int width, height;
    const char *output;
    int outWidth, outHeight;
  } cases[] = {
      {ReduceTo::None, 30, 40, "p.jpg", 30, 40},
      {ReduceTo::Size800x600, 300, 400, "p_800x600.jpg", 600, 800},
      {ReduceTo::Size1024x768, 320, 240, "p_1024x768.jpg", 1024, 768},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    RemoveFolder(Output());
    WriteJpeg(source + "/p.jpg", c.width, c.height);
    options.reduceTo = c.box;
    Run();
    EXPECT_EQ(SizeOf(Output() + "/" + c.output).width, c.outWidth);
    EXPECT_EQ(SizeOf(Output() + "/" + c.output).height, c.outHeight);
  }
}

TEST_F(ConversionRunTest, CancelDuringTheThirdOfTenCompletesItAndStops) {
  for (int i = 0; i < 10; ++i) {
    WriteJpeg(source + "/pic" + std::to_string(i) + ".jpg", 32, 24);
  }
  // A click while the third picture is in progress: the header has four lines, so the third
  // picture's line is the seventh.
  log.onReport = [](MemoryLog &l) {
    if (l.Lines().size() == 7) {
      l.RequestCancel();
    }
  };
  const RunOutcome result = Run();
  EXPECT_TRUE((result.end == RunOutcome::End::Cancelled));
  EXPECT_EQ(result.done, 3);
  EXPECT_EQ(PictureLines().size(), 3u);
  EXPECT_EQ(FolderNames(Output()).size(), 3u);
  const auto &lines = log.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "---");
  EXPECT_EQ(lines.back(), "PROCESS CANCELED !");
  EXPECT_EQ(log.Status(), "Process canceled.");
}

TEST_F(ConversionRunTest, DecliningTheOverwriteQuestionDoesNothing) {
  WriteJpeg(source + "/a.jpg", 32, 24);
  MakeFolder(Output());
  WriteBytes(Output() + "/keep.txt", "mine");
  const RunOutcome result = Run(false);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE((result.end == RunOutcome::End::Declined));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(FolderNames(Output()), std::vector<std::string>{"keep.txt"});
}

TEST_F(ConversionRunTest, AcceptingTheOverwriteReplacesOutputsAndKeepsOtherFiles) {
  WriteJpeg(source + "/a.jpg", 64, 48);
  MakeFolder(Output());
  WriteBytes(Output() + "/keep.txt", "mine");
  WriteBytes(Output() + "/a_640x480.jpg", "old output");
  Run(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FolderNames(Output()), (std::vector<std::string>{"a_640x480.jpg", "keep.txt"}));
  EXPECT_EQ(SizeOf(Output() + "/a_640x480.jpg").width, 640);
}

TEST_F(ConversionRunTest, EmptyFolderEndsWithZeroSummaryAndNoOutputFolder) {
  WriteBytes(source + "/readme.txt", "x");
  Run();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Processing pictures ---",
                                                   "Source folder: " + NativePath(source + "/"),
                                                   "Reduce image size to 640x480", "---", "---",
                                                   "Finished: 0 pictures processed, 0 errors."}));
  EXPECT_FALSE(PathExists(Output()));
  EXPECT_EQ(log.Status(), "All done.");
}

TEST_F(ConversionRunTest, SameBaseTwiceInOneRunGetsADistinctName) {
  // Bases that differ only in case are one file where names ignore case (Windows, FAT cards).
  WriteJpeg(source + "/photo.jpg", 64, 48);
  WriteBmp(source + "/photo.bmp", 64, 48);
  WriteBytes(source + "/Photo.png",
             ReadBytes(std::string(LUMORA_TESTDATA) + "/pngsuite/basn2c08.png"));
  EXPECT_EQ(Run().done, 3);
  std::vector<std::string> folded;
  for (std::string name : FolderNames(Output())) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    folded.push_back(name);
  }
  std::sort(folded.begin(), folded.end());
  EXPECT_EQ(folded, (std::vector<std::string>{"photo (2)_640x480.jpg", "photo (3)_640x480.jpg",
                                              "photo_640x480.jpg"}));
}

// The same for every script and for composed and decomposed accents: Été.JPG and été.jpg are
// one file on Windows, macOS and exFAT; the outputs, the book's copies and the archive's entries
// keep them apart.
TEST_F(ConversionRunTest, CaseAndNormalisationTwinsInAnyScriptGetDistinctNames) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows folder holds no two names that differ only in case; the twins are "
                  "made where a file system can hold them";
#endif
  const char *const names[] = {
      "\xC3\x89t\xC3\xA9.JPG",        // Été
      "\xC3\xA9t\xC3\xA9.jpg",        // été, composed
      "e\xCC\x81te\xCC\x81.bmp",      // été, decomposed
      "\xCE\xA3\xCE\xBF\xCF\x86.jpg", // Σοφ
      "\xCF\x83\xCE\xBF\xCF\x86.jpg", // σοφ
  };
  for (const char *name : names) {
    const std::string path = source + "/" + name;
    if (ExtensionOf(path) == ".bmp") {
      WriteBmp(path, 64, 48);
    } else {
      WriteJpeg(path, 64, 48);
    }
  }
  options.CreatePdf = true;
  options.CreateZip = true;
  ASSERT_EQ(Run().done, 5);
  std::set<std::string> keys;
  for (const std::string &name : FolderNames(Output())) {
    keys.insert(NameKey(name));
  }
  EXPECT_EQ(keys.size(), 5u + 2u) << "five outputs, the book and the archive";
  std::set<std::string> entryKeys;
  for (const std::string &entry : ArchiveNames(Output() + "/Lumora.zip")) {
    entryKeys.insert(NameKey(entry));
  }
  EXPECT_EQ(entryKeys.size(), 5u);
}

TEST_F(ConversionRunTest, PastedBaseNameCannotLeaveTheOutputFolder) {
  WriteJpeg(source + "/a.jpg", 64, 48);
  options.RenameAll = true;
  options.BaseName = "../../escape|me";
  Run();
  EXPECT_EQ(FolderNames(Output()), std::vector<std::string>{".._.._escape_me_1_640x480.jpg"});
  EXPECT_EQ(FolderNames(root.Path()), std::vector<std::string>{"Smith Pictures"});
}

// macOS writes "._<name>" beside every file it touches on a card: such an AppleDouble file is no
// picture and is left out, and said so; a picture that only has such a name is converted.
TEST_F(ConversionRunTest, AppleDoubleFilesAreLeftOutAndCounted) {
  WriteJpeg(source + "/IMG_0001.JPG", 64, 48);
  WriteBytes(source + "/._IMG_0001.JPG",
             std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "Mac OS X        ");
  WriteJpeg(source + "/._real.jpg", 64, 48);
  const RunOutcome result = Run();
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(result.Errors(), 0);
  EXPECT_EQ(FolderNames(Output()),
            (std::vector<std::string>{"._real_640x480.jpg", "IMG_0001_640x480.jpg"}));
  const std::vector<std::string> &lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Left out (system and trash files): 1"),
            lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "._IMG_0001.JPG"), lines.end());
}

TEST_F(ConversionRunTest, SourceFilesAreNeverChanged) {
  WriteJpeg(source + "/a.jpg", 64, 48);
  const std::string before = ReadBytes(source + "/a.jpg");
  options.reduceTo = ReduceTo::None;
  Run();
  EXPECT_EQ(ReadBytes(source + "/a.jpg"), before);
}

TEST_F(ConversionRunTest, PictureBookAndArchiveHoldEveryConvertedPicture) {
  // photo.jpg and photo.bmp share a base name: both must reach the book and the archive.
  WriteJpeg(source + "/photo.jpg", 400, 300);
  WriteBmp(source + "/photo.bmp", 30, 40);
  WriteJpeg(source + "/wide.jpg", 500, 100);
  options.CreatePdf = true;
  options.PicturesPerPage = 2;
  options.PdfFileNames = true;
  options.CreateZip = true;
  const RunOutcome result = Run();
  ASSERT_EQ(result.done, 3);
  EXPECT_FALSE(testing::Missing(result, "Lumora.pdf"));
  EXPECT_FALSE(testing::Missing(result, "Lumora.zip"));

  EXPECT_EQ(FolderNames(Output()),
            (std::vector<std::string>{"Lumora.pdf", "Lumora.zip", "photo (2)_640x480.jpg",
                                      "photo_640x480.jpg", "wide_640x480.jpg"}));
  const auto &lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Creating ZIP archive"), lines.end());
  EXPECT_EQ(
      ArchiveNames(Output() + "/Lumora.zip"),
      (std::vector<std::string>{"photo (2)_640x480.jpg", "photo_640x480.jpg", "wide_640x480.jpg"}));

  if (!kPdfReadersRun) {
    return; // the book is read back with poppler, a Linux program
  }
  const std::string pdf = ShellQuote(Output() + "/Lumora.pdf");
  EXPECT_EQ(PdfPages(Output() + "/Lumora.pdf"), 2);
  const std::string images = ReadWith("pdfimages -list " + pdf);
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 3) << images;
  const std::string text = ReadWith("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("photo (2).jpg"), std::string::npos) << text;
  EXPECT_NE(text.find("wide.jpg"), std::string::npos) << text;
}

TEST_F(ConversionRunTest, FailedPdfAndZipStepsAreLoggedAndTheRunStillEnds) {
  // No picture: the output folder is never made, so neither file can be written.
  options.CreatePdf = true;
  options.CreateZip = true;
  const RunOutcome result = Run();
  EXPECT_TRUE(testing::Missing(result, "Lumora.pdf"));
  EXPECT_TRUE(testing::Missing(result, "Lumora.zip"));
  const auto &lines = log.Lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4].rfind("PDF error: ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "Creating ZIP archive");
  EXPECT_EQ(lines[6].rfind("Zip error: ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[8], "Finished: 0 pictures processed, 0 errors.");
}

TEST_F(ConversionRunTest, CancelledRunMakesTheBookButNoArchiveAndLeavesNoEarlierOne) {
  for (int i = 0; i < 4; ++i) {
    WriteJpeg(source + "/pic" + std::to_string(i) + ".jpg", 64, 48);
  }
  MakeFolder(Output());
  testing::WriteBytes(Output() + "/Lumora.zip", "older archive");
  options.CreatePdf = true;
  options.CreateZip = true;
  log.onReport = [](MemoryLog &l) {
    if (l.Lines().size() == 5) { // the first picture's line
      l.RequestCancel();
    }
  };
  const RunOutcome result = Run();
  EXPECT_TRUE((result.end == RunOutcome::End::Cancelled));
  EXPECT_FALSE(testing::Missing(result, "Lumora.zip")); // left out by design, not failed
  EXPECT_FALSE(testing::Missing(result, "Lumora.pdf"));
  // The user agreed to overwrite: the earlier run's archive went before the first picture, so
  // that it does not stand beside this run's pictures as if it held them.
  EXPECT_FALSE(PathExists(Output() + "/Lumora.zip"));
  const auto &lines = log.Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Creating ZIP archive"), lines.end());
  EXPECT_TRUE(FileExists(Output() + NativePath("/Lumora.pdf")));
  if (kPdfReadersRun) {
    EXPECT_EQ(PdfPages(Output() + "/Lumora.pdf"), 1);
  }
  for (const std::string &name : FolderNames(Output())) {
    EXPECT_FALSE(name.ends_with("_pdf.jpg")) << name;
  }
}

// Rename numbers, log lines, PDF pages and archive entries all follow the names as a file
// manager shows them, not the order in which the folder happens to list them.
TEST_F(ConversionRunTest, PicturesTakeTheOrderOfTheirNames) {
  const std::vector<std::string> ordered = {"b1.jpg",     "B2.jpg",     "IMG_2.jpg",   "img_9.JPG",
                                            "IMG_10.jpg", "IMG_11.jpg", "IMG_100.jpeg"};
  // Created in another order, each a different width so that its output can be told apart.
  const std::vector<std::size_t> creation = {4, 0, 6, 2, 5, 1, 3};
  for (const std::size_t k : creation) {
    WriteJpeg(source + "/" + ordered[k], 40 + static_cast<int>(k), 30);
  }
  options.reduceTo = ReduceTo::None;
  options.RenameAll = true;
  options.BaseName = "Trip";
  options.CreatePdf = true;
  options.PdfFileNames = true;
  options.CreateZip = true;
  ASSERT_EQ(Run().done, static_cast<int>(ordered.size()));

  const std::vector<std::string> lines = PictureLines(); // then "Creating ZIP archive"
  ASSERT_GE(lines.size(), ordered.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + ordered.size()), ordered);
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    const std::string output = "Trip_" + std::to_string(k + 1) + ".jpg";
    EXPECT_EQ(SizeOf(Output() + "/" + output).width, 40 + static_cast<int>(k)) << output;
    entries.push_back(output);
  }
  EXPECT_EQ(ArchiveNames(Output() + "/Lumora.zip"), entries);
  if (!kPdfReadersRun) {
    return; // the captions are read back with poppler, a Linux program
  }
  // The captions come out in page order.
  const std::string text = ReadWith("pdftotext " + ShellQuote(Output() + "/Lumora.pdf") + " -");
  std::size_t at = 0;
  for (const std::string &name : ordered) {
    const std::string caption = "Trip_" + std::to_string(&name - ordered.data() + 1) + ".jpg";
    const std::size_t found = text.find(caption, at);
    ASSERT_NE(found, std::string::npos) << caption << " after " << at << " in\n" << text;
    at = found + caption.size();
  }
}

// However the folder is written, the output folder is named after the folder itself and the
// header shows its absolute path.
TEST_F(ConversionRunTest, SourceFolderIsTakenAsItsAbsoluteNormalPath) {
  struct Case {
    std::string given;
    std::string currentFolder;
    std::string folder; // the absolute, normal path of the folder meant
  };
#ifdef _WIN32
  // "/" counts as "\", and a drive's root is where an absolute path may be given from.
  const std::string odd = root / "odd";
  const std::string drive = root.Path().substr(0, 3); // "C:\"
  std::string slashed = source;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const Case cases[] = {
      {"Smith Pictures/", root.Path(), source},
      {"Smith Pictures\\", root.Path(), source},
      {".", source, source},
      {".\\", source, source},
      {"..\\Smith Pictures", odd, source},
      {"../Smith Pictures/", odd, source},
      {source + "\\.\\", drive, source},
      {source + "\\\\", drive, source},
      {slashed + "/./", drive, source},
      {source + "\\..\\odd", drive, odd},
      {source.substr(2), drive, source}, // from the current drive's root
  };
  const std::vector<std::string> rootNames = {"Smith Pictures", "odd"};
#else
  const std::string odd = root / "odd\\";
  const Case cases[] = {
      {"Smith Pictures/", root.Path(), source},
      {".", source, source},
      {"./", source, source},
      {"../Smith Pictures", odd, source},
      {source + "/./", "/", source},
      {source + "//", "/", source},
      {"odd\\", root.Path(), odd}, // a backslash is part of a Linux name
      {odd, "/", odd},
  };
  const std::vector<std::string> rootNames = {"Smith Pictures", "odd\\"};
#endif
  MakeFolder(odd);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given + " in " + c.currentFolder);
    const std::string name = FileNamePart(c.folder);
    const std::string output = c.folder + NativePath("/" + name + " Revised");
    RemoveFolder(output);
    WriteJpeg(c.folder + "/a.jpg", 32, 24);
    ReasonLog runLog;
    RunOutcome result;
    {
      CurrentFolderChange change(c.currentFolder);
      options.SourceFolder = c.given;
      FixedAnswer yes(true);
      result = RunConversion(options, runLog, yes);
    }
    EXPECT_EQ(result.done, 1);
    ASSERT_GE(runLog.Lines().size(), 2u);
    EXPECT_EQ(runLog.Lines()[1], "Source folder: " + c.folder + NativePath("/"));
    EXPECT_EQ(FolderNames(output), std::vector<std::string>{"a_640x480.jpg"});
  }
  // Nothing landed beside the folders or under a name made of the path's punctuation.
  EXPECT_EQ(FolderNames(root.Path()), rootNames);
  EXPECT_EQ(FolderNames(source), (std::vector<std::string>{"Smith Pictures Revised", "a.jpg"}));
}

// A JPEG with stray bytes between its header segments, and all of its picture data.
void WriteHeaderJunkJpeg(const std::string &path) {
  const std::string bytes = testing::WithHeaderJunk(ReadBytes(kJpegData + "good/baseline-420.jpg"));
  ASSERT_FALSE(bytes.empty());
  WriteBytes(path, bytes);
}

// Why each picture failed, once per failed picture, by its file name; the log line keeps its
// fixed suffix. A damaged JPEG converts, is named as damaged, and its line is marked; one with
// junk between its header segments is whole.
TEST_F(ConversionRunTest, EveryFailedOrDamagedPictureIsGivenItsReason) {
  struct Case {
    std::string name;
    std::function<void(const std::string &path)> make;
    std::string reason; // "" when the picture converts without remark
  };
  const std::string png = ReadBytes(std::string(LUMORA_TESTDATA) + "/pngsuite/basn2c08.png");
  const Case cases[] = {
      {"good.jpg", [](const std::string &p) { WriteJpeg(p, 32, 24); }, ""},
      {"text.jpg", [](const std::string &p) { WriteBytes(p, "this is no JPEG"); },
       "not a JPEG picture"},
      {"png.jpg", [&](const std::string &p) { WriteBytes(p, png); }, "not a JPEG picture"},
      {"jpeg.png", [](const std::string &p) { WriteJpeg(p, 32, 24); }, "not a PNG picture"},
      {"text.bmp", [](const std::string &p) { WriteBytes(p, "no bitmap"); }, "not a BMP picture"},
      {"short.jp", [](const std::string &p) { WriteJpeg(p, 32, 24); },
       "not a BMP, JPEG or PNG picture"},
      {"empty.png", [](const std::string &p) { WriteBytes(p, ""); }, "empty file"},
      {"folder.jpg", [](const std::string &p) { MakeFolder(p); }, "not a regular file"},
#ifndef _WIN32 // Windows has no named pipes in folders
      {"pipe.jpg", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
#endif
      {"junk.jpg", [](const std::string &p) { WriteHeaderJunkJpeg(p); }, ""},
      {"cut.jpg",
       [](const std::string &p) {
         std::filesystem::copy_file(FsPath(kJpegData + "damaged/truncated-in-scan.jpg"), FsPath(p));
       },
       "damaged, decoded in part"},
      {"corrupt.jpg",
       [](const std::string &p) {
         std::filesystem::copy_file(FsPath(kJpegData + "damaged/corrupt-scan-data.jpg"), FsPath(p));
       },
       "damaged, decoded in part"},
  };
  std::vector<std::pair<std::string, std::string>> expected;
  int failures = 0;
  for (const Case &c : cases) {
    c.make(source + "/" + c.name);
    if (!c.reason.empty()) {
      expected.emplace_back(c.name, c.reason);
      failures += c.reason.starts_with("damaged") ? 0 : 1;
    }
  }
  const RunOutcome result = Run();

  EXPECT_EQ(result.failed, failures);
  EXPECT_EQ(result.done, static_cast<int>(std::size(cases)) - failures);
  EXPECT_EQ(result.damaged, 2);
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<std::string, std::string>> problems = log.problems;
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, expected);
  for (const Case &c : cases) {
    const std::string suffix = c.reason.empty() ? ""
                               : c.reason.starts_with("damaged")
                                   ? " !!! Warning. Damaged, decoded in part."
                                   : " !!! Error. Bad format?";
    const std::vector<std::string> lines = PictureLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.name + suffix), lines.end()) << c.name;
  }
  EXPECT_EQ(log.Lines().back(), "Finished: " + std::to_string(result.done) +
                                    " pictures processed, " + std::to_string(failures) +
                                    " errors.");
}

// Which of the requested files the run could not write: an old folder of the archive's or the
// book's name stands in the way.
TEST_F(ConversionRunTest, ResultSaysWhichRequestedFileWasNotWritten) {
  struct Case {
    const char *blocked; // the output folder entry in the way, or ""
    bool pdfFailed;
    bool zipFailed;
  };
  const Case cases[] = {
      {"", false, false}, {"Lumora.pdf", true, false}, {"Lumora.zip", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.blocked);
    RemoveFolder(Output());
    WriteJpeg(source + "/a.jpg", 32, 24);
    if (*c.blocked != '\0') {
      MakeFolder(Output() + "/" + c.blocked + "/in the way");
    }
    ReasonLog runLog;
    options.SourceFolder = source;
    options.CreatePdf = true;
    options.CreateZip = true;
    FixedAnswer yes(true);
    const RunOutcome result = RunConversion(options, runLog, yes);
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(testing::Missing(result, "Lumora.pdf"), c.pdfFailed);
    EXPECT_EQ(testing::Missing(result, "Lumora.zip"), c.zipFailed);
    const auto &lines = runLog.Lines();
    const auto starting = [&](const std::string &prefix) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(starting("PDF error: "), c.pdfFailed);
    EXPECT_EQ(starting("Zip error: "), c.zipFailed);
  }
}

#ifdef _WIN32
const std::string kMissingReason = "Path not found"; // the system's message for the error code
#else
const std::string kMissingReason = "No such file or directory";
#endif

// A source folder that cannot be listed is an error of the run, not an empty folder.
TEST_F(ConversionRunTest, UnlistableSourceIsAnError) {
  const std::string missing = root / "gone";
  options.SourceFolder = missing;
  FixedAnswer yes(true);
  const RunOutcome result = RunConversion(options, log, yes);
  EXPECT_EQ(result.otherErrors, 1);
  EXPECT_EQ(result.end, RunOutcome::End::Finished); // not "nothing to do": the folder is unread
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "Processing pictures ---", "Source folder: " + NativePath(missing + "/"),
                "Reduce image size to 640x480", "---",
                "Error: Cannot list folder " + NativePath(missing + "/") + ": " + kMissingReason,
                "---", "Finished: 0 pictures processed, 1 errors."}));
  EXPECT_FALSE(PathExists(missing));
}

// Source folders and picture names as users have them: accented Latin, Greek and CJK names,
// and a folder whose full path passes 260 characters (the classic limit of Windows paths). Each
// run converts, writes the book and the archive with the names as they are, and a second run
// replaces the outputs after the overwrite question.
TEST_F(ConversionRunTest, NonAsciiNamesAndLongPathsConvertAndReplace) {
  const std::string segment(60, 'd');
  struct Case {
    std::string folder; // under the temporary folder
    std::string picture;
    std::string output;
  };
  const Case cases[] = {
      {"Ferien in Málaga für Zoë", "Strandcafé Ñandú.jpg", "Strandcafé Ñandú_640x480.jpg"},
      {"Διακοπές στην Ελλάδα", "Ακρόπολη.png", "Ακρόπολη_640x480.jpg"},
      {"東京の写真", "東京タワー 夜景.bmp", "東京タワー 夜景_640x480.jpg"},
      {segment + "/" + segment + "/" + segment + "/" + segment + "/Ünïcode Ω 写真",
       "Ω long path 写真.jpg", "Ω long path 写真_640x480.jpg"},
  };
  const std::string png = ReadBytes(std::string(LUMORA_TESTDATA) + "/pngsuite/basn2c08.png");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = root / c.folder;
    const std::string name = FileNamePart(folder);
    const std::string output = folder + NativePath("/" + name + " Revised");
    MakeFolder(folder);
    if (c.picture.ends_with(".png")) {
      WriteBytes(folder + "/" + c.picture, png);
    } else if (c.picture.ends_with(".bmp")) {
      WriteBmp(folder + "/" + c.picture, 40, 30);
    } else {
      WriteJpeg(folder + "/" + c.picture, 80, 60);
    }
    WriteJpeg(folder + "/plain.jpg", 60, 80);
    options.SourceFolder = folder;
    options.CreatePdf = true;
    options.PdfFileNames = true;
    options.CreateZip = true;
    for (const bool again : {false, true}) {
      SCOPED_TRACE(again ? "replacing" : "first run");
      ReasonLog runLog;
      FixedAnswer yes(true);
      const RunOutcome result = RunConversion(options, runLog, yes);
      EXPECT_EQ(yes.asked, again ? 1 : 0);
      EXPECT_EQ(result.done, 2);
      EXPECT_EQ(result.failed, 0);
      EXPECT_FALSE(testing::Missing(result, "Lumora.pdf"));
      EXPECT_FALSE(testing::Missing(result, "Lumora.zip"));
      EXPECT_TRUE(runLog.problems.empty());
      ASSERT_GE(runLog.Lines().size(), 2u);
      EXPECT_EQ(runLog.Lines()[1], "Source folder: " + folder + NativePath("/"));
      EXPECT_NE(std::find(runLog.Lines().begin(), runLog.Lines().end(), c.picture),
                runLog.Lines().end());

      std::vector<std::string> outputs = {c.output, "plain_640x480.jpg"};
      std::sort(outputs.begin(), outputs.end());
      std::vector<std::string> all = {"Lumora.pdf", "Lumora.zip"};
      all.insert(all.end(), outputs.begin(), outputs.end());
      std::sort(all.begin(), all.end());
      EXPECT_EQ(FolderNames(output), all);
      EXPECT_GT(SizeOf(output + "/" + c.output).width, 0);
      EXPECT_EQ(SizeOf(output + "/plain_640x480.jpg").height, 640);
      const testing::ZipReport archive = testing::Inspect(output + "/Lumora.zip", output);
      ASSERT_TRUE(archive.read) << archive.output;
      std::vector<std::string> entries = archive.Names();
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(entries, outputs);
      for (const testing::ZipEntryInfo &entry : archive.entries) {
        EXPECT_EQ(entry.sameAsFile, "1") << entry.name;
      }
      if (kPdfReadersRun) {
        const std::string text = ReadWith("pdftotext " + ShellQuote(output + "/Lumora.pdf") + " -");
        EXPECT_NE(text.find(c.output.substr(0, c.output.size() - 12)), std::string::npos) << text;
      } else {
        EXPECT_EQ(ReadBytes(output + "/Lumora.pdf").rfind("%PDF-", 0), 0u);
      }
    }
  }
}

// Outputs whose names start with a dot (a rename to ".trip", a source ".hidden.jpg") are outputs
// like any other: the archive holds them all, as independent readers see it.
TEST_F(ConversionRunTest, HiddenOutputsAreBundled) {
  struct Case {
    const char *label;
    std::vector<std::string> sources;
    const char *rename; // "" for none
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {"renamed to a dot name",
       {"a.jpg", "b.jpg"},
       ".trip",
       {".trip_1_640x480.jpg", ".trip_2_640x480.jpg"}},
      {"a hidden source",
       {".hidden.jpg", "plain.jpg"},
       "",
       {".hidden_640x480.jpg", "plain_640x480.jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RemoveFolder(source);
    MakeFolder(source);
    for (const std::string &name : c.sources) {
      WriteJpeg(source + "/" + name, 64, 48);
    }
    options.RenameAll = *c.rename != '\0';
    options.BaseName = c.rename;
    options.CreatePdf = true;
    options.CreateZip = true;
    ReasonLog runLog;
    const RunOutcome result = RunAgain(runLog);
    EXPECT_EQ(result.done, 2);
    EXPECT_FALSE(testing::Missing(result, "Lumora.zip"));
    std::vector<std::string> all = {"Lumora.pdf", "Lumora.zip"};
    all.insert(all.end(), c.outputs.begin(), c.outputs.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(FolderNames(Output()), all);
    std::vector<std::string> entries = ArchiveNames(Output() + "/Lumora.zip");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.outputs);
    testing::ExpectToolsAccept(Output() + "/Lumora.zip");
  }
}

// The width and height of every picture in a PDF, as pdfimages lists them.
std::vector<std::pair<int, int>> PdfImageSizes(const std::string &pdf) {
  std::vector<std::pair<int, int>> sizes;
  std::istringstream lines(ReadWith("pdfimages -list " + ShellQuote(pdf)));
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, number, type;
    int width = 0, height = 0;
    if (fields >> page >> number >> type >> width >> height) {
      sizes.emplace_back(width, height);
    }
  }
  return sizes;
}

// Pictures far thinner than their box keep at least one pixel on their short side, in the
// output and in the book's copy (turned to the frame), instead of failing as empty pictures.
TEST_F(ConversionRunTest, ThinPicturesKeepAtLeastOnePixel) {
  WriteJpeg(source + "/wide.jpg", 20000, 10);
  WriteJpeg(source + "/tall.jpg", 10, 20000);
  struct Case {
    int perPage;
    std::vector<std::pair<int, int>> copies; // tall, then wide (the names' order)
  };
  const Case cases[] = {
      {1, {{1, 754}, {1, 754}}}, // an upright frame: the wide copy is turned
      {3, {{530, 1}, {530, 1}}}, // a lying frame: the tall copy is turned
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.perPage);
    RemoveFolder(Output());
    options.CreatePdf = true;
    options.PicturesPerPage = c.perPage;
    ReasonLog runLog;
    const RunOutcome result = RunAgain(runLog);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.done, 2);
    EXPECT_FALSE(testing::Missing(result, "Lumora.pdf"));
    EXPECT_EQ(PictureLinesOf(runLog), (std::vector<std::string>{"tall.jpg", "wide.jpg"}));
    EXPECT_EQ(SizeOf(Output() + "/wide_640x480.jpg").width, 640);
    EXPECT_EQ(SizeOf(Output() + "/wide_640x480.jpg").height, 1);
    EXPECT_EQ(SizeOf(Output() + "/tall_640x480.jpg").width, 1);
    EXPECT_EQ(SizeOf(Output() + "/tall_640x480.jpg").height, 640);
    if (kPdfReadersRun) {
      EXPECT_EQ(PdfImageSizes(Output() + "/Lumora.pdf"), c.copies);
    }
  }
}

// A character that counts 2 toward the file system's limit of 255: bytes of UTF-8 on Linux,
// UTF-16 units on Windows.
const std::string kTwoUnits = "\u00E9"; // two bytes

std::string Repeat(const std::string &text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

// An output name that would pass what the file system allows is shortened, at a character
// boundary, in the part taken from the source's name (or the rename's base name); the ending
// and the book's copy fit too, a clash inside the run gets " (2)", and the log still names the
// source. Every picture converts and reaches the book and the archive.
TEST_F(ConversionRunTest, LongNamesAreShortenedToFit) {
  const std::string a255 = std::string(250, 'L') + "a.jpg"; // 255 bytes, as long as names go
  const std::string b255 = std::string(250, 'L') + "b.jpg"; // the same start: a clash
  const std::string wide = Repeat(kTwoUnits, 124) + ".jpg"; // the cut falls inside a character
  const std::string n252 = std::string(248, 'N') + ".jpg";
  struct Case {
    const char *label;
    ReduceTo box;
    std::vector<std::string> sources; // in the order of the run
    const char *rename;               // "" for none
    std::vector<std::string> outputs; // in the order of the run
  };
  std::vector<std::string> sized = {a255, b255};
  std::vector<std::string> sizedOutputs = {std::string(243, 'L') + "_640x480.jpg",
                                           std::string(239, 'L') + " (2)_640x480.jpg"};
#ifndef _WIN32
  // On Windows the tests run under Wine on a Linux file system, where a name of 255 UTF-16
  // units in surrogate pairs (about 500 bytes of UTF-8) cannot exist; the cut inside a
  // character is shown with two-byte characters here.
  sized.push_back(wide);
  sizedOutputs.push_back(Repeat(kTwoUnits, 121) + "_640x480.jpg");
#endif
  const Case cases[] = {
      // The full-size output fits; the book's copy ("_pdf.jpg") would not.
      {"full size", ReduceTo::None, {n252}, "", {std::string(247, 'N') + ".jpg"}},
      {"a sized box", ReduceTo::Size640x480, sized, "", sizedOutputs},
      {"a long rename",
       ReduceTo::Size640x480,
       {"x.jpg", "y.jpg"},
       "R",
       {std::string(241, 'R') + "_1_640x480.jpg", std::string(241, 'R') + "_2_640x480.jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RemoveFolder(source);
    MakeFolder(source);
    for (const std::string &name : c.sources) {
      WriteJpeg(source + "/" + name, 64, 48);
    }
    options.reduceTo = c.box;
    options.RenameAll = *c.rename != '\0';
    options.BaseName = std::string(300, *c.rename);
    options.CreatePdf = true;
    options.PicturesPerPage = 3;
    options.PdfFileNames = true;
    options.CreateZip = true;
    ReasonLog runLog;
    const RunOutcome result = RunAgain(runLog);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.done, static_cast<int>(c.sources.size()));
    EXPECT_FALSE(testing::Missing(result, "Lumora.pdf"));
    EXPECT_FALSE(testing::Missing(result, "Lumora.zip"));
    EXPECT_TRUE(runLog.problems.empty());
    EXPECT_EQ(PictureLinesOf(runLog), c.sources);
    std::vector<std::string> all = {"Lumora.pdf", "Lumora.zip"};
    all.insert(all.end(), c.outputs.begin(), c.outputs.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(FolderNames(Output()), all);
    std::vector<std::string> entries = ArchiveNames(Output() + "/Lumora.zip");
    std::vector<std::string> outputs = c.outputs;
    std::sort(entries.begin(), entries.end());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(entries, outputs);
    if (kPdfReadersRun) {
      EXPECT_EQ(PdfImageSizes(Output() + "/Lumora.pdf").size(), c.sources.size());
    }
  }
}

// A source folder whose output folder cannot have its name (" Revised" added to a name near the
// limit) stops the run before it starts: one error, nothing logged, asked or made.
TEST_F(ConversionRunTest, AnOutputFolderThatCannotExistStopsTheRunBeforeItStarts) {
  const std::string folder = root / std::string(250, 'F');
  MakeFolder(folder);
  WriteJpeg(folder + "/a.jpg", 64, 48);
  options.SourceFolder = folder;
  options.CreatePdf = true;
  options.CreateZip = true;
  FixedAnswer yes(true);
  const RunOutcome outcome = RunConversion(options, log, yes);
  EXPECT_EQ(outcome.end, RunOutcome::End::NotStarted);
  EXPECT_EQ(outcome.message, "Cannot create the output folder \"" + folder + NativePath("/") +
                                 std::string(250, 'F') +
                                 " Revised\": its name is longer than the file system allows");
  EXPECT_EQ(yes.asked, 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"a.jpg"});
}

// When no picture made it into the book, no book without pages is written: the run says why,
// and an older book of the folder is gone, as it is for every book the run writes.
TEST_F(ConversionRunTest, NoBookWhenEveryPictureFailed) {
  WriteBytes(source + "/a.jpg", "this is no JPEG");
  WriteBytes(source + "/b.png", "nor a PNG");
  MakeFolder(Output());
  WriteBytes(Output() + "/Lumora.pdf", "an older book");
  options.CreatePdf = true;
  const RunOutcome result = Run();
  EXPECT_EQ(result.failed, 2);
  EXPECT_TRUE(testing::Missing(result, "Lumora.pdf"));
  const auto &lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "PDF error: Lumora.pdf was not written: no picture went into the book"),
            lines.end());
  EXPECT_EQ(lines.back(), "Finished: 0 pictures processed, 2 errors.");
  EXPECT_EQ(FolderNames(Output()), std::vector<std::string>{});
}

} // namespace
} // namespace lumora

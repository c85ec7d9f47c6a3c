// File names as real folders hold them: bytes that are not UTF-8, control characters, a leading
// dash, names at the length limit, many scripts. The runs write the right files, the archive
// names them so that readers agree, and the log shows every name on one readable line.
#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "conversion/conversion_run.h"
#include "faults/fault_support.h"
#include "import/import_run.h"
#include "import/import_scan.h"
#include "support/folder_names.h"
#include "support/memory_log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumora {
namespace {

using testing::FixedAnswer;
using testing::MemoryLog;
using testing::TempFolder;

struct DisplayCase {
  std::string text;
  std::string shown;
  bool utf8; // well-formed UTF-8
};

TEST(DisplayText, EscapesControlCharactersAndMalformedBytesOnly) {
  const std::vector<DisplayCase> cases = {
      {"IMG_0001.JPG", "IMG_0001.JPG", true},
      {"C:\\Pictures\\Smith, John\\", "C:\\Pictures\\Smith, John\\", true},
      {"Ελληνικά Кириллица 漢字 عربي 😀.jpg", "Ελληνικά Кириллица 漢字 عربي 😀.jpg", true},
      {"new\nline.jpg", "new\\x0Aline.jpg", true},
      {"\t\r\x1B[31mred\x7F", "\\x09\\x0D\\x1B[31mred\\x7F", true},
      {std::string("nul\0.jpg", 8), "nul\\x00.jpg", true},
      {"next\xC2\x85line", "next\\xC2\\x85line", true},    // U+0085, a C1 control
      {"\xC2\xA0no-break", "\xC2\xA0no-break", true},      // U+00A0 is a character
      {"caf\xE9.jpg", "caf\\xE9.jpg", false},              // Latin-1
      {"\xC0\xAF", "\\xC0\\xAF", false},                   // overlong "/"
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", false}, // past U+10FFFF
      {"cut \xE6\xBC", "cut \\xE6\\xBC", false},           // a character cut short
      {"\xE6\xBC\xA2\x80", "\xE6\xBC\xA2\\x80", false},    // a stray continuation byte
  };
  for (const DisplayCase &c : cases) {
    EXPECT_EQ(DisplayText(c.text), c.shown) << c.shown;
    EXPECT_EQ(IsValidUtf8(c.text), c.utf8) << c.shown;
  }
}

TEST(HiddenTemporaryName, StaysWithinTheNameLimitAndWholeCharacters) {
  const std::string suffix = ".lumora-4194304-4294967295.tmp";
  EXPECT_EQ(HiddenTemporaryName("photo.jpg", suffix), ".photo.jpg" + suffix);
  for (const std::string &name : {std::string(255, 'a'), std::string(240, 'b') + ".jpg",
                                  std::string(200, 'c') + "漢字漢字漢字漢字漢字漢字漢字"}) {
    const std::string temp = HiddenTemporaryName(name, suffix);
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(temp)) << DisplayText(temp);
    EXPECT_EQ(temp.substr(temp.size() - suffix.size()), suffix);
    EXPECT_EQ(name.rfind(temp.substr(1, temp.size() - 1 - suffix.size()), 0), 0u);
  }
}

// Names of the pictures and what the run must make of them.
struct OddName {
  std::string name;
  std::string shown; // the log line
  bool converts;
  std::string output = {}; // the output's name where it is not <name>_640x480.jpg
};

std::vector<OddName> OddNames() {
  const std::string longest = std::string(251, 'L') + ".jpg"; // 255 bytes
  const std::string stem236 = std::string(236, 'M');          // its output name has 248 bytes
  return {
      {"caf\xE9.jpg", "caf\\xE9.jpg", true},
      {"new\nline.jpg", "new\\x0Aline.jpg", true},
      {"\x1B[31mred.png", "\\x1B[31mred.png", true},
      {"-dash.jpg", "-dash.jpg", true},
      {"Ελληνικά.jpg", "Ελληνικά.jpg", true},
      {"Кириллица.png", "Кириллица.png", true},
      {"漢字テスト.bmp", "漢字テスト.bmp", true},
      {"عربي.jpg", "عربي.jpg", true},
      {"😀 emoji.jpg", "😀 emoji.jpg", true},
      {stem236 + ".jpg", stem236 + ".jpg", true},
      // Its output name would pass the 255-byte limit: it is shortened to fit, and the log still
      // names the source.
      {longest, longest, true, std::string(243, 'L') + "_640x480.jpg"},
  };
}

void WritePicture(const std::string &path) {
  const std::string extension = UpperAscii(ExtensionOf(path));
  if (extension == ".PNG") {
    testing::WriteBytes(
        path, testing::ReadBytes(std::string(LUMORA_TESTDATA) + "/pngsuite/basn2c08.png"));
  } else if (extension == ".BMP") {
    testing::WriteBytes(path,
                        testing::ReadBytes(std::string(LUMORA_TESTDATA) + "/bmpsuite/g/rgb24.bmp"));
  } else {
    testing::WriteNoiseJpeg(path, 40, 30);
  }
}

// Entry names of an archive as Python's zipfile reads them, as hex of their bytes (in UTF-8 when
// the entry says so, in the traditional code page 437 otherwise), one per line.
std::vector<std::string> ZipNamesHex(const std::string &archive) {
  const testing::CommandResult run = testing::RunCommand(
      "/usr/bin/env",
      {"python3", "-c",
       "import sys, zipfile\n"
       "with zipfile.ZipFile(sys.argv[1]) as z:\n"
       "    assert z.testzip() is None\n"
       "    for i in z.infolist():\n"
       "        print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex())\n",
       archive});
  EXPECT_EQ(run.status, 0) << run.err;
  return testing::SplitLines(run.out);
}

std::string Hex(const std::string &bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

TEST(OddNames, ConversionWritesTheRightFilesArchiveAndLog) {
  TempFolder tmp;
  const std::string source = tmp / "Pictures";
  std::filesystem::create_directory(source);
  for (const OddName &odd : OddNames()) {
    WritePicture(source + "/" + odd.name);
  }
  MemoryLog log;
  ConversionOptions options;
  options.SourceFolder = source;
  options.CreatePdf = true;
  options.PdfFileNames = true;
  options.CreateZip = true;
  FixedAnswer yes(true);
  const RunOutcome result = RunConversion(options, log, yes);

  const std::string output = source + "/Pictures Revised/";
  std::vector<std::string> expectedEntries;
  int converting = 0;
  for (const OddName &odd : OddNames()) {
    const std::string out =
        odd.output.empty() ? WithoutExtension(odd.name) + "_640x480.jpg" : odd.output;
    if (odd.converts) {
      ++converting;
      EXPECT_TRUE(testing::Contains(log.Lines(), odd.shown)) << odd.shown;
      EXPECT_TRUE(FileExists(output + out)) << odd.shown;
      expectedEntries.push_back(Hex(out));
    } else {
      EXPECT_TRUE(testing::Contains(log.Lines(), odd.shown + testing::kBadFormatSuffix))
          << odd.shown;
    }
  }
  EXPECT_EQ(result.done, converting);
  EXPECT_EQ(result.failed, static_cast<int>(OddNames().size()) - converting);
  for (const std::string &line : log.Lines()) {
    EXPECT_TRUE(IsValidUtf8(line)) << DisplayText(line);
    for (const char c : line) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << DisplayText(line);
    }
  }
  EXPECT_TRUE(testing::LineStartingWith(log.Lines(), "PDF error").empty());
  EXPECT_TRUE(testing::LineStartingWith(log.Lines(), "Zip error").empty());
  EXPECT_EQ(testing::Leftovers(tmp.Path()), std::vector<std::string>());

  std::vector<std::string> entries = ZipNamesHex(output + "Lumora.zip");
  std::sort(entries.begin(), entries.end());
  std::sort(expectedEntries.begin(), expectedEntries.end());
  EXPECT_EQ(entries, expectedEntries);
  const testing::CommandResult check =
      testing::RunCommand("/usr/bin/env", {"qpdf", "--check", output + "Lumora.pdf"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(OddNames, CommandLineTakesADashFolderAfterTheEndOfOptions) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "-dash-folder");
  testing::WriteNoiseJpeg(tmp / "-dash-folder/new\nline.jpg", 40, 30);

  const testing::CommandResult run =
      testing::RunCommand(LUMORA_CLI, {"convert", "--", "-dash-folder"}, tmp.Path());

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(testing::IsCompleteJpeg(
      tmp / "-dash-folder/-dash-folder Revised/new\nline_640x480.jpg", 640, 480));
  EXPECT_TRUE(testing::Contains(testing::SplitLines(run.out), "new\\x0Aline.jpg")) << run.out;
}

TEST(OddNames, ImportCopiesUnderTheSameNamesAndLogsThemReadably) {
  TempFolder tmp;
  const std::string card = tmp / "card\nDCIM";
  const std::string destination = tmp / "dest";
  std::filesystem::create_directories(card);
  std::filesystem::create_directories(destination);
  std::vector<std::string> names;
  for (const OddName &odd : OddNames()) {
    names.push_back(odd.name);
  }
  // A camera keeps the names it gives; on a card any name up to the limit can come in.
  names.push_back(std::string(250, 'N') + ".JPG");
  for (const std::string &name : names) {
    testing::WriteBytes(card + "/" + name, "picture " + name);
  }
  ImportList list = ScanFolder(card).Pictures;
  SortImportList(list);
  ASSERT_EQ(list.size(), names.size());

  MemoryLog log;
  ImportOptions options;
  options.Operation = ImportOperation::Move;
  options.IntervalMinutes = 0;
  options.DestinationFolder = destination + "/";
  options.SourceFolder = card;
  const int errors = RunImport(options, {list}, log, {2011, 3, 9, 14, 5, 7}).Errors();

  EXPECT_EQ(errors, 0);
  const std::string group = destination + "/2011-03-09-14-05-07/1/";
  for (const std::string &name : names) {
    EXPECT_EQ(testing::ReadBytes(group + name), "picture " + name) << DisplayText(name);
    EXPECT_TRUE(testing::Contains(log.Lines(), DisplayText(card + "/" + name)))
        << DisplayText(name);
  }
  EXPECT_EQ(log.Lines()[1], "From: " + tmp.Path() + "/card\\x0ADCIM");
  // Every picture moved; the emptied folder is the one the user chose, and stays.
  EXPECT_TRUE(testing::FolderNames(card).empty());
  EXPECT_EQ(testing::Leftovers(tmp.Path()), std::vector<std::string>());
}

} // namespace
} // namespace lumora

// The conversion run's checksum list: what it lists and in which order, every list checked by
// coreutils' sha256sum in the output folder, sources too large to be read whole, a list that
// cannot be written, and nothing of it with the option off.
#include "codecs/jpeg_codec.h"
#include "common/checksum_list.h"
#include "common/paths.h"
#include "conversion/conversion_run.h"
#include "support/checksum_check.h"
#include "support/gradient_image.h"
#include "support/memory_log.h"
#include "support/outcome.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <zlib.h>

namespace lumora {
namespace {

using testing::FixedAnswer;
using testing::MemoryLog;
using testing::ReadBytes;
using testing::TempFolder;
using testing::VerifyChecksumList;
using testing::WriteBytes;

const std::string kPng = std::string(LUMORA_TESTDATA) + "/pngsuite/basn2c08.png";

std::string JpegBytes(int width, int height) {
  std::vector<unsigned char> bytes;
  EncodeJpeg(testing::GradientImage(width, height), 90, bytes);
  return {bytes.begin(), bytes.end()};
}

// The names a list gives, in its order, with sha256sum's escapes undone.
std::vector<std::string> ListedNames(const std::string &list) {
  std::vector<std::string> names;
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    const bool escaped = line.starts_with("\\");
    std::string name;
    for (std::size_t i = (escaped ? 1 : 0) + 66; i < line.size(); ++i) {
      if (escaped && line[i] == '\\' && i + 1 < line.size()) {
        name += line[++i] == 'n' ? '\n' : line[i];
      } else {
        name += line[i];
      }
    }
    names.push_back(name);
  }
  return names;
}

class ChecksumRun : public ::testing::Test {
protected:
  ChecksumRun() : source(root / "Claim 17") {
    std::filesystem::create_directories(testing::FsPath(source));
    options.WriteChecksums = true;
  }
  RunOutcome Run(MemoryLog &runLog) {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    return RunConversion(options, runLog, yes);
  }
  std::string Output() const { return source + "/Claim 17 Revised"; }
  std::string List() const { return ReadBytes(Output() + "/Lumora.sha256"); }

  TempFolder root;
  std::string source;
  ConversionOptions options;
};

TEST_F(ChecksumRun, BookArchiveOutputsAndSourcesVerifyAndAChangedOutputFails) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  WriteBytes(source + "/b.jpg", JpegBytes(400, 300));
  WriteBytes(source + "/a.png", ReadBytes(kPng));
  WriteBytes(source + "/notes.txt", "not a picture: not listed");
  options.CreatePdf = true;
  options.PicturesPerPage = 2;
  options.CreateZip = true;
  MemoryLog log;
  const RunOutcome result = Run(log);
  EXPECT_EQ(result.done, 2);
  EXPECT_FALSE(testing::Missing(result, "Lumora.sha256"));

  const std::vector<std::string> &lines = log.Lines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[3], kChecksumListHeader);
  EXPECT_EQ(lines[4], "---");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"Creating ZIP archive", "Checksums: Lumora.sha256", "---",
                                      "Finished: 2 pictures processed, 0 errors."}));
  EXPECT_EQ(ListedNames(List()),
            (std::vector<std::string>{"a_640x480.jpg", "b_640x480.jpg", "Lumora.pdf", "Lumora.zip",
                                      "../a.png", "../b.jpg"}));
  testing::ShellResult check = VerifyChecksumList(Output());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 6) << check.output;

  // One byte more at the end of an output: the check names it and fails.
  WriteBytes(Output() + "/b_640x480.jpg", ReadBytes(Output() + "/b_640x480.jpg") + "x");
  check = VerifyChecksumList(Output());
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("b_640x480.jpg: FAILED\n"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("a_640x480.jpg: OK\n"), std::string::npos) << check.output;
}

// A renamed run at full size, whose sources have blanks, letters outside ASCII, a line feed and a
// backslash in their names.
TEST_F(ChecksumRun, RenamedRunWithAwkwardSourceNamesVerifies) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const std::vector<std::string> sources = {"1 with  blanks.jpg", "2 Zoë 写真.png",
                                            "3 new\nline.png", "4 back\\slash.jpg"};
  for (const std::string &name : sources) {
    WriteBytes(source + "/" + name, name.ends_with(".png")
                                        ? ReadBytes(kPng)
                                        : JpegBytes(64 + static_cast<int>(name.size()), 48));
  }
  options.reduceTo = ReduceTo::None;
  options.RenameAll = true;
  options.BaseName = "Smith, John";
  MemoryLog log;
  EXPECT_EQ(Run(log).done, 4);

  std::vector<std::string> expected;
  for (int n = 1; n <= 4; ++n) {
    expected.push_back("Smith, John_" + std::to_string(n) + ".jpg");
  }
  for (const std::string &name : sources) {
    expected.push_back("../" + name);
  }
  EXPECT_EQ(ListedNames(List()), expected);
  const testing::ShellResult check = VerifyChecksumList(Output());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("\\../3 new\\nline.png: OK"), std::string::npos) << check.output;
}

// PNG chunk bytes with their CRC.
std::string PngChunk(const std::string &type, const std::string &data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk += static_cast<char>((data.size() >> shift) & 0xFF);
  }
  const std::string body = type + data;
  chunk += body;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk += static_cast<char>((crc >> shift) & 0xFF);
  }
  return chunk;
}

// Sources larger than what is read whole before decoding are read as the decoder goes: the parts
// it skips (a JPEG's unknown marker segments, a PNG's private chunk) and what follows the
// picture's end are hashed all the same.
TEST_F(ChecksumRun, LargeSourcesAreHashedWholeWithWhatTheDecoderSkips) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  std::string tail(3000, '\0');
  for (std::size_t i = 0; i < tail.size(); ++i) {
    tail[i] = static_cast<char>(i * 7 + 1);
  }
  const std::string jpeg = JpegBytes(320, 240);
  std::string segments;
  for (int i = 0; i < 280; ++i) { // 280 APP15 segments of 64 KiB: over 17 MiB
    segments += "\xFF\xEF\xFF\xFF";
    segments += std::string(0xFFFD, static_cast<char>('a' + i % 26));
  }
  WriteBytes(source + "/big.jpg", jpeg.substr(0, 2) + segments + jpeg.substr(2) + tail);

  const std::string png = ReadBytes(kPng);
  const std::size_t iend = png.size() - 12;
  ASSERT_EQ(png.substr(iend + 4, 4), "IEND");
  std::string payload(17 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); i += 4099) {
    payload[i] = static_cast<char>(i);
  }
  WriteBytes(source + "/big.png",
             png.substr(0, iend) + PngChunk("prIv", payload) + png.substr(iend) + tail);

  MemoryLog log;
  const RunOutcome result = Run(log);
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(result.failed, 0);
  const testing::ShellResult check = VerifyChecksumList(Output());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("../big.jpg: OK"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("../big.png: OK"), std::string::npos) << check.output;
}

// With the option off the run writes exactly what it writes without it: no list, no line, and
// outputs of the same bytes.
TEST_F(ChecksumRun, OffByDefaultWritesNoListAndNoLine) {
  EXPECT_FALSE(ConversionOptions().WriteChecksums);
  WriteBytes(source + "/a.jpg", JpegBytes(200, 150));
  options.CreateZip = true;
  MemoryLog on;
  Run(on);
  const std::string withList = ReadBytes(Output() + "/a_640x480.jpg");
  std::filesystem::remove_all(testing::FsPath(Output()));

  options.WriteChecksums = false;
  MemoryLog off;
  const RunOutcome result = Run(off);
  EXPECT_FALSE(testing::Missing(result, "Lumora.sha256"));
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(Output() + "/Lumora.sha256")));
  EXPECT_EQ(ReadBytes(Output() + "/a_640x480.jpg"), withList);
  std::vector<std::string> expected = on.Lines();
  std::erase(expected, std::string(kChecksumListHeader));
  std::erase(expected, std::string("Checksums: Lumora.sha256"));
  EXPECT_EQ(off.Lines(), expected);
  EXPECT_EQ(expected.size() + 2, on.Lines().size());
}

// A list that cannot take its place (a folder has its name) is an error line and a failed
// result; the run still ends with its summary. A run that wrote nothing writes no list.
TEST_F(ChecksumRun, AListThatCannotBeWrittenIsAnErrorAndAnEmptyRunWritesNone) {
  MemoryLog empty;
  EXPECT_FALSE(testing::Missing(Run(empty), "Lumora.sha256"));
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(Output())));
  EXPECT_EQ(std::count(empty.Lines().begin(), empty.Lines().end(), "Checksums: Lumora.sha256"), 0);

  WriteBytes(source + "/a.jpg", JpegBytes(200, 150));
  std::filesystem::create_directories(testing::FsPath(Output() + "/Lumora.sha256/x"));
  MemoryLog log;
  const RunOutcome result = Run(log);
  EXPECT_TRUE(testing::Missing(result, "Lumora.sha256"));
  EXPECT_EQ(result.done, 1);
  const std::vector<std::string> &lines = log.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[lines.size() - 3].starts_with("Checksum error: ")) << lines[lines.size() - 3];
  EXPECT_EQ(lines.back(), "Finished: 1 pictures processed, 0 errors.");
}

} // namespace
} // namespace lumora

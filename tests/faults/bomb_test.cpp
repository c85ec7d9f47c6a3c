// Decompression bombs: tiny BMP, PNG and JPEG files whose headers claim enormous pictures fail
// like any bad picture, without the memory the claimed size would take; a picture that really is
// that large still converts.
#include "conversion/conversion_run.h"
#include "faults/fault_support.h"
#include "support/jpeg_fixtures.h"
#include "support/memory_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>

namespace lumora {
namespace {

using testing::FixedAnswer;
using testing::MemoryLog;
using testing::TempFolder;

void Put32Le(std::string &b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16Le(std::string &b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32Be(std::string &b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i)
    b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16Be(std::string &b, std::uint32_t v) {
  b += static_cast<char>((v >> 8) & 0xFF);
  b += static_cast<char>(v & 0xFF);
}

// A Windows v3 BMP header claiming width x height at 24 bits (or 8-bit RLE), then 16 bytes of
// pixel data; an RLE stream that ends the bitmap at once.
std::string BmpBomb(std::uint32_t width, std::uint32_t height, bool rle8) {
  const std::string data = rle8 ? std::string("\x00\x01", 2) : std::string(16, '\0');
  const std::uint32_t palette = rle8 ? 256 * 4 : 0;
  std::string b = "BM";
  Put32Le(b, 54 + palette + static_cast<std::uint32_t>(data.size()));
  Put32Le(b, 0);
  Put32Le(b, 54 + palette);
  Put32Le(b, 40);
  Put32Le(b, width);
  Put32Le(b, height);
  Put16Le(b, 1);
  Put16Le(b, rle8 ? 8 : 24);
  Put32Le(b, rle8 ? 1 : 0);
  Put32Le(b, static_cast<std::uint32_t>(data.size()));
  Put32Le(b, 2835);
  Put32Le(b, 2835);
  Put32Le(b, 0);
  Put32Le(b, 0);
  return b + std::string(palette, '\0') + data;
}

std::string PngChunk(const std::string &type, const std::string &data) {
  std::string c;
  Put32Be(c, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  c += body;
  Put32Be(c, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size())));
  return c;
}

// A valid PNG signature, an IHDR of width x height, 8-bit RGB, and one IDAT with a few zero rows.
std::string PngBomb(std::uint32_t width, std::uint32_t height) {
  std::string ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  const std::string raw(100, '\0');
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef *>(raw.data()), raw.size());
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", packed) +
         PngChunk("IEND", "");
}

std::string JpegSegment(unsigned marker, const std::string &data) {
  std::string s = {'\xFF', static_cast<char>(marker)};
  Put16Be(s, static_cast<std::uint32_t>(data.size() + 2));
  return s + data;
}

// A baseline JPEG of one component claiming width x height: quantisation table, SOF0, a DC and an
// AC Huffman table of one 1-bit code each, a scan header and `dataBytes` zero bytes of scan data
// (two zero bits make a flat block: the picture is whole with a quarter byte per block).
std::string JpegBomb(std::uint32_t width, std::uint32_t height, std::size_t dataBytes = 16) {
  std::string sof = "\x08";
  Put16Be(sof, height);
  Put16Be(sof, width);
  sof += std::string("\x01\x01\x11\x00", 4);
  std::string dht;
  for (const char tableClass : {'\x00', '\x10'}) {
    dht += tableClass;
    dht += '\x01';
    dht += std::string(15, '\0');
    dht += '\x00';
  }
  const std::string sos("\x01\x01\x00\x00\x3F\x00", 6);
  return std::string("\xFF\xD8", 2) +
         JpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
         JpegSegment(0xC0, sof) + JpegSegment(0xC4, dht) + JpegSegment(0xDA, sos) +
         std::string(dataBytes, '\0') + "\xFF\xD9";
}

struct Bomb {
  std::string name;
  std::string bytes;
};

// Claims past the decoders' pixel limit, and claims just under it: those pass the limit, so only
// a check of the data against the claimed size keeps them from taking the picture's memory.
std::vector<Bomb> AllBombs() {
  return {
      {"bmp-65500.bmp", BmpBomb(65500, 65500, false)},
      {"bmp-100000.bmp", BmpBomb(100000, 100000, false)},
      {"bmp-rle-16384x16383.bmp", BmpBomb(16384, 16383, true)},
      {"png-65500.png", PngBomb(65500, 65500)},
      {"png-100000.png", PngBomb(100000, 100000)},
      {"png-16384x16383.png", PngBomb(16384, 16383)},
      {"jpeg-65500.jpg", JpegBomb(65500, 65500)},
      {"jpeg-65535.jpg", JpegBomb(65535, 65535)},
      {"jpeg-16384x16383.jpg", JpegBomb(16384, 16383)},
  };
}

class Bombs : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(source);
    for (const Bomb &bomb : AllBombs()) {
      testing::WriteBytes(source + "/" + bomb.name, bomb.bytes);
    }
  }
  TempFolder tmp;
  std::string source = tmp / "bombs";
};

TEST_F(Bombs, EachFailsWithTheErrorSuffix) {
  MemoryLog log;
  ConversionOptions options;
  options.SourceFolder = source;
  FixedAnswer yes(true);
  const RunOutcome result = RunConversion(options, log, yes);

  EXPECT_EQ(result.done, 0);
  EXPECT_EQ(result.failed, static_cast<int>(AllBombs().size()));
  for (const Bomb &bomb : AllBombs()) {
    EXPECT_TRUE(testing::Contains(log.Lines(), bomb.name + testing::kBadFormatSuffix)) << bomb.name;
  }
  EXPECT_EQ(testing::FolderNames(source + "/bombs Revised"), std::vector<std::string>());
}

// The command line is a process of its own, so its peak resident memory is that of the run.
TEST_F(Bombs, TheRunStaysSmallInMemory) {
  const testing::CommandResult run =
      testing::RunCommand(LUMORA_CLI, {"convert", "bombs"}, tmp.Path());
  EXPECT_EQ(run.status, 1) << run.out << run.err; // pictures failed
  EXPECT_NE(run.out.find("Finished: 0 pictures processed, " + std::to_string(AllBombs().size()) +
                         " errors."),
            std::string::npos)
      << run.out;
  EXPECT_LT(run.peakKiB, 300 * 1024) << "peak resident memory " << run.peakKiB << " KiB";
  RecordProperty("peak_kib", static_cast<int>(run.peakKiB));
}

// A real 200-megapixel picture, under the decoders' limit, still converts: the checks that stop
// the bombs look at the data, not at the size alone.
TEST(LargePicture, TwoHundredMegapixelsStillConvert) {
  TempFolder tmp;
  const std::string source = tmp / "large";
  std::filesystem::create_directory(source);
  {
    RgbImage image;
    image.Resize(16330, 12250);
    for (int y = 0; y < image.height; ++y) {
      std::uint8_t *row = image.Row(y);
      for (int x = 0; x < image.width; ++x) {
        row[x * 3] = static_cast<std::uint8_t>(x >> 6);
        row[x * 3 + 1] = static_cast<std::uint8_t>(y >> 6);
        row[x * 3 + 2] = static_cast<std::uint8_t>((x ^ y) >> 7);
      }
    }
    testing::WriteBytes(source + "/large.jpg", testing::JpegBytes(image, 75));
  }
  const testing::CommandResult run =
      testing::RunCommand(LUMORA_CLI, {"convert", "large"}, tmp.Path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(testing::IsCompleteJpeg(source + "/large Revised/large_640x480.jpg", 640, 480));
  RecordProperty("peak_kib", static_cast<int>(run.peakKiB));
}

// Turned upright at full size, a picture is held whole: a camera picture past the whole-picture
// limit fails with that reason instead of taking the memory. Reduced, the same picture is turned
// after the stretch and converts within the memory of the streaming work.
TEST(LargePicture, UprightPastTheWholePictureLimitFailsOnlyAtFullSize) {
  TempFolder tmp;
  const std::string source = tmp / "tall";
  std::filesystem::create_directory(source);
  constexpr std::uint32_t kWidth = 65500, kHeight = 4200; // 275 megapixels, stored on its side
  const std::size_t blocks = std::size_t{(kWidth + 7) / 8} * (kHeight / 8);
  testing::WriteBytes(source + "/tall.jpg",
                      testing::WithSegments(JpegBomb(kWidth, kHeight, blocks * 2 / 8),
                                            testing::App1Segment(testing::ExifContent(6, true))));

  const testing::CommandResult full = testing::RunCommand(
      LUMORA_CLI, {"convert", "tall", "--size", "none", "--upright"}, tmp.Path());
  EXPECT_EQ(full.status, 1) << full.out << full.err;
  EXPECT_NE(full.out.find("tall.jpg" + std::string(testing::kBadFormatSuffix)), std::string::npos)
      << full.out;
  EXPECT_NE(full.err.find("The picture to be turned upright at full size is too large (65500 by "
                          "4200 pixels) to be held whole"),
            std::string::npos)
      << full.err;
  EXPECT_LT(full.peakKiB, 300 * 1024) << "peak resident memory " << full.peakKiB << " KiB";

  const testing::CommandResult reduced =
      testing::RunCommand(LUMORA_CLI, {"convert", "tall", "--upright", "--overwrite"}, tmp.Path());
  EXPECT_EQ(reduced.status, 0) << reduced.out << reduced.err;
  EXPECT_TRUE(testing::IsCompleteJpeg(source + "/tall Revised/tall_640x480.jpg", 41, 640));
  EXPECT_LT(reduced.peakKiB, 300 * 1024) << "peak resident memory " << reduced.peakKiB << " KiB";
  RecordProperty("peak_kib", static_cast<int>(reduced.peakKiB));
}

} // namespace
} // namespace lumora

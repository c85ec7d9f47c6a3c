// The decoders' rows: the scale a JPEG is decoded at, reading from the file in chunks, the
// whole-picture limit for formats that must be decoded whole, and pictures past that limit that
// stream.
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "codecs/row_sink.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::FileBytes;

const std::filesystem::path kJpeg = std::filesystem::path(LUMORA_TESTDATA) / "jpeg";

// Asks for a size and counts what comes.
class CountingSink : public RowSink {
public:
  explicit CountingSink(PixelSize needed = {0, 0}) : needed_(needed) {}
  PixelSize Needed(int width, int height) override {
    full = {width, height};
    return needed_.width > 0 ? needed_ : full;
  }
  void Begin(int width, int height, const EmbeddedProfile &) override { given = {width, height}; }
  void Rows(std::uint8_t *, int count, std::size_t) override { rows += count; }
  void End() override { ended = true; }
  PixelSize full;
  PixelSize given;
  long rows = 0;
  bool ended = false;

private:
  PixelSize needed_;
};

// baseline-420.jpg is 227 by 149: each needed size gets the smallest of 1/8, 1/4, 1/2 and the
// full size that covers it in both directions, never more than the full size.
TEST(JpegScale, TheSmallestScaleThatCoversTheNeededSize) {
  const std::vector<unsigned char> bytes = FileBytes(kJpeg / "good/baseline-420.jpg");
  const struct {
    PixelSize needed;
    PixelSize given;
  } cases[] = {
      {{1, 1}, {29, 19}},         {{29, 19}, {29, 19}},     {{30, 19}, {57, 38}},
      {{29, 20}, {57, 38}},       {{100, 60}, {114, 75}},   {{114, 75}, {114, 75}},
      {{115, 75}, {227, 149}},    {{227, 149}, {227, 149}}, {{228, 10}, {227, 149}},
      {{2000, 2000}, {227, 149}},
  };
  for (const auto &c : cases) {
    CountingSink sink(c.needed);
    bool damaged = true;
    DecodeJpegRows(ByteSource(bytes.data(), bytes.size()), sink, damaged, nullptr);
    EXPECT_EQ(sink.full.width, 227);
    EXPECT_EQ(sink.given.width, c.given.width) << c.needed.width << "x" << c.needed.height;
    EXPECT_EQ(sink.given.height, c.given.height) << c.needed.width << "x" << c.needed.height;
    EXPECT_EQ(sink.rows, c.given.height);
    EXPECT_TRUE(sink.ended);
    EXPECT_FALSE(damaged);
  }
}

// Read from the file in chunks, a JPEG gives the pixels it gives from memory, and a file cut off
// in its scan is marked damaged all the same.
TEST(JpegFromFile, SamePixelsAsFromMemoryAndCutFilesAreDamaged) {
  testing::TempFolder folder;
  std::vector<unsigned char> bytes = FileBytes(kJpeg / "good/baseline-444.jpg");
  for (const bool cut : {false, true}) {
    if (cut) {
      bytes.resize(bytes.size() * 2 / 3);
    }
    const std::string path = folder / (cut ? "cut.jpg" : "whole.jpg");
    OutputFile out(path);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
    RgbImage fromMemory;
    bool memoryDamaged = false;
    DecodeJpeg(bytes.data(), bytes.size(), fromMemory, memoryDamaged);
    UniqueFile file = OpenForReading(path);
    ASSERT_TRUE(file.Valid());
    RgbImage fromFile;
    ImageSink sink(fromFile);
    bool fileDamaged = !cut;
    DecodeJpegRows(ByteSource(file, bytes.size()), sink, fileDamaged, nullptr);
    EXPECT_EQ(fromFile.pixels, fromMemory.pixels) << path;
    EXPECT_EQ(fileDamaged, cut);
    EXPECT_EQ(memoryDamaged, cut);
  }
}

void Put32Be(std::vector<unsigned char> &b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) {
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
}

void PngChunk(std::vector<unsigned char> &png, const char *type,
              const std::vector<unsigned char> &data) {
  Put32Be(png, static_cast<std::uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32Be(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A black 1-bit grey PNG of side x side pixels whose data really holds every row (filter byte and
// zero bits), interlaced (Adam7) or not.
std::vector<unsigned char> BlackPng(std::uint32_t side, bool interlaced) {
  std::vector<unsigned char> ihdr;
  Put32Be(ihdr, side);
  Put32Be(ihdr, side);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, static_cast<unsigned char>(interlaced ? 1 : 0)});
  // Every pass's rows are at most as long as the full rows; all-zero data of the full picture's
  // size covers each pass too (the data left over is ignored).
  const std::size_t raw = static_cast<std::size_t>(side) * (1 + (side + 7) / 8);
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<unsigned char> packed(deflateBound(&z, raw));
  std::vector<unsigned char> zeros(1 << 20, 0);
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  for (std::size_t left = raw; left > 0;) {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  packed.resize(z.total_out);
  deflateEnd(&z);
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PngChunk(png, "IHDR", ihdr);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", {});
  return png;
}

// 17000 by 17000 (289 megapixels) is past the whole-picture limit: interlaced it is refused
// before its buffer is allocated, naming the limit; not interlaced it streams, row by row.
TEST(WholePictureLimit, InterlacedPngIsRefusedAndAPlainOneStreams) {
  const std::vector<unsigned char> interlaced = BlackPng(17000, true);
  CountingSink refused;
  try {
    DecodePngRows(ByteSource(interlaced.data(), interlaced.size()), refused, nullptr);
    ADD_FAILURE() << "an interlaced picture past the limit was decoded";
  } catch (const LumoraError &error) {
    EXPECT_STREQ(error.what(), "The interlaced PNG picture is too large (17000 by 17000 pixels) "
                               "to be held whole: the limit is 268 megapixels");
  }
  EXPECT_EQ(refused.rows, 0);

  const std::vector<unsigned char> plain = BlackPng(17000, false);
  CountingSink streamed;
  DecodePngRows(ByteSource(plain.data(), plain.size()), streamed, nullptr);
  EXPECT_EQ(streamed.given.width, 17000);
  EXPECT_EQ(streamed.rows, 17000);
  // Decoding it whole is refused the same way.
  RgbImage whole;
  EXPECT_THROW(DecodePng(plain.data(), plain.size(), whole), LumoraError);
}

// A progressive JPEG keeps its coefficients whole: past the limit it is refused from its header.
TEST(WholePictureLimit, ProgressiveJpegIsRefusedFromItsHeader) {
  std::vector<unsigned char> bytes = FileBytes(kJpeg / "good/progressive-420.jpg");
  std::size_t sof = 2;
  while (sof + 1 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC2)) {
    ++sof;
  }
  ASSERT_LT(sof + 9, bytes.size());
  for (std::size_t at : {sof + 5, sof + 7}) {
    bytes[at] = 20000 >> 8;
    bytes[at + 1] = 20000 & 0xFF;
  }
  CountingSink sink;
  bool damaged = false;
  try {
    DecodeJpegRows(ByteSource(bytes.data(), bytes.size()), sink, damaged, nullptr);
    ADD_FAILURE() << "a progressive picture past the limit was decoded";
  } catch (const LumoraError &error) {
    EXPECT_STREQ(error.what(), "The progressive JPEG picture is too large (20000 by 20000 "
                               "pixels) to be held whole: the limit is 268 megapixels");
  }
  EXPECT_EQ(sink.given.width, 0);
}

} // namespace
} // namespace lumora

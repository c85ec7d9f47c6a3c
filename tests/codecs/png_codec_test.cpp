// PNG decoding over PngSuite: every valid file decodes at its size, corrupted ones fail, and
// depth expansion, 16-bit scaling, interlace and transparency give the expected pixels.
#include "codecs/png_codec.h"
#include "support/file_bytes.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::FileBytes;

const std::filesystem::path kSuite = std::filesystem::path(LUMORA_TESTDATA) / "pngsuite";

RgbImage Decode(const std::string &name) {
  const std::vector<unsigned char> bytes = FileBytes(kSuite / name);
  RgbImage image;
  DecodePng(bytes.data(), bytes.size(), image);
  return image;
}

std::array<int, 3> Pixel(const RgbImage &image, int x, int y) {
  const std::uint8_t *p = image.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// Width and height as the IHDR chunk states them (big-endian at offsets 16 and 20).
std::array<int, 2> HeaderSize(const std::vector<unsigned char> &png) {
  auto be32 = [&](std::size_t at) {
    return static_cast<int>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST(PngSuite, ValidFilesDecodeAtTheirSizeAndCorruptedFilesFail) {
  int valid = 0;
  int corrupted = 0;
  for (const auto &entry : std::filesystem::directory_iterator(kSuite)) {
    const std::string name = entry.path().filename().string();
    const std::vector<unsigned char> bytes = FileBytes(entry.path());
    RgbImage image;
    if (name[0] == 'x') {
      ++corrupted;
      EXPECT_THROW(DecodePng(bytes.data(), bytes.size(), image), LumoraError) << name;
    } else {
      ++valid;
      ASSERT_NO_THROW(DecodePng(bytes.data(), bytes.size(), image)) << name;
      EXPECT_EQ((std::array<int, 2>{image.width, image.height}), HeaderSize(bytes)) << name;
      EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * 3);
    }
  }
  EXPECT_EQ(valid, 161);
  EXPECT_EQ(corrupted, 14);
}

TEST(PngSuite, InterlacedFilesEqualTheirNonInterlacedTwins) {
  for (const auto &entry : std::filesystem::directory_iterator(kSuite)) {
    std::string name = entry.path().filename().string();
    const bool basic = name.rfind("basi", 0) == 0;
    const bool sized = name[0] == 's' && name[3] == 'i';
    if (!basic && !sized) {
      continue;
    }
    std::string twin = name;
    twin[3] = 'n';
    EXPECT_EQ(Decode(name).pixels, Decode(twin).pixels) << name;
  }
}

struct PixelCase {
  const char *file;
  int x;
  int y;
  std::array<int, 3> rgb;
};

// Expected values read from the raw sample data: grey depths expand by v*255/(2^depth-1),
// 16-bit samples scale with rounding (v/257, where dropping the low byte would differ),
// transparent pixels become white and partial alpha blends onto white.
const PixelCase kPixels[] = {
    {"basn0g01.png", 0, 0, {255, 255, 255}},
    {"basn0g01.png", 31, 0, {0, 0, 0}},
    {"basn0g02.png", 12, 0, {255, 255, 255}},
    {"basn0g04.png", 9, 3, {34, 34, 34}},
    {"basn3p04.png", 0, 0, {255, 0, 0}},
    {"basn3p04.png", 20, 20, {0, 0x44, 0xff}},
    {"basn3p02.png", 3, 3, {0, 0, 255}},
    {"basn2c16.png", 5, 17, {214, 115, 0}},    // 54965, 29596, 0
    {"basn0g16.png", 31, 31, {1, 1, 1}},       // 255: 0 when the low byte is dropped
    {"basn0g16.png", 31, 0, {186, 186, 186}},  // 47871
    {"basn6a16.png", 31, 31, {255, 255, 255}}, // alpha 0
    {"basn6a16.png", 5, 17, {255, 208, 173}},  // (255, 109, 0) at alpha 82 of 255
    {"basn4a16.png", 0, 0, {255, 255, 255}},   // alpha 0
    {"tm3n3p02.png", 0, 0, {255, 255, 255}},   // blue palette entry with tRNS alpha 0
    {"tm3n3p02.png", 31, 31, {0, 0, 255}},     // same blue, opaque
};

TEST(PngSuite, KnownPixels) {
  for (const PixelCase &c : kPixels) {
    const RgbImage image = Decode(c.file);
    EXPECT_EQ(Pixel(image, c.x, c.y), c.rgb) << c.file << " at " << c.x << "," << c.y;
  }
}

TEST(PngSuite, InterlacedAlphaIsCompositedLikeNonInterlaced) {
  EXPECT_EQ(Decode("basi6a16.png").pixels, Decode("basn6a16.png").pixels);
  EXPECT_EQ(Decode("basi4a08.png").pixels, Decode("basn4a08.png").pixels);
}

TEST(PngDecode, TruncatedOrForeignDataFailsAndAReusedImageIsResized) {
  const std::vector<unsigned char> bytes = FileBytes(kSuite / "basn2c08.png");
  RgbImage image;
  DecodePng(bytes.data(), bytes.size(), image);
  const std::vector<std::uint8_t> expected = image.pixels;

  for (std::size_t length :
       {std::size_t{0}, std::size_t{7}, std::size_t{40}, bytes.size() / 2, bytes.size() - 13}) {
    RgbImage broken;
    EXPECT_THROW(DecodePng(bytes.data(), length, broken), LumoraError) << length;
  }
  const std::vector<unsigned char> jpeg =
      FileBytes(std::filesystem::path(LUMORA_TESTDATA) / "jpeg/good/baseline-420.jpg");
  EXPECT_THROW(DecodePng(jpeg.data(), jpeg.size(), image), LumoraError);

  const std::vector<unsigned char> small = FileBytes(kSuite / "s01n3p01.png");
  DecodePng(small.data(), small.size(), image);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.pixels.size(), 3u);
  DecodePng(bytes.data(), bytes.size(), image);
  EXPECT_EQ(image.pixels, expected);
}

} // namespace
} // namespace lumora

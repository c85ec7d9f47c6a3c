// Tests of the BMP reader: the BMP Suite corpus against its reference renderings, and forged
// headers that must fail quickly without allocating what they claim.
#include "codecs/bmp_reader.h"
#include "support/file_bytes.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/sha256.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::FileBytes;

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(LUMORA_TESTDATA) / "bmpsuite";

void Decode(const std::vector<unsigned char> &bytes, RgbImage &out) {
  DecodeBmp(bytes.data(), bytes.size(), out);
}

// A reference PNG read with libpng, its alpha blended onto white the way the reader does it.
// 16-bit references (which carry no gamma) are read as linear values, so that libpng passes
// them through unchanged; their colours then come premultiplied by alpha.
bool ReadReference(const fs::path &path, RgbImage &out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // From memory: libpng opens a file by a narrow name, which Windows reads in the ANSI code page.
  const std::vector<unsigned char> bytes = FileBytes(path);
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return false;
  }
  const bool wide = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  image.format = wide ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.Resize(static_cast<int>(image.width), static_cast<int>(image.height));
  for (std::size_t i = 0, n = out.pixels.size() / 3; i < n; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      unsigned value = 0;
      if (wide) {
        std::uint16_t px[4];
        std::memcpy(px, buffer.data() + i * 8, sizeof px);
        value = ((px[c] + 65535U - px[3]) * 255U + 32767U) / 65535U;
      } else {
        const unsigned a = buffer[i * 4 + 3];
        value = (buffer[i * 4 + c] * a + 255 * (255 - a) + 127) / 255;
      }
      out.pixels[i * 3 + c] = static_cast<std::uint8_t>(value);
    }
  }
  return true;
}

// Empty when equal, else a description of the first difference.
std::string Compare(const RgbImage &got, const RgbImage &want, int tolerance) {
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  for (std::size_t i = 0; i < got.pixels.size(); ++i) {
    if (std::abs(got.pixels[i] - want.pixels[i]) > tolerance) {
      const std::size_t pixel = i / 3;
      std::ostringstream s;
      s << "pixel (" << pixel % got.width << "," << pixel / got.width << ") channel " << i % 3
        << ": " << int{got.pixels[i]} << " instead of " << int{want.pixels[i]};
      return s.str();
    }
  }
  return {};
}

struct SuiteFile {
  std::string file;
  std::string group; // g, q or b
  std::vector<std::string> references;
};

std::vector<SuiteFile> LoadSuite() {
  std::vector<SuiteFile> rows;
  std::ifstream in(kSuite / "expected.tsv");
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream cellStream(line);
    for (std::string cell; std::getline(cellStream, cell, '\t');) {
      cells.push_back(cell);
    }
    if (cells.size() < 4) {
      continue;
    }
    SuiteFile row{cells[0], cells[1], {}};
    std::istringstream refs(cells[3]);
    for (std::string ref; refs >> ref;) {
      row.references.push_back(ref);
    }
    rows.push_back(row);
  }
  return rows;
}

void PrintTo(const SuiteFile &row, std::ostream *os) {
  *os << row.group << "/" << row.file;
}

// 32-bit files with channels of 10 to 18 bits.
const std::set<std::string> kWideChannelFiles = {"rgb32-111110.bmp", "rgb32-7187.bmp",
                                                 "rgba32-1010102.bmp", "rgba32-81284.bmp",
                                                 "rgba32-61754.bmp"};
// Its pixels store red and green exchanged and its ICC profile exchanges them back. Profiles
// are not applied, so the stored colours must come out.
const std::string kProfileSwapsRedGreen = "rgb24prof2.bmp";

class BmpSuiteTest : public ::testing::TestWithParam<SuiteFile> {};

// g/ must decode and match a listed reference; q/ and b/ may instead be rejected with a
// LumoraError, but a picture they decode to must match a listed reference when there is one.
TEST_P(BmpSuiteTest, DecodesToReferenceOrRejects) {
  const SuiteFile &row = GetParam();
  const auto bytes = FileBytes(kSuite / row.group / row.file);
  ASSERT_FALSE(bytes.empty());
  RgbImage got;
  try {
    Decode(bytes, got);
  } catch (const LumoraError &e) {
    EXPECT_NE(row.group, "g") << "rejected: " << e.what();
    return;
  }
  ASSERT_EQ(got.pixels.size(), std::size_t(got.width) * got.height * 3);
  if (row.references.empty()) {
    return;
  }
  // Channels that are not 8 bits wide may round either way when scaled to 8 bits.
  const bool rescaled = row.file.rfind("rgb16", 0) == 0 || row.file.rfind("rgba16", 0) == 0 ||
                        kWideChannelFiles.count(row.file) != 0;
  std::string mismatches;
  for (const std::string &ref : row.references) {
    RgbImage want;
    if (!ReadReference(kSuite / ref, want)) {
      mismatches += ref + ": unreadable; ";
      continue;
    }
    if (row.file == kProfileSwapsRedGreen) {
      for (std::size_t i = 0; i < want.pixels.size(); i += 3) {
        std::swap(want.pixels[i], want.pixels[i + 1]);
      }
    }
    const std::string diff = Compare(got, want, rescaled ? 1 : 0);
    if (diff.empty()) {
      return;
    }
    mismatches += ref + ": " + diff + "; ";
  }
  ADD_FAILURE() << "decoded picture matches no reference: " << mismatches;
}

// Read from the file a band of rows (or a block of runs) at a time, each file gives what it gives
// from memory: the same pixels and profile, or the same refusal; with a hash, the file's bytes
// are hashed whole.
TEST_P(BmpSuiteTest, ReadFromTheFileAsFromMemory) {
  const SuiteFile &row = GetParam();
  const fs::path path = kSuite / row.group / row.file;
  const auto bytes = FileBytes(path);
  RgbImage fromMemory;
  EmbeddedProfile memoryProfile;
  std::string memoryError;
  try {
    DecodeBmp(bytes.data(), bytes.size(), fromMemory, memoryProfile);
  } catch (const LumoraError &e) {
    memoryError = e.what();
  }
  UniqueFile file = OpenForReading(path.string());
  ASSERT_TRUE(file.Valid());
  const ByteSource source(file, bytes.size(), true);
  RgbImage fromFile;
  EmbeddedProfile fileProfile;
  ImageSink sink(fromFile, "The BMP picture");
  std::string fileError;
  std::optional<Sha256Digest> digest;
  try {
    DecodeBmpRows(source, sink, &fileProfile);
    digest = source.Digest();
  } catch (const LumoraError &e) {
    fileError = e.what();
  }
  ASSERT_EQ(fileError, memoryError);
  if (memoryError.empty()) {
    EXPECT_EQ(fromFile.width, fromMemory.width);
    EXPECT_EQ(fromFile.height, fromMemory.height);
    EXPECT_TRUE(fromFile.pixels == fromMemory.pixels);
    EXPECT_TRUE(fileProfile.icc == memoryProfile.icc);
    EXPECT_EQ(fileProfile.problem, memoryProfile.problem);
    EXPECT_TRUE(digest == Sha256::Of(bytes.data(), bytes.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteTest, ::testing::ValuesIn(LoadSuite()),
                         [](const ::testing::TestParamInfo<SuiteFile> &info) {
                           std::string name = info.param.group + "_" + info.param.file;
                           for (char &c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

// Decoding into an image that held another picture leaves nothing of it behind, also where RLE
// data leaves pixels undefined.
TEST(BmpReaderTest, ReusedImageHoldsOnlyTheNewPicture) {
  for (const char *name : {"q/pal8rletrns.bmp", "g/pal4rle.bmp", "g/pal8w125.bmp"}) {
    const auto bytes = FileBytes(kSuite / name);
    RgbImage fresh;
    Decode(bytes, fresh);
    RgbImage reused;
    reused.Resize(fresh.width, fresh.height + 3);
    std::fill(reused.pixels.begin(), reused.pixels.end(), std::uint8_t{0x5A});
    Decode(bytes, reused);
    EXPECT_EQ(reused.width, fresh.width) << name;
    EXPECT_EQ(reused.height, fresh.height) << name;
    EXPECT_TRUE(reused.pixels == fresh.pixels) << name;
  }
}

// A picture that declares an alpha mask but leaves every alpha value 0 keeps its colours
// instead of turning blank white; one real alpha value brings the blending back.
TEST(BmpReaderTest, AllZeroAlphaIsTakenAsOpaque) {
  auto bytes = FileBytes(kSuite / "q/rgba32-1.bmp");
  const std::size_t offset = bytes[10] | (bytes[11] << 8);
  for (std::size_t at = offset + 3; at < bytes.size(); at += 4) {
    bytes[at] = 0;
  }
  RgbImage opaque;
  Decode(bytes, opaque);
  std::size_t white = 0;
  for (std::size_t i = 0; i + 2 < opaque.pixels.size(); i += 3) {
    white += opaque.pixels[i] == 255 && opaque.pixels[i + 1] == 255 && opaque.pixels[i + 2] == 255;
  }
  EXPECT_LT(white, opaque.pixels.size() / 3 / 2);

  bytes[offset + 3] = 1; // one nearly transparent pixel: alpha is real again
  RgbImage blended;
  Decode(bytes, blended);
  EXPECT_GE(blended.pixels[(blended.height - 1) * blended.width * 3], 254);
}

// Damaged copies of corpus files (header bytes overwritten, file cut anywhere) decode or fail
// with a LumoraError; run under AddressSanitizer this also catches reads past the data.
TEST(BmpReaderTest, DamagedCorpusFilesDecodeOrFailCleanly) {
  for (const char *name : {"g/pal4rle.bmp", "g/pal8rle.bmp", "g/pal1.bmp", "g/pal8os2.bmp",
                           "g/rgb16-565.bmp", "q/rgba32-1.bmp", "q/pal8os2v2.bmp"}) {
    const auto original = FileBytes(kSuite / name);
    auto tryDecode = [&](const std::vector<unsigned char> &bytes, const std::string &what) {
      RgbImage image;
      try {
        Decode(bytes, image);
        EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * 3) << what;
      } catch (const LumoraError &) {
      }
    };
    for (std::size_t at = 0; at < std::min<std::size_t>(original.size(), 160); ++at) {
      for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        auto bytes = original;
        bytes[at] = value;
        tryDecode(bytes, std::string(name) + " byte " + std::to_string(at));
      }
    }
    for (std::size_t length = 0; length < original.size(); length += 13) {
      tryDecode({original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)},
                std::string(name) + " cut to " + std::to_string(length));
    }
  }
}

// Builds small BMP files with a 40-byte info header.
struct BmpBuilder {
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::vector<std::uint32_t> palette; // 0x00RRGGBB
  std::vector<unsigned char> pixels;
  std::int64_t pixelOffset = -1; // -1: right after the palette

  std::vector<unsigned char> Build() const {
    std::vector<unsigned char> out;
    auto u16 = [&](std::uint32_t v) {
      out.push_back(static_cast<unsigned char>(v));
      out.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    const std::uint32_t headerEnd = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    const auto offset = pixelOffset < 0 ? headerEnd : static_cast<std::uint32_t>(pixelOffset);
    out.push_back('B');
    out.push_back('M');
    u32(static_cast<std::uint32_t>(headerEnd + pixels.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(planes);
    u16(bitCount);
    u32(compression);
    u32(0);
    u32(2835);
    u32(2835);
    u32(coloursUsed);
    u32(0);
    for (std::uint32_t c : palette) {
      u32(c);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

// Two 8-bit rows, bottom-up: bottom row indexes 1 0, top row 0 1.
BmpBuilder SmallPal8() {
  BmpBuilder b;
  b.bitCount = 8;
  b.palette = {0x102030, 0xA0B0C0};
  b.pixels = {1, 0, 0, 0, 0, 1, 0, 0};
  return b;
}

void ExpectPixels(const RgbImage &image, int width, int height,
                  const std::vector<std::uint8_t> &pixels) {
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  EXPECT_TRUE(image.pixels == pixels);
}

TEST(BmpReaderTest, SmallPictureDecodesBottomUpAndTopDown) {
  RgbImage image;
  Decode(SmallPal8().Build(), image);
  ExpectPixels(image, 2, 2,
               {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30});
  BmpBuilder topDown = SmallPal8();
  topDown.height = -2;
  Decode(topDown.Build(), image);
  ExpectPixels(image, 2, 2,
               {0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0});
}

// A colours-used count far beyond 256 is cut to the entries present; indexes past the palette
// read as black.
TEST(BmpReaderTest, OversizedPaletteCountAndIndexesPastThePalette) {
  BmpBuilder b = SmallPal8();
  b.coloursUsed = 0xFFFFFFFF;
  b.pixels = {1, 0, 0, 0, 0, 7, 0, 0};
  RgbImage image;
  Decode(b.Build(), image);
  ExpectPixels(image, 2, 2, {0x10, 0x20, 0x30, 0, 0, 0, 0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30});
}

// The last row may lack its padding; one byte less than that is a truncated file.
TEST(BmpReaderTest, ShortPixelDataIsRejected) {
  BmpBuilder b = SmallPal8();
  b.pixels.resize(6);
  RgbImage image;
  EXPECT_NO_THROW(Decode(b.Build(), image));
  b.pixels.resize(5);
  EXPECT_THROW(Decode(b.Build(), image), LumoraError);
}

TEST(BmpReaderTest, RleRunsDeltasAndAbsoluteRuns) {
  BmpBuilder b;
  b.width = 5;
  b.height = 3;
  b.bitCount = 8;
  b.compression = 1; // RLE8
  b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  b.pixels = {
      3, 1,             // stored row 0: three of colour 1
      0, 0,             // end of line
      0, 3, 2, 3, 1, 0, // absolute run 2 3 1, padded
      0, 2, 1, 1,       // delta: one right, one down -> row 2, x 4
      9, 2,             // run clipped at the right edge
      0, 1,             // end of bitmap
  };
  RgbImage image;
  Decode(b.Build(), image);
  const std::vector<std::uint8_t> k{0, 0, 0}, r{255, 0, 0}, g{0, 255, 0}, bl{0, 0, 255};
  std::vector<std::uint8_t> want;
  for (const auto *p : {&k, &k, &k, &k, &g, &g, &bl, &r, &k, &k, &r, &r, &r, &k, &k}) {
    want.insert(want.end(), p->begin(), p->end());
  }
  ExpectPixels(image, 5, 3, want);
}

// Forged headers: each must fail with a LumoraError before the picture's buffer is allocated.
struct ForgedCase {
  const char *name;
  BmpBuilder builder;
  std::size_t cutTo = 0; // non-zero: keep only that many bytes of the file
};

std::vector<ForgedCase> ForgedCases() {
  std::vector<ForgedCase> cases;
  auto add = [&](const char *name, auto change, std::size_t cutTo = 0) {
    BmpBuilder b = SmallPal8();
    change(b);
    cases.push_back({name, b, cutTo});
  };
  add("huge picture, tiny file", [](BmpBuilder &b) { b.width = b.height = 16000; });
  add("huge 24-bit picture, tiny file", [](BmpBuilder &b) {
    b.width = b.height = 16000;
    b.bitCount = 24;
    b.palette.clear();
  });
  add("beyond the pixel limit", [](BmpBuilder &b) { b.width = b.height = 0x7FFFFFFF; });
  add("huge RLE picture, tiny file", [](BmpBuilder &b) {
    b.width = b.height = 16000;
    b.compression = 1;
    b.pixels = {0, 1};
  });
  add("zero width", [](BmpBuilder &b) { b.width = 0; });
  add("negative width", [](BmpBuilder &b) { b.width = -2; });
  add("zero height", [](BmpBuilder &b) { b.height = 0; });
  add("most negative height", [](BmpBuilder &b) { b.height = INT32_MIN; });
  add("pixel offset beyond the file", [](BmpBuilder &b) { b.pixelOffset = 100000; });
  add("pixel offset inside the header", [](BmpBuilder &b) { b.pixelOffset = 20; });
  add("no palette", [](BmpBuilder &b) { b.palette.clear(); });
  add("planes not 1", [](BmpBuilder &b) { b.planes = 3; });
  add("bit depth 7", [](BmpBuilder &b) { b.bitCount = 7; });
  add("embedded JPEG", [](BmpBuilder &b) { b.compression = 4; });
  add("RLE8 on 4 bits", [](BmpBuilder &b) {
    b.compression = 1;
    b.bitCount = 4;
  });
  add(
      "file cut in the header", [](BmpBuilder &) {}, 30);
  add(
      "file cut in the palette", [](BmpBuilder &) {}, 58);
  return cases;
}

class ForgedBmpTest : public ::testing::TestWithParam<ForgedCase> {};

TEST_P(ForgedBmpTest, FailsWithoutAllocating) {
  auto bytes = GetParam().builder.Build();
  if (GetParam().cutTo != 0) {
    bytes.resize(GetParam().cutTo);
  }
  RgbImage image;
  EXPECT_THROW(Decode(bytes, image), LumoraError);
  EXPECT_EQ(image.pixels.capacity(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Headers, ForgedBmpTest, ::testing::ValuesIn(ForgedCases()),
                         [](const ::testing::TestParamInfo<ForgedCase> &info) {
                           std::string name = info.param.name;
                           for (char &c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

// RLE data that ends without an end-of-bitmap code, or inside a code, is a truncated file.
TEST(BmpReaderTest, TruncatedRleIsRejected) {
  const std::vector<std::vector<unsigned char>> streams = {
      {2, 1, 0, 0, 2}, // a run, an end of line, then half a code
      {0, 9, 1, 1},    // absolute run of 9 with 2 bytes
      {0, 2, 1},       // delta without its second byte
      {2, 1},          // no end-of-bitmap code
  };
  for (const auto &stream : streams) {
    BmpBuilder b = SmallPal8();
    b.compression = 1;
    b.pixels = stream;
    RgbImage image;
    EXPECT_THROW(Decode(b.Build(), image), LumoraError) << stream.size() << " bytes";
  }
}

TEST(BmpReaderTest, NonBmpDataIsRejected) {
  const std::vector<std::vector<unsigned char>> inputs = {
      {},
      {'B'},
      {'B', 'M', 0, 0},
      {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto &input : inputs) {
    RgbImage image;
    try {
      DecodeBmp(input.data(), input.size(), image);
      ADD_FAILURE() << "accepted " << input.size() << " bytes";
    } catch (const LumoraError &e) {
      EXPECT_STREQ(e.what(), "Not a BMP file");
    }
  }
}

} // namespace
} // namespace lumora

// JPEG decoding over the conformance pictures (colour, grey, CMYK, orientation, bad and damaged
// files) and encoding: round trip, markers written, quality scaling, empty pictures.
#include "codecs/jpeg_codec.h"
#include "support/file_bytes.h"

#include "codecs/png_codec.h"
#include "common/errors.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace lumora {
namespace {

using testing::FileBytes;

const std::filesystem::path kJpeg = std::filesystem::path(LUMORA_TESTDATA) / "jpeg";

// Uses the overload without a damage flag, so a picture with lost scan data comes back like a
// whole one. Data that cannot be decoded makes DecodeJpeg throw LumoraError, which passes through
// to the test.
RgbImage DecodeJpegFile(const std::filesystem::path &path) {
  const std::vector<unsigned char> bytes = FileBytes(path);
  RgbImage image;
  DecodeJpeg(bytes.data(), bytes.size(), image);
  return image;
}

// PNG is lossless, so these pixels are exact and every difference measured against them comes from
// the JPEG side.
RgbImage ReferencePicture(const std::string &name) {
  const std::vector<unsigned char> bytes = FileBytes(kJpeg / "reference" / name);
  RgbImage image;
  DecodePng(bytes.data(), bytes.size(), image);
  return image;
}

// Mean absolute difference per channel; with `luma` the reference is taken as BT.601 luma.
double MeanDifference(const RgbImage &decoded, const RgbImage &reference, bool luma) {
  double sum = 0;
  // The loop is bounded by the reference alone. Callers must first assert that both pictures have
  // the same width and height, or a smaller decoded picture would be read past its end. The
  // reference must not be empty, since the sum is divided by its size.
  for (std::size_t i = 0; i < reference.pixels.size(); i += 3) {
    const std::uint8_t *r = &reference.pixels[i];
    const std::uint8_t *d = &decoded.pixels[i];
    for (int c = 0; c < 3; ++c) {
      // With luma, all three decoded channels are held against one value: a pure red reference
      // pixel (255, 0, 0) expects 76.245 in each of them.
      const double expected = luma ? 0.299 * r[0] + 0.587 * r[1] + 0.114 * r[2] : r[c];
      sum += std::abs(d[c] - expected);
    }
  }
  return sum / static_cast<double>(reference.pixels.size());
}

// The comparison is exact, with no tolerance: one pixel whose channels differ by a single level
// makes the picture count as coloured. An empty picture counts as grey.
bool ChannelsEqual(const RgbImage &image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    if (image.pixels[i] != image.pixels[i + 1] || image.pixels[i] != image.pixels[i + 2]) {
      return false;
    }
  }
  return true;
}

TEST(JpegDecode, ConformancePicturesMatchTheReference) {
  struct Case {
    const char *file;
    bool grey;
  };
  const Case cases[] = {
      {"good/baseline-420.jpg", false},   {"good/baseline-422.jpg", false},
      {"good/baseline-444.jpg", false},   {"good/progressive-420.jpg", false},
      {"good/arithmetic-420.jpg", false}, {"good/grayscale.jpg", true},
      {"cmyk/cmyk-adobe.jpg", false},     {"cmyk/ycck-adobe.jpg", false},
  };
  const RgbImage reference = ReferencePicture("testorig.png");
  ASSERT_EQ(reference.width, 227);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const RgbImage image = DecodeJpegFile(kJpeg / c.file);
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    // The mean may be off by less than 3 of 255 levels, which leaves room for lossy coding but not
    // for swapped channels or inverted CMYK.
    EXPECT_LT(MeanDifference(image, reference, c.grey), 3.0);
    // Checked both ways: the grey file must give three identical channels, and each colour file
    // must keep at least one pixel where they differ.
    EXPECT_EQ(ChannelsEqual(image), c.grey);
  }
}

TEST(JpegDecode, OrientationTagIsIgnored) {
  using Rgb = std::array<int, 3>;
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  struct Case {
    int tag;
    int width;
    int height;
    std::array<Rgb, 4> quadrants; // top-left, top-right, bottom-left, bottom-right
  };
  // The table holds the pixels as stored, not as a viewer would turn them. Tag 6 is stored 48x64
  // as green, white over red, blue; turned a quarter clockwise it would be the 64x48 red, green
  // over blue, white of tag 1. A decoder that applied the tag would fail on size for tags 5 to 8
  // and on colours for 2 to 4.
  const Case cases[] = {
      {1, 64, 48, {red, green, blue, white}}, {2, 64, 48, {green, red, white, blue}},
      {3, 64, 48, {white, blue, green, red}}, {4, 64, 48, {blue, white, red, green}},
      {5, 48, 64, {red, blue, green, white}}, {6, 48, 64, {green, white, red, blue}},
      {7, 48, 64, {white, green, blue, red}}, {8, 48, 64, {blue, red, white, green}},
  };
  for (const Case &c : cases) {
    const std::string file = "orientation/orientation-" + std::to_string(c.tag) + ".jpg";
    SCOPED_TRACE(file);
    const RgbImage image = DecodeJpegFile(kJpeg / file);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    for (int q = 0; q < 4; ++q) {
      // Samples the middle of each quadrant, away from the colour edges that JPEG coding smears.
      // For tag 1 and q = 1 (top right) this is x = 3 * 64 / 4 = 48 and y = 48 / 4 = 12.
      const int x = (q % 2 == 0 ? 1 : 3) * c.width / 4;
      const int y = (q < 2 ? 1 : 3) * c.height / 4;
      const std::uint8_t *p = image.Row(y) + x * 3;
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(p[ch], c.quadrants[q][ch], 3) << "quadrant " << q << " channel " << ch;
      }
    }
  }
}

// Only lost or garbled picture data marks a decode as damaged; a file with trailing bytes after
// its end marker, or with an unusual JFIF revision, is whole.
TEST(JpegDecode, DamagedFlagFollowsLostPictureData) {
  std::vector<unsigned char> jfif13 = FileBytes(kJpeg / "good/baseline-420.jpg");
  ASSERT_EQ(jfif13[2], 0xFF);
  ASSERT_EQ(jfif13[3], 0xE0); // APP0 JFIF: its major revision byte follows "JFIF\0"
  // Bytes 0-1 are SOI, 2-3 the APP0 marker, 4-5 its length and 6-10 the identifier, which puts the
  // major revision at 11.
  jfif13[11] = 3;
  std::vector<unsigned char> trailing = FileBytes(kJpeg / "good/baseline-420.jpg");
  trailing.insert(trailing.end(), 100, 0);
  const struct {
    const char *label;
    std::vector<unsigned char> bytes;
    bool damaged;
  } cases[] = {
      {"baseline", FileBytes(kJpeg / "good/baseline-420.jpg"), false},
      {"progressive", FileBytes(kJpeg / "good/progressive-420.jpg"), false},
      {"arithmetic", FileBytes(kJpeg / "good/arithmetic-420.jpg"), false},
      {"trailing bytes after the end", trailing, false},
      {"unknown JFIF revision", jfif13, false},
      {"truncated in the scan", FileBytes(kJpeg / "damaged/truncated-in-scan.jpg"), true},
      {"corrupt scan data", FileBytes(kJpeg / "damaged/corrupt-scan-data.jpg"), true},
  };
  for (const auto &c : cases) {
    RgbImage image;
    // Starts as the opposite of the expected value, so a decoder that never sets the flag fails in
    // every case.
    bool damaged = !c.damaged;
    DecodeJpeg(c.bytes.data(), c.bytes.size(), image, damaged);
    EXPECT_EQ(damaged, c.damaged) << c.label;
    // Damage is reported through the flag and not by an exception: even the damaged files must
    // give a picture.
    EXPECT_GT(image.width, 0) << c.label;
  }
}

// Stray bytes between the header's segments ("extraneous bytes before marker 0xdb", as some
// cameras and editors write them) hold no picture data: the picture decodes whole, to the same
// pixels as without them, and is not called damaged.
TEST(JpegDecode, JunkBetweenHeaderSegmentsIsNotDamage) {
  const std::vector<unsigned char> clean = FileBytes(kJpeg / "good/baseline-420.jpg");
  // The offsets of the file's segments: APP0 at 2, the first DQT at 20, SOS at 609.
  ASSERT_EQ(clean.size(), 5770u);
  // These checks tie the fixed offsets to the file. With another picture there, the junk could
  // land inside a segment and be real damage, so the test stops here instead.
  ASSERT_EQ(clean[20], 0xFF);
  ASSERT_EQ(clean[21], 0xDB);
  ASSERT_EQ(clean[609], 0xFF);
  ASSERT_EQ(clean[610], 0xDA);
  // Builds a new vector and leaves the clean bytes as they are. Inserting the 6 bytes of the first
  // case at 20 keeps bytes 0 to 19, moves the DQT marker to 26 and makes the file 5776 bytes long.
  const auto inserted = [&clean](std::size_t at, const std::string &bytes) {
    std::vector<unsigned char> out(clean.begin(), clean.begin() + static_cast<long>(at));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), clean.begin() + static_cast<long>(at), clean.end());
    return out;
  };
  using namespace std::string_literals;
  // The length 0x000C counts its own 2 bytes and the 10 that follow. The s suffix keeps the zero
  // bytes, at which a plain literal would end. The two literals must stay apart: in one literal
  // the E of Exif would be read as another hex digit of \x0C.
  const std::string exif = "\xFF\xE1\x00\x0C"s + "Exif\0\0II*\0"s; // a minimal APP1 segment
  const struct {
    const char *label;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"junk before a DQT segment", inserted(20, "\x00\x01junk"s)},
      {"an FF 00 pair before a DQT segment", inserted(20, "\xFF\x00"s)},
      {"junk before an APP1 (Exif) segment", inserted(20, "garbage" + exif)},
      {"junk before the scan's marker", inserted(609, "\x00\x00\x00"s)},
  };
  RgbImage reference;
  DecodeJpeg(clean.data(), clean.size(), reference);
  for (const auto &c : cases) {
    RgbImage image;
    bool damaged = true;
    DecodeJpeg(c.bytes.data(), c.bytes.size(), image, damaged);
    EXPECT_FALSE(damaged) << c.label;
    EXPECT_EQ(image.width, reference.width) << c.label;
    // No tolerance here: the same scan data decoded by the same code must give identical pixels.
    EXPECT_TRUE(image.pixels == reference.pixels) << c.label;
  }
}

// Draws the line between the two kinds of failure: a file whose headers or tables cannot be used
// throws, while one that breaks off or is garbled in the scan still gives a full-size picture.
TEST(JpegDecode, BadFilesFailAndDamagedFilesDecodeWithGreyFill) {
  for (const char *file :
       {"bad/precision-12bit.jpg", "bad/truncated-in-header.jpg", "bad/bad-huffman-table.jpg"}) {
    const std::vector<unsigned char> bytes = FileBytes(kJpeg / file);
    RgbImage image;
    EXPECT_THROW(DecodeJpeg(bytes.data(), bytes.size(), image), LumoraError) << file;
  }
  const RgbImage reference = ReferencePicture("testorig.png");
  const RgbImage corrupt = DecodeJpegFile(kJpeg / "damaged/corrupt-scan-data.jpg");
  // Only the size is compared, as garbled scan data can decode to any colours.
  EXPECT_EQ(corrupt.pixels.size(), reference.pixels.size());

  // The lost lower part of a truncated scan comes out flat mid-grey; the upper part is intact.
  const RgbImage truncated = DecodeJpegFile(kJpeg / "damaged/truncated-in-scan.jpg");
  ASSERT_EQ(truncated.width, reference.width);
  ASSERT_EQ(truncated.height, reference.height);
  const std::uint8_t *bottom = truncated.Row(truncated.height - 1);
  for (int i = 0; i < truncated.width * 3; ++i) {
    ASSERT_NEAR(bottom[i], 128, 2) << i;
  }
  // The first 32 rows, 227 * 3 * 32 = 21792 bytes. The index runs straight through the pixels,
  // which works because rows follow each other without padding.
  const std::size_t topBytes = static_cast<std::size_t>(reference.width) * 3 * 32;
  double topDifference = 0;
  for (std::size_t i = 0; i < topBytes; ++i) {
    // Both bytes are promoted to int before the subtraction, so a darker decoded value gives a
    // negative number and does not wrap.
    topDifference += std::abs(truncated.pixels[i] - reference.pixels[i]);
  }
  EXPECT_LT(topDifference / static_cast<double>(topBytes), 3.0);
}

TEST(JpegDecode, EmptyForeignOrOversizedDataFails) {
  std::vector<unsigned char> bytes = FileBytes(kJpeg / "good/baseline-420.jpg");
  RgbImage image;
  // The pointer is valid and points at a good JPEG; the size of 0 alone must make it fail.
  EXPECT_THROW(DecodeJpeg(bytes.data(), 0, image), LumoraError);
  const std::vector<unsigned char> png = FileBytes(kJpeg / "reference/testorig.png");
  EXPECT_THROW(DecodeJpeg(png.data(), png.size(), image), LumoraError);

  // A frame header claiming 20000 by 20000 pixels is refused before any pixel memory is taken.
  std::size_t sof = 2;
  // Looks for the baseline frame marker FF C0, starting after SOI. If there is none, the loop ends
  // with sof at the last byte and the assertion below stops the test before anything is
  // overwritten.
  while (sof + 1 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) {
    ++sof;
  }
  ASSERT_LT(sof + 9, bytes.size());
  // After the marker come 2 length bytes and 1 precision byte, so the height is at sof + 5 and the
  // width at sof + 7, both big-endian. 20000 is 0x4E20, written as 4E 20.
  for (std::size_t at : {sof + 5, sof + 7}) {
    bytes[at] = 20000 >> 8;
    bytes[at + 1] = 20000 & 0xFF;
  }
  // A try block instead of EXPECT_THROW, because the message matters: another LumoraError, say for
  // a broken header, must not pass as the size check.
  try {
    DecodeJpeg(bytes.data(), bytes.size(), image);
    ADD_FAILURE() << "an oversized frame was decoded";
  } catch (const LumoraError &error) {
    EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
  }
}

// A smooth picture, so that JPEG coding changes it only slightly.
RgbImage Gradient(int width, int height) {
  RgbImage image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      // Dividing by the width keeps the value below 255: in a picture 67 wide the last column gets
      // 66 * 255 / 67 = 251.
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      // Blue varies slowly around 128; at 67x45 it runs from 117 to 144. The cast would wrap once
      // x - y reached 512, so much larger pictures need another formula.
      p[2] = static_cast<std::uint8_t>(128 + (x - y) / 4);
    }
  }
  return image;
}

// The markers before the scan data, in order (0xD8 = SOI, 0xE0 = APP0, 0xDA = SOS ...).
std::vector<int> HeaderMarkers(const std::vector<unsigned char> &jpeg) {
  std::vector<int> markers;
  std::size_t at = 0;
  // Expects each segment to start right where the previous one ends. Fill or stray bytes between
  // segments would end the walk early.
  while (at + 1 < jpeg.size() && jpeg[at] == 0xFF) {
    const int marker = jpeg[at + 1];
    markers.push_back(marker);
    // SOI has no length field, so only its two marker bytes are skipped.
    if (marker == 0xD8) {
      at += 2;
      continue;
    }
    // The scan's marker is recorded before stopping, since what follows its header is coded data
    // and not segments. The second condition keeps the length bytes from being read past the end.
    if (marker == 0xDA || at + 3 >= jpeg.size()) {
      break;
    }
    // The length counts its own two bytes but not the marker. A JFIF APP0 of length 16 at offset 2
    // leads to 2 + 2 + 16 = 20.
    at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  }
  return markers;
}

// What libjpeg itself writes with only jpeg_set_defaults and jpeg_set_quality(quality, TRUE).
std::vector<unsigned char> LibjpegDefaultEncode(const RgbImage &image, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The standard handler ends the whole process on a fatal libjpeg error, so this helper must be
  // given a non-empty picture and a valid setup.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one itself and may replace it as the output grows. The
  // caller owns the final buffer.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The order matters: the defaults depend on the input colour space set above, and they load
  // standard quantisation tables that would undo an earlier jpeg_set_quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast is needed because JSAMPROW points to non-const samples; the compressor only reads
    // them.
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. The bytes are copied before the
  // free below, which is needed because jpeg_destroy_compress does not release this buffer.
  std::vector<unsigned char> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

TEST(JpegEncode, WritesLibjpegDefaultsAtTheQualityAndNothingElse) {
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
  // filled.
  const RgbImage picture = Gradient(67, 45);
  for (int quality : {70, 90, 100}) {
    SCOPED_TRACE(quality);
    std::vector<unsigned char> jpeg;
    EncodeJpeg(picture, quality, jpeg);
    EXPECT_EQ(jpeg, LibjpegDefaultEncode(picture, quality));

    // SOI, JFIF APP0, then tables and a baseline frame: no Exif APP1, no comment.
    const std::vector<int> markers = HeaderMarkers(jpeg);
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[0], 0xD8);
    EXPECT_EQ(markers[1], 0xE0);
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
    // Allowed are DQT (DB), DHT (C4), the baseline frame (C0) and SOS (DA). Any other marker
    // fails, such as a progressive frame (C2), APP1 (E1) or a comment (FE).
    for (std::size_t i = 2; i < markers.size(); ++i) {
      EXPECT_TRUE(markers[i] == 0xDB || markers[i] == 0xC4 || markers[i] == 0xC0 ||
                  markers[i] == 0xDA)
          << "marker 0x" << std::hex << markers[i];
    }
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    RgbImage decoded;
    DecodeJpeg(jpeg.data(), jpeg.size(), decoded);
    ASSERT_EQ(decoded.width, picture.width);
    ASSERT_EQ(decoded.height, picture.height);
    EXPECT_LT(MeanDifference(decoded, picture, false), 3.0);
  }
}

TEST(JpegEncode, LowerQualityGivesASmallerFileAndTheVectorIsReused) {
  const RgbImage photo = DecodeJpegFile(kJpeg / "good/baseline-444.jpg");
  std::vector<unsigned char> best;
  std::vector<unsigned char> lower;
  EncodeJpeg(photo, 100, best);
  EncodeJpeg(photo, 70, lower);
  EXPECT_LT(lower.size(), best.size());

  // Encoding again into the larger buffer keeps its memory and replaces its content.
  const unsigned char *memory = best.data();
  // The pointer can stay the same only because the new file is smaller, as checked above; output
  // beyond the vector's capacity would force it to move.
  EncodeJpeg(photo, 70, best);
  EXPECT_EQ(best, lower);
  EXPECT_EQ(best.data(), memory);
}

TEST(JpegEncode, ExiftoolSeesJfifAndNoExifOrComment) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  // A trial run: any exit code but 0 skips the test, so a machine without the tool does not report
  // a failure.
  if (testing::CaptureShell("exiftool -ver", testing::StandardError::Dropped).exitCode != 0) {
    GTEST_SKIP() << "exiftool is not installed";
  }
  testing::TempFolder folder;
  std::vector<unsigned char> jpeg;
  EncodeJpeg(Gradient(40, 30), 90, jpeg);
  const std::string path = folder / "out.jpg";
  testing::WriteBytes(path, std::string(jpeg.begin(), jpeg.end()));
  const testing::ShellResult run = testing::CaptureShell(
      "exiftool -G -s " + testing::ShellQuote(path), testing::StandardError::Dropped);
  const std::string &report = run.output;
  ASSERT_EQ(run.exitCode, 0) << report;
  EXPECT_NE(report.find("[JFIF]"), std::string::npos) << report;
  EXPECT_EQ(report.find("[EXIF]"), std::string::npos) << report;
  EXPECT_EQ(report.find("Comment"), std::string::npos) << report;
  // The line break is part of the search, so that a size such as 40x300 does not match.
  EXPECT_NE(report.find(": 40x30\n"), std::string::npos) << report;
}

TEST(JpegEncode, EmptyPictureOrBadQualityFails) {
  struct Case {
    int width;
    int height;
    int quality;
  };
  // Each side is zero on its own and then both together; the qualities 0 and 101 lie just outside
  // 1 to 100.
  for (const Case &c :
       {Case{0, 10, 90}, Case{10, 0, 90}, Case{0, 0, 90}, Case{8, 8, 0}, Case{8, 8, 101}}) {
    RgbImage image;
    image.Resize(c.width, c.height);
    // The vector starts filled, as a reused one would be. What it holds after the failure is not
    // checked, so callers cannot rely on it.
    std::vector<unsigned char> out{1, 2, 3};
    EXPECT_THROW(EncodeJpeg(image, c.quality, out), LumoraError)
        << c.width << "x" << c.height << " q" << c.quality;
  }
}

} // namespace
} // namespace lumora

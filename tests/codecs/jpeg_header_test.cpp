// The JPEG header walk: the frame header of real and encoded files, what a PDF reader could not
// show refused, every cut of the headers refused cleanly.
#include "codecs/jpeg_codec.h"
#include "codecs/jpeg_header.h"
#include "common/errors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::ReadBytes;

std::vector<unsigned char> Bytes(const std::string &text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

JpegInfo InfoOf(const std::vector<unsigned char> &bytes) {
  return ReadJpegInfo(bytes.data(), bytes.size());
}

TEST(ReadJpegInfo, ReadsTheFrameHeaderOfRealFiles) {
  const struct {
    const char *file;
    int components;
  } cases[] = {{"good/baseline-420.jpg", 3},
               {"good/baseline-444.jpg", 3},
               {"good/progressive-420.jpg", 3},
               {"good/grayscale.jpg", 1},
               {"orientation/orientation-6.jpg", 3}};
  for (const auto &c : cases) {
    const std::string bytes = ReadBytes(std::string(LUMORA_TESTDATA) + "/jpeg/" + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const JpegInfo info = InfoOf(Bytes(bytes));
    EXPECT_EQ(info.components, c.components) << c.file;
    if (std::string(c.file).rfind("good/", 0) == 0) {
      EXPECT_EQ(info.width, 227) << c.file;
      EXPECT_EQ(info.height, 149) << c.file;
    }
  }

  RgbImage image;
  image.Resize(530, 707);
  std::vector<unsigned char> encoded;
  EncodeJpeg(image, 85, encoded);
  const JpegInfo info = InfoOf(encoded);
  EXPECT_EQ(info.width, 530);
  EXPECT_EQ(info.height, 707);
  EXPECT_EQ(info.components, 3);
}

TEST(ReadJpegInfo, RejectsWhatDctDecodeCannotShow) {
  const char *files[] = {"good/arithmetic-420.jpg", "cmyk/cmyk-adobe.jpg",
                         "bad/precision-12bit.jpg", "bad/truncated-in-header.jpg"};
  for (const char *file : files) {
    const std::string bytes = ReadBytes(std::string(LUMORA_TESTDATA) + "/jpeg/" + file);
    if (bytes.empty()) {
      ADD_FAILURE() << "missing test file " << file;
      continue;
    }
    EXPECT_THROW(InfoOf(Bytes(bytes)), LumoraError) << file;
  }
  EXPECT_THROW(InfoOf(Bytes("")), LumoraError);
  EXPECT_THROW(InfoOf(Bytes("\x89PNG\r\n\x1a\n")), LumoraError);
  // A frame header that claims no height (the height would follow in a DNL segment), then the
  // scan header.
  const std::string noHeight = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x00\x00\x10\x03", 12) +
                               std::string(9, '\x01') + std::string("\xFF\xDA\x00\x02", 4);
  EXPECT_THROW(InfoOf(Bytes(noHeight)), LumoraError);
}

TEST(ReadJpegInfo, EveryTruncationOfTheHeadersFailsCleanly) {
  RgbImage image;
  image.Resize(16, 8);
  std::vector<unsigned char> encoded;
  EncodeJpeg(image, 75, encoded);
  // Fill bytes before a marker are allowed.
  std::vector<unsigned char> padded = encoded;
  padded.insert(padded.begin() + 2, {0xFF, 0xFF});
  EXPECT_EQ(InfoOf(padded).width, 16);

  // Every cut before the end of the scan header fails, whichever segment it falls in.
  std::size_t scanStart = 2;
  while (encoded[scanStart + 1] != 0xDA) {
    scanStart += 2 + ((encoded[scanStart + 2] << 8) | encoded[scanStart + 3]);
  }
  const std::size_t headersEnd =
      scanStart + 2 + ((encoded[scanStart + 2] << 8) | encoded[scanStart + 3]);
  for (std::size_t size = 0; size < headersEnd; ++size) {
    EXPECT_THROW(ReadJpegInfo(encoded.data(), size), LumoraError) << size;
  }
  EXPECT_EQ(ReadJpegInfo(encoded.data(), headersEnd).height, 8);
}

} // namespace
} // namespace lumora

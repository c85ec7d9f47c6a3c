// The PDF writer's value formatting and JPEG frame-header reading.
#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "pdfgen/pdf_document.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::ReadBytes;

TEST(PdfNumber, WritesExactDecimalsWithoutTrailingZeros) {
  const struct {
    std::int64_t hundredths;
    const char *text;
  } cases[] = {{0, "0"},
               {1105, "11.05"},
               {79805, "798.05"},
               {79800, "798"},
               {4395, "43.95"},
               {50, "0.5"},
               {1, "0.01"},
               {-50, "-0.5"},
               {-100, "-1"},
               {59600, "596"},
               {123456789, "1234567.89"}};
  for (const auto &c : cases) {
    EXPECT_EQ(PdfNumber(c.hundredths), c.text) << c.hundredths;
  }
}

TEST(PdfTextString, EscapesAndMapsToWinAnsi) {
  const struct {
    const char *utf8;
    const char *literal;
  } cases[] = {
      {"Beach (1).jpg", "(Beach \\(1\\).jpg)"},
      {"a\\b)c(", "(a\\\\b\\)c\\()"},
      {"", "()"},
      {"Caf\xC3\xA9 \xC3\xBF", "(Caf\\351 \\377)"}, // Latin-1 range
      {"\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x9C\xE2\x80\x9D", "(\\200\\205\\223\\224)"}, // € … “ ”
      {"\xE2\x80\x93\xE2\x80\x94\xC5\xB8\xE2\x84\xA2", "(\\226\\227\\237\\231)"}, // – — Ÿ ™
      {"\xC2\xA0", "(\\240)"},                                                    // no-break space
      {"\xE6\x97\xA5\xE6\x9C\xAC", "(\?\?)"},                                     // not in WinAnsi
      {"\xF0\x9F\x98\x80", "(?)"},                                                // beyond the BMP
      {"a\tb\x01\x7F", "(a?b\?\?)"},      // control characters
      {"\xC2\x85", "(?)"},                // C1 control
      {"\xC5\x81", "(?)"},                // Ł: Latin, but not WinAnsi
      {"x\xFFy", "(x?y)"},                // invalid byte
      {"\xC0\xAF", "(\?\?)"},             // overlong form
      {"\xED\xA0\x80", "(\?\?\?)"},       // surrogate
      {"\xE2\x82", "(\?\?)"},             // cut short
      {"\xE2(", "(?\\()"},                // bad continuation
      {"\xF4\x90\x80\x80", "(\?\?\?\?)"}, // beyond U+10FFFF
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PdfTextString(c.utf8), c.literal) << c.utf8;
  }
}

TEST(PdfDate, IsFourteenDigitsWithoutZone) {
  EXPECT_EQ(PdfDate({2024, 3, 5, 7, 8, 9}), "D:20240305070809");
  EXPECT_EQ(PdfDate({1999, 12, 31, 23, 59, 58}), "D:19991231235958");
}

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

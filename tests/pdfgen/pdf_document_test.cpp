// The PDF writer's value formatting.
#include "common/errors.h"
#include "pdfgen/pdf_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

// Holds PdfNumber, PdfTextString and PdfDate to the exact text they return, since that text goes
// into the PDF as it stands. The first two walk tables of inputs and print the failing input, and
// each call depends on its arguments alone, so cases can be added in any order.
TEST(PdfNumber, WritesExactDecimalsWithoutTrailingZeros) {
  const struct {
    // -50 guards the sign: integer division by 100 gives 0, which has lost the minus. 79800 loses
    // its point along with both zeros.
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
  // Single-digit fields are padded with a zero, so month 3 becomes 03.
  EXPECT_EQ(PdfDate({2024, 3, 5, 7, 8, 9}), "D:20240305070809");
  EXPECT_EQ(PdfDate({1999, 12, 31, 23, 59, 58}), "D:19991231235958");
}

} // namespace
} // namespace lumora

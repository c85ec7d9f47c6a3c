// Caption text before it is drawn: decoding as shown, Helvetica widths, the middle cut.
#include "pdfgen/caption_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace {

TEST(CaptionCharacters, ShowInvalidBytesAndControlsAsQuestionMarks) {
  const struct {
    const char *utf8;
    std::u32string shown;
  } cases[] = {
      {"Caf\xC3\xA9.jpg", U"Café.jpg"},
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", U"日😀"},
      {"a\tb\x7F", U"a?b?"},
      {"\xC2\x85x", U"?x"},         // C1 control
      {"bad\xFF.jpg", U"bad?.jpg"}, // invalid byte
      {"\xE2\x82", U"??"},          // cut short: one "?" per byte
      {"\xED\xA0\x80", U"???"},     // surrogate
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CaptionCharacters(c.utf8), c.shown) << c.utf8;
    if (c.shown.find(U'?') == std::u32string::npos) {
      EXPECT_EQ(ToUtf8(c.shown), c.utf8);
    }
  }
}

// Widths from Helvetica's published metrics; a wrong row of the table shows here.
TEST(HelveticaWidth, MatchesTheStandardMetrics) {
  EXPECT_EQ(HelveticaWidth(U"IMG_0001.jpg"),
            278 + 833 + 778 + 556 + 4 * 556 + 278 + 222 + 556 + 556);
  EXPECT_EQ(HelveticaWidth(U"Café…"), 722 + 556 + 278 + 556 + 1000);
  EXPECT_EQ(HelveticaWidth(U"日"), HelveticaWidth(U"?")); // drawn as "?"
}

TEST(ShortenCaption, CutsTheMiddleAndKeepsStartAndExtension) {
  const struct {
    std::u32string text;
    std::size_t limit; // characters that fit
    std::u32string shown;
  } cases[] = {
      {U"short.jpg", 9, U"short.jpg"},
      {U"abcdefghij.jpg", 13, U"abcd…ghij.jpg"},
      {U"abcdefghij.jpg", 12, U"abcd…hij.jpg"},
      {U"abcdefghij.jpg", 5, U"….jpg"},
      {U"abcdefghij", 7, U"abc…hij"},                  // no extension
      {U".hidden-file-name", 9, U".hid…name"},         // a leading dot is no extension
      {U"abc.a-very-long-extension", 9, U"abc.…sion"}, // an overlong one is not kept whole
      {U"abcdefghij.jpg", 3, U"a…g"},                  // not even the extension fits
      {U"abcdefghij.jpg", 0, U"…"},
      // A mark stays with its base, dropped or kept together.
      {U"ae\u0301e\u0301e\u0301xyz.jpg", 9, U"a…yz.jpg"},
      {U"xyzabe\u0301c.jpg", 9, U"xyz…c.jpg"},
  };
  for (const auto &c : cases) {
    const std::u32string shown =
        ShortenCaption(c.text, [&c](const std::u32string &text) { return text.size() <= c.limit; });
    EXPECT_EQ(ToUtf8(shown), ToUtf8(c.shown)) << ToUtf8(c.text) << " in " << c.limit;
  }
}

} // namespace
} // namespace lumora

// The strict UTF-8 decoder that the log and the PDF text share, and the unsafe name characters.
#include "common/display_text.h"
#include "common/name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace {

// Checks the decoding of one UTF-8 character from the start of a text, and which characters count
// as unsafe in a name. Each Utf8Case runs as its own test through both DecodeUtf8Char and
// Utf8CharLength, which must agree on the length; a length of 0 means the bytes are refused.
struct Utf8Case {
  const char *label;
  std::string bytes;
  char32_t code;      // expected when length > 0
  std::size_t length; // 0: not a well-formed character
};

class DecodeUtf8CharTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8CharTest, DecodesOnlyWellFormedCharacters) {
  const Utf8Case &c = GetParam();
  const Utf8Char decoded = DecodeUtf8Char(c.bytes);
  EXPECT_EQ(decoded.length, c.length) << c.label;
  // For refused bytes the code is not compared, so its value there is left open.
  if (c.length > 0) {
    EXPECT_EQ(decoded.code, c.code) << c.label;
  }
  EXPECT_EQ(Utf8CharLength(c.bytes), c.length) << c.label;
}

// The refused rows sit close to accepted ones: F4 8F BF BF is U+10FFFF, and F4 90 80 80 would be
// the very next code point. C0 AF and E0 80 AF both spell "/" in more bytes than it needs;
// accepting them would give one character several spellings.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8CharTest,
    ::testing::Values(Utf8Case{"ASCII, rest ignored", "Ab", U'A', 1},
                      Utf8Case{"two bytes", "\xC3\xA9", U'\u00E9', 2},
                      Utf8Case{"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
                      Utf8Case{"four bytes", "\xF0\x9F\x93\xB7", U'\U0001F4F7', 4},
                      Utf8Case{"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
                      Utf8Case{"empty", "", 0, 0}, Utf8Case{"lone continuation byte", "\x80", 0, 0},
                      Utf8Case{"overlong two bytes", "\xC0\xAF", 0, 0},
                      Utf8Case{"overlong three bytes", "\xE0\x80\xAF", 0, 0},
                      Utf8Case{"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
                      Utf8Case{"surrogate", "\xED\xA0\x80", 0, 0},
                      Utf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
                      Utf8Case{"cut short", "\xE2\x82", 0, 0},
                      Utf8Case{"bad continuation", "\xC3\x28", 0, 0}),
    [](const ::testing::TestParamInfo<Utf8Case> &info) { return std::to_string(info.index); });

TEST(UnsafeNameCharacters, AreTheSeparatorsAndWhatFileSystemsRefuse) {
  // A string_view made from the literal stops before its terminating zero, so the zero is not
  // tested here; the second loop expects it to be kept.
  for (const char c : std::string_view("/\\:*?\"<>;|")) {
    EXPECT_TRUE(IsUnsafeNameCharacter(static_cast<unsigned char>(c))) << c;
  }
  // Ordinary punctuation, and characters beyond ASCII whose low byte is an unsafe one
  // (U+013A, U+FF1A) are kept.
  for (const char32_t c : {U'_', U'.', U'-', U' ', U'(', U',', U'\u013A', U'\uFF1A', U'\0'}) {
    // The code is printed as a number because C++20 has no stream output for char32_t.
    EXPECT_FALSE(IsUnsafeNameCharacter(c)) << static_cast<unsigned>(c);
  }
}

} // namespace
} // namespace lumora

// Names and paths as a log shows them: readable on one line whatever bytes the file system holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora {

// One character decoded from UTF-8: its code point and its length in bytes.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0; // 0: the first byte does not begin a well-formed character
};

// The well-formed UTF-8 character at the start of `text` (strict: no overlong forms, no
// surrogates, nothing above U+10FFFF); length 0 when there is none.
Utf8Char DecodeUtf8Char(std::string_view text);

// DecodeUtf8Char(text).length.
std::size_t Utf8CharLength(std::string_view text);

bool IsValidUtf8(std::string_view text);

// The text with every byte that would not show as itself written as "\xNN" (two upper-case hex
// digits): control characters (below 0x20, 0x7F, and U+0080..U+009F, byte by byte) and bytes
// that are not part of well-formed UTF-8. Everything else, valid non-ASCII UTF-8 included, stays
// as it is, so an ordinary name is unchanged and a name never spans lines.
std::string DisplayText(std::string_view text);

} // namespace lumora

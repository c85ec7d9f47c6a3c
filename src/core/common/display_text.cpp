// Escaping of control characters and malformed UTF-8 for the log (see the header).
#include "common/display_text.h"

namespace lumora {

// Decodes UTF-8 strictly, one character at a time, and builds on that a validity test and an
// escaped form for display. A length of 0 means malformed or empty text, and callers must handle
// it before they advance, or their loops would not end. Utf8CharLength, IsValidUtf8 and
// DisplayText all rest on DecodeUtf8Char, so they agree on what is well formed.
Utf8Char DecodeUtf8Char(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {}; // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
  }
  if (text.size() < length) {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) {
      return {};
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, this gives the smallest code point that needs so many bytes. E0 80 80
  // decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives the surrogate D800, and
  // F4 90 80 80 gives 0x110000, past the end.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {};
  }
  return {c, length};
}

std::size_t Utf8CharLength(std::string_view text) {
  return DecodeUtf8Char(text).length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8CharLength(text);
    if (length == 0) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

std::string DisplayText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  };
  while (!text.empty()) {
    const std::size_t length = Utf8CharLength(text);
    const auto lead = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      escape(lead); // one stray byte; the bytes after it are looked at afresh
      text.remove_prefix(1);
      continue;
    }
    // U+0080 to U+009F are control characters too, encoded as C2 80 to C2 9F. Each byte is
    // escaped, so U+0085 becomes \xC2\x85. Reading text[1] is within bounds because a valid C2
    // lead has length 2.
    const bool control =
        lead < 0x20 || lead == 0x7F || (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
    if (control) {
      for (std::size_t k = 0; k < length; ++k) {
        escape(static_cast<unsigned char>(text[k]));
      }
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

} // namespace lumora

// The conversions between UTF-8 and UTF-16 with the system's own converters.
#include "common/utf16_windows.h"

#include <windows.h>

namespace lumora {

std::optional<std::wstring> Utf16(const std::string &text) {
  // The converter fails on a size of 0, which would make empty text look like invalid UTF-8.
  if (text.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(text.size());
  // Without a buffer the call only measures; the explicit size keeps a terminator out of the
  // count.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t *text, std::size_t size) {
  if (size == 0) {
    return {};
  }
  const int wideSize = static_cast<int>(size);
  // With flags 0 an unpaired surrogate becomes U+FFFD instead of an error, so such text does not
  // convert back unchanged.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, wideSize, nullptr, 0, nullptr, nullptr);
  // A failed conversion gives the same empty string as empty input.
  if (length <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wideSize, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

} // namespace lumora

// UTF-8, the text of the engine, and UTF-16, the text of the Windows system calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumora {

// nullopt (the last error ERROR_NO_UNICODE_TRANSLATION) for bytes that are not UTF-8, rather
// than a text with replacement characters: for a file name, that would open some other file.
std::optional<std::wstring> Utf16(const std::string &text);

// `size` UTF-16 units from `text`.
std::string Utf8(const wchar_t *text, std::size_t size);

} // namespace lumora

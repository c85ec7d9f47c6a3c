// The path rules that differ between Windows and the other systems, each defined in
// paths_posix.cpp or paths_windows.cpp; paths.cpp builds the shared rules on them.
#pragma once

#include "common/display_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora {

// The units NameLength counts for one well-formed character: its bytes on POSIX, its UTF-16
// code units on Windows.
std::size_t NameUnits(const Utf8Char &c);

// True for the characters that end a folder part: "/" everywhere, "\" and ":" on Windows.
bool IsPathDelimiter(char c);

// Length of the root at the start of an absolute path ("/" on Linux; "C:\", "C:",
// "\\server\share\" or "\" on Windows), 0 for a relative one.
std::size_t RootLength(std::string_view path);

// A path whose root is a lone separator, as the system reads it: on Windows on the current
// folder's drive (or share), elsewhere as it stands.
std::string OnCurrentRoot(std::string_view path, std::string_view currentFolder);

// A root as NormalizePath writes it: on Windows with backslashes and ending in one ("C:" alone is
// the drive's root, "\\server\share" the share's); elsewhere as it is.
std::string NormalRoot(std::string root);

} // namespace lumora

// Path text rules shared by every run: separators, roots, hidden names, the file-name part and
// the extension. The one place where the text rules of Linux and Windows differ. Paths are UTF-8
// byte strings; on Linux the separator is "/", on Windows "\" (and "/").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

bool IsPathSeparator(char c); // "/" everywhere, "\" on Windows (no drive colon)

// A path that names its own root: "/" first on Linux; a drive letter and colon first on Windows
// ("C:" or longer). A path from the current drive's root or a network path does not count.
bool IsAbsolutePath(std::string_view path);

// A drive's root on Windows ("C:", "C:\" or "C:/"); never on Linux, where the one root is "/".
bool IsDriveRoot(std::string_view path);

// A name that the file manager hides by its text alone: a dot-file on Linux. Windows hides by a
// file attribute, which the folder listing reports instead.
bool IsHiddenName(std::string_view name);

// The most a file or folder name may hold, as NameLength counts it: 255 bytes on Linux, 255
// UTF-16 units on Windows.
inline constexpr std::size_t kMaxNameLength = 255;

// The length of a name as the file system counts it: bytes on Linux, UTF-16 units on Windows.
std::size_t NameLength(std::string_view name);

// The longest start of `name` whose NameLength is at most `length`, cut between two characters
// (a byte that is not part of well-formed UTF-8 counts as a character of its own).
std::string_view NameStart(std::string_view name, std::size_t length);

// The folder path with one separator appended unless it already ends in one ("/"; on Windows
// "\" or "/"). On Linux a trailing "\" is part of the name and gets a "/" after it.
std::string AppendSeparator(std::string_view folder);
// The folder without the separators it ends in, as a message names it; a root keeps its own.
std::string WithoutTrailingSeparator(std::string_view folder);

// The text after the last separator (or drive colon on Windows); the whole text if none.
std::string FileNamePart(std::string_view path);

// Everything up to and including the last separator; empty if there is none.
std::string FolderPart(std::string_view path);

// The extension: from the last dot of the file-name part to the end, dot included; empty when
// the name has no dot.
std::string ExtensionOf(std::string_view path);

// The path without its extension (as ExtensionOf defines it).
std::string WithoutExtension(std::string_view path);

// ASCII upper case of letters a to z only; every other byte unchanged.
std::string UpperAscii(std::string_view text);

// The absolute, lexically normal form of a folder path: a relative path is taken from
// `currentFolder`; ".", ".." and repeated or trailing separators are resolved ("/a/./b//../c/"
// gives "/a/c"); ".." at a root stays at the root, and a root stays a root ("/" on Linux, "C:\"
// or "\\server\share\" on Windows). Links are not followed. On Windows "/" counts as "\" and the
// result uses "\".
std::string NormalizePath(std::string_view path, std::string_view currentFolder);

// Leading and trailing characters of code 32 or below removed.
std::string TrimControlAndBlank(std::string_view text);

} // namespace lumora

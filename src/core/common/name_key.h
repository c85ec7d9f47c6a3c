// When two file names are one name: on Windows, macOS and the FAT and exFAT file systems of
// cards and sticks, names that differ only in the case of their letters (in any script) name one
// file, and macOS also takes a name written composed (NFC) and decomposed (NFD) as one.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The name in a form that is equal for two names exactly when some such file system takes them
// for one: canonically decomposed, simply case-folded, decomposed again and put in canonical
// order. Bytes that are not well-formed UTF-8 stay as they are. Only for comparing: never
// written as a name.
std::string NameKey(std::string_view name);

} // namespace lumora

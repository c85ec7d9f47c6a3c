// Rules for names a user types: which characters a file name made from them may not hold.
#pragma once

#include <string_view>

namespace lumora {

// Separators and the characters some file systems refuse. A rename's base name has each one
// replaced by "_", so that the name cannot leave its folder or fail on any file system; the
// window refuses them as they are typed.
inline constexpr std::string_view kUnsafeNameCharacters = "/\\:*?\"<>;|";

constexpr bool IsUnsafeNameCharacter(char32_t c) {
  return c < 0x80 && kUnsafeNameCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace lumora

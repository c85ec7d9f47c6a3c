// The Unicode tables NameKey works from, generated at build time from the Unicode Character
// Database (cmake/name_key_tables.py); each sorted by its code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace lumora {

struct CodeMapping {
  char32_t code;
  char32_t mapped;
};

// A code point's full canonical decomposition: `length` parts from `first` in
// kDecompositionParts.
struct Decomposition {
  char32_t code;
  std::uint16_t first;
  std::uint8_t length;
};

struct CodeClass {
  char32_t code;
  std::uint8_t combiningClass;
};

extern const CodeMapping kSimpleCaseFolding[];
extern const std::size_t kSimpleCaseFoldingSize;
extern const char32_t kDecompositionParts[];
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionsSize;
extern const CodeClass kCombiningClasses[];
extern const std::size_t kCombiningClassesSize;

} // namespace lumora

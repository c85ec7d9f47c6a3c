// NameKey (see the header): UTF-8 to code points, canonical decomposition with the Hangul
// syllables worked out, simple case folding, canonical ordering, back to UTF-8.
#include "common/name_key.h"

#include "common/display_text.h"
#include "common/name_key_tables.h"

#include <algorithm>
#include <vector>

namespace lumora {
namespace {

// A byte that is not part of well-formed UTF-8 travels as a value above every code point.
constexpr char32_t kRawByte = 0x110000;

// The Hangul syllables decompose by arithmetic, not by table.
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;
constexpr char32_t kLeadFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
constexpr char32_t kTrailFirst = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailCount = 28;

template <typename Entry> const Entry *Find(const Entry *table, std::size_t size, char32_t code) {
  const Entry *end = table + size;
  const Entry *at =
      std::lower_bound(table, end, code, [](const Entry &e, char32_t c) { return e.code < c; });
  return at != end && at->code == code ? at : nullptr;
}

void Decompose(char32_t code, std::vector<char32_t> &out) {
  if (code >= kHangulFirst && code < kHangulFirst + kHangulCount) {
    const char32_t index = code - kHangulFirst;
    out.push_back(kLeadFirst + index / (kVowelCount * kTrailCount));
    out.push_back(kVowelFirst + (index % (kVowelCount * kTrailCount)) / kTrailCount);
    if (index % kTrailCount != 0) {
      out.push_back(kTrailFirst + index % kTrailCount);
    }
    return;
  }
  if (const Decomposition *d = Find(kDecompositions, kDecompositionsSize, code)) {
    out.insert(out.end(), kDecompositionParts + d->first,
               kDecompositionParts + d->first + d->length);
    return;
  }
  out.push_back(code);
}

char32_t Folded(char32_t code) {
  const CodeMapping *m = Find(kSimpleCaseFolding, kSimpleCaseFoldingSize, code);
  return m != nullptr ? m->mapped : code;
}

std::uint8_t CombiningClass(char32_t code) {
  const CodeClass *c = Find(kCombiningClasses, kCombiningClassesSize, code);
  return c != nullptr ? c->combiningClass : 0;
}

// Canonical ordering: each run of combining marks sorted by class, equal classes kept in order.
void OrderMarks(std::vector<char32_t> &codes) {
  auto start = codes.begin();
  while (start != codes.end()) {
    start = std::find_if(start, codes.end(), [](char32_t c) { return CombiningClass(c) != 0; });
    const auto end =
        std::find_if(start, codes.end(), [](char32_t c) { return CombiningClass(c) == 0; });
    std::stable_sort(start, end,
                     [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
    start = end;
  }
}

void AppendUtf8(char32_t code, std::string &out) {
  if (code >= kRawByte) {
    out.push_back(static_cast<char>(code - kRawByte));
  } else if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

} // namespace

std::string NameKey(std::string_view name) {
  std::vector<char32_t> decomposed;
  while (!name.empty()) {
    const Utf8Char c = DecodeUtf8Char(name);
    if (c.length == 0) {
      decomposed.push_back(kRawByte + static_cast<unsigned char>(name.front()));
      name.remove_prefix(1);
      continue;
    }
    Decompose(c.code, decomposed);
    name.remove_prefix(c.length);
  }
  // A folded letter can have a decomposition of its own; decomposing it again keeps the key
  // decomposed throughout.
  std::vector<char32_t> codes;
  codes.reserve(decomposed.size());
  for (const char32_t code : decomposed) {
    if (code >= kRawByte) {
      codes.push_back(code);
    } else {
      Decompose(Folded(code), codes);
    }
  }
  OrderMarks(codes);
  std::string key;
  key.reserve(codes.size());
  for (const char32_t code : codes) {
    AppendUtf8(code, key);
  }
  return key;
}

} // namespace lumora

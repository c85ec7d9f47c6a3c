// Name order for the picture list and the archive (see the header).
#include "common/natural_order.h"

namespace lumora {

namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

unsigned char FoldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The run of digits starting at `at` without its leading zeros; `at` moves past the run.
std::string_view DigitRun(std::string_view text, std::size_t &at) {
  while (at < text.size() && text[at] == '0') {
    ++at;
  }
  const std::size_t first = at;
  while (at < text.size() && IsDigit(static_cast<unsigned char>(text[at]))) {
    ++at;
  }
  return text.substr(first, at - first);
}

// -1, 0 or 1. Names are taken as sequences of single characters and whole digit runs; a digit
// run meets a character only at its first digit, which no other character equals, so the
// sequences compare consistently and the order is a strict weak one.
int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (IsDigit(ca) && IsDigit(cb)) {
      const std::string_view na = DigitRun(a, i);
      const std::string_view nb = DigitRun(b, j);
      if (na.size() != nb.size()) {
        return na.size() < nb.size() ? -1 : 1;
      }
      if (const int c = na.compare(nb); c != 0) {
        return c < 0 ? -1 : 1;
      }
      continue;
    }
    if (FoldCase(ca) != FoldCase(cb)) {
      return FoldCase(ca) < FoldCase(cb) ? -1 : 1;
    }
    ++i;
    ++j;
  }
  if (i == a.size()) {
    return j == b.size() ? 0 : -1;
  }
  return 1;
}

} // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int c = CompareNatural(a, b);
  return c != 0 ? c < 0 : a < b;
}

} // namespace lumora

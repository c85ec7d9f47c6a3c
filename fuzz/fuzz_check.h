// Checks shared by the fuzz targets: a failed check aborts, so that libFuzzer keeps the input.
#pragma once

#include "common/errors.h"
#include "common/rgb_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace lumora::fuzz {

// Pictures whose header claims more pixels than this are not decoded by the targets: decoding
// them spends seconds filling a buffer of up to 805 MB (kMaxPixels) from a few bytes of data,
// which teaches the fuzzer nothing and trips its time limit. Decoders see every other input.
inline constexpr std::uint64_t kMaxFuzzPixels = std::uint64_t{1} << 22;

inline void Require(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// What every successful decode promises: a non-empty picture within the pixel limit whose
// buffer holds exactly width x height RGB pixels.
inline void CheckDecoded(const RgbImage &image) {
  Require(image.width > 0 && image.height > 0, "decoded picture has no size");
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  Require(pixels <= kMaxPixels, "decoded picture exceeds kMaxPixels");
  Require(image.pixels.size() == pixels * 3, "pixel buffer does not match the picture size");
}

// Runs one decoder on the input: success or LumoraError are the only allowed outcomes; any
// other exception escapes and ends the run as a crash. Returns whether the decode succeeded.
template <typename Decoder>
bool DecodeChecked(Decoder decode, const unsigned char *data, std::size_t size, RgbImage &out) {
  try {
    decode(data, size, out);
  } catch (const LumoraError &) {
    return false;
  }
  CheckDecoded(out);
  return true;
}

} // namespace lumora::fuzz

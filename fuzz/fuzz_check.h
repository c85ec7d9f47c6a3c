// Checks shared by the fuzz targets: a failed check aborts, so that libFuzzer keeps the input.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"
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

// The sink of the row decoders' targets: keeps the picture whole, refuses one whose header claims
// more than kMaxFuzzPixels, and asks for the orientation so that its reading is fuzzed too.
class CappedImageSink : public ImageSink {
public:
  explicit CappedImageSink(RgbImage &image) : ImageSink(image) {}
  bool WantsOrientation() const override { return true; }
  PixelSize Needed(int width, int height) override {
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxFuzzPixels) {
      throw LumoraError("larger than the fuzz targets decode");
    }
    return ImageSink::Needed(width, height);
  }
};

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

// Runs a decoder that also reads the embedded colour profile, then the conversion to sRGB that
// the profile asks for: the profile is bounded, the decoded pixels are those of the decode
// without profile, and the conversion keeps the picture's size.
template <typename Decoder>
void DecodeProfileChecked(Decoder decode, const unsigned char *data, std::size_t size,
                          const RgbImage &withoutProfile) {
  RgbImage image;
  EmbeddedProfile profile;
  try {
    decode(data, size, image, profile);
  } catch (const LumoraError &) {
    Require(false, "the decode with profile failed where the decode without succeeded");
  }
  CheckDecoded(image);
  Require(profile.icc.size() <= kMaxProfileSize, "profile beyond kMaxProfileSize");
  Require(profile.icc.empty() || profile.problem.empty(), "a profile kept with a problem");
  SrgbConversion conversion;
  conversion.Prepare(profile);
  if (!conversion.Active()) {
    Require(image.pixels == withoutProfile.pixels || !profile.problem.empty() ||
                profile.icc.empty(),
            "pixels changed without a conversion");
  }
  conversion.Apply(image);
  CheckDecoded(image);
  Require(image.width == withoutProfile.width && image.height == withoutProfile.height,
          "the conversion changed the picture's size");
}

// Runs a row decoder that reads the colour profile too (`decode(bytes, sink, profile)`) on the
// input, into a capped sink, then the conversion to sRGB that the profile asks for. For
// LLVMFuzzerTestOneInput: always 0.
template <typename Decoder>
int DecodeRowsAndConvert(Decoder decode, const unsigned char *data, std::size_t size) {
  RgbImage image;
  CappedImageSink sink(image);
  EmbeddedProfile profile;
  const ByteSource bytes(data, size);
  try {
    decode(bytes, sink, profile);
  } catch (const LumoraError &) {
    return 0;
  }
  CheckDecoded(image);
  SrgbConversion toSrgb;
  toSrgb.Prepare(profile);
  toSrgb.Apply(image);
  return 0;
}

} // namespace lumora::fuzz

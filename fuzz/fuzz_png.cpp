// libFuzzer target: the PNG decoder on arbitrary bytes.
#include "codecs/png_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

std::uint64_t ReadBe32(const std::uint8_t *p) {
  return (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) | (std::uint64_t{p[2]} << 8) |
         p[3];
}

// The size the IHDR chunk claims, 0 when the data does not start with one.
std::uint64_t ClaimedPixels(const std::uint8_t *data, std::size_t size) {
  if (size < 24 || data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') {
    return 0;
  }
  return ReadBe32(data + 16) * ReadBe32(data + 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (ClaimedPixels(data, size) > lumora::fuzz::kMaxFuzzPixels) {
    return -1; // not added to the corpus
  }
  lumora::RgbImage image;
  const auto plain = [](const unsigned char *d, std::size_t n, lumora::RgbImage &out) {
    lumora::DecodePng(d, n, out);
  };
  if (!lumora::fuzz::DecodeChecked(plain, data, size, image)) {
    return 0;
  }
  // The same data read with its colour profile, which is then applied.
  const auto withProfile = [](const unsigned char *d, std::size_t n, lumora::RgbImage &out,
                              lumora::EmbeddedProfile &profile) {
    lumora::DecodePng(d, n, out, profile);
  };
  lumora::fuzz::DecodeProfileChecked(withProfile, data, size, image);
  return 0;
}

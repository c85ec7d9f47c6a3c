// libFuzzer target: the BMP reader on arbitrary bytes.
#include "codecs/bmp_reader.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  lumora::RgbImage image;
  const auto plain = [](const unsigned char *d, std::size_t n, lumora::RgbImage &out) {
    lumora::DecodeBmp(d, n, out);
  };
  if (!lumora::fuzz::DecodeChecked(plain, data, size, image)) {
    return 0;
  }
  // The same data read with its colour profile, which is then applied.
  const auto withProfile = [](const unsigned char *d, std::size_t n, lumora::RgbImage &out,
                              lumora::EmbeddedProfile &profile) {
    lumora::DecodeBmp(d, n, out, profile);
  };
  lumora::fuzz::DecodeProfileChecked(withProfile, data, size, image);
  return 0;
}

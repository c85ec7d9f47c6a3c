// libFuzzer target: the PNG decoder on arbitrary bytes.
#include "codecs/png_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  lumora::RgbImage image;
  lumora::fuzz::DecodeChecked(lumora::DecodePng, data, size, image);
  return 0;
}

// libFuzzer target: the BMP reader on arbitrary bytes.
#include "codecs/bmp_reader.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  lumora::RgbImage image;
  lumora::fuzz::DecodeChecked(lumora::DecodeBmp, data, size, image);
  return 0;
}

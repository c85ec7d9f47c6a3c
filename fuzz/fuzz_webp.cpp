// libFuzzer target: the WebP decoder on arbitrary bytes, its colour profile applied.
#include "codecs/webp_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return lumora::fuzz::DecodeRowsAndConvert(
      [](const lumora::ByteSource &bytes, auto &sink, lumora::EmbeddedProfile &profile) {
        std::string partTaken;
        lumora::DecodeWebpRows(bytes, sink, partTaken, &profile);
      },
      data, size);
}

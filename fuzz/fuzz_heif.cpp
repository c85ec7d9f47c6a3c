// libFuzzer target: the HEIF (HEIC and AVIF) decoder on arbitrary bytes, its colour profile
// applied.
#include "codecs/heif_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return lumora::fuzz::DecodeRowsAndConvert(
      [](const lumora::ByteSource &bytes, auto &sink, lumora::EmbeddedProfile &profile) {
        lumora::DecodeHeifRows(bytes, sink, &profile);
      },
      data, size);
}

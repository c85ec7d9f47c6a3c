// libFuzzer target: the TIFF decoder on arbitrary bytes, its colour profile applied.
#include "codecs/tiff_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes the bytes into one image through a row sink, checks that image, then runs the colour
// conversion prepared from the profile handed to the decode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  lumora::RgbImage image;
  lumora::fuzz::CappedImageSink sink(image);
  lumora::EmbeddedProfile profile;
  [[maybe_unused]] std::string partTaken;
  const lumora::ByteSource bytes(data, size);
  try {
    lumora::DecodeTiffRows(bytes, sink, partTaken, &profile);
  } catch (const lumora::LumoraError &) {
    // A LumoraError is an accepted outcome; an exception of another type escapes and ends the run
    // as a crash.
    return 0;
  }
  lumora::fuzz::CheckDecoded(image);
  lumora::SrgbConversion toSrgb;
  toSrgb.Prepare(profile);
  toSrgb.Apply(image);
  return 0;
}

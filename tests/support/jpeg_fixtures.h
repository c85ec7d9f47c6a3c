// JPEG files as cameras and tools really write them, made from a clean file of the corpus.
#pragma once

#include <string>

namespace lumora::testing {

// The JPEG with stray bytes before its first DQT segment, as some cameras and editors leave
// them: libjpeg warns "extraneous bytes before marker 0xdb", and every byte of picture data is
// still there. Empty when the file has no DQT segment among its header segments.
inline std::string WithHeaderJunk(const std::string &jpeg) {
  // Walks the segments after SOI (each "FF xx" with a two-byte length) up to the first DQT.
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) {
      return {};
    }
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDB) {
      return jpeg.substr(0, at) + std::string("\x00\x01junk", 6) + jpeg.substr(at);
    }
    if (marker == 0xDA) {
      return {};
    }
    at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8) +
          static_cast<unsigned char>(jpeg[at + 3]);
  }
  return {};
}

} // namespace lumora::testing

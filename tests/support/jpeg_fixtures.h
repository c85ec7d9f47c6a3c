// JPEG files as cameras and tools really write them, made from a clean file of the corpus.
#pragma once

#include <cstdint>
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

// The content of an Exif APP1 segment as cameras write it (after the segment's length): "Exif"
// and two zeros, the TIFF header in the given byte order, then IFD0 at TIFF offset 8 with four
// entries in tag order: ImageWidth, Orientation (one SHORT), XResolution (a RATIONAL after the
// IFD) and ResolutionUnit. The offsets below are into the returned content.
inline constexpr std::size_t kExifIfdOffsetAt = 10;   // TIFF header: IFD0's offset (32 bits)
inline constexpr std::size_t kExifEntryCountAt = 14;  // IFD0: number of entries (16 bits)
inline constexpr std::size_t kExifOrientationAt = 28; // IFD0's second entry: the Orientation
inline constexpr std::size_t kExifEntriesEnd = 64;    // after the fourth entry
inline std::string ExifContent(int orientation, bool littleEndian) {
  std::string b("Exif\0\0", 6);
  const auto put = [&b, littleEndian](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (littleEndian ? i : bytes - 1 - i);
      b += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  b += littleEndian ? "II" : "MM";
  put(42, 2);
  put(8, 4);
  put(4, 2);
  // One entry: tag, type, count and the four bytes of its value field (a value of up to four
  // bytes, in the entry's byte order, or an offset).
  const auto entry = [&put](std::uint32_t tag, std::uint32_t type, std::uint32_t value,
                            int valueBytes) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    put(value, valueBytes);
    put(0, 4 - valueBytes);
  };
  entry(0x0100, 3, 640, 2);                                     // ImageWidth, SHORT
  entry(0x0112, 3, static_cast<std::uint32_t>(orientation), 2); // Orientation, SHORT
  entry(0x011A, 5, 62, 4);                                      // XResolution, at offset 62
  entry(0x0128, 3, 2, 2);                                       // ResolutionUnit, SHORT
  put(0, 4);                                                    // no IFD1
  put(72, 4);
  put(1, 4);
  return b;
}

// An APP1 segment (marker and length) around `content`.
inline std::string App1Segment(const std::string &content) {
  const std::size_t length = content.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>((length >> 8) & 0xFF) +
         static_cast<char>(length & 0xFF) + content;
}

// The JPEG with `segments` (whole segments, marker and length included) right after its SOI
// marker, where cameras put their Exif segment.
inline std::string WithSegments(const std::string &jpeg, const std::string &segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

} // namespace lumora::testing

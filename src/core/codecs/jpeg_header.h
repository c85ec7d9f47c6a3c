// The one walk over a JPEG file's marker segments, from SOI to the start of the scan, that the
// engine reads JPEG headers with: the frame header a PDF image object needs, and the APP1 segment
// that holds the Exif data. The picture itself is libjpeg's (jpeg_codec.h).
#pragma once

#include <cstddef>
#include <functional>

namespace lumora {

// Calls visit(marker, content, length) for each marker segment with a length, in order, with the
// segment's content after its length field, until the start of the scan (not visited) or until
// visit returns false. Fill bytes before a marker are skipped. Throws LumoraError for data that
// is not a JPEG file or whose headers are cut short or damaged before the scan.
void WalkJpegSegments(const unsigned char *data, std::size_t size,
                      const std::function<bool(unsigned char marker, const unsigned char *content,
                                               std::size_t length)> &visit);

// What a PDF image object needs to know about a JPEG stream, read from its frame header.
struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0; // 1 (grey) or 3 (colour)
};

// Walks the JPEG markers through the frame header to the start of the scan. Throws LumoraError
// for data that is not a JPEG a PDF reader can show with DCTDecode (headers cut short, no frame
// header, 12-bit, lossless, arithmetic coding, CMYK).
JpegInfo ReadJpegInfo(const unsigned char *data, std::size_t size);

} // namespace lumora

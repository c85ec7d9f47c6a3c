// Our own BMP reader: Windows v3/v4/v5 and OS/2 headers, 1/2/4/8/16/24/32 bits, RLE4/RLE8,
// BITFIELDS. Every size and offset is checked against the data before anything is read.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"
#include "common/rgb_image.h"

#include <cstddef>

namespace lumora {

// The picture in bands of rows from the top, the stored rows of each band read together where
// they lie in the file; the profile a v5 header embeds in `profile` when given. A run-length
// compressed picture is decoded whole first (within kWholePictureLimit), its runs read in order.
void DecodeBmpRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile);

// Decodes a whole BMP file held in memory into `out` (RGB, alpha composited onto white).
// Throws LumoraError when the data is not a BMP it can read.
void DecodeBmp(const unsigned char *data, std::size_t size, RgbImage &out);
// The same, with the profile a v5 header embeds in `profile`.
void DecodeBmp(const unsigned char *data, std::size_t size, RgbImage &out,
               EmbeddedProfile &profile);

} // namespace lumora

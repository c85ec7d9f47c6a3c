// PNG decoding through libpng: every colour type and depth, tRNS, 16-bit (scaled), interlace;
// alpha composited onto white.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"
#include "common/rgb_image.h"

#include <cstddef>

namespace lumora {

// The picture in bands of rows (an interlaced one is decoded whole first, within
// kWholePictureLimit); the profile of the first iCCP chunk in `profile` when given.
void DecodePngRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile);

// The whole picture into `out`. Throws LumoraError when libpng rejects the data or the picture
// is larger than kWholePictureLimit.
void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out);
// The same, with the profile of the first iCCP chunk in `profile`.
void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out,
               EmbeddedProfile &profile);

} // namespace lumora

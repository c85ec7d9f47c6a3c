// PNG decoding through libpng: every colour type and depth, tRNS, 16-bit (scaled), interlace;
// alpha composited onto white.
#pragma once

#include "common/rgb_image.h"

#include <cstddef>

namespace lumora {

// Throws LumoraError when libpng rejects the data or the picture is larger than kMaxPixels.
void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out);

} // namespace lumora

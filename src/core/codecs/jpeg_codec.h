// JPEG through libjpeg(-turbo)'s jpeglib.h: full-size decode with the default settings (grey
// to three equal channels, CMYK/YCCK to RGB) and baseline encoding at a given quality.
#pragma once

#include "codecs/colour_profile.h"
#include "common/rgb_image.h"

#include <cstddef>
#include <vector>

namespace lumora {

// Throws LumoraError on libjpeg's fatal errors (no exit(), nothing leaked) and for pictures
// larger than kMaxPixels. Warnings (damaged scan data) do not fail the decode.
void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out);
// The same, with `damaged` set when libjpeg warned of lost picture data (a file cut off in its
// scan, corrupt entropy-coded data): the picture is whole in size, but part of it is made up.
void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out, bool &damaged);
// The same, with the embedded ICC profile (APP2 "ICC_PROFILE" chunks, joined in their sequence
// order) in `profile`. CMYK and YCCK pictures are converted through a CMYK profile here, as their
// pixels do not reach the caller; `profile` is then left empty.
void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out, bool &damaged,
                EmbeddedProfile &profile);

// Encodes exactly what jpeg_set_defaults + jpeg_set_quality(quality, TRUE) gives for three RGB
// components: JFIF header, no other markers. `out` is replaced (its capacity is reused).
// Throws LumoraError for an empty picture.
void EncodeJpeg(const RgbImage &image, int quality, std::vector<unsigned char> &out);

} // namespace lumora

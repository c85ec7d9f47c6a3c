// TIFF through libtiff: 1 to 16 bits, grey, RGB, palette, CMYK (through its profile), with or
// without alpha, in strips or tiles, with any compression libtiff decodes; of a multi-page file
// its first page.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"

#include <string>

namespace lumora {

// The first page in bands of rows to `sink`: strips are read row by row, tiles one row of tiles
// at a time, so that memory follows the width, not the area. Layouts libtiff only reads through
// its RGBA interface (planes stored apart, YCbCr without JPEG, CIE Lab ...) go through it in
// bands of strips or tiles, each band within kWholePictureLimit. `partTaken` is "first page of
// N only" for a file of N pages, else empty; the ICC profile (of an RGB or grey page) in
// `profile` when given. A sink that wants the orientation is given the Orientation tag. Throws
// LumoraError with the reason when the data is not a TIFF picture libtiff can decode.
void DecodeTiffRows(const ByteSource &bytes, RowSink &sink, std::string &partTaken,
                    EmbeddedProfile *profile);

} // namespace lumora

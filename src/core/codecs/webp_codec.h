// WebP through libwebp: lossy and lossless, with alpha composited onto white; of an animation
// its first frame.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"

#include <string>

namespace lumora {

// The picture in bands of rows to `sink`. A still picture is decoded at the size the sink needs
// (libwebp's rescaler reduces it while decoding), so only a picture wanted at full size is held
// whole, within kWholePictureLimit; an animation's first frame is composed on its whole canvas,
// within the same limit. `partTaken` is "first frame of N only" for an animation of N frames,
// else empty; the ICCP chunk's profile in `profile` when given. Throws LumoraError with the
// reason when the data is not a WebP picture libwebp can decode.
void DecodeWebpRows(const ByteSource &bytes, RowSink &sink, std::string &partTaken,
                    EmbeddedProfile *profile);

} // namespace lumora

// HEIF pictures (HEIC through libde265, AVIF through the AV1 decoder) through libheif: the
// primary picture with the file's own geometry (rotation, mirror, clean aperture) applied, a grid
// composed into one picture, 10 and 12 bits reduced to 8, alpha composited onto white.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"

namespace lumora {

// The primary picture in bands of rows to `sink`. libheif decodes a picture whole, so its size
// is checked against kWholePictureLimit from the file's header before anything is decoded. The
// embedded ICC profile, or the profile an nclx colour description stands for, in `profile` when
// given. A sink that wants the camera orientation is given the Exif Orientation of a file that
// turns and mirrors nothing itself (a file that does already stands as its Exif tag says).
// Throws LumoraError with the reason when the data is not a HEIF picture libheif can decode.
void DecodeHeifRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile);

} // namespace lumora

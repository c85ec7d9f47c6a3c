// The decode stage of a picture's pass (see ConvertPicture): reads the file and hands its picture
// to a RowSink in bands of rows.
#pragma once

#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"
#include "picture/picture.h"

#include <atomic>
#include <string>

namespace lumora {

// Reads the file and hands its picture to `sink`, the decoder chosen by the extension, not the
// content: a foreign content is the decoder's error. A file up to 16 MiB is read whole into
// bitmap.fileBuffer first, a larger one in chunks as the decoder goes. Resets the bitmap's
// depth, damage flag, part taken and colour conversion, and sets the damage flag and the part
// taken as the decoder finds them. bitmap.sourceDigest is the SHA-256 of the whole file as it
// was read with `keepDigest`, nothing without. `sourceRead` as for LoadPicture.
void DecodePictureFile(const std::string &path, WorkBitmap &bitmap, RowSink &sink,
                       EmbeddedProfile &profile, std::atomic<bool> *sourceRead,
                       bool keepDigest = false);

} // namespace lumora

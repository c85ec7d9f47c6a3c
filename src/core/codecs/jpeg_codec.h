// JPEG through libjpeg(-turbo)'s jpeglib.h: decoding in bands of scanlines with the default
// settings (grey to three equal channels, CMYK/YCCK to RGB), reduced by the DCT scaling when the
// caller needs less than the full size, and baseline encoding at a given quality, whole or in
// bands of rows.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/colour_profile.h"
#include "codecs/row_sink.h"
#include "common/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

// The picture in bands of rows to `sink`, reduced by libjpeg's DCT scaling (1/8, 1/4, 1/2) to
// the smallest size at least as large as the sink's Needed size. Sides up to 65500 are accepted; a
// progressive JPEG, whose coefficients libjpeg keeps whole, only up to kWholePictureLimit.
// `damaged` as below; the embedded profile in `profile` when given (before Begin).
// The bytes come from memory or, read in chunks as decoding goes, from the file.
void DecodeJpegRows(const ByteSource &bytes, RowSink &sink, bool &damaged,
                    EmbeddedProfile *profile);

// The whole picture at its full size into `out`.
// Throws LumoraError on libjpeg's fatal errors (no exit(), nothing leaked) and for pictures
// larger than kWholePictureLimit. Warnings (damaged scan data) do not fail the decode.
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

// The same encoding fed in bands of rows: Start, then exactly `height` rows, then Finish. The
// bytes are those EncodeJpeg gives for the same pixels. On a failure `out` is left empty.
class JpegRowEncoder {
public:
  JpegRowEncoder();
  ~JpegRowEncoder();
  JpegRowEncoder(const JpegRowEncoder &) = delete;
  JpegRowEncoder &operator=(const JpegRowEncoder &) = delete;

  void Start(int width, int height, int quality, std::vector<unsigned char> &out);
  void Rows(const std::uint8_t *rows, int count, std::size_t stride);
  void Finish();

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace lumora

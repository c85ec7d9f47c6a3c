// WebP decoding from one buffer through libwebp's advanced decoding interface (with its
// rescaler), the animation decoder for animations and the demuxer for the ICC profile.
#include "codecs/webp_codec.h"

#include "codecs/pixel_rows.h"
#include "common/errors.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {
namespace {

// Checks a WebP container, reads its size and optional ICC profile, and hands the picture to a row
// sink as RGB bands. DecodeWebpRows drives this: signature, features, side limits and profile come
// first, then either DecodeStill or DecodeFirstFrame, then the sink's End. Both decoders call
// Needed before Begin and send their pixels through DeliverRows. A failure leaves by exception, so
// End is reached only after the last band has gone out.
constexpr int kBandRows = 16;

std::string StatusText(VP8StatusCode status) {
  switch (status) {
  case VP8_STATUS_OUT_OF_MEMORY:
    return "out of memory";
  case VP8_STATUS_INVALID_PARAM:
    return "invalid parameter";
  case VP8_STATUS_BITSTREAM_ERROR:
    return "damaged data";
  case VP8_STATUS_UNSUPPORTED_FEATURE:
    return "unsupported feature";
  case VP8_STATUS_NOT_ENOUGH_DATA:
    return "the file is cut off";
  default:
    return "cannot decode";
  }
}

// The ICCP chunk, when the container has one.
void ReadProfile(const WebPData &data, EmbeddedProfile &profile) {
  // The demuxer works on the caller's buffer, so `data` must stay alive until WebPDemuxDelete.
  WebPDemuxer *demux = WebPDemux(&data);
  if (demux == nullptr) {
    return; // a simple-format file carries no chunks beside its picture
  }
  WebPChunkIterator chunk;
  // libwebp numbers chunks from 1, so this asks for the first ICCP chunk. Its bytes are copied
  // into a vector before the iterator and the demuxer are released.
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) != 0) {
    TakeProfileBytes(
        std::vector<std::uint8_t>(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size),
        profile);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
}

// Hands `height` rows of RGB or RGBA pixels to the sink in bands, RGBA composited onto white.
void DeliverRows(const std::uint8_t *pixels, int width, int height, std::size_t stride, bool alpha,
                 RowSink &sink) {
  const std::size_t rgbBytes = static_cast<std::size_t>(width) * 3;
  // One band is reused for each call of Rows, so a sink must take what it needs before Rows
  // returns. Rows are packed without padding, whatever `stride` the source has.
  std::vector<std::uint8_t> band(rgbBytes * kBandRows);
  for (int y = 0; y < height; y += kBandRows) {
    // The last band may be shorter: 40 rows go out as 16, 16 and 8.
    const int count = std::min(kBandRows, height - y);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t *row = pixels + stride * static_cast<std::size_t>(y + i);
      std::uint8_t *out = band.data() + rgbBytes * static_cast<std::size_t>(i);
      if (alpha) {
        CompositeOntoWhite(row, out, width);
      } else {
        std::memcpy(out, row, rgbBytes);
      }
    }
    sink.Rows(band.data(), count, rgbBytes);
  }
}

// Frees the pixels libwebp allocated in a WebPDecBuffer on every way out of the scope. It keeps a
// reference only, so the buffer must be declared before it and outlive it.
class DecodedBuffer {
public:
  explicit DecodedBuffer(WebPDecBuffer &buffer) : buffer_(buffer) {}
  ~DecodedBuffer() { WebPFreeDecBuffer(&buffer_); }
  DecodedBuffer(const DecodedBuffer &) = delete;
  DecodedBuffer &operator=(const DecodedBuffer &) = delete;

private:
  WebPDecBuffer &buffer_;
};

void DecodeStill(const WebPData &data, const WebPBitstreamFeatures &features, RowSink &sink,
                 const EmbeddedProfile &profile) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) {
    throw LumoraError("Cannot start the WebP decoder");
  }
  const PixelSize needed = sink.Needed(features.width, features.height);
  int width = features.width;
  int height = features.height;
  // Scaling is chosen when the sink needs fewer pixels on at least one side, and neither side is
  // ever enlarged: 4000 by 3000 with 4500 by 1500 needed decodes to 4000 by 1500. A zero or
  // negative side in the answer means full size, and only then does the whole-picture limit apply.
  if (needed.width > 0 && needed.height > 0 &&
      (needed.width < features.width || needed.height < features.height)) {
    width = std::min(needed.width, features.width);
    height = std::min(needed.height, features.height);
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  } else {
    CheckWholePicture("The WebP picture", static_cast<std::uint64_t>(width),
                      static_cast<std::uint64_t>(height));
  }
  const bool alpha = features.has_alpha != 0;
  // The colour mode must match the `alpha` flag given to DeliverRows, which reads four bytes per
  // pixel with alpha and three without.
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  const VP8StatusCode status = WebPDecode(data.bytes, data.size, &config);
  // Takes ownership before the status is looked at, so that the throw below also frees whatever
  // was allocated.
  DecodedBuffer owned(config.output);
  if (status != VP8_STATUS_OK) {
    throw LumoraError("Invalid WebP file: " + StatusText(status));
  }
  const WebPRGBABuffer &rgba = config.output.u.RGBA;
  // The size comes from the output buffer, not from `features`, because scaling may have changed
  // it.
  sink.Begin(config.output.width, config.output.height, profile);
  DeliverRows(rgba.rgba, config.output.width, config.output.height,
              static_cast<std::size_t>(rgba.stride), alpha, sink);
}

// Deletes the animation decoder when the scope ends. It may hold null, which WebPAnimDecoderDelete
// accepts, so the guard can be built before the result is checked.
class AnimationGuard {
public:
  explicit AnimationGuard(WebPAnimDecoder *decoder) : decoder_(decoder) {}
  ~AnimationGuard() { WebPAnimDecoderDelete(decoder_); }
  AnimationGuard(const AnimationGuard &) = delete;
  AnimationGuard &operator=(const AnimationGuard &) = delete;
  WebPAnimDecoder *get() const { return decoder_; }

private:
  WebPAnimDecoder *decoder_;
};

// The first frame on the animation's canvas, whose size the header gives: it is checked before
// the decoder allocates the canvas.
void DecodeFirstFrame(const WebPData &data, const WebPBitstreamFeatures &features, RowSink &sink,
                      std::string &partTaken, const EmbeddedProfile &profile) {
  // The answer is not used: the frame is delivered at the full canvas size.
  sink.Needed(features.width, features.height);
  CheckWholePicture("The WebP animation", static_cast<std::uint64_t>(features.width),
                    static_cast<std::uint64_t>(features.height));
  WebPAnimDecoderOptions options;
  if (WebPAnimDecoderOptionsInit(&options) == 0) {
    throw LumoraError("Cannot start the WebP decoder");
  }
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  AnimationGuard decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (decoder.get() == nullptr || WebPAnimDecoderGetInfo(decoder.get(), &info) == 0) {
    throw LumoraError("Invalid WebP file: damaged animation");
  }
  std::uint8_t *canvas = nullptr;
  int timestamp = 0;
  // The canvas belongs to the decoder and is valid only while that lives, so the rows are
  // delivered before the guard goes out of scope.
  if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr) {
    throw LumoraError("Invalid WebP file: the first frame cannot be decoded");
  }
  const int width = static_cast<int>(info.canvas_width);
  const int height = static_cast<int>(info.canvas_height);
  // A file with a single frame loses nothing, so `partTaken` stays empty as DecodeWebpRows left
  // it.
  if (info.frame_count > 1) {
    partTaken = "first frame of " + std::to_string(info.frame_count) + " only";
  }
  sink.Begin(width, height, profile);
  // The canvas is RGBA with no gap between rows, hence the stride of four bytes per pixel and the
  // alpha path.
  DeliverRows(canvas, width, height, static_cast<std::size_t>(width) * 4, true, sink);
}

} // namespace

void DecodeWebpRows(const ByteSource &bytes, RowSink &sink, std::string &partTaken,
                    EmbeddedProfile *profile) {
  // Both outputs are reset first, so a throw further down cannot leave values from an earlier
  // picture in them.
  partTaken.clear();
  if (profile != nullptr) {
    *profile = EmbeddedProfile{};
  }
  unsigned char signature[12] = {};
  // Bytes 4 to 7 hold the RIFF size and are not compared. A file shorter than 12 bytes is refused
  // here, before the whole of it is asked for.
  if (bytes.ReadAt(0, signature, sizeof signature) < sizeof signature ||
      std::memcmp(signature, "RIFF", 4) != 0 || std::memcmp(signature + 8, "WEBP", 4) != 0) {
    throw LumoraError("Not a WebP file", "not a WebP picture");
  }
  // `data` may point into `copy`, which therefore has to live until decoding is done.
  std::vector<unsigned char> copy;
  const WebPData data{bytes.WholeBytes(copy), static_cast<std::size_t>(bytes.Size())};
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.bytes, data.size, &features);
  if (status != VP8_STATUS_OK) {
    throw LumoraError("Invalid WebP file: " + StatusText(status));
  }
  // Later casts to unsigned types rely on both sides being positive here.
  if (features.width <= 0 || features.height <= 0 || features.width > kMaxSide ||
      features.height > kMaxSide) {
    throw LumoraError("The WebP picture is too large (" + std::to_string(features.width) + " by " +
                      std::to_string(features.height) + " pixels)");
  }
  // Stays empty when the caller wants no profile, and the sink's Begin then gets the empty one.
  EmbeddedProfile found;
  if (profile != nullptr) {
    ReadProfile(data, found);
    *profile = found;
  }
  if (features.has_animation != 0) {
    DecodeFirstFrame(data, features, sink, partTaken, found);
  } else {
    DecodeStill(data, features, sink, found);
  }
  sink.End();
}

} // namespace lumora

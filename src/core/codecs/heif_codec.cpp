// HEIF decoding through libheif, reading the file through a ByteSource; its errors become
// LumoraError.
#include "codecs/heif_codec.h"

#include "codecs/exif_orientation.h"
#include "codecs/nclx_profile.h"
#include "codecs/pixel_rows.h"
#include "common/errors.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Rows are converted and handed to the sink in bands of this many, so one band of RGB is held
// beside the decoded picture: 40 rows go out as 16, 16 and 8.
constexpr int kBandRows = 16;
// The largest Exif block read for its orientation: Exif in a JPEG is at most 64 KiB.
constexpr std::size_t kMaxExifSize = std::size_t{1} << 20;

// libheif reports failure by return value; this turns it into an exception. An unsupported feature
// or file type is worded apart from damaged data.
void ThrowIfFailed(const heif_error &error) {
  if (error.code == heif_error_Ok) {
    return;
  }
  std::string text = error.message != nullptr ? error.message : "error";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back(); // some of libheif's messages end in a line break
  }
  if (error.code == heif_error_Unsupported_feature ||
      error.code == heif_error_Unsupported_filetype) {
    throw LumoraError("Unsupported HEIF file: " + text);
  }
  throw LumoraError("Invalid HEIF file: " + text);
}

// The state behind the reader callbacks, which get it back as their user pointer. It refers to the
// ByteSource without owning it, so the source must outlive it.
struct SourceReader {
  const ByteSource &bytes;
  std::int64_t position = 0;
};

std::int64_t ReaderPosition(void *user) {
  return static_cast<SourceReader *>(user)->position;
}

int ReaderRead(void *data, std::size_t size, void *user) {
  auto *reader = static_cast<SourceReader *>(user);
  if (size == 0) {
    return 0; // libheif may ask for nothing, with no buffer
  }
  // A short read is a failure, not a partial success, and the position then stays where it was.
  // The sign is checked before the cast, which would turn a negative position into a huge offset.
  if (reader->position < 0 ||
      reader->bytes.ReadAt(static_cast<std::uint64_t>(reader->position), data, size) != size) {
    return 1;
  }
  reader->position += static_cast<std::int64_t>(size);
  return 0;
}

int ReaderSeek(std::int64_t position, void *user) {
  auto *reader = static_cast<SourceReader *>(user);
  // Seeking to the very end is allowed: in a source of 100 bytes, 100 succeeds and 101 fails.
  if (position < 0 || static_cast<std::uint64_t>(position) > reader->bytes.Size()) {
    return 1;
  }
  reader->position = position;
  return 0;
}

// There is nothing to wait for: a target up to and including the source's size is reached already,
// and one past it is reported as beyond the end.
heif_reader_grow_status ReaderWait(std::int64_t target, void *user) {
  auto *reader = static_cast<SourceReader *>(user);
  return target >= 0 && static_cast<std::uint64_t>(target) <= reader->bytes.Size()
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

// This and the deleters below let unique_ptr release libheif's objects with its own C functions,
// also when an exception leaves the decoder halfway.
struct ContextFree {
  void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
  void operator()(heif_image *image) const { heif_image_release(image); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct OptionsFree {
  void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// A box header at `at` within [at, end): its type and the range of its content. False when no
// whole box header fits.
struct Box {
  // The fifth byte stays zero, so the four copied in read as terminated text.
  char type[5] = {};
  std::uint64_t content = 0;
  std::uint64_t end = 0;
};
bool ReadBox(const ByteSource &bytes, std::uint64_t at, std::uint64_t end, Box &box) {
  unsigned char header[16];
  // Needs at <= end, which FindBox and its callers keep; otherwise the unsigned difference would
  // wrap. Comparing the room left also avoids an overflow in at + 8.
  if (end - at < 8 || bytes.ReadAt(at, header, 8) != 8) {
    return false;
  }
  std::uint64_t size = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                       (std::uint64_t{header[2]} << 8) | header[3];
  std::memcpy(box.type, header + 4, 4);
  box.content = at + 8;
  // A 32-bit size of 1 means that the real size follows the type in 64 bits, so the content starts
  // 16 bytes in instead of 8. A size of 0 means the box runs to the end of the range.
  if (size == 1) {
    if (end - at < 16 || bytes.ReadAt(at + 8, header + 8, 8) != 8) {
      return false;
    }
    size = 0;
    for (int i = 8; i < 16; ++i) {
      size = (size << 8) | header[i];
    }
    box.content = at + 16;
  } else if (size == 0) {
    size = end - at;
  }
  // The size counts the header too, so a size of 4 is malformed. Refusing it also guarantees that
  // FindBox moves on by at least 8 bytes per box and ends.
  if (size < box.content - at || size > end - at) {
    return false;
  }
  box.end = at + size;
  return true;
}

// The first box of `type` among the boxes in [at, end), or false.
bool FindBox(const ByteSource &bytes, std::uint64_t at, std::uint64_t end, const char *type,
             Box &found) {
  Box box;
  // Steps from box to box on one level without reading their content. A malformed box ends the
  // search as the end of the range does, and `found` is then left untouched.
  while (ReadBox(bytes, at, end, box)) {
    if (std::memcmp(box.type, type, 4) == 0) {
      found = box;
      return true;
    }
    at = box.end;
  }
  return false;
}

// Whether the file's item properties turn or mirror a picture (irot, imir): meta (a full box,
// four bytes of version and flags) / iprp / ipco. Phones that write them write the Exif tag to
// match, so the tag must not turn the picture a second time.
bool HasOwnGeometry(const ByteSource &bytes) {
  Box meta;
  Box iprp;
  Box ipco;
  // The length of meta is checked before 4 is added to its start, or the start could pass the end
  // that ReadBox measures from.
  if (!FindBox(bytes, 0, bytes.Size(), "meta", meta) || meta.end - meta.content < 4 ||
      !FindBox(bytes, meta.content + 4, meta.end, "iprp", iprp) ||
      !FindBox(bytes, iprp.content, iprp.end, "ipco", ipco)) {
    return false;
  }
  Box property;
  return FindBox(bytes, ipco.content, ipco.end, "irot", property) ||
         FindBox(bytes, ipco.content, ipco.end, "imir", property);
}

// The Orientation tag of the picture's Exif block: four bytes giving the offset of the TIFF
// header, then the Exif data, read as a JPEG's APP1 segment would be.
Orientation ExifOrientation(const heif_image_handle *handle) {
  heif_item_id id = 0;
  // Room for one ID is offered, so a single Exif block is considered even if the picture has
  // several.
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) {
    return Orientation::AsStored;
  }
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  // Fewer than 4 bytes cannot hold the offset, and the upper limit bounds the allocation below.
  if (size < 4 || size > kMaxExifSize) {
    return Orientation::AsStored;
  }
  std::vector<std::uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) {
    return Orientation::AsStored;
  }
  const std::size_t offset = (std::size_t{block[0]} << 24) | (std::size_t{block[1]} << 16) |
                             (std::size_t{block[2]} << 8) | block[3];
  // The offset counts from behind its own four bytes. In a block of 100 bytes the largest accepted
  // is 96, which leaves no TIFF bytes at all; an offset of 6 makes the copy start at byte 10.
  if (offset > size - 4) {
    return Orientation::AsStored;
  }
  // OrientationFromExif insists on this prefix, so it is put before the TIFF data whatever the
  // block itself had there.
  std::vector<std::uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset),
                 block.end());
  return OrientationFromExif(segment.data(), segment.size());
}

// An ICC profile is taken in preference to an nclx description. A profile that is too large or
// unreadable is noted through Ignore and does not stop the decode.
void ReadProfile(const heif_image_handle *handle, EmbeddedProfile &profile) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > kMaxProfileSize) {
      profile.Ignore("profile too large");
      return;
    }
    std::vector<std::uint8_t> bytes(size);
    if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code != heif_error_Ok) {
      profile.Ignore("damaged profile");
      return;
    }
    TakeProfileBytes(std::move(bytes), profile);
    return;
  }
  heif_color_profile_nclx *nclx = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
  // Takes ownership before the error check, so the description is freed on every way out; a null
  // pointer is simply not freed.
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
  if (error.code != heif_error_Ok || nclx == nullptr) {
    return; // untagged: sRGB
  }
  NclxColour colour;
  colour.primaries = nclx->color_primaries;
  colour.transfer = nclx->transfer_characteristics;
  colour.red[0] = nclx->color_primary_red_x;
  colour.red[1] = nclx->color_primary_red_y;
  colour.green[0] = nclx->color_primary_green_x;
  colour.green[1] = nclx->color_primary_green_y;
  colour.blue[0] = nclx->color_primary_blue_x;
  colour.blue[1] = nclx->color_primary_blue_y;
  colour.white[0] = nclx->color_primary_white_x;
  colour.white[1] = nclx->color_primary_white_y;
  ProfileFromNclx(colour, profile);
}

// Decoded interleaved rows (8 bits, or 16-bit little-endian samples of `bits` bits) to RGB.
void ToRgbRow(const std::uint8_t *in, std::uint8_t *out, int width, int bits, bool alpha) {
  const int channels = alpha ? 4 : 3;
  if (bits <= 8) {
    if (alpha) {
      CompositeOntoWhite(in, out, width);
    } else {
      std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
    }
    return;
  }
  std::uint8_t pixel[4];
  for (int x = 0; x < width; ++x, in += 2 * channels, out += 3) {
    for (int c = 0; c < channels; ++c) {
      // The low byte comes first: 0xFF, 0x03 is 1023, the top of a 10-bit range. Alpha is reduced
      // the same way, so compositing below works on 8-bit values throughout.
      pixel[c] = ToEightBits(static_cast<unsigned>(in[2 * c] | (in[2 * c + 1] << 8)), bits);
    }
    if (alpha) {
      CompositeOntoWhite(pixel, out, 1);
    } else {
      std::memcpy(out, pixel, 3);
    }
  }
}

void DeliverPicture(const heif_image *image, bool alpha, RowSink &sink) {
  int stride = 0;
  const std::uint8_t *plane =
      heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image, heif_channel_interleaved);
  const int height = heif_image_get_height(image, heif_channel_interleaved);
  // The bits that carry the value, not the storage size: a 10-bit sample kept in two bytes gives
  // 10, which ToEightBits needs to scale correctly.
  const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
  if (plane == nullptr || width <= 0 || height <= 0 || bits < 1 || bits > 16) {
    throw LumoraError("Invalid HEIF file: no picture decoded");
  }
  const std::size_t rgbBytes = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> band(rgbBytes * kBandRows);
  for (int y = 0; y < height; y += kBandRows) {
    const int count = std::min(kBandRows, height - y);
    for (int i = 0; i < count; ++i) {
      // Rows are found by libheif's stride, which may exceed the pixels' own bytes. The product is
      // taken in size_t because it can pass the range of int in a large picture.
      ToRgbRow(plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y + i),
               band.data() + rgbBytes * static_cast<std::size_t>(i), width, bits, alpha);
    }
    // The band is refilled on the next round, so the pointer stands for these rows only during the
    // call.
    sink.Rows(band.data(), count, rgbBytes);
  }
}

} // namespace

// The sink is called in a fixed order: Orient if it applies, Needed, Begin, Rows for each band,
// End. A failure throws at once, so End is reached only after the last row.
void DecodeHeifRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile) {
  if (profile != nullptr) {
    *profile = EmbeddedProfile{};
  }
  unsigned char start[12] = {};
  // Only a definite no is refused here; a HEIF kind that libheif does not support goes on and
  // fails with libheif's own reason.
  if (bytes.ReadAt(0, start, sizeof start) < sizeof start ||
      heif_check_filetype(start, sizeof start) == heif_filetype_no) {
    throw LumoraError("Not a HEIF file", "not a HEIF picture");
  }
  // libheif reads out of order; the digest is completed from the file after decoding.
  const ByteSource source = bytes.WithoutDigest();
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) {
    throw LumoraError("Cannot start the HEIF decoder");
  }
  // Set before the file is read, so that the limit already holds while libheif parses it.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
  // The run decodes two pictures at once already, each on a core of its own.
  heif_context_set_max_decoding_threads(context.get(), 0);
  SourceReader reader{source};
  const heif_reader functions{1, ReaderPosition, ReaderRead, ReaderSeek, ReaderWait};
  ThrowIfFailed(heif_context_read_from_reader(context.get(), &functions, &reader, nullptr));
  heif_image_handle *rawHandle = nullptr;
  ThrowIfFailed(heif_context_get_primary_image_handle(context.get(), &rawHandle));
  // Declared after the context, so it is released before it.
  std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    throw LumoraError("The HEIF picture is too large (" + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels)");
  }
  // With irot or imir in the file Orient is not called at all, as the decode below already applies
  // them.
  if (sink.WantsOrientation() && !HasOwnGeometry(source)) {
    sink.Orient(ExifOrientation(handle.get()));
  }
  // The size the sink asks for is not used: unlike the JPEG decoder, this one has no reduced
  // decode and delivers full size.
  sink.Needed(width, height);
  CheckWholePicture("The HEIF picture", static_cast<std::uint64_t>(width),
                    static_cast<std::uint64_t>(height));
  // Stays empty when the caller wants no profile, and Begin is then given the empty one.
  EmbeddedProfile found;
  if (profile != nullptr) {
    ReadProfile(handle.get(), found);
    *profile = found;
  }
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
  // Must agree with what ToRgbRow expects: 10 bits with alpha gives two bytes for each of four
  // samples, 8 bytes a pixel; 8 bits without alpha gives 3. The explicit little-endian layouts
  // match its byte order.
  const heif_chroma chroma =
      deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) {
    throw LumoraError("Cannot start the HEIF decoder");
  }
  options->ignore_transformations = 0; // the file's geometry is part of its picture
  heif_image *rawImage = nullptr;
  ThrowIfFailed(
      heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()));
  std::unique_ptr<heif_image, ImageFree> image(rawImage);
  // The size comes from the decoded image, not the handle, so it agrees with the rows
  // DeliverPicture sends.
  sink.Begin(heif_image_get_width(image.get(), heif_channel_interleaved),
             heif_image_get_height(image.get(), heif_channel_interleaved), found);
  DeliverPicture(image.get(), alpha, sink);
  sink.End();
}

} // namespace lumora

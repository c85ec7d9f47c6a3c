// JPEG decoding and encoding through libjpeg's classic API, from and to memory. libjpeg's fatal
// errors become LumoraError; its warnings are not printed, and those that mean lost picture data
// mark the decode as damaged.
#include "codecs/jpeg_codec.h"

#include "codecs/exif_orientation.h"
#include "common/errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

// After jpeglib.h, whose configuration decides which message codes exist.
#include <jerror.h>

namespace lumora {
namespace {

// libjpeg must never see error_exit return. The exception unwinds through libjpeg's C frames
// (they carry unwind tables on this platform); the guards below then release its memory.
[[noreturn]] void ThrowJpegError(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  const std::string text = std::string("Invalid JPEG file: ") + message;
  if (cinfo->err->msg_code == JERR_NO_SOI) {
    throw LumoraError(text, "not a JPEG picture");
  }
  throw LumoraError(text);
}

// libjpeg's error manager with a count of the warnings that mean picture data was lost or
// garbled: the decoder then made up the missing part (grey), skipped to the next marker, or
// decoded corrupt data. Harmless ones (an unknown JFIF revision, a bad ICC marker, stray bytes
// between header segments) are not among them.
struct ErrorManager {
  jpeg_error_mgr pub; // first, so that libjpeg's pointer to it is a pointer to the whole
  int dataLost = 0;
};

bool MeansLostData(j_common_ptr cinfo) {
  switch (cinfo->err->msg_code) {
  case JWRN_EXTRANEOUS_DATA:
    // Junk between the header's segments, up to the first scan's marker, holds no picture data
    // (some cameras and editors leave stray bytes there). Once a scan has begun, it is what is
    // left of damaged scan data before the next marker.
    return !cinfo->is_decompressor ||
           reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > 0;
  case JWRN_ARITH_BAD_CODE:
  case JWRN_BOGUS_PROGRESSION:
  case JWRN_HIT_MARKER:
  case JWRN_HUFF_BAD_CODE:
  case JWRN_JPEG_EOF:
  case JWRN_MUST_RESYNC:
  case JWRN_NOT_SEQUENTIAL:
    return true;
  default:
    return false;
  }
}

// Warnings (level -1) and trace messages are not printed; libjpeg's warning count still grows.
void CountMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    ++cinfo->err->num_warnings;
    if (MeansLostData(cinfo)) {
      ++reinterpret_cast<ErrorManager *>(cinfo->err)->dataLost;
    }
  }
}

void InstallErrorHandlers(ErrorManager &err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ThrowJpegError;
  err.pub.emit_message = CountMessage;
}

class Decompressor {
public:
  Decompressor() {
    cinfo_.err = &err_.pub;
    InstallErrorHandlers(err_);
    jpeg_create_decompress(&cinfo_);
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }
  Decompressor(const Decompressor &) = delete;
  Decompressor &operator=(const Decompressor &) = delete;

  jpeg_decompress_struct *operator->() { return &cinfo_; }
  jpeg_decompress_struct *get() { return &cinfo_; }
  bool DataLost() const { return err_.dataLost > 0; }

private:
  ErrorManager err_{};
  jpeg_decompress_struct cinfo_{};
};

class Compressor {
public:
  Compressor() {
    cinfo_.err = &err_.pub;
    InstallErrorHandlers(err_);
    jpeg_create_compress(&cinfo_);
  }
  ~Compressor() { jpeg_destroy_compress(&cinfo_); }
  Compressor(const Compressor &) = delete;
  Compressor &operator=(const Compressor &) = delete;

  jpeg_compress_struct *operator->() { return &cinfo_; }
  jpeg_compress_struct *get() { return &cinfo_; }

private:
  ErrorManager err_{};
  jpeg_compress_struct cinfo_{};
};

// Rows handed to libjpeg per call: enough for any output row group it produces at once.
constexpr int kBatchRows = 16;

// Ink to RGB: R = C*K/255 etc., rounded. Adobe writes the stored values inverted
// (255 - ink), which is what the formula expects; plain CMYK stores the ink itself.
void CmykToRgb(const std::uint8_t *cmyk, std::uint8_t *rgb, JDIMENSION width, bool inverted) {
  const unsigned flip = inverted ? 0u : 255u;
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned k = cmyk[3] ^ flip;
    rgb[0] = static_cast<std::uint8_t>(((cmyk[0] ^ flip) * k + 127u) / 255u);
    rgb[1] = static_cast<std::uint8_t>(((cmyk[1] ^ flip) * k + 127u) / 255u);
    rgb[2] = static_cast<std::uint8_t>(((cmyk[2] ^ flip) * k + 127u) / 255u);
  }
}

// Destination manager that writes into the caller's vector, growing it as needed, so that a
// vector reused from picture to picture keeps its capacity.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<unsigned char> *out;
};

void InitDestination(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<VectorDestination *>(cinfo->dest);
  std::vector<unsigned char> &out = *dest->out;
  const std::size_t estimate =
      static_cast<std::size_t>(cinfo->image_width) * cinfo->image_height / 4 + 4096;
  out.resize(std::max(out.capacity(), estimate));
  dest->pub.next_output_byte = out.data();
  dest->pub.free_in_buffer = out.size();
}

boolean GrowDestination(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<VectorDestination *>(cinfo->dest);
  std::vector<unsigned char> &out = *dest->out;
  const std::size_t used = out.size(); // libjpeg calls this only when the buffer is full
  out.resize(used * 2);
  dest->pub.next_output_byte = out.data() + used;
  dest->pub.free_in_buffer = out.size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<VectorDestination *>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// A source manager that reads the file in chunks as libjpeg asks for data. At the end of the
// file it hands libjpeg an end-of-image marker, as libjpeg's own file source does (libjpeg then
// warns of a cut-off file).
struct FileSource {
  jpeg_source_mgr pub; // first, so that libjpeg's pointer to it is a pointer to the whole
  const ByteSource *bytes;
  std::uint64_t offset; // of the next chunk
  std::vector<unsigned char> buffer;
};

constexpr std::size_t kFileChunk = 256 * 1024;
const JOCTET kFakeEoi[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto *src = reinterpret_cast<FileSource *>(cinfo->src);
  const std::size_t got = src->bytes->ReadAt(src->offset, src->buffer.data(), src->buffer.size());
  src->offset += got;
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = sizeof kFakeEoi;
    return TRUE;
  }
  src->pub.next_input_byte = src->buffer.data();
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto *src = reinterpret_cast<FileSource *>(cinfo->src);
  if (count <= 0) {
    return;
  }
  const auto skip = static_cast<std::size_t>(count);
  if (skip <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += skip;
    src->pub.bytes_in_buffer -= skip;
    return;
  }
  src->offset += skip - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = src->buffer.data();
}

void TermSource(j_decompress_ptr) {}

// The bytes libjpeg has not consumed yet.
std::uint64_t BytesLeft(const jpeg_decompress_struct &cinfo, const FileSource *file) {
  std::uint64_t left = cinfo.src->bytes_in_buffer;
  if (file != nullptr && file->offset < file->bytes->Size()) {
    left += file->bytes->Size() - file->offset;
  }
  return left;
}

// Checks the frame before anything is allocated for it: 8-bit samples and a size within the
// format's own limit. A picture whose scans libjpeg must keep whole (progressive, or sequential in
// several scans) is also checked against the whole-picture limit: its coefficients take about as
// much memory as its pixels.
void CheckFrame(jpeg_decompress_struct &cinfo) {
  if (cinfo.data_precision != 8) {
    throw LumoraError("Unsupported JPEG data precision " + std::to_string(cinfo.data_precision));
  }
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxSide ||
      cinfo.image_height > kMaxSide) {
    throw LumoraError("The JPEG picture is too large (" + std::to_string(cinfo.image_width) +
                      " by " + std::to_string(cinfo.image_height) + " pixels)");
  }
  if (jpeg_has_multiple_scans(&cinfo)) {
    CheckWholePicture(cinfo.progressive_mode ? "The progressive JPEG picture"
                                             : "The JPEG picture in several scans",
                      cinfo.image_width, cinfo.image_height);
  }
}

// Checks that the data can hold the picture it claims. A tiny file that claims a huge picture
// would otherwise be decoded in full, its missing data made up as grey, at the whole picture's
// cost in time. Huffman coding spends at least one bit per 8x8 block on its DC code and, in a
// sequential scan, one more on its AC codes; data shorter than that cannot hold the picture.
// (Arithmetic coding has no such floor.)
void CheckData(jpeg_decompress_struct &cinfo, std::uint64_t bytesLeft) {
  if (!cinfo.arith_code) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      blocks += static_cast<std::uint64_t>(cinfo.comp_info[c].width_in_blocks) *
                cinfo.comp_info[c].height_in_blocks;
    }
    const std::uint64_t bitsPerBlock = cinfo.progressive_mode ? 1 : 2;
    if (bytesLeft * 8 < blocks * bitsPerBlock) {
      throw LumoraError("Invalid JPEG file: too little data for " +
                        std::to_string(cinfo.image_width) + " by " +
                        std::to_string(cinfo.image_height) + " pixels");
    }
  }
}

// libjpeg's DCT scaling: the smallest of 1/8, 2/8, 4/8 and 8/8 whose output is at least
// `needed` in both directions (8/8, no scaling, when nothing smaller is). Reducing in the inverse
// DCT skips most of the work for pixels a reduction would throw away. The other eighths are left
// out: libjpeg-turbo has vector code only for these four, and its plain inverse DCTs for 3/8,
// 5/8, 6/8 and 7/8 cost more than the full-size decode they would replace.
void ChooseScale(jpeg_decompress_struct &cinfo, PixelSize needed) {
  cinfo.scale_denom = 8;
  for (const unsigned num : {1u, 2u, 4u, 8u}) {
    cinfo.scale_num = num;
    jpeg_calc_output_dimensions(&cinfo);
    if (static_cast<std::int64_t>(cinfo.output_width) >= needed.width &&
        static_cast<std::int64_t>(cinfo.output_height) >= needed.height) {
      return;
    }
  }
}

// RGB output for grey, YCbCr and RGB pictures; CMYK (from CMYK or YCCK) for the others, which
// are converted row by row. True for CMYK.
bool ChooseOutputSpace(jpeg_decompress_struct &cinfo) {
  switch (cinfo.jpeg_color_space) {
  case JCS_GRAYSCALE:
  case JCS_YCbCr:
  case JCS_RGB:
    cinfo.out_color_space = JCS_RGB;
    return false;
  case JCS_CMYK:
  case JCS_YCCK:
    cinfo.out_color_space = JCS_CMYK;
    return true;
  default:
    throw LumoraError("Unsupported JPEG colour space (" + std::to_string(cinfo.num_components) +
                      " components)");
  }
}

// An ICC profile is stored in APP2 markers, each starting with this name (its terminating zero
// included), the chunk's sequence number from 1 and the number of chunks.
constexpr char kIccMarkerName[] = "ICC_PROFILE";
constexpr std::size_t kIccChunkHeader = sizeof(kIccMarkerName) + 2;

bool IsIccChunk(const jpeg_marker_struct &marker) {
  return marker.marker == JPEG_APP0 + 2 && marker.data_length >= kIccChunkHeader &&
         std::memcmp(marker.data, kIccMarkerName, sizeof(kIccMarkerName)) == 0;
}

// The ICC chunks of the saved markers by sequence number; empty when there are none. Every
// chunk must state the same count and its own place in it once.
std::vector<const jpeg_marker_struct *> SortIccChunks(const jpeg_decompress_struct &cinfo,
                                                      EmbeddedProfile &profile) {
  std::vector<const jpeg_marker_struct *> chunks;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (!IsIccChunk(*m)) {
      continue;
    }
    const unsigned sequence = m->data[kIccChunkHeader - 2];
    const unsigned count = m->data[kIccChunkHeader - 1];
    if (chunks.empty()) {
      chunks.assign(count, nullptr);
    }
    if (count == 0 || count != chunks.size() || sequence < 1 || sequence > count ||
        chunks[sequence - 1] != nullptr) {
      profile.Ignore("damaged profile chunks");
      return {};
    }
    chunks[sequence - 1] = m;
  }
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i] == nullptr) {
      profile.Ignore("profile chunk " + std::to_string(i + 1) + " of " +
                     std::to_string(chunks.size()) + " missing");
      return {};
    }
  }
  return chunks;
}

// The embedded profile from the APP2 markers saved while reading the header.
void ReadIccProfile(const jpeg_decompress_struct &cinfo, EmbeddedProfile &profile) {
  const std::vector<const jpeg_marker_struct *> chunks = SortIccChunks(cinfo, profile);
  std::size_t total = 0;
  for (const jpeg_marker_struct *chunk : chunks) {
    total += chunk->data_length - kIccChunkHeader;
  }
  if (total > kMaxProfileSize) {
    profile.Ignore("profile too large");
    return;
  }
  if (chunks.empty()) {
    return;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  for (const jpeg_marker_struct *chunk : chunks) {
    bytes.insert(bytes.end(), chunk->data + kIccChunkHeader, chunk->data + chunk->data_length);
  }
  TakeProfileBytes(std::move(bytes), profile);
}

// The first Exif APP1 segment of the header, kept as libjpeg meets the APP1 segments: only that
// one segment is ever held, however many other APP1 segments (XMP) the file carries.
struct ExifCapture {
  std::vector<std::uint8_t> segment;
  bool found = false;
};

// The next byte of the header: libjpeg's own sources and ours never suspend.
JOCTET NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr *src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) {
    ERREXIT(cinfo, JERR_CANT_SUSPEND);
  }
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// libjpeg's processor of APP1 segments while an orientation is wanted: the first Exif segment
// is read into the ExifCapture of client_data, every other one skipped as libjpeg skips it.
boolean CaptureExif(j_decompress_ptr cinfo) {
  auto *capture = static_cast<ExifCapture *>(cinfo->client_data);
  const unsigned high = NextByte(cinfo);
  const long length = static_cast<long>((high << 8) | NextByte(cinfo)) - 2; // after the length
  if (length <= 0) {
    return TRUE;
  }
  if (capture->found) {
    (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
  }
  jpeg_source_mgr *src = cinfo->src;
  capture->segment.clear();
  for (long left = length; left > 0;) {
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) {
      ERREXIT(cinfo, JERR_CANT_SUSPEND);
    }
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(left), src->bytes_in_buffer);
    capture->segment.insert(capture->segment.end(), src->next_input_byte, src->next_input_byte + n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    left -= static_cast<long>(n);
  }
  capture->found = IsExifSegment(capture->segment.data(), capture->segment.size());
  return TRUE;
}

// Hands every row to `sink` in batches. CMYK rows go through the profile when there is one, or
// else the plain ink formula.
void ReadRows(Decompressor &cinfo, RowSink &sink, bool cmyk, bool adobeInverted,
              const CmykConversion *cmykProfile) {
  const JDIMENSION width = cinfo->output_width;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> rgbRows(stride * kBatchRows);
  std::vector<std::uint8_t> cmykRows;
  if (cmyk) {
    cmykRows.resize(static_cast<std::size_t>(width) * 4 * kBatchRows);
  }
  JSAMPROW rows[kBatchRows];
  for (JDIMENSION i = 0; i < kBatchRows; ++i) {
    rows[i] = cmyk ? cmykRows.data() + static_cast<std::size_t>(width) * 4 * i
                   : rgbRows.data() + stride * i;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION count =
        std::min<JDIMENSION>(kBatchRows, cinfo->output_height - cinfo->output_scanline);
    JDIMENSION read = 0;
    while (read < count) { // libjpeg gives at most one row group per call
      const JDIMENSION got = jpeg_read_scanlines(cinfo.get(), rows + read, count - read);
      if (got == 0) { // cannot happen with a memory source, which never suspends
        throw LumoraError("Invalid JPEG file: decoding stopped early");
      }
      read += got;
    }
    for (JDIMENSION i = 0; cmyk && i < read; ++i) {
      std::uint8_t *rgb = rgbRows.data() + stride * i;
      if (cmykProfile != nullptr) {
        cmykProfile->Convert(rows[i], rgb, width);
      } else {
        CmykToRgb(rows[i], rgb, width, adobeInverted);
      }
    }
    sink.Rows(rgbRows.data(), static_cast<int>(read), stride);
  }
}

} // namespace

void DecodeJpegRows(const ByteSource &bytes, RowSink &sink, bool &damaged,
                    EmbeddedProfile *profile) {
  damaged = false;
  Decompressor cinfo;
  FileSource file{};
  if (bytes.InMemory()) {
    jpeg_mem_src(cinfo.get(), bytes.Data(), static_cast<unsigned long>(bytes.Size()));
  } else {
    file.bytes = &bytes;
    file.buffer.resize(kFileChunk);
    file.pub.init_source = InitSource;
    file.pub.fill_input_buffer = FillInputBuffer;
    file.pub.skip_input_data = SkipInputData;
    file.pub.resync_to_restart = jpeg_resync_to_restart;
    file.pub.term_source = TermSource;
    cinfo->src = &file.pub;
  }
  EmbeddedProfile found;
  if (profile != nullptr) {
    *profile = EmbeddedProfile{}; // nothing of an earlier picture, whatever fails
  }
  if (profile != nullptr) {
    jpeg_save_markers(cinfo.get(), JPEG_APP0 + 2, 0xFFFF);
  }
  ExifCapture exif;
  const bool orient = sink.WantsOrientation();
  if (orient) {
    cinfo->client_data = &exif;
    jpeg_set_marker_processor(cinfo.get(), JPEG_APP0 + 1, CaptureExif);
  }
  jpeg_read_header(cinfo.get(), TRUE);
  CheckFrame(*cinfo.get());
  if (orient) {
    sink.Orient(exif.found ? OrientationFromExif(exif.segment.data(), exif.segment.size())
                           : Orientation::AsStored);
  }
  const PixelSize needed =
      sink.Needed(static_cast<int>(cinfo->image_width), static_cast<int>(cinfo->image_height));
  CheckData(*cinfo.get(), BytesLeft(*cinfo.get(), bytes.InMemory() ? nullptr : &file));
  const bool cmyk = ChooseOutputSpace(*cinfo.get());
  const bool adobeInverted = cmyk && cinfo->saw_Adobe_marker;

  CmykConversion cmykProfile;
  bool cmykThroughProfile = false;
  if (profile != nullptr) {
    ReadIccProfile(*cinfo.get(), found);
    found.grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    if (cmyk && !found.icc.empty()) {
      std::string problem;
      cmykThroughProfile = cmykProfile.Prepare(found.icc, adobeInverted, problem);
      found.Ignore(problem); // used here or not at all: the caller gets RGB pixels
    }
    *profile = found;
  }

  ChooseScale(*cinfo.get(), needed);
  jpeg_start_decompress(cinfo.get());
  sink.Begin(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), found);
  ReadRows(cinfo, sink, cmyk, adobeInverted, cmykThroughProfile ? &cmykProfile : nullptr);
  jpeg_finish_decompress(cinfo.get());
  damaged = cinfo.DataLost();
  sink.End();
}

namespace {

// The whole picture at its full size.
void DecodeJpegWith(const unsigned char *data, std::size_t size, RgbImage &out, bool &damaged,
                    EmbeddedProfile *profile) {
  ImageSink sink(out, "The JPEG picture");
  DecodeJpegRows(ByteSource(data, size), sink, damaged, profile);
}

} // namespace

void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out) {
  bool damaged = false;
  DecodeJpeg(data, size, out, damaged);
}

void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out, bool &damaged) {
  DecodeJpegWith(data, size, out, damaged, nullptr);
}

void DecodeJpeg(const unsigned char *data, std::size_t size, RgbImage &out, bool &damaged,
                EmbeddedProfile &profile) {
  DecodeJpegWith(data, size, out, damaged, &profile);
}

struct JpegRowEncoder::State {
  Compressor cinfo;
  VectorDestination dest{};
};

JpegRowEncoder::JpegRowEncoder() = default;
JpegRowEncoder::~JpegRowEncoder() = default;

void JpegRowEncoder::Start(int width, int height, int quality, std::vector<unsigned char> &out) {
  state_.reset();
  if (width <= 0 || height <= 0) {
    throw LumoraError("Cannot encode an empty picture");
  }
  if (quality < 1 || quality > 100) {
    throw LumoraError("JPEG quality " + std::to_string(quality) + " is outside 1 to 100");
  }
  try {
    state_ = std::make_unique<State>();
    Compressor &cinfo = state_->cinfo;
    VectorDestination &dest = state_->dest;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = GrowDestination;
    dest.pub.term_destination = TermDestination;
    dest.out = &out;
    cinfo->dest = &dest.pub;

    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo.get());
    jpeg_set_quality(cinfo.get(), quality, TRUE);
    jpeg_start_compress(cinfo.get(), TRUE);
  } catch (...) {
    state_.reset();
    out.clear(); // never leave a partial stream that looks like a picture
    throw;
  }
}

void JpegRowEncoder::Rows(const std::uint8_t *rows, int count, std::size_t stride) {
  if (!state_) {
    throw LumoraError("The JPEG encoder was not started");
  }
  try {
    Compressor &cinfo = state_->cinfo;
    JSAMPROW batch[kBatchRows];
    for (int done = 0; done < count;) {
      const int n = std::min(kBatchRows, count - done);
      for (int i = 0; i < n; ++i) {
        // libjpeg only reads the input rows; its prototype just lacks the const.
        batch[i] = const_cast<JSAMPROW>(rows + stride * static_cast<std::size_t>(done + i));
      }
      if (cinfo->next_scanline + static_cast<JDIMENSION>(n) > cinfo->image_height) {
        throw LumoraError("More rows than the picture has");
      }
      jpeg_write_scanlines(cinfo.get(), batch, static_cast<JDIMENSION>(n));
      done += n;
    }
  } catch (...) {
    state_->dest.out->clear();
    state_.reset();
    throw;
  }
}

void JpegRowEncoder::Finish() {
  if (!state_) {
    throw LumoraError("The JPEG encoder was not started");
  }
  try {
    Compressor &cinfo = state_->cinfo;
    if (cinfo->next_scanline != cinfo->image_height) {
      throw LumoraError("Fewer rows than the picture has");
    }
    jpeg_finish_compress(cinfo.get());
    state_.reset();
  } catch (...) {
    state_->dest.out->clear();
    state_.reset();
    throw;
  }
}

void EncodeJpeg(const RgbImage &image, int quality, std::vector<unsigned char> &out) {
  if (image.width <= 0 || image.height <= 0) {
    throw LumoraError("Cannot encode an empty picture");
  }
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    throw LumoraError("Cannot encode a picture whose pixels do not match its size");
  }
  JpegRowEncoder encoder;
  encoder.Start(image.width, image.height, quality, out);
  encoder.Rows(image.pixels.data(), image.height, static_cast<std::size_t>(image.width) * 3);
  encoder.Finish();
}

} // namespace lumora

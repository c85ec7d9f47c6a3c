// TIFF decoding through libtiff, reading the file through a ByteSource, with libtiff's errors
// kept per file (its open options) and turned into LumoraError.
#include "codecs/tiff_codec.h"

#include "codecs/exif_orientation.h"
#include "codecs/pixel_rows.h"
#include "common/errors.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace lumora {
namespace {

constexpr int kBandRows = 16;
// The largest single buffer libtiff may allocate for one file (a strip, a tile, a tag's values).
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{256} << 20;

// What libtiff's callbacks work on for one file.
struct Session {
  ByteSource bytes;
  std::uint64_t position = 0;
  std::string error; // libtiff's first error message
};

tmsize_t ReadProc(thandle_t handle, void *buffer, tmsize_t size) {
  auto *session = static_cast<Session *>(handle);
  if (size <= 0) {
    return 0;
  }
  const std::size_t got =
      session->bytes.ReadAt(session->position, buffer, static_cast<std::size_t>(size));
  session->position += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t, void *, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto *session = static_cast<Session *>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = session->position;
  } else if (whence == SEEK_END) {
    base = session->bytes.Size();
  }
  session->position = base + offset;
  return session->position;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<Session *>(handle)->bytes.Size();
}

// Bytes held in memory are given to libtiff as a mapped file: it reads strips in place.
int MapProc(thandle_t handle, void **base, toff_t *size) {
  auto *session = static_cast<Session *>(handle);
  if (!session->bytes.InMemory()) {
    return 0;
  }
  *base = const_cast<unsigned char *>(session->bytes.Data()); // libtiff only reads it
  *size = session->bytes.Size();
  return 1;
}

void UnmapProc(thandle_t, void *, toff_t) {}

int KeepError(TIFF *, void *user, const char *, const char *format, va_list arguments) {
  auto *session = static_cast<Session *>(user);
  if (session->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    session->error = text;
  }
  return 1; // handled: nothing reaches libtiff's global handler
}

int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

struct TiffClose {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffClose>;

[[noreturn]] void ThrowTiffError(const Session &session, const std::string &fallback) {
  throw LumoraError("Invalid TIFF file: " + (session.error.empty() ? fallback : session.error));
}

TiffFile Open(Session &session) {
  TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
  if (options == nullptr) {
    throw LumoraError("Cannot start the TIFF decoder");
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &session);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, &session);
  TiffFile tiff(TIFFClientOpenExt("picture", "r", &session, ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, options));
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    ThrowTiffError(session, "cannot be read");
  }
  return tiff;
}

// The page's pixel layout, as far as the decoders below read it themselves.
struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1; // per pixel
  std::uint16_t bits = 1;    // per sample
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  int colourSamples = 1;   // 1 (grey, palette), 3 (RGB) or 4 (CMYK)
  bool alpha = false;      // the sample after the colour samples is alpha
  bool associated = false; // ... premultiplied
  bool tiled = false;
  bool direct = false; // read by this file's own row conversion; else the RGBA interface
};

bool ReadAlpha(TIFF *tiff, Layout &layout) {
  std::uint16_t count = 0;
  std::uint16_t *types = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) == 1 && count > 0) {
    layout.alpha = types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA;
    layout.associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return layout.alpha;
}

Layout ReadLayout(TIFF *tiff) {
  Layout layout;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1) {
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
    // libjpeg turns the YCbCr data into RGB rows itself.
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    layout.photometric = PHOTOMETRIC_RGB;
  }
  std::uint16_t inks = INKSET_CMYK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
  switch (layout.photometric) {
  case PHOTOMETRIC_MINISWHITE:
  case PHOTOMETRIC_MINISBLACK:
  case PHOTOMETRIC_PALETTE:
    layout.colourSamples = 1;
    break;
  case PHOTOMETRIC_RGB:
    layout.colourSamples = 3;
    break;
  case PHOTOMETRIC_SEPARATED:
    layout.colourSamples = inks == INKSET_CMYK ? 4 : 0;
    break;
  default:
    layout.colourSamples = 0;
  }
  ReadAlpha(tiff, layout);
  const int bits = layout.bits;
  const bool bitsFit = layout.colourSamples == 1
                           ? (bits == 1 || bits == 2 || bits == 4 || bits == 8 ||
                              (bits == 16 && layout.photometric != PHOTOMETRIC_PALETTE))
                           : (bits == 8 || bits == 16);
  layout.direct = layout.colourSamples > 0 && planar == PLANARCONFIG_CONTIG &&
                  format == SAMPLEFORMAT_UINT && bitsFit &&
                  layout.samples >= layout.colourSamples + (layout.alpha ? 1 : 0) &&
                  (layout.samples == 1 || bits >= 8);
  return layout;
}

// Decoded rows are at most this many times the size of their compressed data: a TIFF that
// states a picture its data cannot hold is refused before its rows are read.
std::uint64_t LargestExpansion(std::uint16_t compression) {
  switch (compression) {
  case COMPRESSION_NONE:
    return 1;
  case COMPRESSION_PACKBITS:
    return 64; // two bytes repeat one byte 128 times
  case COMPRESSION_ADOBE_DEFLATE:
  case COMPRESSION_DEFLATE:
    return 1032;
  default:
    return 4096; // LZW's longest string per 12-bit code; JPEG's smallest blocks
  }
}

void CheckDataSize(TIFF *tiff, const Layout &layout) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const std::uint32_t pieces = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    stored += TIFFGetStrileByteCount(tiff, i);
  }
  const std::uint64_t rowBits = std::uint64_t{layout.width} * layout.samples * layout.bits;
  const std::uint64_t decoded = (rowBits + 7) / 8 * layout.height;
  if (stored == 0 || decoded / LargestExpansion(compression) > stored) {
    throw LumoraError("Invalid TIFF file: too little data for " + std::to_string(layout.width) +
                      " by " + std::to_string(layout.height) + " pixels");
  }
}

// One row of raw samples to RGB: 16-bit samples rounded to 8 bits, fewer bits spread, grey
// inverted where white is 0, palette looked up, CMYK through its profile (or by its inks), alpha
// composited onto white.
class RowConverter {
public:
  RowConverter(TIFF *tiff, const Layout &layout, const CmykConversion *cmyk)
      : layout_(layout), cmyk_(cmyk),
        samples_(static_cast<std::size_t>(layout.width) * layout.samples),
        cmykRow_(layout.colourSamples == 4 ? static_cast<std::size_t>(layout.width) * 4 : 0) {
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
      ReadPalette(tiff);
    }
  }

  void Convert(const std::uint8_t *raw, std::uint8_t *rgb) {
    Expand(raw);
    const int width = static_cast<int>(layout_.width);
    const std::size_t step = layout_.samples;
    const std::uint8_t *s = samples_.data();
    if (layout_.colourSamples == 4) {
      for (int x = 0; x < width; ++x, s += step) {
        std::memcpy(&cmykRow_[static_cast<std::size_t>(x) * 4], s, 4);
      }
      if (cmyk_ != nullptr) {
        cmyk_->Convert(cmykRow_.data(), rgb, layout_.width);
        return;
      }
      for (int x = 0; x < width; ++x) {
        const std::uint8_t *ink = &cmykRow_[static_cast<std::size_t>(x) * 4];
        const unsigned k = 255u - ink[3];
        for (int c = 0; c < 3; ++c) {
          rgb[x * 3 + c] = static_cast<std::uint8_t>(((255u - ink[c]) * k + 127u) / 255u);
        }
      }
      return;
    }
    for (int x = 0; x < width; ++x, s += step, rgb += 3) {
      std::uint8_t pixel[4];
      if (layout_.photometric == PHOTOMETRIC_PALETTE) {
        std::memcpy(pixel, &palette_[static_cast<std::size_t>(s[0]) * 3], 3);
      } else if (layout_.colourSamples == 1) {
        const std::uint8_t grey = layout_.photometric == PHOTOMETRIC_MINISWHITE ? 255 - s[0] : s[0];
        pixel[0] = pixel[1] = pixel[2] = grey;
      } else {
        std::memcpy(pixel, s, 3);
      }
      if (!layout_.alpha) {
        std::memcpy(rgb, pixel, 3);
        continue;
      }
      const std::uint8_t alpha = s[layout_.colourSamples];
      if (layout_.associated) {
        for (int c = 0; c < 3; ++c) {
          rgb[c] = static_cast<std::uint8_t>(std::min(255, pixel[c] + 255 - alpha));
        }
      } else {
        pixel[3] = alpha;
        CompositeOntoWhite(pixel, rgb, 1);
      }
    }
  }

private:
  // The raw row as one byte per sample: 16-bit samples rounded, grey of 1, 2 or 4 bits spread
  // over 0 to 255, palette indexes kept as they are.
  void Expand(const std::uint8_t *raw) {
    const std::size_t count = samples_.size();
    if (layout_.bits == 8) {
      std::memcpy(samples_.data(), raw, count);
    } else if (layout_.bits == 16) {
      for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t value;
        std::memcpy(&value, raw + 2 * i, 2); // libtiff gives samples in the machine's order
        samples_[i] = ToEightBits(value, 16);
      }
    } else {
      const int bits = layout_.bits;
      const bool palette = layout_.photometric == PHOTOMETRIC_PALETTE;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = i * static_cast<std::size_t>(bits);
        const unsigned value =
            (raw[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1u);
        samples_[i] = palette ? static_cast<std::uint8_t>(value) : ToEightBits(value, bits);
      }
    }
  }

  // The colour map's 16-bit entries rounded to 8 bits, or taken as they are where every entry
  // is below 256 (old writers stored 8-bit values).
  void ReadPalette(TIFF *tiff) {
    std::uint16_t *red = nullptr;
    std::uint16_t *green = nullptr;
    std::uint16_t *blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
      throw LumoraError("Invalid TIFF file: a palette picture without its colour map");
    }
    const std::size_t entries = std::size_t{1} << layout_.bits;
    bool eightBits = true;
    for (std::size_t i = 0; i < entries; ++i) {
      eightBits = eightBits && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    }
    palette_.assign(256 * 3, 0);
    for (std::size_t i = 0; i < entries; ++i) {
      for (const auto &[c, map] : {std::pair{0, red}, std::pair{1, green}, std::pair{2, blue}}) {
        palette_[i * 3 + c] =
            eightBits ? static_cast<std::uint8_t>(map[i]) : ToEightBits(map[i], 16);
      }
    }
  }

  const Layout &layout_;
  const CmykConversion *cmyk_;
  std::vector<std::uint8_t> samples_;
  std::vector<std::uint8_t> cmykRow_;
  std::vector<std::uint8_t> palette_;
};

// Strips, row by row: libtiff decodes a strip as its rows are asked for, so a picture stored in
// one large strip still takes the memory of a row.
void ReadStrips(TIFF *tiff, const Session &session, const Layout &layout, RowConverter &convert,
                RowSink &sink) {
  const tmsize_t rawBytes = TIFFScanlineSize(tiff);
  if (rawBytes <= 0) {
    ThrowTiffError(session, "no rows");
  }
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rawBytes));
  const std::size_t rgbBytes = static_cast<std::size_t>(layout.width) * 3;
  std::vector<std::uint8_t> band(rgbBytes * kBandRows);
  for (std::uint32_t y = 0; y < layout.height; y += kBandRows) {
    const std::uint32_t count = std::min<std::uint32_t>(kBandRows, layout.height - y);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (TIFFReadScanline(tiff, raw.data(), y + i, 0) < 0) {
        ThrowTiffError(session, "row " + std::to_string(y + i) + " cannot be read");
      }
      convert.Convert(raw.data(), band.data() + rgbBytes * i);
    }
    sink.Rows(band.data(), static_cast<int>(count), rgbBytes);
  }
}

// Tiles, one row of tiles at a time: the band holds the raw rows of one tile height.
void ReadTiles(TIFF *tiff, const Session &session, const Layout &layout, RowConverter &convert,
               RowSink &sink) {
  std::uint32_t tileWidth = 0;
  std::uint32_t tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
  const std::uint64_t pixelBits = std::uint64_t{layout.samples} * layout.bits;
  const std::size_t rowBytes = static_cast<std::size_t>((layout.width * pixelBits + 7) / 8);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0 ||
      (tileWidth * pixelBits) % 8 != 0) {
    ThrowTiffError(session, "damaged tile layout");
  }
  CheckWholePicture("A row of TIFF tiles", layout.width, tileHeight);
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
  std::vector<std::uint8_t> rows(rowBytes * tileHeight);
  const std::size_t rgbBytes = static_cast<std::size_t>(layout.width) * 3;
  std::vector<std::uint8_t> band(rgbBytes * kBandRows);
  for (std::uint32_t y = 0; y < layout.height; y += tileHeight) {
    const std::uint32_t count = std::min(tileHeight, layout.height - y);
    for (std::uint32_t x = 0; x < layout.width; x += tileWidth) {
      if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, 0), tile.data(), tileBytes) <
          0) {
        ThrowTiffError(session, "a tile cannot be read");
      }
      const std::size_t from = static_cast<std::size_t>(x * pixelBits / 8);
      const std::size_t length = std::min(static_cast<std::size_t>(tileRowBytes), rowBytes - from);
      for (std::uint32_t r = 0; r < count; ++r) {
        std::memcpy(rows.data() + rowBytes * r + from,
                    tile.data() + static_cast<std::size_t>(tileRowBytes) * r, length);
      }
    }
    for (std::uint32_t r = 0; r < count; r += kBandRows) {
      const std::uint32_t n = std::min<std::uint32_t>(kBandRows, count - r);
      for (std::uint32_t i = 0; i < n; ++i) {
        convert.Convert(rows.data() + rowBytes * (r + i), band.data() + rgbBytes * i);
      }
      sink.Rows(band.data(), static_cast<int>(n), rgbBytes);
    }
  }
}

struct RgbaImage {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) {
      TIFFRGBAImageEnd(&image);
    }
  }
};

// Any other layout libtiff can read, through its RGBA interface in bands of one strip or one
// row of tiles (at least kBandRows rows); each band is checked against kWholePictureLimit.
void ReadThroughRgba(TIFF *tiff, const Session &session, const Layout &layout, RowSink &sink) {
  char problem[1024] = {};
  if (TIFFRGBAImageOK(tiff, problem) == 0) {
    throw LumoraError(std::string("Unsupported TIFF file: ") + problem);
  }
  RgbaImage rgba;
  if (TIFFRGBAImageBegin(&rgba.image, tiff, 0, problem) == 0) {
    throw LumoraError(std::string("Unsupported TIFF file: ") + problem);
  }
  rgba.begun = true;
  // The rows as stored: the sink turns them when it is asked to.
  rgba.image.req_orientation = rgba.image.orientation;
  std::uint32_t bandRows = 0;
  if (layout.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandRows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandRows);
  }
  bandRows = std::clamp<std::uint32_t>(bandRows, kBandRows, layout.height);
  CheckWholePicture("A band of TIFF rows", layout.width, bandRows);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(layout.width) * bandRows);
  const std::size_t rgbBytes = static_cast<std::size_t>(layout.width) * 3;
  std::vector<std::uint8_t> rgb(rgbBytes * bandRows);
  for (std::uint32_t y = 0; y < layout.height; y += bandRows) {
    const std::uint32_t count = std::min(bandRows, layout.height - y);
    rgba.image.row_offset = static_cast<int>(y);
    if (TIFFRGBAImageGet(&rgba.image, raster.data(), layout.width, count) == 0) {
      ThrowTiffError(session, "rows cannot be read");
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(layout.width) * count; ++i) {
      // Premultiplied by alpha: on white, the missing part of the colour is white.
      const std::uint32_t p = raster[i];
      const unsigned white = 255u - TIFFGetA(p);
      rgb[i * 3] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(p) + white));
      rgb[i * 3 + 1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(p) + white));
      rgb[i * 3 + 2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(p) + white));
    }
    sink.Rows(rgb.data(), static_cast<int>(count), rgbBytes);
  }
}

// The ICC profile: of an RGB or grey page for the sink; of a CMYK page for its conversion here.
std::vector<std::uint8_t> ReadIcc(TIFF *tiff) {
  std::uint32_t size = 0;
  void *data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) != 1 || data == nullptr) {
    return {};
  }
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

void CheckSignature(const ByteSource &bytes) {
  unsigned char start[4] = {};
  bytes.ReadAt(0, start, sizeof start);
  const bool little =
      start[0] == 'I' && start[1] == 'I' && (start[2] == 42 || start[2] == 43) && start[3] == 0;
  const bool big =
      start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43);
  if (!little && !big) {
    throw LumoraError("Not a TIFF file", "not a TIFF picture");
  }
}

} // namespace

void DecodeTiffRows(const ByteSource &bytes, RowSink &sink, std::string &partTaken,
                    EmbeddedProfile *profile) {
  partTaken.clear();
  if (profile != nullptr) {
    *profile = EmbeddedProfile{};
  }
  CheckSignature(bytes);
  // libtiff reads out of order; the digest is completed from the file after decoding.
  Session session{bytes.WithoutDigest(), 0, {}};
  TiffFile file = Open(session);
  TIFF *tiff = file.get();
  const tdir_t pages = TIFFNumberOfDirectories(tiff);
  if (pages > 1) {
    partTaken = "first page of " + std::to_string(pages) + " only";
  }
  const Layout layout = ReadLayout(tiff);
  constexpr std::uint16_t kMostSamples = 16;
  if (layout.samples == 0 || layout.samples > kMostSamples) {
    throw LumoraError("Unsupported TIFF file: " + std::to_string(layout.samples) +
                      " samples per pixel");
  }
  if (layout.width == 0 || layout.height == 0 || layout.width > kMaxSide ||
      layout.height > kMaxSide) {
    throw LumoraError("The TIFF picture is too large (" + std::to_string(layout.width) + " by " +
                      std::to_string(layout.height) + " pixels)");
  }
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  if (sink.WantsOrientation() && TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) == 1 &&
      orientation >= 1 && orientation <= 8) {
    sink.Orient(static_cast<Orientation>(orientation));
  }
  sink.Needed(static_cast<int>(layout.width), static_cast<int>(layout.height));
  CheckDataSize(tiff, layout);
  EmbeddedProfile found;
  CmykConversion cmyk;
  bool cmykThroughProfile = false;
  std::vector<std::uint8_t> icc = ReadIcc(tiff);
  if (layout.direct && layout.colourSamples == 4) {
    std::string problem;
    cmykThroughProfile = !icc.empty() && cmyk.Prepare(icc, false, problem);
    if (!icc.empty() && !cmykThroughProfile) {
      found.Ignore(problem);
    }
  } else if (!icc.empty()) {
    found.grey =
        layout.direct && layout.colourSamples == 1 && layout.photometric != PHOTOMETRIC_PALETTE;
    TakeProfileBytes(std::move(icc), found);
  }
  if (profile != nullptr) {
    *profile = found;
  }
  sink.Begin(static_cast<int>(layout.width), static_cast<int>(layout.height), found);
  if (!layout.direct) {
    ReadThroughRgba(tiff, session, layout, sink);
  } else {
    RowConverter convert(tiff, layout, cmykThroughProfile ? &cmyk : nullptr);
    if (layout.tiled) {
      ReadTiles(tiff, session, layout, convert, sink);
    } else {
      ReadStrips(tiff, session, layout, convert, sink);
    }
  }
  sink.End();
}

} // namespace lumora

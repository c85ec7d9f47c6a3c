// Profiled pictures for the colour tests: profiles made with LittleCMS from published primaries,
// embedded into JPEG (APP2 chunks), PNG (iCCP) and BMP v5, and a reference conversion to sRGB.
#pragma once

#include "common/rgb_image.h"

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace lumora::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

inline Bytes RgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma) {
  cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  Bytes bytes = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

// Adobe RGB (1998): D65 white, its primaries, gamma 563/256.
inline Bytes AdobeRgbProfile() {
  return RgbProfile({0.3127, 0.3290, 1.0},
                    {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256.0);
}

// ProPhoto RGB (ROMM): D50 white, its primaries, gamma 1.8.
inline Bytes ProPhotoProfile() {
  return RgbProfile({0.3457, 0.3585, 1.0},
                    {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8);
}

inline Bytes SrgbProfile() {
  return SaveProfile(cmsCreate_sRGBProfile());
}

// A grey profile of gamma 1.6, clearly lighter in its mid-tones than sRGB's grey.
inline Bytes GreyGamma16Profile() {
  cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.6);
  Bytes bytes = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// A picture with many colours: red across, green down, blue along the diagonal.
inline RgbImage ColourfulImage(int width, int height) {
  RgbImage image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2));
    }
  }
  return image;
}

// The reference: LittleCMS's own transform of the pixels to its sRGB, relative colorimetric
// with black-point compensation. Grey profiles read the first channel of each pixel.
inline RgbImage ReferenceToSrgb(const RgbImage &image, const Bytes &icc) {
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool grey = cmsGetColorSpace(source) == cmsSigGrayData;
  const cmsUInt32Number format =
      grey ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2)) : TYPE_RGB_8;
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION);
  RgbImage out = image;
  cmsDoTransform(transform, image.pixels.data(), out.pixels.data(),
                 static_cast<cmsUInt32Number>(image.width * image.height));
  cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(srgb);
  return out;
}

// Mean absolute difference per channel value; the pictures must have the same size.
inline double MeanDifference(const RgbImage &a, const RgbImage &b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
    return 1e9;
  }
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
  }
  return sum / static_cast<double>(a.pixels.size());
}

// Splits a profile into APP2 payloads ("ICC_PROFILE", sequence, count) of at most `chunkSize`
// profile bytes each.
inline std::vector<Bytes> IccChunks(const Bytes &icc, std::size_t chunkSize) {
  const std::size_t count = (icc.size() + chunkSize - 1) / chunkSize;
  std::vector<Bytes> chunks;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes chunk(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"));
    chunk.push_back(static_cast<std::uint8_t>(i + 1));
    chunk.push_back(static_cast<std::uint8_t>(count));
    const std::size_t from = i * chunkSize;
    const std::size_t to = std::min(icc.size(), from + chunkSize);
    chunk.insert(chunk.end(), icc.begin() + static_cast<long>(from),
                 icc.begin() + static_cast<long>(to));
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

// A JPEG (quality 100, no chroma subsampling) with the given APP2 payloads after its JFIF
// header; `grey` writes one component (from the red channel).
inline Bytes JpegWithChunks(const RgbImage &image, const std::vector<Bytes> &app2, bool grey) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  for (const Bytes &chunk : app2) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 2, chunk.data(), static_cast<unsigned>(chunk.size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t *src = image.Row(static_cast<int>(cinfo.next_scanline));
    if (grey) {
      for (int x = 0; x < image.width; ++x) {
        row[static_cast<std::size_t>(x)] = src[x * 3];
      }
    } else {
      std::memcpy(row.data(), src, row.size());
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

inline Bytes JpegWithProfile(const RgbImage &image, const Bytes &icc, bool grey = false) {
  return JpegWithChunks(image, icc.empty() ? std::vector<Bytes>{} : IccChunks(icc, 65519), grey);
}

inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An 8-bit RGB (or grey, from the red channel) PNG with the profile in iCCP, if any.
inline Bytes PngWithProfile(const RgbImage &image, const Bytes &icc, bool grey = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!icc.empty()) {
    png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, icc.data(),
                 static_cast<png_uint_32>(icc.size()));
  }
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t *src = image.Row(y);
    for (int x = 0; grey && x < image.width; ++x) {
      row[static_cast<std::size_t>(x)] = src[x * 3];
    }
    png_write_row(png, grey ? row.data() : const_cast<png_bytep>(src));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An untagged PNG with an iCCP chunk holding exactly these bytes, compressed; libpng's checks of
// the profile are bypassed, so that damaged profiles can be stored.
inline Bytes PngWithRawIccp(const RgbImage &image, const Bytes &icc) {
  Bytes png = PngWithProfile(image, {});
  uLongf compressedSize = compressBound(static_cast<uLong>(icc.size()));
  Bytes compressed(compressedSize);
  compress(compressed.data(), &compressedSize, icc.data(), static_cast<uLong>(icc.size()));
  compressed.resize(compressedSize);
  Bytes chunk = {'i', 'C', 'C', 'P', 'p', 0, 0};
  chunk.insert(chunk.end(), compressed.begin(), compressed.end());
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 4);
  const std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
  Bytes framed = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  framed.insert(framed.end(), chunk.begin(), chunk.end());
  framed.insert(framed.end(),
                {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                 static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
  png.insert(png.begin() + 33, framed.begin(), framed.end()); // after the signature and IHDR
  return png;
}

// A profile header field: ICC profiles store their numbers big-endian.
inline void PutU32BigEndian(Bytes &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
}

inline void PutU32(Bytes &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// A 24-bit BMP with a v5 header whose embedded profile follows the pixels. `statedSize`, when
// not 0, replaces the profile size written in the header.
inline Bytes BmpWithProfile(const RgbImage &image, const Bytes &icc, std::uint32_t statedSize = 0) {
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  const std::size_t pixelOffset = 14 + 124;
  const std::size_t profileOffset = pixelOffset + stride * static_cast<std::size_t>(image.height);
  Bytes b(profileOffset, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<std::uint32_t>(profileOffset + icc.size()));
  PutU32(b, 10, static_cast<std::uint32_t>(pixelOffset));
  PutU32(b, 14, 124);
  PutU32(b, 18, static_cast<std::uint32_t>(image.width));
  PutU32(b, 22, static_cast<std::uint32_t>(image.height));
  b[26] = 1;                                                 // planes
  b[28] = 24;                                                // bits per pixel
  PutU32(b, 14 + 56, icc.empty() ? 0x73524742 : 0x4D424544); // 'sRGB' or 'MBED'
  PutU32(b, 14 + 112, static_cast<std::uint32_t>(profileOffset - 14));
  PutU32(b, 14 + 116, statedSize != 0 ? statedSize : static_cast<std::uint32_t>(icc.size()));
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t *src = image.Row(image.height - 1 - y);
    std::uint8_t *dst = b.data() + pixelOffset + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  b.insert(b.end(), icc.begin(), icc.end());
  return b;
}

} // namespace lumora::testing

// Embedded colour profiles: read from JPEG, PNG and BMP, converted to sRGB against LittleCMS's own
// transform of the same pixels; sRGB and untagged pictures left untouched; damaged profiles
// ignored with a reason.
#include "codecs/bmp_reader.h"
#include "codecs/colour_profile.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "support/file_bytes.h"
#include "support/icc_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumora {
namespace {

using testing::Bytes;
using testing::FileBytes;

enum class Format { Jpeg, Png, Bmp };

const char *Name(Format f) {
  return f == Format::Jpeg ? "JPEG" : f == Format::Png ? "PNG" : "BMP";
}

Bytes Encode(Format format, const RgbImage &image, const Bytes &icc, bool grey = false) {
  switch (format) {
  case Format::Jpeg:
    return testing::JpegWithProfile(image, icc, grey);
  case Format::Png:
    return testing::PngWithProfile(image, icc, grey);
  case Format::Bmp:
    break;
  }
  return testing::BmpWithProfile(image, icc);
}

struct Decoded {
  RgbImage plain;     // decoded without reading the profile
  RgbImage converted; // decoded with the profile and converted
  EmbeddedProfile profile;
  SrgbConversion conversion;
};

Decoded Decode(Format format, const Bytes &bytes) {
  Decoded d;
  bool damaged = false;
  switch (format) {
  case Format::Jpeg:
    DecodeJpeg(bytes.data(), bytes.size(), d.plain);
    DecodeJpeg(bytes.data(), bytes.size(), d.converted, damaged, d.profile);
    break;
  case Format::Png:
    DecodePng(bytes.data(), bytes.size(), d.plain);
    DecodePng(bytes.data(), bytes.size(), d.converted, d.profile);
    break;
  case Format::Bmp:
    DecodeBmp(bytes.data(), bytes.size(), d.plain);
    DecodeBmp(bytes.data(), bytes.size(), d.converted, d.profile);
    break;
  }
  d.conversion.Prepare(d.profile);
  d.conversion.Apply(d.converted);
  return d;
}

// An existing JPEG with the profile's APP2 chunks inserted right after its SOI marker.
Bytes WithProfileAfterSoi(const Bytes &jpeg, const Bytes &icc) {
  Bytes tagged(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes &chunk : testing::IccChunks(icc, 65519)) {
    const std::size_t length = chunk.size() + 2;
    tagged.insert(tagged.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length & 0xFF)});
    tagged.insert(tagged.end(), chunk.begin(), chunk.end());
  }
  tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
  return tagged;
}

// Wide-gamut profiles: the converted pixels match LittleCMS's transform of the decoded pixels,
// and differ clearly from the unconverted ones (so that the match means something).
TEST(ColourProfile, WideGamutPicturesAreConvertedToSrgb) {
  struct Case {
    const char *name;
    Bytes icc;
    double tolerance;
    bool grey;
  };
  const Case cases[] = {{"Adobe RGB", testing::AdobeRgbProfile(), 2.0, false},
                        {"ProPhoto RGB", testing::ProPhotoProfile(), 3.0, false},
                        {"grey gamma 1.6", testing::GreyGamma16Profile(), 2.0, true}};
  const RgbImage image = testing::ColourfulImage(96, 64);
  for (const Case &c : cases) {
    for (Format format : {Format::Jpeg, Format::Png, Format::Bmp}) {
      if (c.grey && format == Format::Bmp) {
        continue; // BMP has no grey pictures
      }
      SCOPED_TRACE(std::string(c.name) + " in " + Name(format));
      const Decoded d = Decode(format, Encode(format, image, c.icc, c.grey));
      EXPECT_TRUE(d.conversion.Active());
      EXPECT_EQ(d.conversion.Problem(), "");
      const RgbImage reference = testing::ReferenceToSrgb(d.plain, c.icc);
      EXPECT_LT(testing::MeanDifference(d.converted, reference), c.tolerance);
      EXPECT_GT(testing::MeanDifference(d.converted, d.plain), 3.0);
    }
  }
}

// Untagged and sRGB-tagged pictures (LittleCMS's sRGB, and other makers' sRGB profiles where
// installed) keep their decoded pixels exactly.
TEST(ColourProfile, SrgbAndUntaggedPicturesAreLeftExactly) {
  std::vector<std::pair<std::string, Bytes>> profiles = {
      {"none", {}}, {"LittleCMS sRGB", testing::SrgbProfile()}};
  const std::filesystem::path ghostscript = "/usr/share/color/icc/ghostscript/srgb.icc";
  if (std::filesystem::exists(ghostscript)) {
    profiles.emplace_back("Ghostscript sRGB", FileBytes(ghostscript));
  }
  const RgbImage image = testing::ColourfulImage(40, 30);
  for (const auto &[name, icc] : profiles) {
    for (Format format : {Format::Jpeg, Format::Png, Format::Bmp}) {
      SCOPED_TRACE(name + " in " + Name(format));
      const Decoded d = Decode(format, Encode(format, image, icc));
      EXPECT_FALSE(d.conversion.Active());
      EXPECT_EQ(d.conversion.Problem(), "");
      EXPECT_EQ(d.converted.pixels, d.plain.pixels);
    }
  }
}

// Real pictures: a BMP tagged with a (black-scaled) sRGB profile is left alone, one with a
// custom profile is converted.
TEST(ColourProfile, BmpSuiteProfiles) {
  const std::filesystem::path dir = std::filesystem::path(LUMORA_TESTDATA) / "bmpsuite" / "q";
  if (!std::filesystem::exists(dir / "rgb24prof.bmp")) {
    GTEST_SKIP() << "BMP suite not found";
  }
  const Decoded srgb = Decode(Format::Bmp, FileBytes(dir / "rgb24prof.bmp"));
  EXPECT_FALSE(srgb.profile.icc.empty());
  EXPECT_FALSE(srgb.conversion.Active());
  EXPECT_EQ(srgb.converted.pixels, srgb.plain.pixels);
  const Decoded custom = Decode(Format::Bmp, FileBytes(dir / "rgb24prof2.bmp"));
  EXPECT_TRUE(custom.conversion.Active());
  EXPECT_EQ(custom.conversion.Problem(), "");
}

// A damaged or unusable profile is ignored with a reason: the picture decodes as untagged.
TEST(ColourProfile, DamagedProfilesAreIgnoredWithAReason) {
  const RgbImage image = testing::ColourfulImage(32, 24);
  const Bytes adobe = testing::AdobeRgbProfile();
  Bytes truncated(adobe.begin(), adobe.begin() + static_cast<long>(adobe.size() / 2));
  Bytes wrongSize = adobe;
  wrongSize[2] ^= 0x10; // the size field states 4 kB more than there is
  Bytes noSignature = adobe;
  noSignature[36] = 'x';
  Bytes badTags = adobe;
  std::fill(badTags.begin() + 132, badTags.end(), 0xEE); // tag table and data overwritten
  // Header signatures that are none of the known values (as fuzzed files carry them): the values
  // must be compared as numbers, never held in LittleCMS's enum types (UBSan checks this).
  Bytes unknownSpace = adobe;
  testing::PutU32BigEndian(unknownSpace, 16, 0xC20E0000U);
  Bytes unknownClass = adobe;
  testing::PutU32BigEndian(unknownClass, 12, 0xFFFFFFFFU);

  std::vector<Bytes> missing = testing::IccChunks(adobe, 200);
  ASSERT_GE(missing.size(), 3U);
  missing.erase(missing.begin() + 1);
  std::vector<Bytes> repeated = testing::IccChunks(adobe, 200);
  repeated.push_back(repeated.front());

  Bytes brokenZlib = testing::PngWithRawIccp(image, adobe);
  const auto iccp =
      std::search(brokenZlib.begin(), brokenZlib.end(), std::begin("iCCP"), std::end("iCCP") - 1);
  ASSERT_NE(iccp, brokenZlib.end());
  iccp[4 + 15] ^= 0xFF; // inside the deflate data (the chunk's CRC then fails too)

  struct Case {
    std::string name;
    Format format;
    Bytes file;
  };
  const Case cases[] = {
      {"truncated JPEG profile", Format::Jpeg, testing::JpegWithProfile(image, truncated)},
      {"wrong size field in JPEG", Format::Jpeg, testing::JpegWithProfile(image, wrongSize)},
      {"wrong size field in PNG", Format::Png, testing::PngWithRawIccp(image, wrongSize)},
      {"truncated PNG profile", Format::Png, testing::PngWithRawIccp(image, truncated)},
      {"no signature", Format::Jpeg, testing::JpegWithProfile(image, noSignature)},
      {"damaged tags", Format::Png, testing::PngWithRawIccp(image, badTags)},
      {"missing JPEG chunk", Format::Jpeg, testing::JpegWithChunks(image, missing, false)},
      {"repeated JPEG chunk", Format::Jpeg, testing::JpegWithChunks(image, repeated, false)},
      {"damaged PNG deflate data", Format::Png, brokenZlib},
      {"BMP profile size beyond the file", Format::Bmp,
       testing::BmpWithProfile(image, adobe, static_cast<std::uint32_t>(adobe.size() + 1))},
      {"BMP profile size far beyond", Format::Bmp,
       testing::BmpWithProfile(image, adobe, 0xFFFFFFF0U)},
      {"unknown colour space in JPEG", Format::Jpeg, testing::JpegWithProfile(image, unknownSpace)},
      {"unknown colour space in PNG", Format::Png, testing::PngWithRawIccp(image, unknownSpace)},
      {"unknown colour space in BMP", Format::Bmp, testing::BmpWithProfile(image, unknownSpace)},
      {"unknown device class", Format::Jpeg, testing::JpegWithProfile(image, unknownClass)},
      {"grey profile on a colour picture", Format::Jpeg,
       testing::JpegWithProfile(image, testing::GreyGamma16Profile())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    ASSERT_NO_THROW(d = Decode(c.format, c.file));
    EXPECT_FALSE(d.conversion.Active());
    EXPECT_NE(d.conversion.Problem(), "");
    EXPECT_EQ(d.converted.pixels, d.plain.pixels);
  }
}

// Adobe CMYK and YCCK JPEGs (stored inverted) with a real CMYK profile go through the profile:
// the result is LittleCMS's transform of the inverted values, not the plain ink formula and not
// the values read uninverted.
TEST(ColourProfile, CmykJpegsGoThroughTheirProfile) {
  const std::filesystem::path cmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  if (!std::filesystem::exists(cmykProfile)) {
    GTEST_SKIP() << "no CMYK profile installed";
  }
  const Bytes icc = FileBytes(cmykProfile);
  for (const char *file : {"cmyk-adobe.jpg", "ycck-adobe.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes original =
        FileBytes(std::filesystem::path(LUMORA_TESTDATA) / "jpeg" / "cmyk" / file);
    ASSERT_GT(original.size(), 2U);
    const Bytes tagged = WithProfileAfterSoi(original, icc);

    // The stored CMYK values, as libjpeg gives them.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, original.data(), static_cast<unsigned long>(original.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    Bytes cmyk(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row =
          cmyk.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    auto reference = [&](cmsUInt32Number format) {
      cmsHPROFILE source =
          cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
      cmsHPROFILE srgb = cmsCreate_sRGBProfile();
      cmsHTRANSFORM t =
          cmsCreateTransform(source, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                             cmsFLAGS_BLACKPOINTCOMPENSATION);
      RgbImage out;
      out.Resize(static_cast<int>(cmyk.size() / 4), 1);
      cmsDoTransform(t, cmyk.data(), out.pixels.data(),
                     static_cast<cmsUInt32Number>(cmyk.size() / 4));
      cmsDeleteTransform(t);
      cmsCloseProfile(source);
      cmsCloseProfile(srgb);
      return out;
    };
    const Decoded d = Decode(Format::Jpeg, tagged);
    EXPECT_TRUE(d.profile.icc.empty()); // used by the decoder
    EXPECT_EQ(d.profile.problem, "");
    RgbImage converted = d.converted;
    converted.width = static_cast<int>(converted.pixels.size() / 3);
    converted.height = 1;
    EXPECT_LT(testing::MeanDifference(converted, reference(TYPE_CMYK_8_REV)), 1.0);
    EXPECT_GT(testing::MeanDifference(converted, reference(TYPE_CMYK_8)), 20.0);
    EXPECT_GT(testing::MeanDifference(d.converted, d.plain), 2.0);
  }
}

// A profile that cannot describe CMYK pixels (an RGB one, or one whose colour space is none of
// the known ones) is ignored: the ink formula is used.
TEST(ColourProfile, NonCmykProfileOnCmykPictureIsIgnored) {
  const Bytes original =
      FileBytes(std::filesystem::path(LUMORA_TESTDATA) / "jpeg" / "cmyk" / "cmyk-adobe.jpg");
  Bytes unknownSpace = testing::AdobeRgbProfile();
  testing::PutU32BigEndian(unknownSpace, 16, 0xC20E0000U);
  for (const Bytes &icc : {testing::AdobeRgbProfile(), unknownSpace}) {
    const Decoded d = Decode(Format::Jpeg, WithProfileAfterSoi(original, icc));
    EXPECT_NE(d.profile.problem, "");
    EXPECT_EQ(d.converted.pixels, d.plain.pixels);
  }
}

} // namespace
} // namespace lumora

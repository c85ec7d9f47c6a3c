// Colour profiles through LittleCMS 2. Each prepared conversion owns a LittleCMS context of its
// own, so that conversions on different threads share nothing and an error message of the
// library reaches the conversion it belongs to.
#include "codecs/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace lumora {
namespace {

constexpr std::size_t kIccHeaderSize = 128;
constexpr std::size_t kSmallestProfile = kIccHeaderSize + 4; // header and tag count

constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// Grey pixels as RgbImage holds them: the first of three equal bytes is read, two skipped.
constexpr cmsUInt32Number kGreyInRgb =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);

std::uint32_t ReadBigEndian32(const std::uint8_t *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The header fields that decide whether a profile is used. They are read from the profile's bytes
// as plain numbers, never through LittleCMS's getters: a profile may carry any 32-bit value there,
// and LittleCMS's enum types cannot hold a value outside their enumerators in C++.
constexpr std::size_t kDeviceClassOffset = 12;
constexpr std::size_t kColourSpaceOffset = 16;

constexpr cmsUInt32Number Signature(cmsProfileClassSignature known) {
  return static_cast<cmsUInt32Number>(known);
}
constexpr cmsUInt32Number Signature(cmsColorSpaceSignature known) {
  return static_cast<cmsUInt32Number>(known);
}

void KeepLastError(cmsContext context, cmsUInt32Number, const char *text) {
  auto *message = static_cast<std::string *>(cmsGetContextUserData(context));
  if (message != nullptr && text != nullptr) {
    *message = text;
  }
}

// A LittleCMS context with the profiles and the transform made in it, freed together.
struct LcmsSession {
  std::string lastError;
  cmsContext context = nullptr;
  cmsHPROFILE source = nullptr;
  cmsHPROFILE srgb = nullptr;
  cmsHTRANSFORM transform = nullptr;
  cmsUInt32Number colourSpace = 0; // of the opened profile, as its header states it

  LcmsSession() {
    context = cmsCreateContext(nullptr, &lastError);
    if (context != nullptr) {
      cmsSetLogErrorHandlerTHR(context, KeepLastError);
    }
  }
  ~LcmsSession() {
    if (transform != nullptr) {
      cmsDeleteTransform(transform);
    }
    if (source != nullptr) {
      cmsCloseProfile(source);
    }
    if (srgb != nullptr) {
      cmsCloseProfile(srgb);
    }
    if (context != nullptr) {
      cmsDeleteContext(context);
    }
  }
  LcmsSession(const LcmsSession &) = delete;
  LcmsSession &operator=(const LcmsSession &) = delete;

  // Opens the profile and checks that it describes a device's colours; "" or the reason not.
  std::string Open(const std::vector<std::uint8_t> &icc) {
    if (context == nullptr) {
      return "colour management unavailable";
    }
    source =
        cmsOpenProfileFromMemTHR(context, icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (source == nullptr) {
      return "damaged profile";
    }
    // LittleCMS accepted the profile, so its header is all there.
    colourSpace = ReadBigEndian32(icc.data() + kColourSpaceOffset);
    const cmsUInt32Number deviceClass = ReadBigEndian32(icc.data() + kDeviceClassOffset);
    for (cmsProfileClassSignature usable :
         {cmsSigInputClass, cmsSigDisplayClass, cmsSigOutputClass, cmsSigColorSpaceClass}) {
      if (deviceClass == Signature(usable)) {
        return "";
      }
    }
    return "unsupported profile class";
  }

  // Builds the transform from the opened profile to LittleCMS's own sRGB; "" or the reason not.
  std::string Connect(cmsUInt32Number inputFormat) {
    srgb = cmsCreate_sRGBProfileTHR(context);
    if (srgb == nullptr) {
      return "colour management unavailable";
    }
    transform =
        cmsCreateTransformTHR(context, source, inputFormat, srgb, TYPE_RGB_8, kIntent, kFlags);
    if (transform == nullptr) {
      return "damaged profile";
    }
    return "";
  }
};

// True when the transform changes no colour by more than one level: then the profile renders as
// sRGB (a copy of an sRGB profile, whichever maker wrote it), and the pixels are left exactly as
// decoded. Tested on a lattice of 9 levels per channel, extremes included, or on every grey.
bool RendersAsSrgb(cmsHTRANSFORM transform, bool grey) {
  std::vector<std::uint8_t> in;
  if (grey) {
    for (int v = 0; v < 256; ++v) {
      in.insert(in.end(), 3, static_cast<std::uint8_t>(v));
    }
  } else {
    constexpr int kLevels[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (int r : kLevels) {
      for (int g : kLevels) {
        for (int b : kLevels) {
          in.insert(in.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(b)});
        }
      }
    }
  }
  std::vector<std::uint8_t> out(in.size());
  cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (std::abs(int{in[i]} - int{out[i]}) > 1) {
      return false;
    }
  }
  return true;
}

} // namespace

void TakeProfileBytes(std::vector<std::uint8_t> bytes, EmbeddedProfile &profile) {
  if (bytes.size() < kSmallestProfile) {
    profile.Ignore("truncated profile");
    return;
  }
  const std::size_t stated = ReadBigEndian32(bytes.data());
  if (stated > bytes.size()) {
    profile.Ignore("truncated profile");
    return;
  }
  if (stated < kSmallestProfile ||
      std::string_view(reinterpret_cast<const char *>(&bytes[36]), 4) != "acsp") {
    profile.Ignore("damaged profile");
    return;
  }
  bytes.resize(stated);
  profile.icc = std::move(bytes);
  profile.problem.clear();
}

// ---- SrgbConversion ----

struct SrgbConversion::Transform {
  LcmsSession session;
  cmsUInt32Number inputFormat = TYPE_RGB_8;
};

void SrgbConversion::Reset() {
  transform_.reset();
  problem_.clear();
}

void SrgbConversion::Prepare(const EmbeddedProfile &profile, PreparedConversions *recent) {
  Reset();
  problem_ = profile.problem;
  if (profile.icc.empty()) {
    return;
  }
  if (recent == nullptr) {
    PrepareNew(profile);
    return;
  }
  std::vector<PreparedConversions::Entry> &entries = recent->entries_;
  for (const PreparedConversions::Entry &entry : entries) {
    if (entry.grey == profile.grey && entry.icc == profile.icc) {
      transform_ = std::static_pointer_cast<const Transform>(entry.transform);
      problem_ = entry.problem;
      return;
    }
  }
  PrepareNew(profile);
  if (entries.size() == PreparedConversions::kKept) {
    entries.erase(entries.begin());
  }
  entries.push_back({profile.icc, profile.grey, transform_, problem_});
}

void SrgbConversion::PrepareNew(const EmbeddedProfile &profile) {
  auto made = std::make_shared<Transform>();
  LcmsSession &session = made->session;
  std::string problem = session.Open(profile.icc);
  if (problem.empty()) {
    const cmsUInt32Number space = session.colourSpace;
    if (space == Signature(cmsSigGrayData) && profile.grey) {
      made->inputFormat = kGreyInRgb;
    } else if (space == Signature(cmsSigGrayData)) {
      problem = "grey profile on a colour picture";
    } else if (space != Signature(cmsSigRgbData)) {
      problem = "profile not for RGB pixels";
    }
  }
  if (problem.empty()) {
    problem = session.Connect(made->inputFormat);
  }
  if (!problem.empty()) {
    problem_ = problem;
    return;
  }
  if (!RendersAsSrgb(session.transform, made->inputFormat == kGreyInRgb)) {
    transform_ = std::move(made);
  }
}

void SrgbConversion::Apply(RgbImage &image) const {
  if (!transform_ || image.width <= 0 || image.height <= 0) {
    return;
  }
  // In place: input and output pixels are both three bytes wide. Row by row, so that the pixel
  // count of one call stays within LittleCMS's 32-bit count for any picture.
  for (int y = 0; y < image.height; ++y) {
    ApplyToRow(image.Row(y), image.width);
  }
}

void SrgbConversion::ApplyToRow(std::uint8_t *row, int width) const {
  if (transform_ && width > 0) {
    cmsDoTransform(transform_->session.transform, row, row, static_cast<cmsUInt32Number>(width));
  }
}

// ---- CmykConversion ----

struct CmykConversion::Transform {
  LcmsSession session;
};

CmykConversion::CmykConversion() = default;
CmykConversion::~CmykConversion() = default;

bool CmykConversion::Prepare(const std::vector<std::uint8_t> &icc, bool inverted,
                             std::string &problem) {
  transform_.reset();
  auto made = std::make_unique<Transform>();
  problem = made->session.Open(icc);
  if (problem.empty() && made->session.colourSpace != Signature(cmsSigCmykData)) {
    problem = "profile not for CMYK pixels";
  }
  if (problem.empty()) {
    // LittleCMS's reversed flavour reads 255 - ink, as Adobe stores CMYK.
    problem = made->session.Connect(inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
  }
  if (!problem.empty()) {
    return false;
  }
  transform_ = std::move(made);
  return true;
}

void CmykConversion::Convert(const std::uint8_t *cmyk, std::uint8_t *rgb,
                             std::size_t pixels) const {
  cmsDoTransform(transform_->session.transform, cmyk, rgb, static_cast<cmsUInt32Number>(pixels));
}

} // namespace lumora

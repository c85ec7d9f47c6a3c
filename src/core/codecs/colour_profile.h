// Embedded ICC colour profiles: what the decoders find of them, and the conversion of pixels
// described by a profile to sRGB through LittleCMS 2. Outputs carry no profile, so pixels meant
// for another colour space are converted to sRGB, the space an untagged JPEG is shown in.
#pragma once

#include "common/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// The largest embedded profile read, in bytes. Matrix profiles take a few hundred bytes and
// large printer tables a few megabytes; a size field beyond this is taken as damage, so that a
// forged one costs no memory.
inline constexpr std::size_t kMaxProfileSize = std::size_t{16} << 20;

// The colour profile a decoder found in a picture.
struct EmbeddedProfile {
  std::vector<std::uint8_t> icc; // the profile's bytes; empty when there is none to use
  std::string problem;           // why a profile in the file is ignored; empty when none is
  bool grey = false;             // the pixels come from a one-channel picture (R = G = B)

  // The file's profile cannot be used: the picture is taken as untagged.
  void Ignore(const std::string &reason) {
    icc.clear();
    problem = reason;
  }
};

// Checks the bytes of a profile as found (size field, signature) and moves them into `profile`,
// or records why they are ignored. Trailing bytes after the stated size are dropped.
void TakeProfileBytes(std::vector<std::uint8_t> bytes, EmbeddedProfile &profile);

// The conversions a worker prepared last, by profile: the pictures of one camera or one export
// share their profile, and preparing costs more than converting a 640x480 output. Each worker
// keeps its own and hands it to SrgbConversion::Prepare.
class PreparedConversions {
private:
  friend class SrgbConversion;
  struct Entry {
    std::vector<std::uint8_t> icc;
    bool grey = false;
    std::shared_ptr<const void> transform; // the SrgbConversion's, or null for none needed
    std::string problem;
  };
  static constexpr std::size_t kKept = 4;
  std::vector<Entry> entries_;
};

// The conversion of one picture's pixels to sRGB (relative colorimetric, black-point
// compensation). It is inactive for pictures that need none: untagged, tagged with a profile
// that renders as sRGB, or whose profile is ignored.
// Copies share the prepared transform, which does not change once made.
class SrgbConversion {
public:
  // Prepares the conversion for an RGB profile, or a grey one for grey pixels. A damaged,
  // unsupported or mismatched profile leaves it inactive, with the reason in Problem(). With
  // `recent`, a conversion prepared there for the same profile is taken instead of a new one.
  void Prepare(const EmbeddedProfile &profile, PreparedConversions *recent = nullptr);
  void Reset();

  bool Active() const { return transform_ != nullptr; }
  // Why the picture's profile was ignored (empty when it was not, or there was none).
  const std::string &Problem() const { return problem_; }

  // Converts the pixels in place; does nothing when inactive.
  void Apply(RgbImage &image) const;
  // The same for one row of `width` pixels (each pixel is converted on its own).
  void ApplyToRow(std::uint8_t *row, int width) const;

private:
  void PrepareNew(const EmbeddedProfile &profile);
  struct Transform;
  std::shared_ptr<const Transform> transform_;
  std::string problem_;
};

// CMYK pixels (as libjpeg gives them) to sRGB through a CMYK profile. `inverted` is Adobe's
// storage of 255 - ink, which its APP14 marker announces.
class CmykConversion {
public:
  CmykConversion();
  ~CmykConversion();
  CmykConversion(const CmykConversion &) = delete;
  CmykConversion &operator=(const CmykConversion &) = delete;

  // False, with the reason in `problem`, when the profile is not a usable CMYK profile.
  bool Prepare(const std::vector<std::uint8_t> &icc, bool inverted, std::string &problem);
  void Convert(const std::uint8_t *cmyk, std::uint8_t *rgb, std::size_t pixels) const;

private:
  struct Transform;
  std::unique_ptr<Transform> transform_;
};

} // namespace lumora

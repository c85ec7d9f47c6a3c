// nclx colour descriptions made into ICC profiles with LittleCMS.
#include "codecs/nclx_profile.h"

#include <lcms2.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

// H.273 transfer characteristics that display like sRGB: BT.709, BT.601, BT.2020 (10 and 12 bit)
// and sRGB itself, and unspecified.
bool SrgbLikeTransfer(int transfer) {
  return transfer == 1 || transfer == 2 || transfer == 6 || transfer == 13 || transfer == 14 ||
         transfer == 15;
}

// The tone curve of a transfer, or null for one not converted.
cmsToneCurve *TransferCurve(cmsContext context, int transfer) {
  if (SrgbLikeTransfer(transfer)) {
    // IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(context, 4, srgb);
  }
  switch (transfer) {
  case 4: // BT.470 System M: gamma 2.2
    return cmsBuildGamma(context, 2.2);
  case 5: // BT.470 System B, G: gamma 2.8
    return cmsBuildGamma(context, 2.8);
  case 8: // linear
    return cmsBuildGamma(context, 1.0);
  default:
    return nullptr;
  }
}

bool Positive(const double (&xy)[2]) {
  return xy[0] > 0 && xy[1] > 0;
}

} // namespace

void ProfileFromNclx(const NclxColour &nclx, EmbeddedProfile &profile) {
  profile = EmbeddedProfile{};
  const bool srgbPrimaries = nclx.primaries == 1 || nclx.primaries == 2;
  if (srgbPrimaries && SrgbLikeTransfer(nclx.transfer)) {
    return;
  }
  if (!Positive(nclx.red) || !Positive(nclx.green) || !Positive(nclx.blue) ||
      !Positive(nclx.white)) {
    profile.Ignore("colour primaries " + std::to_string(nclx.primaries) + " not known");
    return;
  }
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) {
    profile.Ignore("colour management unavailable");
    return;
  }
  cmsToneCurve *curve = TransferCurve(context, nclx.transfer);
  if (curve == nullptr) {
    cmsDeleteContext(context);
    profile.Ignore("transfer characteristics " + std::to_string(nclx.transfer) + " not converted");
    return;
  }
  const cmsCIExyY white{nclx.white[0], nclx.white[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{nclx.red[0], nclx.red[1], 1.0},
                                  {nclx.green[0], nclx.green[1], 1.0},
                                  {nclx.blue[0], nclx.blue[1], 1.0}};
  cmsToneCurve *curves[3] = {curve, curve, curve};
  cmsHPROFILE made = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
  cmsFreeToneCurve(curve);
  std::vector<std::uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (made != nullptr && cmsSaveProfileToMem(made, nullptr, &size) != 0 && size > 0) {
    bytes.resize(size);
    if (cmsSaveProfileToMem(made, bytes.data(), &size) == 0) {
      bytes.clear();
    }
  }
  if (made != nullptr) {
    cmsCloseProfile(made);
  }
  cmsDeleteContext(context);
  if (bytes.empty()) {
    profile.Ignore("colour description cannot be converted");
    return;
  }
  TakeProfileBytes(std::move(bytes), profile);
}

} // namespace lumora

// The colour description of an nclx box (ITU-T H.273 code points: primaries, transfer) as an ICC
// profile, so that such pictures go the same way to sRGB as pictures with an embedded profile.
#pragma once

#include "codecs/colour_profile.h"

namespace lumora {

struct NclxColour {
  int primaries = 2; // H.273 ColourPrimaries; 1 is BT.709 (sRGB's), 2 unspecified
  int transfer = 2;  // H.273 TransferCharacteristics; 13 is sRGB's
  // The chromaticities the primaries stand for (x, y of red, green, blue and white).
  double red[2] = {};
  double green[2] = {};
  double blue[2] = {};
  double white[2] = {};
};

// Sets `profile` to a matrix profile with the description's primaries and transfer curve, or
// leaves it empty when the description is sRGB's (BT.709 or unspecified primaries with an
// sRGB-like transfer); a transfer it does not convert (PQ, HLG) or primaries without
// chromaticities leave the picture untagged, with the reason.
void ProfileFromNclx(const NclxColour &nclx, EmbeddedProfile &profile);

} // namespace lumora

// Whether this build decodes HEIC, AVIF, WebP and TIFF pictures: builds made without libheif,
// libwebp and libtiff (the LUMORA_MORE_FORMATS option of CMake) do not.
#pragma once

namespace lumora {

inline constexpr bool kMoreFormatsBuilt = LUMORA_MORE_FORMATS != 0;

} // namespace lumora

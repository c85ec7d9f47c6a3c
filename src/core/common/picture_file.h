// The picture test by file-name extension, shared by the conversion run and the import scan.
#pragma once

#include <string_view>

namespace lumora {

// True when "@" + the upper-cased extension occurs in "@.BMP@.JPG@.PNG", or the extension is
// ".jpeg" in any case. The search is a text search, not a list lookup: ".jp" and ".b" pass,
// ".jpe" and "." do not.
bool IsPictureFile(std::string_view name);

// True for the extensions the "more formats" option adds to a conversion: .heic, .heif, .hif,
// .avif, .webp, .tif and .tiff, in any letter case (a whole-extension match).
bool IsMoreFormatsPicture(std::string_view name);

} // namespace lumora

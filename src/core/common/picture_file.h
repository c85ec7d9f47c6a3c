// The picture test by file-name extension, shared by the conversion run and the import scan.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// True when "@" + the upper-cased extension occurs in "@.BMP@.JPG@.PNG", or the extension is
// ".jpeg" in any case. The search is a text search, not a list lookup: ".jp" and ".b" pass,
// ".jpe" and "." do not.
bool IsPictureFile(std::string_view name);

// True for the file at `path` when it is an AppleDouble file: the resource fork and Finder data
// that macOS writes beside a file on a card or stick as "._<name>" ("._IMG_0001.JPG"). Told by
// its name and its magic number, so that a real picture that happens to have such a name stays a
// picture.
bool IsAppleDoubleFile(const std::string &path);

// True for the extensions the "more formats" option adds to a conversion: .heic, .heif, .hif,
// .avif, .webp, .tif and .tiff, in any letter case (a whole-extension match).
bool IsMoreFormatsPicture(std::string_view name);

} // namespace lumora

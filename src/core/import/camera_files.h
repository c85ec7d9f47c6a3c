// The files a camera or a phone writes besides BMP, JPEG and PNG pictures: RAW pictures, HEIC
// pictures, videos, and the small sidecar files that belong to one of them. The import takes them
// along only when the user asks for it.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// True for the usual extensions of camera RAW pictures (.cr2, .nef, .arw, .dng ...), HEIF
// pictures (.heic, .heif, and .hif as cameras write them) and videos (.mov, .mp4, .mts ...), in
// any case.
bool IsRawHeicOrVideoFile(std::string_view name);

// True for the HEIF pictures among them (.heic, .heif, .hif), which carry Exif data as JPEGs do.
bool IsHeifFile(std::string_view name);

// True for .thm, .xmp and .aae in any case: thumbnails, edit settings and metadata that a camera,
// a phone or a RAW developer keeps beside the picture or video of the same name.
bool IsSidecarFile(std::string_view name);

// The part of a file name that pairs a sidecar with its picture: the name without its
// extension, in ASCII upper case (cards hold FAT file systems, which ignore case).
std::string SidecarStem(std::string_view name);

} // namespace lumora

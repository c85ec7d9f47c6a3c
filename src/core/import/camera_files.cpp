// Camera, phone and sidecar files by their extensions (see the header).
#include "import/camera_files.h"

#include "common/paths.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumora {
namespace {

constexpr std::array<std::string_view, 30> kRawHeicOrVideo = {
    // RAW pictures: Canon, Nikon, Sony, Adobe (and Leica, Pentax, phones), Fujifilm, Olympus and
    // OM System, Panasonic, Leica, Pentax, Samsung, Sigma, Hasselblad, Phase One, Minolta, Epson.
    ".CR2", ".CR3", ".CRW", ".NEF", ".NRW", ".ARW", ".SRF", ".SR2", ".DNG", ".RAF", ".ORF", ".RW2",
    ".RWL", ".PEF", ".SRW", ".X3F", ".3FR", ".IIQ", ".MRW", ".ERF",
    // HEIF pictures of phones, and of cameras that write them as .HIF.
    ".HEIC", ".HEIF", ".HIF",
    // Videos.
    ".MOV", ".MP4", ".M4V", ".AVI", ".MTS", ".M2TS", ".3GP"};

constexpr std::array<std::string_view, 3> kHeif = {".HEIC", ".HEIF", ".HIF"};

constexpr std::array<std::string_view, 3> kSidecars = {".THM", ".XMP", ".AAE"};

template <std::size_t N>
bool HasExtension(std::string_view name, const std::array<std::string_view, N> &extensions) {
  const std::string extension = UpperAscii(ExtensionOf(name));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

bool IsRawHeicOrVideoFile(std::string_view name) {
  return HasExtension(name, kRawHeicOrVideo);
}

bool IsHeifFile(std::string_view name) {
  return HasExtension(name, kHeif);
}

bool IsSidecarFile(std::string_view name) {
  return HasExtension(name, kSidecars);
}

std::string SidecarStem(std::string_view name) {
  return UpperAscii(WithoutExtension(FileNamePart(name)));
}

} // namespace lumora

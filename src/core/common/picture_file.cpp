// The picture test (see the header).
#include "common/picture_file.h"

#include "common/file_system.h"
#include "common/paths.h"

#include <array>

#include <string>

namespace lumora {

bool IsPictureFile(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  // A name that ends in a dot has the extension ".", and "@." would be found in the list below.
  if (extension.empty() || extension == ".") {
    return false;
  }
  static constexpr std::string_view kKnown = "@.BMP@.JPG@.PNG";
  const std::string upper = UpperAscii(extension);
  return upper == ".JPEG" || kKnown.find("@" + upper) != std::string_view::npos;
}

bool IsAppleDoubleFile(const std::string &path) {
  // The name is tested first, so other files are never opened. Searching from position 0 with
  // rfind looks at the start only.
  if (FileNamePart(path).rfind("._", 0) != 0) {
    return false;
  }
  static constexpr std::array<unsigned char, 4> kMagic = {0x00, 0x05, 0x16, 0x07};
  std::array<unsigned char, 4> start{};
  UniqueFile file = OpenForReading(path);
  // The order matters: status only from an open file, and bytes only from a regular one. A file
  // shorter than four bytes fails the count before its content is compared.
  const std::optional<FileStatus> status = file.Valid() ? file.Status() : std::nullopt;
  return status && status->isRegular &&
         file.ReadFully(start.data(), start.size()) == std::optional<std::size_t>(start.size()) &&
         start == kMagic;
}

bool IsMoreFormatsPicture(std::string_view name) {
  const std::string upper = UpperAscii(ExtensionOf(name));
  for (std::string_view known : {".HEIC", ".HEIF", ".HIF", ".AVIF", ".WEBP", ".TIF", ".TIFF"}) {
    // Whole extensions are compared, in upper case, so ".heic" matches and an empty extension
    // matches none.
    if (upper == known) {
      return true;
    }
  }
  return false;
}

} // namespace lumora

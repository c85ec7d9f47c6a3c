// The picture test (see the header).
#include "common/picture_file.h"

#include "common/paths.h"

#include <string>

namespace lumora {

bool IsPictureFile(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  if (extension.empty() || extension == ".") {
    return false;
  }
  static constexpr std::string_view kKnown = "@.BMP@.JPG@.PNG";
  const std::string upper = UpperAscii(extension);
  return upper == ".JPEG" || kKnown.find("@" + upper) != std::string_view::npos;
}

bool IsMoreFormatsPicture(std::string_view name) {
  const std::string upper = UpperAscii(ExtensionOf(name));
  for (std::string_view known : {".HEIC", ".HEIF", ".HIF", ".AVIF", ".WEBP", ".TIF", ".TIFF"}) {
    if (upper == known) {
      return true;
    }
  }
  return false;
}

} // namespace lumora

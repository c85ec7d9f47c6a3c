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

} // namespace lumora

// The whole engine as one library: the modules it is made of are linked in through lumora_core.
#include "common/version.h"

namespace lumora {
const char *CoreVersion() {
  return kVersion;
}
} // namespace lumora

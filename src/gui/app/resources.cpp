// Registration of the GUI resources: the linker drops a static library's resource object unless
// something refers to it, so every window calls this before loading a picture.
#include "app/resources.h"

#include <QtGlobal>

static void InitAssets() {
  Q_INIT_RESOURCE(assets);
}

namespace lumora {

void InitResources() {
  static const bool done = [] {
    InitAssets();
    return true;
  }();
  (void)done;
}

} // namespace lumora

// The services of the windows as the program runs them.
#include "app/window_services.h"

namespace lumora {

WindowServices StandardServices() {
  WindowServices services;
  services.prompts = StandardPrompts();
  services.driveCheck.drives = std::make_shared<SystemDriveLister>();
  return services;
}

} // namespace lumora

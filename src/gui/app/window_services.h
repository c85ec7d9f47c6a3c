// What the windows use of the world around them, handed to each window as it is made: the boxes
// they ask and tell through, the store of what Lumora remembers, and the removable drives that the
// main window checks after a media notification. The program hands them the real ones
// (StandardServices); the window tests hand them their own.
#pragma once

#include "app/preference_store.h"
#include "app/user_prompts.h"
#include "media/removable_drives.h"

#include <memory>

namespace lumora {

// The drive check after a media notification: up to 40 attempts, 200 ms apart, to find the ready
// removable drives (8 seconds for a new card to get ready).
struct DriveCheckSetup {
  std::shared_ptr<DriveLister> drives;
  int attempts = 40;
  int pauseMs = 200;
};

struct WindowServices {
  UserPrompts prompts;
  PreferenceStore preferences;
  DriveCheckSetup driveCheck;
};

// The real boxes, the user's own store and the system's removable drives.
WindowServices StandardServices();

} // namespace lumora

// The drive check after a media notification: list the ready removable drives until one shows up
// or the attempts run out, blinking and waiting between attempts, then pick the outcome.
#include "media/drive_check.h"

namespace lumora {

DriveCheckResult RunDriveCheck(DriveLister &lister, const DriveCheckHooks &hooks) {
  DriveCheckResult result;
  for (int attempt = 0; attempt < kDriveCheckAttempts; ++attempt) {
    result.drives = lister.ListDrives();
    ++result.attempts;
    if (!result.drives.empty()) {
      if (hooks.hideBlink) {
        hooks.hideBlink();
      }
      break;
    }
    if (hooks.toggleBlink) {
      hooks.toggleBlink();
    }
    if (hooks.wait) {
      hooks.wait(kDriveCheckWaitMs);
    }
  }
  result.outcome = DriveCheckOutcomeOf(result.drives);
  return result;
}

DriveCheckOutcome DriveCheckOutcomeOf(const std::vector<std::string> &drives) {
  if (drives.size() > 1) {
    return DriveCheckOutcome::Several;
  }
  return drives.size() == 1 ? DriveCheckOutcome::One : DriveCheckOutcome::None;
}

} // namespace lumora

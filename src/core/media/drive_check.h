// The drive check that follows a media notification: up to 40 attempts, 200 ms apart, to find
// ready removable drives, then one of three outcomes. The window supplies the blinking and the
// waiting; the decision is made here so that it is the same everywhere and testable.
#pragma once

#include "media/removable_drives.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora {

enum class DriveCheckOutcome { None, One, Several };

struct DriveCheckResult {
  DriveCheckOutcome outcome = DriveCheckOutcome::None;
  std::vector<std::string> drives; // what the last attempt found
  int attempts = 0;
};

struct DriveCheckHooks {
  std::function<void()> toggleBlink; // after a failed attempt: LblNewMedia shown <-> hidden
  std::function<void(int ms)> wait;  // then wait that long with events processed
  std::function<void()> hideBlink;   // when a drive was found: LblNewMedia hidden
};

inline constexpr int kDriveCheckAttempts = 40;
inline constexpr int kDriveCheckWaitMs = 200;

// The outcome of the drives an attempt found.
DriveCheckOutcome DriveCheckOutcomeOf(const std::vector<std::string> &drives);

DriveCheckResult RunDriveCheck(DriveLister &lister, const DriveCheckHooks &hooks);

} // namespace lumora

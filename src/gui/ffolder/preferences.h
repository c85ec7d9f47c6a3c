// The import wizard's two remembered preferences, the interval and the destination, kept per user
// with QSettings (the registry key Software\Lumora on Windows, ~/.config/Lumora/Lumora.conf on
// Linux).
#pragma once

#include "common/option_ranges.h"

#include <QString>

class QSettings;

namespace lumora {

inline constexpr int kDefaultInterval = 60;
inline constexpr int kMinInterval = kIntervalMinutesRange.min;
inline constexpr int kMaxInterval = kIntervalMinutesRange.max;

struct ImportPreferences {
  int interval = kDefaultInterval;
  QString destination;
};

// Reads SDInterval and SDDefault. A missing value keeps its default; an SDInterval that is not
// an integer counts as missing; one outside kIntervalMinutesRange is clamped into
// that range.
ImportPreferences LoadPreferences(QSettings &settings);
// Writes SDInterval and SDDefault (the destination without leading and trailing blanks and
// control characters). False when the store could not be written.
bool SavePreferences(QSettings &settings, const ImportPreferences &preferences);

} // namespace lumora

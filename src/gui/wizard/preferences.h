// The import wizard's two remembered preferences, the interval and the destination, kept per user
// with QSettings: on Windows directly under the registry key HKEY_CURRENT_USER\Software\Lumora,
// on Linux in ~/.config/Lumora/Lumora.conf.
#pragma once

#include "common/option_ranges.h"

#include <QString>

#include <memory>

class QSettings;

namespace lumora {

inline constexpr int kDefaultInterval = kDefaultIntervalMinutes;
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

enum class PreferenceAccess { Read, Write };
// The user's preference store. Opened for reading it creates nothing: nullptr when nothing has
// been stored yet (on Windows, when the registry key does not exist).
std::unique_ptr<QSettings> OpenPreferenceStore(PreferenceAccess access);

#ifdef Q_OS_WIN
// The registry key of the store below HKEY_CURRENT_USER, "Software\Lumora". The window tests
// point it elsewhere, so that they never touch the user's own preferences.
QString PreferenceKey();
void SetPreferenceKey(const QString &subKey);
#endif

} // namespace lumora

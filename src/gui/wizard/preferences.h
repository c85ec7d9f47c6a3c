// The import wizard's remembered preferences, the file operation, the interval, the destination
// and the two choices of what to import, kept per user with QSettings: on Windows directly under
// the registry key HKEY_CURRENT_USER\Software\Lumora, on Linux in ~/.config/Lumora/Lumora.conf.
#pragma once

#include "common/option_ranges.h"
#include "import/import_run.h"

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace lumora {

inline constexpr int kDefaultInterval = kDefaultIntervalMinutes;
inline constexpr int kMinInterval = kIntervalMinutesRange.min;
inline constexpr int kMaxInterval = kIntervalMinutesRange.max;

struct ImportPreferences {
  ImportOperation operation = ImportOperation::Move; // "Move files" until "Copy files" is chosen
  int interval = kDefaultInterval;
  QString destination;
  bool skipImported = false;    // "Skip pictures already imported"
  bool includeRawVideo = false; // "Also import RAW, HEIC and video files"
  bool groupByTaken = false;    // "Group by the time taken (camera data)"
};

// Reads SDOperation, SDInterval, SDDefault, SDSkipImported, SDRawVideo and SDGroupByTaken. A
// missing value keeps its default; SDOperation is Copy for the text "Copy" in any case and Move for
// anything else; an SDInterval that is not an integer counts as missing; one outside
// kIntervalMinutesRange is clamped into that range. A choice is on for true or a non-zero number
// (or their text), and off for anything else.
ImportPreferences LoadPreferences(QSettings &settings);
// A stored on/off choice: on for true or a non-zero number, also as text ("true" in any case,
// "1"); off for anything else, a missing value included.
bool ChoiceValue(const QVariant &value);
// Writes SDOperation ("Move" or "Copy"), SDInterval, SDDefault (the destination without leading and
// trailing blanks and control characters), SDSkipImported, SDRawVideo and SDGroupByTaken. False
// when the store
// could not be written.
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

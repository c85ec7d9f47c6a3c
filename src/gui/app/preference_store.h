// What Lumora remembers between sessions, kept per user with QSettings: on Windows directly under
// the registry key HKEY_CURRENT_USER\Software\Lumora, on Linux in ~/.config/Lumora/Lumora.conf.
// The import wizard remembers its file operation, interval, destination and two choices of what to
// import; the main window the options that do not return to their defaults.
#pragma once

#include "common/option_ranges.h"
#include "import/import_run.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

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

// The main window's remembered on/off options, by their keys in the store.
// "Write a checksum list (Lumora.sha256)".
inline const QString kChecksumsOptionKey = QStringLiteral("WriteChecksums");
// "Write a photo log (Lumora.csv)".
inline const QString kPhotoLogOptionKey = QStringLiteral("WritePhotoLog");
// "Turn pictures upright (camera orientation)".
inline const QString kUprightOptionKey = QStringLiteral("TurnUpright");
// "Also convert HEIC, AVIF, WebP and TIFF pictures".
inline const QString kMoreFormatsOptionKey = QStringLiteral("MoreFormats");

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
// when the store could not be written.
bool SavePreferences(QSettings &settings, const ImportPreferences &preferences);

enum class PreferenceAccess { Read, Write };

// The user's preference store.
class PreferenceStore {
public:
  PreferenceStore() = default;
#ifdef Q_OS_WIN
  // The store under the registry key `subKey` below HKEY_CURRENT_USER instead of Software\Lumora
  // (the window tests keep theirs apart from the user's so).
  explicit PreferenceStore(QString subKey) : key_(std::move(subKey)) {}
  // The registry key of the store below HKEY_CURRENT_USER.
  const QString &Key() const {
    return key_;
  }
#endif

  // The store's settings. Opened for reading it creates nothing: nullptr when nothing has been
  // stored yet (on Windows, when the registry key does not exist).
  std::unique_ptr<QSettings> Open(PreferenceAccess access) const;

  // The import wizard's preferences (LoadPreferences), their defaults when nothing is stored.
  ImportPreferences LoadImportPreferences() const;
  // SavePreferences; false when the store could not be written.
  bool SaveImportPreferences(const ImportPreferences &preferences) const;
  // The remembered state of one of the main window's on/off options, read as the wizard reads its
  // choices (ChoiceValue); false when none was stored.
  bool LoadRememberedOption(const QString &key) const;
  // Stores the state; false when the store could not be written.
  bool SaveRememberedOption(const QString &key, bool on) const;

private:
#ifdef Q_OS_WIN
  QString key_ = QStringLiteral("Software\\Lumora");
#endif
};

} // namespace lumora

// Loading and saving what Lumora remembers.
#include "app/preference_store.h"

#include "common/paths.h"

#include <QSettings>

#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumora {

namespace {

// LoadPreferences and SavePreferences share these keys, so changing one makes a value stored under
// the old key read as missing.
const QString kOperationKey = QStringLiteral("SDOperation");
const QString kCopyText = QStringLiteral("Copy");
const QString kMoveText = QStringLiteral("Move");
const QString kIntervalKey = QStringLiteral("SDInterval");
const QString kDestinationKey = QStringLiteral("SDDefault");
const QString kSkipImportedKey = QStringLiteral("SDSkipImported");
const QString kRawVideoKey = QStringLiteral("SDRawVideo");
const QString kGroupByTakenKey = QStringLiteral("SDGroupByTaken");

// The destination as the engine trims names: without leading and trailing characters of code 32
// or below.
QString TrimBlankAndControl(const QString &text) {
  // The text crosses to std::string and back as UTF-8, so non-ASCII folder names survive the round
  // trip.
  return QString::fromStdString(TrimControlAndBlank(text.toStdString()));
}

// An integer value, or the text of one (INI files hold text); nothing for any other type.
std::optional<qlonglong> IntegerValue(const QVariant &value) {
  // Bool and floating-point values have no case here and give nothing, so ChoiceValue has to test
  // for a bool itself.
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    return value.toLongLong();
  case QMetaType::ULong:
  case QMetaType::ULongLong: {
    const qulonglong unsignedValue = value.toULongLong();
    // Capped before the cast, because a value above the signed range would turn negative: 2^64 - 1
    // would become -1 and be clamped to the shortest interval. One above kMaxInterval still clamps
    // to the longest and still counts as non-zero.
    return static_cast<qlonglong>(std::min<qulonglong>(unsignedValue, kMaxInterval + 1ULL));
  }
  case QMetaType::QString:
  case QMetaType::QByteArray: {
    bool isNumber = false;
    // Text such as " 15 " gives 15, while "", "1.5" or a number too large for 64 bits fails to
    // parse and gives nothing.
    const qlonglong parsed = value.toString().trimmed().toLongLong(&isNumber);
    return isNumber ? std::optional<qlonglong>(parsed) : std::nullopt;
  }
  default:
    return std::nullopt;
  }
}

#ifdef Q_OS_WIN
// Whether `subKey` exists below HKEY_CURRENT_USER, tested without creating it (QSettings creates
// its key on any access).
bool KeyExists(const QString &subKey) {
  HKEY key = nullptr;
  // Any failure to open the key, not just its absence, counts as no key, and the reader then falls
  // back to defaults.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(subKey.utf16()), 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}
#endif

} // namespace

bool ChoiceValue(const QVariant &value) {
  if (value.typeId() == QMetaType::Bool) {
    return value.toBool();
  }
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
    // The text "false" needs no test of its own: it is not a number, so it ends as off below.
    if (value.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  const std::optional<qlonglong> number = IntegerValue(value);
  // "2" and "-1" are on, "0" is off, and an invalid value gives no number and so is off.
  return number && *number != 0;
}

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> PreferenceStore::Open(PreferenceAccess access) const {
  // Only a read can return null; a write goes on and lets QSettings create the key, which the
  // saving methods rely on when they dereference the result unchecked.
  if (access == PreferenceAccess::Read && !KeyExists(key_)) {
    return nullptr;
  }
  // The values lie directly under the key; QSettings("Lumora", "Lumora") would use a sub-key
  // Software\Lumora\Lumora.
  return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + key_,
                                     QSettings::NativeFormat);
}
#else
std::unique_ptr<QSettings> PreferenceStore::Open(PreferenceAccess access) const {
  (void)access; // reading a settings file never creates it
  return std::make_unique<QSettings>(QStringLiteral("Lumora"), QStringLiteral("Lumora"));
}
#endif

ImportPreferences PreferenceStore::LoadImportPreferences() const {
  const std::unique_ptr<QSettings> settings = Open(PreferenceAccess::Read);
  return settings ? LoadPreferences(*settings) : ImportPreferences{};
}

bool PreferenceStore::SaveImportPreferences(const ImportPreferences &preferences) const {
  // The temporary settings object lives until the end of this full expression, so it outlasts the
  // save.
  return SavePreferences(*Open(PreferenceAccess::Write), preferences);
}

bool PreferenceStore::LoadRememberedOption(const QString &key) const {
  const std::unique_ptr<QSettings> settings = Open(PreferenceAccess::Read);
  return settings && ChoiceValue(settings->value(key));
}

bool PreferenceStore::SaveRememberedOption(const QString &key, bool on) const {
  const std::unique_ptr<QSettings> settings = Open(PreferenceAccess::Write);
  settings->setValue(key, on);
  // Flushed here because setValue may only cache the change; without it the status could be read
  // before the write was tried.
  settings->sync();
  return settings->status() == QSettings::NoError;
}

ImportPreferences LoadPreferences(QSettings &settings) {
  ImportPreferences preferences;
  // A move deletes the originals: only a stored "Copy" reads as anything but the default.
  const QVariant operation = settings.value(kOperationKey);
  if (operation.canConvert<QString>() &&
      operation.toString().trimmed().compare(kCopyText, Qt::CaseInsensitive) == 0) {
    preferences.operation = ImportOperation::Copy;
  }
  if (const std::optional<qlonglong> interval = IntegerValue(settings.value(kIntervalKey))) {
    // Clamped while still 64 bits wide: cast to int first, 4294967297 would wrap to 1 instead of
    // becoming kMaxInterval.
    preferences.interval =
        static_cast<int>(std::clamp<qlonglong>(*interval, kMinInterval, kMaxInterval));
  }
  const QVariant destination = settings.value(kDestinationKey);
  if (destination.isValid() && destination.canConvert<QString>()) {
    preferences.destination = destination.toString();
  }
  // These three are assigned without a presence test because a missing value reads as false, which
  // is also their default.
  preferences.skipImported = ChoiceValue(settings.value(kSkipImportedKey));
  preferences.includeRawVideo = ChoiceValue(settings.value(kRawVideoKey));
  preferences.groupByTaken = ChoiceValue(settings.value(kGroupByTakenKey));
  return preferences;
}

bool SavePreferences(QSettings &settings, const ImportPreferences &preferences) {
  settings.setValue(kOperationKey,
                    preferences.operation == ImportOperation::Copy ? kCopyText : kMoveText);
  settings.setValue(kIntervalKey, preferences.interval);
  // Only the stored text is trimmed; the caller's preferences keep theirs, and loading does not
  // trim again.
  settings.setValue(kDestinationKey, TrimBlankAndControl(preferences.destination));
  settings.setValue(kSkipImportedKey, preferences.skipImported);
  settings.setValue(kRawVideoKey, preferences.includeRawVideo);
  settings.setValue(kGroupByTakenKey, preferences.groupByTaken);
  // One flush covers all six values, so the status below reports on them together and not on a
  // single key.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

} // namespace lumora

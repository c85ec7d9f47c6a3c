// Loading and saving the wizard's preferences.
#include "ffolder/preferences.h"

#include "common/paths.h"

#include <QSettings>

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

const QString kIntervalKey = QStringLiteral("SDInterval");
const QString kDestinationKey = QStringLiteral("SDDefault");

// The destination as the engine trims names: without leading and trailing characters of code 32
// or below.
QString TrimBlankAndControl(const QString &text) {
  return QString::fromStdString(TrimControlAndBlank(text.toStdString()));
}

// An integer value, or the text of one (INI files hold text); nothing for any other type.
std::optional<qlonglong> IntegerValue(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    return value.toLongLong();
  case QMetaType::ULong:
  case QMetaType::ULongLong: {
    const qulonglong unsignedValue = value.toULongLong();
    return static_cast<qlonglong>(std::min<qulonglong>(unsignedValue, kMaxInterval + 1ULL));
  }
  case QMetaType::QString:
  case QMetaType::QByteArray: {
    bool isNumber = false;
    const qlonglong parsed = value.toString().trimmed().toLongLong(&isNumber);
    return isNumber ? std::optional<qlonglong>(parsed) : std::nullopt;
  }
  default:
    return std::nullopt;
  }
}

} // namespace

ImportPreferences LoadPreferences(QSettings &settings) {
  ImportPreferences preferences;
  if (const std::optional<qlonglong> interval = IntegerValue(settings.value(kIntervalKey))) {
    preferences.interval =
        static_cast<int>(std::clamp<qlonglong>(*interval, kMinInterval, kMaxInterval));
  }
  const QVariant destination = settings.value(kDestinationKey);
  if (destination.isValid() && destination.canConvert<QString>()) {
    preferences.destination = destination.toString();
  }
  return preferences;
}

bool SavePreferences(QSettings &settings, const ImportPreferences &preferences) {
  settings.setValue(kIntervalKey, preferences.interval);
  settings.setValue(kDestinationKey, TrimBlankAndControl(preferences.destination));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

} // namespace lumora

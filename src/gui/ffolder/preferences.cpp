// Loading and saving the wizard's preferences.
#include "ffolder/preferences.h"

#include <QSettings>

#include <algorithm>

namespace lumora {

namespace {

const QString kIntervalKey = QStringLiteral("SDInterval");
const QString kDestinationKey = QStringLiteral("SDDefault");

// Leading and trailing characters of code 32 or below removed.
QString TrimBlankAndControl(const QString &text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin).unicode() <= 32) {
    ++begin;
  }
  while (end > begin && text.at(end - 1).unicode() <= 32) {
    --end;
  }
  return text.mid(begin, end - begin);
}

} // namespace

ImportPreferences LoadPreferences(QSettings &settings) {
  ImportPreferences preferences;
  const QVariant interval = settings.value(kIntervalKey);
  if (interval.isValid()) {
    bool isNumber = false;
    const qlonglong value = interval.toLongLong(&isNumber);
    if (isNumber) {
      preferences.interval =
          static_cast<int>(std::clamp<qlonglong>(value, kMinInterval, kMaxInterval));
    }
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

// Loading and storing the main window's remembered options.
#include "main/remembered_options.h"

#include "wizard/preferences.h"

#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

namespace lumora {

namespace {

// An on/off value as the store holds it: a boolean, a number (a registry DWORD edited by hand)
// or, in an INI file, text.
std::optional<bool> FlagValue(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Bool:
    return value.toBool();
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    return value.toLongLong() != 0;
  case QMetaType::QString:
  case QMetaType::QByteArray: {
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
      return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
      return false;
    }
    return std::nullopt;
  }
  default:
    return std::nullopt;
  }
}

} // namespace

bool LoadRememberedFlag(const QString &key, bool fallback) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Read);
  if (!store) {
    return fallback;
  }
  return FlagValue(store->value(key)).value_or(fallback);
}

bool RememberFlag(const QString &key, bool on) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Write);
  store->setValue(key, on);
  store->sync();
  return store->status() == QSettings::NoError;
}

} // namespace lumora

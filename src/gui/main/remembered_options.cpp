// Loading and saving the main window's remembered options.
#include "main/remembered_options.h"

#include "wizard/preferences.h"

#include <QSettings>

namespace lumora {

bool LoadRememberedOption(const QString &key) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Read);
  if (!store) {
    return false;
  }
  const QVariant value = store->value(key);
  // INI files hold text: "true" or "false"; the registry a number.
  if (value.typeId() == QMetaType::Bool) {
    return value.toBool();
  }
  const QString text = value.toString().trimmed();
  return text == QStringLiteral("true") || text == QStringLiteral("1");
}

bool SaveRememberedOption(const QString &key, bool on) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Write);
  store->setValue(key, on);
  store->sync();
  return store->status() == QSettings::NoError;
}

} // namespace lumora

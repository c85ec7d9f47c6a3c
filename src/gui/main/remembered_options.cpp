// Loading and saving the main window's remembered options.
#include "main/remembered_options.h"

#include "wizard/preferences.h"

#include <QSettings>

namespace lumora {

// Reads and writes on/off options by key, opening the preference store for each call; when it
// cannot be opened for reading, the option counts as off.
bool LoadRememberedOption(const QString &key) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Read);
  if (!store) {
    return false;
  }
  return ChoiceValue(store->value(key));
}

bool SaveRememberedOption(const QString &key, bool on) {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Write);
  store->setValue(key, on);
  // Forces the write now, so that the status below reflects its outcome.
  store->sync();
  return store->status() == QSettings::NoError;
}

} // namespace lumora

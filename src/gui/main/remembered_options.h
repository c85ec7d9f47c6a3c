// The main window's options that are remembered from run to run and from one start of Lumora to
// the next, kept in the user's preference store (wizard/preferences.h) beside the import
// wizard's preferences. The other options return to their defaults after every run.
#pragma once

#include <QString>

namespace lumora {

// "Turn pictures upright (camera orientation)".
inline const QString kTurnUprightKey = QStringLiteral("TurnUpright");

// The on/off option stored under `key`; `fallback` when none is stored or the stored value is
// no on/off value (true, false, 1 or 0).
bool LoadRememberedFlag(const QString &key, bool fallback = false);

// Stores the option under `key`. False when the store could not be written: the option then
// holds until Lumora ends.
bool RememberFlag(const QString &key, bool on);

} // namespace lumora

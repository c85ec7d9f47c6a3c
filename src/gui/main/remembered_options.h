// The main window's options that are remembered between runs and sessions (the others return to
// their defaults): kept in the user's preference store beside the import wizard's preferences.
#pragma once

#include <QString>

namespace lumora {

// "Write a checksum list (Lumora.sha256)".
inline const QString kChecksumsOptionKey = QStringLiteral("WriteChecksums");
// "Write a photo log (Lumora.csv)".
inline const QString kPhotoLogOptionKey = QStringLiteral("WritePhotoLog");
// "Turn pictures upright (camera orientation)".
inline const QString kUprightOptionKey = QStringLiteral("TurnUpright");
// "Also convert HEIC, AVIF, WebP and TIFF pictures".
inline const QString kMoreFormatsOptionKey = QStringLiteral("MoreFormats");

// The remembered state of an on/off option, read as the wizard reads its choices (ChoiceValue);
// false when none was stored.
bool LoadRememberedOption(const QString &key);
// Stores the state; false when the store could not be written.
bool SaveRememberedOption(const QString &key, bool on);

} // namespace lumora

// The ZIP bundle "Lumora.zip": every plain *.jpg file directly in the output folder, hidden ones
// (a dot name, the hidden attribute) included.
#pragma once

#include "common/progress_log.h"
#include "common/sha256.h"

#include <string>

namespace lumora {

// Logs "Creating ZIP archive"; any failure becomes one "Zip error: <message>" line and never
// leaves the run. The archive is written under a temporary name and renamed into place. Entries
// follow NaturalLess order of the file names; a "\" in a name becomes "_" in its entry name.
// True when the archive was written; then `digest`, when given, holds the SHA-256 of its bytes.
bool WriteZip(const std::string &outputFolder, ProgressLog &log, Sha256Digest *digest = nullptr);

} // namespace lumora

// The ZIP bundle "Lumora.zip": every plain *.jpg file directly in the output folder, hidden ones
// (a dot name, the hidden attribute) included.
#pragma once

#include "common/file_system.h"
#include "common/progress_log.h"

#include <optional>
#include <string>

namespace lumora {

// Logs "Creating ZIP archive"; any failure becomes one "Zip error: <message>" line and never
// leaves the run. The archive is written under a temporary name and renamed into place. Entries
// follow NaturalLess order of the file names; a "\" in a name becomes "_" in its entry name.
// The archive when it was written; with `keepDigest`, with the SHA-256 of its bytes, read once from
// the finished file.
std::optional<WrittenFile> WriteZip(const std::string &outputFolder, ProgressLog &log,
                                    bool keepDigest = false);

} // namespace lumora

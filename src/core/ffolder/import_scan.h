// The import wizard's scan: every picture under a folder, depth first, hidden entries included,
// with its modification time as a local DOS time; then the stable sort by time.
#pragma once

#include "common/local_time.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ImportPicture {
  std::string Path;   // folder path as the scan built it + file name
  LocalDateTime Time; // last modification, local time, DOS precision (clamped to 1980..2107)
};

using ImportList = std::vector<ImportPicture>;

// Appends every picture under `folder` to `list`, depth first; `onFound` is called after each
// picture is appended (the wizard updates its count and lets events through). Folders that
// cannot be listed are skipped.
void ScanFolder(const std::string &folder, ImportList &list,
                const std::function<void()> &onFound = {});

// Ascending by Time; equal times keep their scan order.
void SortImportList(ImportList &list);

// The Start button's destination check: the field text with a separator appended unless it ends
// in one; refused (nullopt) unless it is an absolute path that exists as a folder after creating
// it with its parents. The text is used as typed (not trimmed).
std::optional<std::string> PrepareDestination(const std::string &fieldText);

} // namespace lumora

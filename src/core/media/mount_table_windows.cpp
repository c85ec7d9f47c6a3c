// Windows has no mount table to watch (see the header): the table never opens.
#include "media/mount_table.h"

#include <utility>

namespace lumora {

MountTable::MountTable(const std::string &path, std::string sysfsRoot)
    : sysfsRoot_(std::move(sysfsRoot)) {
  (void)path;
}

std::optional<std::string> MountTable::ReadText() {
  return std::nullopt;
}

std::optional<std::set<int>> MountTable::RemovableMounts() {
  return std::nullopt;
}

} // namespace lumora

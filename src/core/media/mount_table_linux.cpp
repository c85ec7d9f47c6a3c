// The Linux mount table (see the header): read through the file layer, judged by the rule that
// lists the removable drives.
#include "media/mount_table.h"

#include "media/removable_drives_linux.h"

#include <utility>

namespace lumora {

MountTable::MountTable(const std::string &path, std::string sysfsRoot)
    : file_(OpenForReading(path)), sysfsRoot_(std::move(sysfsRoot)) {}

std::optional<std::string> MountTable::ReadText() {
  // procfs files report no size: read blocks to the end.
  if (!file_.Valid() || !file_.Rewind()) {
    return std::nullopt;
  }
  std::string text;
  char block[16384];
  for (;;) {
    const std::optional<std::size_t> got = file_.ReadFully(block, sizeof block);
    if (!got) {
      return std::nullopt;
    }
    text.append(block, *got);
    if (*got < sizeof block) {
      return text;
    }
  }
}

std::optional<std::set<int>> MountTable::RemovableMounts() {
  const std::optional<std::string> text = ReadText();
  if (!text) {
    return std::nullopt;
  }
  return RemovableMountIds(*text, sysfsRoot_);
}

} // namespace lumora

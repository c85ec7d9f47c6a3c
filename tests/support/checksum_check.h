// The independent check of a checksum list: coreutils' sha256sum run in the list's folder, as a
// user would run it, strict about malformed lines.
#pragma once

#include "support/shell.h"

#include <string>

namespace lumora::testing {

// `sha256sum --strict -c <list>` in `folder`: exit code 0 only when every line is well-formed and
// every file is there with its content; the output names each file with OK or FAILED.
inline ShellResult VerifyChecksumList(const std::string &folder,
                                      const std::string &list = "Lumora.sha256") {
  return CaptureShell("cd " + ShellQuote(folder) + " && sha256sum --strict -c " + ShellQuote(list),
                      StandardError::Merged);
}

} // namespace lumora::testing

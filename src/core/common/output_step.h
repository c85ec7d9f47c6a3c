// A run's step that writes one file of its own (a checksum list, a photo log): the file's line in
// the log when it is written, or an error line and the reason when it is not.
#pragma once

#include "common/display_text.h"
#include "common/errors.h"
#include "common/progress_log.h"

#include <optional>
#include <string>

namespace lumora {

// Calls write(); logs `doneLine`, or `errorPrefix` and the message of what write() threw, and then
// returns the reason.
template <typename Write>
std::optional<std::string> OutputStep(ProgressLog &log, const std::string &doneLine,
                                      const std::string &errorPrefix, Write write) {
  try {
    write();
  } catch (const LumoraError &e) {
    log.AddLine(errorPrefix + DisplayText(e.what()));
    return e.Reason();
  } catch (const std::exception &e) {
    log.AddLine(errorPrefix + DisplayText(e.what()));
    return std::string(e.what());
  }
  log.AddLine(doneLine);
  return std::nullopt;
}

} // namespace lumora

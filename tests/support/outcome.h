// Reading a run's outcome in the tests.
#pragma once

#include "common/paths.h"
#include "common/run_outcome.h"

#include <algorithm>
#include <string>

namespace lumora::testing {

// True when the outcome lists `fileName` ("Lumora.pdf" ...) among the outputs not written.
inline bool Missing(const RunOutcome &outcome, const std::string &fileName) {
  return std::any_of(
      outcome.missingOutputs.begin(), outcome.missingOutputs.end(),
      [&fileName](const std::string &path) { return FileNamePart(path) == fileName; });
}

} // namespace lumora::testing

// The application-wide run mode shared by the main window, the wizard and the progress window.
#include "app/run_mode.h"

namespace lumora {

namespace {
std::optional<RunMode> runMode;
} // namespace

std::optional<RunMode> CurrentRunMode() {
  return runMode;
}

void SetRunMode(RunMode mode) {
  runMode = mode;
}

} // namespace lumora

// Which run the progress window starts when it is shown; each starter sets it just before
// showing that window.
#pragma once

#include <optional>

namespace lumora {

enum class RunMode { Conversion = 1, Import = 2 };

// Empty until the first run is started; never reset afterwards.
std::optional<RunMode> CurrentRunMode();
void SetRunMode(RunMode mode);

} // namespace lumora

// What each system's local_time_<system>.cpp gives the shared local-time code (local_time.cpp):
// the local time of a moment, and the system's own reading of a local time. The rules for the
// hours that daylight-saving time repeats or skips are applied once, in local_time.cpp.
#pragma once

#include "common/local_time.h"

#include <cstdint>
#include <optional>

namespace lumora {

// The local time at `sec` seconds since the epoch.
LocalDateTime LocalAtSecond(std::int64_t sec);

// The moment (seconds since the epoch) that the system reads the local time as, which in a
// repeated hour may be either one; nullopt when the system cannot read it.
std::optional<std::int64_t> SystemMoment(const LocalDateTime &local);

} // namespace lumora

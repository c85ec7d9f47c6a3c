// Windows FILETIME values (100 ns ticks since 1601-01-01 UTC) as ticks since the Unix epoch, for
// the Windows files of the file layer and of local time.
#pragma once

#include <cstdint>
#include <windows.h>

namespace lumora {

inline constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1601-01-01 to 1970
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// 100 ns ticks since 1970-01-01 UTC.
inline std::int64_t TicksSince1970(const FILETIME &time) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return ticks - kUnixEpochIn100ns;
}

inline FILETIME FileTimeAt(std::int64_t ticksSince1970) {
  const auto value = static_cast<std::uint64_t>(ticksSince1970 + kUnixEpochIn100ns);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

} // namespace lumora

// Local date and time on Windows: the system's time zone with its rules for each year
// (GetDynamicTimeZoneInformation), converted with the time-zone functions. The rules for the
// hours that daylight-saving time repeats or skips are those of the POSIX side (mktime).
#include "common/local_time.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>
#include <windows.h>

namespace lumora {

namespace {

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1601-01-01 to 1970-01-01
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// FILETIME and SYSTEMTIME hold 1601 to 30827; moments outside are taken at the nearest end.
constexpr std::int64_t kFirstSecond = -kUnixEpochIn100ns / kTicksPerSecond;
constexpr std::int64_t kLastSecond = 910'000'000'000LL; // in the year 30806

std::int64_t FloorSeconds(std::int64_t ns) {
  std::int64_t sec = ns / 1'000'000'000;
  if (ns % 1'000'000'000 < 0) {
    --sec;
  }
  return sec;
}

SYSTEMTIME ToSystemTime(std::int64_t sec) {
  sec = std::clamp(sec, kFirstSecond, kLastSecond);
  const auto ticks = static_cast<std::uint64_t>(sec * kTicksPerSecond + kUnixEpochIn100ns);
  FILETIME file{};
  file.dwLowDateTime = static_cast<DWORD>(ticks);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME time{};
  FileTimeToSystemTime(&file, &time);
  return time;
}

std::int64_t ToSeconds(const SYSTEMTIME &time) {
  FILETIME file{};
  if (!SystemTimeToFileTime(&time, &file)) {
    return 0;
  }
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
  return (ticks - kUnixEpochIn100ns) / kTicksPerSecond;
}

SYSTEMTIME ToSystemTime(const LocalDateTime &local) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(local.year);
  time.wMonth = static_cast<WORD>(local.month);
  time.wDay = static_cast<WORD>(local.day);
  time.wHour = static_cast<WORD>(local.hour);
  time.wMinute = static_cast<WORD>(local.minute);
  time.wSecond = static_cast<WORD>(local.second);
  return time;
}

DYNAMIC_TIME_ZONE_INFORMATION Zone() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  GetDynamicTimeZoneInformation(&zone);
  return zone;
}

// The zone's rules for one year. The conversions are given these rather than the zone itself
// (the Ex functions), which Wine does not implement.
TIME_ZONE_INFORMATION RulesFor(const DYNAMIC_TIME_ZONE_INFORMATION &zone, WORD year) {
  DYNAMIC_TIME_ZONE_INFORMATION dynamic = zone;
  TIME_ZONE_INFORMATION rules{};
  if (!GetTimeZoneInformationForYear(year, &dynamic, &rules)) {
    GetTimeZoneInformation(&rules);
  }
  return rules;
}

LocalDateTime LocalAt(std::int64_t sec, const DYNAMIC_TIME_ZONE_INFORMATION &zone) {
  const SYSTEMTIME utc = ToSystemTime(sec);
  const TIME_ZONE_INFORMATION rules = RulesFor(zone, utc.wYear);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) {
    local = utc;
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// The local time read as if it were UTC, in seconds since 1970.
std::int64_t NaiveSeconds(const LocalDateTime &t) {
  using namespace std::chrono;
  const sys_days days = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                       day{static_cast<unsigned>(t.day)}};
  return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86'400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

// How far local time is ahead of UTC at the moment `sec`.
std::int64_t OffsetAt(std::int64_t sec, const DYNAMIC_TIME_ZONE_INFORMATION &zone) {
  return NaiveSeconds(LocalAt(sec, zone)) - sec;
}

} // namespace

LocalDateTime ToLocal(std::int64_t ns) {
  return LocalAt(FloorSeconds(ns), Zone());
}

std::int64_t FromLocal(const LocalDateTime &local) {
  const DYNAMIC_TIME_ZONE_INFORMATION zone = Zone();
  const std::int64_t naive = NaiveSeconds(local);
  // The offsets in force a day before and a day after: a change of offset lies between them.
  const std::int64_t before = OffsetAt(naive - 86'400, zone);
  const std::int64_t after = OffsetAt(naive + 86'400, zone);
  std::vector<std::int64_t> candidates{naive - before, naive - after};
  const SYSTEMTIME wanted = ToSystemTime(local);
  SYSTEMTIME utc{};
  const TIME_ZONE_INFORMATION rules = RulesFor(zone, wanted.wYear);
  if (TzSpecificLocalTimeToSystemTime(&rules, &wanted, &utc)) {
    candidates.push_back(ToSeconds(utc));
  }
  // A time that exists twice (the hour repeated when daylight-saving time ends) is the later
  // moment, in standard time, as mktime takes it on POSIX.
  std::optional<std::int64_t> found;
  for (const std::int64_t sec : candidates) {
    if (LocalAt(sec, zone) == local && (!found || sec > *found)) {
      found = sec;
    }
  }
  // A time that does not exist (the hour skipped when it begins) is read with the offset in
  // force before the change, as mktime does: 02:30 in a skipped hour gives 03:30.
  return (found ? *found : naive - before) * 1'000'000'000;
}

} // namespace lumora

// Local date and time on Windows: the system's time zone with its rules for each year
// (GetDynamicTimeZoneInformation, GetTimeZoneInformationForYear), converted with the time-zone
// functions. The rules of one year go to the conversions that take a TIME_ZONE_INFORMATION, which
// every Windows and Wine has (Wine lacks the *Ex forms that take the dynamic zone).
#include "common/local_time_system.h"

#include "common/file_time_windows.h"

#include <algorithm>
#include <windows.h>

namespace lumora {

namespace {

// FILETIME and SYSTEMTIME hold 1601 to 30827; moments outside are taken at the nearest end.
constexpr std::int64_t kFirstSecond = -kUnixEpochIn100ns / kTicksPerSecond;
constexpr std::int64_t kLastSecond = 910'000'000'000LL; // in the year 30806

SYSTEMTIME ToSystemTime(std::int64_t sec) {
  sec = std::clamp(sec, kFirstSecond, kLastSecond);
  const FILETIME file = FileTimeAt(sec * kTicksPerSecond);
  SYSTEMTIME time{};
  FileTimeToSystemTime(&file, &time);
  return time;
}

std::int64_t ToSeconds(const SYSTEMTIME &time) {
  FILETIME file{};
  if (!SystemTimeToFileTime(&time, &file)) {
    return 0;
  }
  return TicksSince1970(file) / kTicksPerSecond;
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

// The zone's offsets and daylight-saving dates in the given year.
TIME_ZONE_INFORMATION RulesOf(int year, const DYNAMIC_TIME_ZONE_INFORMATION &zone) {
  TIME_ZONE_INFORMATION rules{};
  DYNAMIC_TIME_ZONE_INFORMATION dynamic = zone; // the function takes it as not const
  if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), &dynamic, &rules)) {
    rules.Bias = zone.Bias;
    rules.StandardBias = zone.StandardBias;
    rules.StandardDate = zone.StandardDate;
    rules.DaylightBias = zone.DaylightBias;
    rules.DaylightDate = zone.DaylightDate;
  }
  return rules;
}

} // namespace

LocalDateTime LocalAtSecond(std::int64_t sec) {
  const SYSTEMTIME utc = ToSystemTime(sec);
  const TIME_ZONE_INFORMATION rules = RulesOf(utc.wYear, Zone());
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) {
    local = utc;
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

std::optional<std::int64_t> SystemMoment(const LocalDateTime &local) {
  const TIME_ZONE_INFORMATION rules = RulesOf(local.year, Zone());
  const SYSTEMTIME wanted = ToSystemTime(local);
  SYSTEMTIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(&rules, &wanted, &utc)) {
    return std::nullopt;
  }
  return ToSeconds(utc);
}

} // namespace lumora

// Local date and time on POSIX systems: localtime_r and mktime, which follow TZ.
#include "common/local_time_system.h"

#include <ctime>

namespace lumora {

LocalDateTime LocalAtSecond(std::int64_t sec) {
  const time_t t = static_cast<time_t>(sec);
  tm parts{};
  localtime_r(&t, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::optional<std::int64_t> SystemMoment(const LocalDateTime &local) {
  tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  parts.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&parts));
}

} // namespace lumora

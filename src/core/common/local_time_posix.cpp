// Local date and time on POSIX systems: localtime_r, timegm and mktime, which follow TZ. The rules
// for the hours that daylight-saving time repeats or skips are the same as on Windows.
#include "common/local_time.h"

#include <ctime>
#include <optional>

namespace lumora {

namespace {

std::int64_t FloorSeconds(std::int64_t ns) {
  std::int64_t sec = ns / 1'000'000'000;
  if (ns % 1'000'000'000 < 0) {
    --sec;
  }
  return sec;
}

// How far local time is ahead of UTC at the moment `sec`.
std::int64_t OffsetAt(std::int64_t sec) {
  const time_t t = static_cast<time_t>(sec);
  tm parts{};
  localtime_r(&t, &parts);
  return parts.tm_gmtoff;
}

} // namespace

LocalDateTime ToLocal(std::int64_t ns) {
  const std::int64_t sec = FloorSeconds(ns);
  const time_t t = static_cast<time_t>(sec);
  tm parts{};
  localtime_r(&t, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::int64_t FromLocal(const LocalDateTime &local) {
  tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  tm utcParts = parts;
  const std::int64_t naive = timegm(&utcParts); // the fields read as if they were UTC
  // mktime alone picks either moment of an hour that repeats, by a guess from its earlier calls
  // (glibc), so the choice is made here, by the same rules as on Windows: of the moments that
  // show these fields (with the offsets in force a day before and after, or mktime's), the later.
  const std::int64_t before = OffsetAt(naive - 86'400);
  const std::int64_t after = OffsetAt(naive + 86'400);
  parts.tm_isdst = -1;
  const std::int64_t candidates[] = {naive - before, naive - after,
                                     static_cast<std::int64_t>(mktime(&parts))};
  std::optional<std::int64_t> found;
  for (const std::int64_t sec : candidates) {
    if (ToLocal(sec * 1'000'000'000) == local && (!found || sec > *found)) {
      found = sec;
    }
  }
  // A time that does not exist (the hour skipped when daylight-saving time begins) is read with
  // the offset in force before the change: 02:30 in a skipped hour gives 03:30.
  return (found ? *found : naive - before) * 1'000'000'000;
}

} // namespace lumora

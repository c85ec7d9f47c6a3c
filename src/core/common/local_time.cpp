// Local date and time as every system has it (see the header), with the rules for the hours that
// daylight-saving time repeats or skips; the system's own conversions are in local_time_posix.cpp
// and local_time_windows.cpp.
#include "common/local_time.h"

#include "common/local_time_system.h"

#include <chrono>
#include <optional>
#include <vector>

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
  return LocalSeconds(LocalAtSecond(sec)) - sec;
}

} // namespace

LocalDateTime ToLocal(std::int64_t ns) {
  return LocalAtSecond(FloorSeconds(ns));
}

std::int64_t FromLocal(const LocalDateTime &local) {
  const std::int64_t naive = LocalSeconds(local);
  // The offsets in force a day before and a day after: a change of offset lies between them.
  const std::int64_t before = OffsetAt(naive - 86'400);
  const std::int64_t after = OffsetAt(naive + 86'400);
  std::vector<std::int64_t> candidates{naive - before, naive - after};
  if (const std::optional<std::int64_t> system = SystemMoment(local)) {
    candidates.push_back(*system);
  }
  // The system alone may pick either moment of an hour that repeats (glibc's mktime guesses from
  // its earlier calls), so the choice is made here: of the moments that show these fields, the
  // later one, in standard time.
  std::optional<std::int64_t> found;
  for (const std::int64_t sec : candidates) {
    if (LocalAtSecond(sec) == local && (!found || sec > *found)) {
      found = sec;
    }
  }
  // A time that does not exist (the hour skipped when daylight-saving time begins) is read with
  // the offset in force before the change: 02:30 in a skipped hour gives 03:30.
  return (found ? *found : naive - before) * 1'000'000'000;
}

LocalDateTime LocalNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return ToLocal(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::int64_t LocalSeconds(const LocalDateTime &t) {
  using namespace std::chrono;
  const sys_days days = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                       day{static_cast<unsigned>(t.day)}};
  return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86'400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

LocalDateTime ToDosPrecision(const LocalDateTime &t) {
  if (t.year < 1980) {
    return {1980, 1, 1, 0, 0, 0};
  }
  if (t.year > 2107) {
    return {2107, 12, 31, 23, 59, 58};
  }
  LocalDateTime r = t;
  r.second -= r.second % 2;
  return r;
}

std::int64_t ToDosPrecisionNs(std::int64_t ns) {
  std::int64_t sec = FloorSeconds(ns);
  // The parity of the local second: zones with offsets of odd seconds existed before 1900.
  sec -= ToLocal(sec * 1'000'000'000).second % 2;
  return sec * 1'000'000'000;
}

std::uint32_t ToDosDateTime(const LocalDateTime &t) {
  const LocalDateTime d = ToDosPrecision(t);
  const std::uint32_t time =
      static_cast<std::uint32_t>((d.hour << 11) | (d.minute << 5) | (d.second / 2));
  const std::uint32_t date =
      static_cast<std::uint32_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
  return (date << 16) | time;
}

} // namespace lumora

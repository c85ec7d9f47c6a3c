// Local date and time helpers that are the same on every system (see the header); the
// conversions between the moment and the local date and time are in local_time_posix.cpp and
// local_time_windows.cpp.
#include "common/local_time.h"

#include <chrono>

namespace lumora {

namespace {

std::int64_t FloorSeconds(std::int64_t ns) {
  std::int64_t sec = ns / 1'000'000'000;
  if (ns % 1'000'000'000 < 0) {
    --sec;
  }
  return sec;
}

} // namespace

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

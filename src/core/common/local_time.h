// Local date and time as the runs use it: broken-down fields, conversion from and to file times,
// and the DOS date/time form (2-second steps, years 1980 to 2107).
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

struct LocalDateTime {
  int year = 1980;
  int month = 1; // 1..12
  int day = 1;   // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
};

// Nanoseconds since the epoch -> local broken-down time (fraction of a second dropped).
LocalDateTime ToLocal(std::int64_t ns);
// Local broken-down time -> nanoseconds since the epoch (the system resolves DST).
std::int64_t FromLocal(const LocalDateTime &local);
LocalDateTime LocalNow();

// Seconds since 1970-01-01 00:00:00 counting every day as 86,400 s, i.e. the local time read as
// if it were UTC: the naive local-time axis on which differences between two local times are
// taken.
std::int64_t LocalSeconds(const LocalDateTime &t);

// Rounded down to an even second and clamped into 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
LocalDateTime ToDosPrecision(const LocalDateTime &t);
// The moment `ns` (nanoseconds since the epoch) rounded down to the even local second that a DOS
// time holds, still as nanoseconds since the epoch, so that it stays one moment also in the hour
// that repeats when daylight-saving time ends. Not clamped.
std::int64_t ToDosPrecisionNs(std::int64_t ns);
// The DOS time (low 16 bits) and date (high 16 bits) fields of t (after ToDosPrecision).
std::uint32_t ToDosDateTime(const LocalDateTime &t);

} // namespace lumora

// Running a check in a chosen time zone. On Linux the zone is set through TZ for as long as a
// ZoneSetting lives. A Windows program cannot change the system's zone: under Wine it is the one
// of the Unix environment Wine started in, so scripts/windows-test.sh starts Wine once per zone
// and names it in LUMORA_TEST_ZONE; a ZoneSetting for any other zone is not in force there, and
// the check skips.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lumora::testing {

class ZoneSetting {
public:
  explicit ZoneSetting(const char *zone) {
#ifdef _WIN32
    const char *running = std::getenv("LUMORA_TEST_ZONE");
    inForce_ = running != nullptr && std::string(running) == zone;
#else
    if (const char *old = std::getenv("TZ")) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
    inForce_ = true;
#endif
  }
  ~ZoneSetting() {
#ifndef _WIN32
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }
  ZoneSetting(const ZoneSetting &) = delete;
  ZoneSetting &operator=(const ZoneSetting &) = delete;

  // Whether the zone is the one local times are taken in now.
  bool InForce() const {
    return inForce_;
  }

private:
  std::optional<std::string> old_;
  bool inForce_ = false;
};

// Why a check skipped its zone.
inline std::string ZoneSkipReason(const char *zone) {
  return std::string("the Windows time zone is the one Wine started in; ") + zone +
         " is checked when scripts/windows-test.sh starts Wine in it";
}

} // namespace lumora::testing

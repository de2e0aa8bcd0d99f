// The system clock on POSIX systems follows a change of time zone at once, as one made with
// timedatectl or by a travelling laptop's network: the next reading is in the new zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "services/text/datetime.h"

namespace autoshutdown {
namespace {

class ZoneGuard {
 public:
  ZoneGuard() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
  }
  ~ZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

int MinutesOfDay(const LocalTime& time) { return time.hour * 60 + time.minute; }

TEST(SystemClock, FollowsAChangeOfTimeZoneAtTheNextReading) {
  ZoneGuard guard;
  // Zones written out, so that no zone database is needed: UTC, and 5 h 30 min east of it.
  setenv("TZ", "UTC0", 1);
  tzset();
  const LocalTime utc = SystemClock().Now();
  setenv("TZ", "IST-5:30", 1);  // nothing else told
  const LocalTime india = SystemClock().Now();
  setenv("TZ", "UTC0", 1);
  const LocalTime back = SystemClock().Now();
  // The readings are a moment apart; a minute boundary may fall between them.
  const int shift = (MinutesOfDay(india) - MinutesOfDay(utc) + 24 * 60) % (24 * 60);
  EXPECT_TRUE(shift == 330 || shift == 331) << shift;
  const int undone = (MinutesOfDay(back) - MinutesOfDay(india) + 24 * 60) % (24 * 60);
  EXPECT_TRUE(undone == 24 * 60 - 330 || undone == 24 * 60 - 329) << undone;
}

}  // namespace
}  // namespace autoshutdown

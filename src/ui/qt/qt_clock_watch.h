// Hears the wall clock being set (by the user, NTP stepping it, a resumed laptop), so that
// timers planned from the wall clock are planned again at once instead of at their old time.
// Linux: a timerfd that the kernel cancels when CLOCK_REALTIME is set.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace autoshutdown::ui::qt {

class WallClockWatch final {
 public:
  // `changed` runs on the user-interface thread after each setting of the clock. Without a
  // timerfd (an old kernel) nothing is heard: planned timers then catch up at their next tick.
  explicit WallClockWatch(std::function<void()> changed);
  ~WallClockWatch();
  WallClockWatch(const WallClockWatch&) = delete;
  WallClockWatch& operator=(const WallClockWatch&) = delete;

 private:
  void Arm();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> changed_;
};

}  // namespace autoshutdown::ui::qt

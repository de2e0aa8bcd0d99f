// See qt_clock_watch.h. timerfd_settime(2): an absolute CLOCK_REALTIME timer with
// TFD_TIMER_CANCEL_ON_SET makes read() fail with ECANCELED once the clock is set.
#include "ui/qt/qt_clock_watch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <QSocketNotifier>

namespace autoshutdown::ui::qt {

WallClockWatch::WallClockWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) return;
  Arm();
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    std::uint64_t expirations = 0;
    const bool cancelled = read(fd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    Arm();
    if (cancelled) changed_();
  });
}

WallClockWatch::~WallClockWatch() {
  notifier_.reset();
  if (fd_ >= 0) close(fd_);
}

void WallClockWatch::Arm() {
  // Far in the future: it never expires, it only gets cancelled.
  itimerspec far{};
  far.it_value.tv_sec = INT32_MAX;
  timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

}  // namespace autoshutdown::ui::qt

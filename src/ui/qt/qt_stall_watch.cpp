// See qt_stall_watch.h. A precise 20 ms timer beats on the watched thread; a beat that comes
// more than 100 ms late tells how long the thread was held.
#include "ui/qt/qt_stall_watch.h"

#include <cstdio>

namespace autoshutdown::ui::qt {

StallWatch::StallWatch() {
  beat_.setTimerType(Qt::PreciseTimer);
  beat_.setInterval(kBeatMs);
  connect(&beat_, &QTimer::timeout, this, [this] {
    if (const qint64 late = since_.restart() - kBeatMs; late > kLimitMs) {
      // The end on the monotonic clock lets a reader tell a hold of this program from a pause
      // of the whole machine that another process saw at the same time.
      std::fprintf(stderr, "autoshutdown: the user-interface thread was held for %lld ms until %lld ms\n",
                   static_cast<long long>(late), static_cast<long long>(since_.msecsSinceReference()));
    }
  });
  // Start-up, the window's first paint included (fontconfig may scan the fonts there), is not
  // watched: a second after the event loop starts, the program runs.
  QTimer::singleShot(kStartUpMs, this, [this] {
    since_.start();
    beat_.start();
  });
}

}  // namespace autoshutdown::ui::qt

// Reports on stderr every time the user-interface thread was held for more than 100 ms: a
// handler, a backend call or a service that kept it from its event loop so long that a 10 ms
// timer, and with it a one-second match, may be missed. Each report gives the hold's length
// and its end in ms on the monotonic clock (CLOCK_MONOTONIC, as other processes read it).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace autoshutdown::ui::qt {

class StallWatch final : public QObject {
 public:
  static constexpr qint64 kLimitMs = 100;
  // Watches the event loop of the calling thread from a second after it starts.
  StallWatch();

 private:
  static constexpr int kBeatMs = 20;
  static constexpr int kStartUpMs = 1000;
  QTimer beat_;          // comes late by as long as the thread was held
  QElapsedTimer since_;  // the last beat; monotonic, so a suspended computer holds nothing
};

}  // namespace autoshutdown::ui::qt

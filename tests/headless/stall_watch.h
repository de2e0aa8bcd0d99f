// How long each event held the user-interface thread: the processor time from its delivery to
// its return, less what nested events and modal dialogs took (their loops serve events, so the
// thread is not held there). An event held for over 100 ms is a stall: a 10 ms timer, and with
// it a one-second match, could be missed. Processor time, not real time: the services here are
// fakes that never wait, so work is all that can hold the thread, and a busy or paused machine
// does not count against the program. Waits on real services are watched end to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autoshutdown::headless {

class StallWatch {
 public:
  static constexpr std::int64_t kLimitMs = 100;

  struct Stall {
    std::string event;
    std::int64_t held_us;
  };

  // The handling of one event, for as long as it lives; spans nest.
  class Event;
  // A modal dialog's own loop inside the event that opened it.
  class Modal;

  const std::vector<Stall>& stalls() const { return stalls_; }

 private:
  struct Frame {
    const char* event;  // nullptr: a modal loop, never a stall itself
    std::int64_t started_ns;
    std::int64_t excluded_ns = 0;
  };
  void Enter(const char* event);
  void Leave();
  static std::int64_t BusyNs();  // the process's processor time; its one thread's here

  std::vector<Frame> frames_;
  std::vector<Stall> stalls_;
};

class StallWatch::Event {
 public:
  Event(StallWatch& watch, const char* event) : watch_(watch) { watch_.Enter(event); }
  ~Event() { watch_.Leave(); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

 private:
  StallWatch& watch_;
};

class StallWatch::Modal {
 public:
  explicit Modal(StallWatch& watch) : watch_(watch) { watch_.Enter(nullptr); }
  ~Modal() { watch_.Leave(); }
  Modal(const Modal&) = delete;
  Modal& operator=(const Modal&) = delete;

 private:
  StallWatch& watch_;
};

}  // namespace autoshutdown::headless

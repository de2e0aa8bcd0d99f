// PulseAudio sink (Linux): one playback stream on the default sink through libpulse's
// threaded main loop. PipeWire serves the same protocol through pipewire-pulse.
//
// libpulse is loaded when the first sound opens its stream, not at start: it brings libsndfile
// and a dozen codec libraries with it, which would cost every launch milliseconds and about a
// megabyte of memory for a sound that may never play.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

#include "services/audio/pcm_sink.h"

namespace autoshutdown::audio {
namespace {

// Every libpulse function the sink calls.
#define AUTOSHUTDOWN_PULSE_FUNCTIONS(X) \
  X(pa_context_connect)                 \
  X(pa_context_disconnect)              \
  X(pa_context_get_state)               \
  X(pa_context_load_cookie_from_file)   \
  X(pa_context_new)                     \
  X(pa_context_set_state_callback)      \
  X(pa_context_unref)                   \
  X(pa_gettimeofday)                    \
  X(pa_operation_cancel)                \
  X(pa_operation_get_state)             \
  X(pa_operation_unref)                 \
  X(pa_sample_spec_valid)               \
  X(pa_stream_connect_playback)         \
  X(pa_stream_disconnect)               \
  X(pa_stream_drain)                    \
  X(pa_stream_flush)                    \
  X(pa_stream_get_state)                \
  X(pa_stream_new)                      \
  X(pa_stream_set_state_callback)       \
  X(pa_stream_set_write_callback)       \
  X(pa_stream_unref)                    \
  X(pa_stream_writable_size)            \
  X(pa_stream_write)                    \
  X(pa_threaded_mainloop_free)          \
  X(pa_threaded_mainloop_get_api)       \
  X(pa_threaded_mainloop_lock)          \
  X(pa_threaded_mainloop_new)           \
  X(pa_threaded_mainloop_signal)        \
  X(pa_threaded_mainloop_start)         \
  X(pa_threaded_mainloop_stop)          \
  X(pa_threaded_mainloop_unlock)        \
  X(pa_threaded_mainloop_wait)          \
  X(pa_timeval_add)                     \
  X(pa_usec_to_bytes)

// libpulse's functions as looked up in the loaded library, typed by its own header.
struct PulseLibrary {
#define AUTOSHUTDOWN_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
  AUTOSHUTDOWN_PULSE_FUNCTIONS(AUTOSHUTDOWN_PULSE_MEMBER)
#undef AUTOSHUTDOWN_PULSE_MEMBER
};

// The library with every function found, loaded by the first call; nullptr when it cannot be
// (no sound, as without a server). It stays loaded: its threads may outlive any one sink.
const PulseLibrary* LoadPulse() {
  static const std::unique_ptr<const PulseLibrary> loaded = []() -> std::unique_ptr<const PulseLibrary> {
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto library = std::make_unique<PulseLibrary>();
    bool complete = true;
#define AUTOSHUTDOWN_PULSE_LOOKUP(name)                                      \
  library->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && library->name;
    AUTOSHUTDOWN_PULSE_FUNCTIONS(AUTOSHUTDOWN_PULSE_LOOKUP)
#undef AUTOSHUTDOWN_PULSE_LOOKUP
    if (!complete) {
      dlclose(handle);
      return nullptr;
    }
    return library;
  }();
  return loaded.get();
}
#undef AUTOSHUTDOWN_PULSE_FUNCTIONS

// Whether the user has a cookie where libpulse looks for one (its PULSE_COOKIE variable goes
// before anything the program says). Without a home, libpulse finds one itself: left to it.
bool UserHasCookie() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return true;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_home = config && *config ? config : std::string(home) + "/.config";
  return access((config_home + "/pulse/cookie").c_str(), F_OK) == 0 ||
         access((std::string(home) + "/.pulse-cookie").c_str(), F_OK) == 0;
}

// The main loop's lock guards every libpulse call and interrupted_; waits on the loop's
// condition are woken by the stream, context and operation callbacks and by Interrupt.
class PulseSink final : public PcmSink {
 public:
  // A sink with its main loop thread running, or nullptr.
  static std::unique_ptr<PulseSink> Create() {
    const PulseLibrary* pa = LoadPulse();
    if (!pa) return nullptr;
    pa_threaded_mainloop* loop = pa->pa_threaded_mainloop_new();
    if (!loop) return nullptr;
    if (pa->pa_threaded_mainloop_start(loop) < 0) {
      pa->pa_threaded_mainloop_free(loop);
      return nullptr;
    }
    return std::unique_ptr<PulseSink>(new PulseSink(*pa, loop));
  }

  ~PulseSink() override {
    pa_.pa_threaded_mainloop_lock(loop_);
    // No callback may reach this object once it is gone.
    if (stream_) {
      pa_.pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_.pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_.pa_stream_disconnect(stream_);
      pa_.pa_stream_unref(stream_);
    }
    if (context_) {
      pa_.pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_.pa_context_disconnect(context_);
      pa_.pa_context_unref(context_);
    }
    pa_.pa_threaded_mainloop_unlock(loop_);
    pa_.pa_threaded_mainloop_stop(loop_);
    pa_.pa_threaded_mainloop_free(loop_);
  }

  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  bool Open(const PcmFormat& format) override {
    Lock lock(*this);
    context_ = pa_.pa_context_new(pa_.pa_threaded_mainloop_get_api(loop_), "autoshutdown");
    if (!context_) return false;
    pa_.pa_context_set_state_callback(context_, &Wake, this);
    // Where the user has no cookie (PipeWire never makes one), libpulse would make one in the
    // home folder, and the program keeps nothing on disk: it reads a random one, as libpulse
    // would have made, from a device that never keeps it. A server on this machine knows the
    // user by the socket's credentials anyway.
    if (!UserHasCookie()) pa_.pa_context_load_cookie_from_file(context_, "/dev/urandom");
    // No autospawn: a sound daemon started for a ringtone would outlive the program.
    if (pa_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    while (!interrupted_ && pa_.pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_.pa_context_get_state(context_))) return false;
      pa_.pa_threaded_mainloop_wait(loop_);
    }
    if (interrupted_) return false;

    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format.rate),
                              static_cast<std::uint8_t>(format.channels)};
    if (!pa_.pa_sample_spec_valid(&spec)) return false;
    stream_ = pa_.pa_stream_new(context_, "ringtone", &spec, nullptr);
    if (!stream_) return false;
    pa_.pa_stream_set_state_callback(stream_, &Wake, this);
    pa_.pa_stream_set_write_callback(stream_, &WakeForSpace, this);
    // A quarter second of buffer: few wake-ups while playing, and a flush drops it anyway.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_.pa_usec_to_bytes(250 * PA_USEC_PER_MSEC, &spec));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    // No volume given: the server plays the stream at the device's current volume.
    if (pa_.pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
      return false;
    }
    while (!interrupted_ && pa_.pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_.pa_stream_get_state(stream_))) return false;
      pa_.pa_threaded_mainloop_wait(loop_);
    }
    return !interrupted_;
  }

  bool Write(std::span<const std::int16_t> samples) override {
    Lock lock(*this);
    auto bytes = std::as_bytes(samples);
    while (!bytes.empty()) {
      std::size_t space = 0;
      while (Usable() && (space = pa_.pa_stream_writable_size(stream_)) == 0) {
        pa_.pa_threaded_mainloop_wait(loop_);
      }
      if (!Usable() || space == static_cast<std::size_t>(-1)) return false;
      const std::size_t chunk = std::min(space, bytes.size());
      if (pa_.pa_stream_write(stream_, bytes.data(), chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return false;
      }
      bytes = bytes.subspan(chunk);
    }
    return true;
  }

  bool Drain() override {
    Lock lock(*this);
    return Usable() && Await(pa_.pa_stream_drain(stream_, &OperationDone, this), true, std::nullopt);
  }

  // Flush runs on the user-interface thread (a sound being replaced or stopped), so it waits
  // for a bounded time only: a server that stopped answering (SIGSTOP, a hung PipeWire) makes
  // it fail, and the caller drops this stream instead of reusing it.
  bool Flush() override {
    Lock lock(*this);
    interrupted_ = false;
    return Usable() && Await(pa_.pa_stream_flush(stream_, &OperationDone, this), false, kFlushDeadline);
  }

  void Interrupt() override {
    Lock lock(*this);
    interrupted_ = true;
    pa_.pa_threaded_mainloop_signal(loop_, 0);
  }

 private:
  PulseSink(const PulseLibrary& pa, pa_threaded_mainloop* loop) : pa_(pa), loop_(loop) {}

  class Lock {
   public:
    explicit Lock(const PulseSink& sink) : sink_(sink) { sink_.pa_.pa_threaded_mainloop_lock(sink_.loop_); }
    ~Lock() { sink_.pa_.pa_threaded_mainloop_unlock(sink_.loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const PulseSink& sink_;
  };

  static void Wake(pa_context*, void* self) { static_cast<PulseSink*>(self)->Signal(); }
  static void Wake(pa_stream*, void* self) { static_cast<PulseSink*>(self)->Signal(); }
  static void WakeForSpace(pa_stream*, size_t, void* self) { static_cast<PulseSink*>(self)->Signal(); }
  static void OperationDone(pa_stream*, int, void* self) { static_cast<PulseSink*>(self)->Signal(); }
  static void WakeAtDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    static_cast<PulseSink*>(self)->Signal();
  }
  void Signal() { pa_.pa_threaded_mainloop_signal(loop_, 0); }

  // With the lock held: the stream plays and no Interrupt is pending.
  bool Usable() const { return !interrupted_ && stream_ && pa_.pa_stream_get_state(stream_) == PA_STREAM_READY; }

  // With the lock held: waits for `operation` to complete; an interruptible wait gives up
  // (and cancels it) on Interrupt, a wait with a `limit` once that much time has passed.
  // False when it did not complete.
  bool Await(pa_operation* operation, bool interruptible, std::optional<std::chrono::milliseconds> limit) {
    if (!operation) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit.value_or(std::chrono::milliseconds::zero());
    pa_mainloop_api* api = pa_.pa_threaded_mainloop_get_api(loop_);
    pa_time_event* alarm = nullptr;
    if (limit) {
      // The loop's own timer wakes this wait when nothing else comes from the server.
      timeval at{};
      pa_.pa_timeval_add(pa_.pa_gettimeofday(&at), static_cast<pa_usec_t>(limit->count()) * PA_USEC_PER_MSEC);
      alarm = api->time_new(api, &at, &WakeAtDeadline, this);
    }
    while (pa_.pa_operation_get_state(operation) == PA_OPERATION_RUNNING && stream_ &&
           PA_STREAM_IS_GOOD(pa_.pa_stream_get_state(stream_)) && !(interruptible && interrupted_) &&
           !(limit && Clock::now() >= deadline)) {
      pa_.pa_threaded_mainloop_wait(loop_);
    }
    if (alarm) api->time_free(alarm);
    const bool done = pa_.pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) pa_.pa_operation_cancel(operation);
    pa_.pa_operation_unref(operation);
    return done;
  }

  // A flush takes a millisecond or two on a live server.
  static constexpr std::chrono::milliseconds kFlushDeadline{50};

  const PulseLibrary& pa_;
  pa_threaded_mainloop* const loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool interrupted_ = false;
};

}  // namespace

std::unique_ptr<PcmSink> CreatePlatformSink() { return PulseSink::Create(); }

}  // namespace autoshutdown::audio

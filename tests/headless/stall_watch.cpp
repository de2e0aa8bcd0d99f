#include "tests/headless/stall_watch.h"

#include <chrono>

namespace autoshutdown::headless {

std::int64_t StallWatch::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StallWatch::Enter(const char* event) { frames_.push_back({event, NowNs()}); }

void StallWatch::Leave() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  const std::int64_t elapsed = NowNs() - frame.started_ns;
  const std::int64_t held = elapsed - frame.excluded_ns;
  if (frame.event && held > kLimitMs * 1'000'000) stalls_.push_back({frame.event, held / 1000});
  if (!frames_.empty()) frames_.back().excluded_ns += elapsed;
}

}  // namespace autoshutdown::headless

// Fails the running test for every event that held the user-interface thread too long.
#pragma once

#include <gtest/gtest.h>

#include "tests/headless/headless_backend.h"

namespace autoshutdown::headless {

inline void ExpectNoStall(const HeadlessBackend& backend) {
  for (const StallWatch::Stall& stall : backend.stalls()) {
    ADD_FAILURE() << "a " << stall.event << " held the thread for " << stall.held_us / 1000 << " ms";
  }
}

}  // namespace autoshutdown::headless

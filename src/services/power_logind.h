// The logind power platform by itself, for the tests that make its requests against mock
// services and time them; the program's service runs it behind a worker thread.
#pragma once

#include <memory>

#include "services/power_platform.h"

namespace autoshutdown {

std::unique_ptr<PowerPlatform> CreateLogindPowerPlatform();

}  // namespace autoshutdown

// A power service whose requests run on a thread of their own, for a platform whose requests
// wait on a system service that may be slow or never answer (logind over D-Bus): the caller,
// the user-interface thread, waits for a short time only.
#pragma once

#include <chrono>
#include <memory>

#include "services/power.h"

namespace autoshutdown {

// `service` behind a worker thread. A request is handed to the worker and its caller waits for
// the answer `caller_wait` at most, then gets false while the request runs on to its end (the
// system may still carry it out). A request made while an earlier one still runs fails at once
// and is not made, so a service that never answers gets one request, not one per call.
// Destroying the result waits for a request under way.
std::unique_ptr<PowerService> CreateWorkerPowerService(std::unique_ptr<PowerService> service,
                                                       std::chrono::milliseconds caller_wait);

}  // namespace autoshutdown

// The program's own code: the event handlers of the main window and the description window.
// They keep no state: everything they know is read from control properties each time.
#pragma once

#include "services/audio/audio_service.h"
#include "services/power.h"
#include "services/text/datetime.h"
#include "ui/window_layer.h"

namespace autoshutdown::logic {

// What the handlers ask of the system beside the windows.
struct Services {
  PowerService& power;
  AudioService& audio;
  TimeSource& clock;
};

// Binds every handler of both window templates in `layer`. The services and the layer must
// outlive every window loaded from the templates.
void BindHandlers(ui::WindowLayer& layer, const Services& services);

}  // namespace autoshutdown::logic

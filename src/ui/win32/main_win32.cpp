// The Windows program: the Win32 backend, the Win32 power actions and waveOut sound under the
// portable program. The command line is not read.
#include <windows.h>

#include "app/program.h"
#include "services/audio/audio_service.h"
#include "services/power.h"
#include "services/text/datetime.h"
#include "ui/win32/win32_backend.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  autoshutdown::ui::win32::Win32Backend backend(instance);
  const auto power = autoshutdown::CreatePlatformPowerService();
  const auto audio = autoshutdown::CreatePlatformAudioService();
  return autoshutdown::app::RunProgram(backend, {*power, *audio, autoshutdown::SystemClock()});
}

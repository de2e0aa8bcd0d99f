// The Linux program: the Qt backend, logind power actions and PulseAudio sound under the
// portable program. The command line is not read (Qt's own options aside).
#include <chrono>
#include <cstdlib>

#include <QApplication>

#include "app/program.h"
#include "services/bus_probe_linux.h"
#include "services/audio/audio_service.h"
#include "services/power.h"
#include "services/text/datetime.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_stall_watch.h"

int main(int argc, char** argv) {
  // The window repaints a few small texts once a second. Through shared memory each repaint
  // costs a round trip to the X server and a wake-up of Qt's X reader thread; plain requests
  // cost neither. Left to the user when set.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  // Qt's accessibility bridge connects to the session bus as the first widget is made, and
  // libdbus waits 25 s on a daemon that accepts and never answers: such a bus is not used.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address && !autoshutdown::bus::Answers(address, std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("autoshutdown"));
  QApplication::setDesktopFileName(QStringLiteral("autoshutdown"));
#ifdef AUTOSHUTDOWN_WATCH_STALLS
  // The end-to-end runs' build reports holds of the user-interface thread; the watch's 20 ms
  // beat would wake the program fifty times a second, so the program people run has none.
  const autoshutdown::ui::qt::StallWatch stall_watch;
#endif
  autoshutdown::ui::qt::QtBackend backend;
  const auto power = autoshutdown::CreatePlatformPowerService();
  const auto audio = autoshutdown::CreatePlatformAudioService();
  return autoshutdown::app::RunProgram(backend, {*power, *audio, autoshutdown::SystemClock()});
}

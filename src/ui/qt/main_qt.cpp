// The Linux program: the Qt backend, logind power actions and PulseAudio sound under the
// portable program. The command line is not read (Qt's own options aside).
#include <QApplication>

#include "app/program.h"
#include "services/audio/audio_service.h"
#include "services/power.h"
#include "services/text/datetime.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
  // The window repaints a few small texts once a second. Through shared memory each repaint
  // costs a round trip to the X server and a wake-up of Qt's X reader thread; plain requests
  // cost neither. Left to the user when set.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("autoshutdown"));
  QApplication::setDesktopFileName(QStringLiteral("autoshutdown"));
  autoshutdown::ui::qt::QtBackend backend;
  const auto power = autoshutdown::CreatePlatformPowerService();
  const auto audio = autoshutdown::CreatePlatformAudioService();
  return autoshutdown::app::RunProgram(backend, {*power, *audio, autoshutdown::SystemClock()});
}

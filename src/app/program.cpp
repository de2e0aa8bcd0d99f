#include "app/program.h"

#include "ui/templates/main_window.h"

namespace autoshutdown::app {
namespace {
constexpr int kStartFailed = -1;
}  // namespace

Program::Program(ui::Backend& backend, const logic::Services& services) : backend_(backend), layer_(backend) {
  logic::BindHandlers(layer_, services);
}

bool Program::Start() {
  backend_.PrepareThread();
  if (layer_.OpenTemplateWindow(templates::MainWindow())) return true;
  layer_.ShowMessage("无法创建程序的主窗口，程序将退出。", ui::message_style::kError, Text("错误："));
  return false;
}

int Program::Run() { return layer_.RunMessageLoop(); }

int RunProgram(ui::Backend& backend, const logic::Services& services) {
  Program program(backend, services);
  if (!program.Start()) return kStartFailed;
  return program.Run();
}

}  // namespace autoshutdown::app

// Typed access to the control property model of one window, by the program's own names: the
// one way handlers, tests and benchmarks read and write properties. Each call is a
// GetProperty or SetProperty of the window layer, with its effects and events; the window
// must be loaded.
#pragma once

#include "ui/window_layer.h"

namespace autoshutdown::ui {

class WindowProperties {
 public:
  WindowProperties(WindowLayer& layer, const WindowTemplate& window) : layer_(&layer), window_(&window) {}

  WindowLayer& layer() const { return *layer_; }
  const WindowTemplate& window() const { return *window_; }
  // Whether the window is loaded now: a dialog's modal loop may have destroyed it.
  bool Loaded() const { return layer_->Find(*window_) != nullptr; }

  // --- controls, by template index
  Text Content(int edit_box) const;
  void SetContent(int edit_box, Text text) const;
  // The caption of a button or a label.
  Text Title(int control) const;
  void SetTitle(int control, Text title) const;
  bool IsChecked(int check_or_radio) const;
  void SetChecked(int check_or_radio, bool checked) const;
  bool IsDisabled(int control) const;
  void SetDisabled(int control, bool disabled) const;
  bool IsVisible(int control) const;
  int TimerInterval(int timer) const;
  void SetTimerInterval(int timer, int interval_ms) const;
  Text FileName(int file_dialog) const;

  // --- the window itself
  bool IsVisible() const;
  void SetVisible(bool visible) const;
  Placement WindowPlacement() const;  // kNormal, kMinimised or kMaximised: the live state
  void SetWindowPlacement(Placement placement) const;
  Bytes WindowIcon() const;

  // --- menu items, by template index
  bool IsItemVisible(int item) const;
  void SetItemVisible(int item, bool visible) const;

 private:
  int TitleId(int control) const;

  WindowLayer* layer_;
  const WindowTemplate* window_;
};

}  // namespace autoshutdown::ui

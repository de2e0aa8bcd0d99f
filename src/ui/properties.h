// Property ids and event codes of the control property model. Every property id is named
// after its property as the program names it (`IsVisible`, `Content`); ids 0-7 are shared by
// every kind with a native window, ids from 8 on belong to the kind, and a menu item has its
// own four. Typed access by these names: window_properties.h.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "services/text/text.h"

namespace autoshutdown::ui {

using Bytes = std::vector<std::uint8_t>;
// An integer (booleans are integers: 0 false, anything else true), a text, or bytes.
using Value = std::variant<int, Text, Bytes>;

namespace prop {
inline constexpr int Left = 0, Top = 1, Width = 2, Height = 3, Tag = 4;
inline constexpr int IsVisible = 5;
inline constexpr int IsDisabled = 6;
inline constexpr int MousePointer = 7;
namespace window {
inline constexpr int WindowPlacement = 18;
inline constexpr int WindowIcon = 20;
}  // namespace window
namespace edit {
inline constexpr int Content = 8;
}
namespace button {
inline constexpr int Title = 10;
}
namespace label {
inline constexpr int Title = 8;
}
namespace check {  // check boxes and radio buttons
inline constexpr int IsChecked = 18;
}
namespace timer {
inline constexpr int TimerInterval = 8;
}
namespace file_dialog {
inline constexpr int FileName = 10;
}
namespace menu {
inline constexpr int Title = 0, IsChecked = 1, IsDisabled = 2;
inline constexpr int IsVisible = 3;
}  // namespace menu
}  // namespace prop

namespace event {
// Window events.
inline constexpr int kCreated = 0;
inline constexpr int kCloseQuery = 1;
inline constexpr int kWillBeDestroyed = 2;
inline constexpr int kPositionChanged = 3;
inline constexpr int kSizeChanged = 4;
inline constexpr int kTray = 9;
// Control events.
inline constexpr int kClicked = 0;         // button, check box, radio button
inline constexpr int kTick = 0;            // timer
inline constexpr int kContentChanged = 0;  // edit box
inline constexpr int kLeftPressed = -1;
inline constexpr int kRightPressed = -4;
// Menu item event.
inline constexpr int kSelected = 0;
}  // namespace event

// Tray codes.
namespace tray {
inline constexpr int kLeftUp = 1;
inline constexpr int kLeftDoubleClick = 2;
inline constexpr int kRightUp = 3;
}  // namespace tray

// Key state of a mouse event.
namespace keys {
inline constexpr int kCtrl = 1, kShift = 2, kAlt = 4;
}

// What an event handler is called on: the window itself, one of its controls (by template
// index) or one of its menu items (by template index).
struct Target {
  enum class Kind : std::uint8_t { kWindow, kControl, kMenuItem };
  Kind kind = Kind::kWindow;
  int index = -1;

  static constexpr Target Window() { return {Kind::kWindow, -1}; }
  static constexpr Target Control(int index) { return {Kind::kControl, index}; }
  static constexpr Target MenuItem(int index) { return {Kind::kMenuItem, index}; }
  friend constexpr bool operator==(const Target&, const Target&) = default;
};

// A mouse press on a control: where inside it, and which of Ctrl, Shift and Alt were held
// (keys::kCtrl | kShift | kAlt).
struct MousePress {
  int x = 0, y = 0;
  int key_state = 0;
  friend bool operator==(const MousePress&, const MousePress&) = default;
};

// Arguments of an event: a tray event's code, or a mouse event's press; none for the others.
class EventArgs {
 public:
  EventArgs() = default;
  static EventArgs Tray(int tray_code) { return EventArgs(tray_code, {}); }
  static EventArgs Mouse(MousePress press) { return EventArgs(0, press); }
  int tray_code() const { return tray_code_; }
  const MousePress& mouse() const { return mouse_; }

 private:
  EventArgs(int tray_code, MousePress mouse) : tray_code_(tray_code), mouse_(mouse) {}
  int tray_code_ = 0;
  MousePress mouse_;
};

}  // namespace autoshutdown::ui

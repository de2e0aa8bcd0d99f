// The Win32 backend: implements the window layer's seam (ui::Backend) on the native Windows
// API with wide functions only: top-level windows of class kWindowClass with standard
// and painted child controls, SetTimer timers, MessageBoxW, GetOpenFileNameW, TrackPopupMenu,
// Shell_NotifyIconW and ShellExecuteW. It reports what the user and the system do to the layer
// and decides nothing about the meaning of an event.
//
// All state lives on this object (the context); window procedures find it through their
// window's data. Only the skin's thread hook needs a thread-local pointer (win32_paint.cpp).
//
// Implements every member of the seam natively, the skin's reach over message boxes and the
// file dialog included (a thread hook, win32_paint.h).
// Approximates:
// - timers are SetTimer's, as fine as the system's timer resolution; a first tick at another
//   distance than the period is a timer of its own, set again at that tick;
// - the tray speaks the classic notification form, which gives no anchor: a popup asked for
//   from the tray opens by the cursor;
// - the session's end is WM_ENDSESSION, after which the process ends at once (ExitProcess),
//   since the system may end it as soon as the message returns.
// Leaves out: nothing of the seam.
//
// When the system refuses:
// - at start-up (InitCommonControlsEx, either RegisterClassExW, the helper window): the
//   backend refuses every window, so the program ends with its start error, a message and the
//   exit code -1, as when the main window itself is refused;
// - at run time (PostMessageW, the menus, the hooks, the brushes): the failed call is logged
//   by name with OutputDebugStringW, which a debugger or a debug monitor (DebugView) shows and
//   Wine 8 prints as a warning of its seh channel (WINEDEBUG=warn+seh); nobody else sees it.
//   The backend carries on as near as it can: a task whose post failed runs from a timer on
//   the helper, a popup menu that cannot be made is cancelled, a window without the hook goes
//   unskinned, a control without its brush takes the system's colours;
// - a caller bug (Post from another thread) ends the process with a message, as the layer's.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "ui/backend.h"
#include "ui/win32/win32_dpi.h"
#include "ui/win32/win32_paint.h"

namespace autoshutdown::ui::win32 {

class Win32Window;

// The class of the program's windows.
inline constexpr const wchar_t* kWindowClass = L"AutoshutdownWindow";
// Window messages of the backend's own.
inline constexpr UINT kTrayMessage = WM_APP + 1;  // a tray icon's notification (classic form)
inline constexpr UINT kRunTask = WM_APP + 2;      // a posted task is due
// Control ids: 1000 + template index; an edit box's up-down control 2000 + the box's index.
inline constexpr int kControlIdBase = 1000;
inline constexpr int kSpinIdBase = 2000;

// Logs that `call` failed, with the thread's last error, on the debug output.
void LogFailure(const wchar_t* call);

// Refusals the tests ask for; the program always makes the backend without any.
struct Win32Faults {
  bool refuse_helper = false;  // the helper window is not made
  bool refuse_posts = false;   // every PostMessageW of a task fails
};

class Win32Backend final : public Backend {
 public:
  explicit Win32Backend(HINSTANCE instance, Win32Faults faults = {});
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  void PrepareThread() override;
  int RunMessageLoop() override;
  void PostQuit(int code) override;
  void DispatchPending() override;
  void Post(std::function<void()> task) override;
  void ShowFatalError(const Text& title, const Text& message) override;

  Size ScreenSize() override;
  bool CreateNativeWindow(WindowInstance& window) override;
  void DestroyNativeWindow(WindowInstance& window) override;
  void ShowWindow(WindowInstance& window, ShowCommand command) override;
  void MoveWindow(WindowInstance& window, int left, int top) override;
  void ActivateWindow(WindowInstance& window) override;
  void UpdateControl(WindowInstance& window, int control, ControlChanges changes) override;
  void FocusAndSelectAll(WindowInstance& window, int control) override;
  void SetSkin(std::optional<Skin> skin) override;

  void StartTimer(WindowInstance& window, int control, int period_ms, int first_ms) override;
  void StopTimer(WindowInstance& window, int control) override;

  MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<Text> ShowOpenFileDialog(WindowInstance* owner, const Text& preset) override;
  std::optional<int> TrackPopupMenu(WindowInstance& window, const std::vector<PopupEntry>& entries, Point at) override;
  Point CursorPosition() override;

  bool HasNotificationArea() override;
  void TrayAdd(WindowInstance& window, const TrayIconSource& icon, const Text& tip) override;
  void TrayModify(WindowInstance& window, const TrayIconSource& icon, const Text& tip) override;
  void TrayDelete(WindowInstance& window) override;

  bool OpenAddress(const Text& address) override;

  // --- for the backend's windows
  BackendEvents& Events() { return events(); }
  HINSTANCE instance() const { return instance_; }
  ControlSkin& skin() { return skin_; }
  // Screen positions in the layer's pixels and the system's.
  const Scale& screen() const { return screen_; }
  // Fonts and brushes live as long as the backend; one of each kind is made, a font per DPI.
  HFONT FontFor(const Font& font, int dpi);
  HBRUSH BrushFor(COLORREF colour);
  // The top-level window of one of the program's windows, or null.
  Win32Window* WindowOf(HWND hwnd) const;

 private:
  static LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  LRESULT HandleHelper(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  // Esc and dialog keys (Tab) of the program's windows; true when the message was used.
  bool PreTranslate(MSG& msg);
  void RunOneTask();
  // Posts the message that runs the next task; false when the system refused.
  bool PostRunTask();

  HINSTANCE instance_;
  Win32Faults faults_;
  Scale screen_;
  DWORD thread_ = GetCurrentThreadId();
  // False when the system refused any part of the start-up: then no window is made.
  bool started_ = false;
  // Tasks whose message could not be posted; the helper's retry timer runs them.
  std::size_t unposted_ = 0;
  ATOM window_class_ = 0;
  ATOM helper_class_ = 0;
  // A hidden top-level window: posted tasks (a modal loop drops thread messages, but it
  // dispatches window messages), the session's end, clock changes and the shell's
  // TaskbarCreated.
  HWND helper_ = nullptr;
  UINT taskbar_created_ = 0;
  bool ole_ready_ = false;
  ControlSkin skin_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> quit_code_;
  std::vector<Win32Window*> windows_;
  // Native windows the layer is done with; freed once no handler of theirs is running.
  std::vector<std::unique_ptr<NativeWindow>> graveyard_;
  std::map<std::tuple<std::string, int, bool, int>, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
};

}  // namespace autoshutdown::ui::win32

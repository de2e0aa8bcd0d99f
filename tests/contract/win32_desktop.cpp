// The contract's desktops on the Win32 backend, in process under Wine: clicks, spin arrows and
// tray notifications are the window messages the system would send to the real controls
// (ids 1000 + template index, spin buttons 2000 + index), and a watcher thread answers the
// system's message boxes (#32770) and popup menus (#32768) as a user would, by button id and
// by keys, reading back what the system was asked to show.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/program.h"
#include "services/text/codec.h"
#include "services/text/datetime.h"
#include "tests/contract/desktop.h"
#include "tests/contract/seam_desktop.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/win32_window.h"
#include "ui/window_layer.h"

namespace autoshutdown::contract {
namespace {

using templates::MainWindow;
using ui::win32::kControlIdBase;
using ui::win32::kSpinIdBase;
using ui::win32::kTrayMessage;

constexpr int kWatchPeriodMs = 5;
// A loop that has not ended this long after its steps never will.
constexpr UINT kLoopGraceMs = 3000;
constexpr ULONGLONG kReadingMs = 50;
constexpr DWORD kUserPauseMs = 30;
constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU
constexpr int kMessageTextId = 0xFFFF;   // the static holding a message box's text
constexpr int kMessageIconId = 0x0440;   // the static holding a message box's icon (stc1)

// The system's button id for an answer.
int ButtonId(ui::MessageBoxAnswer answer) {
  switch (answer) {
    case ui::MessageBoxAnswer::kOk: return IDOK;
    case ui::MessageBoxAnswer::kCancel: return IDCANCEL;
    case ui::MessageBoxAnswer::kAbort: return IDABORT;
    case ui::MessageBoxAnswer::kRetry: return IDRETRY;
    case ui::MessageBoxAnswer::kIgnore: return IDIGNORE;
    case ui::MessageBoxAnswer::kYes: return IDYES;
    case ui::MessageBoxAnswer::kNo: return IDNO;
    case ui::MessageBoxAnswer::kTryAgain: return IDTRYAGAIN;
    case ui::MessageBoxAnswer::kContinue: return IDCONTINUE;
    case ui::MessageBoxAnswer::kFailed: break;
  }
  return 0;
}

Text FromWide(const std::wstring& text) {
  return Text(codec::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size())));
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return name;
}

// The thread's visible top-level windows of a class.
std::vector<HWND> ThreadWindows(DWORD thread, const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    std::vector<HWND> found;
  } search{class_name, {}};
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM data) CALLBACK {
        auto* s = reinterpret_cast<Search*>(data);
        if (IsWindowVisible(window) && ClassOf(window) == s->class_name) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Enabled as the user meets it: the control and every window holding it.
bool Reachable(HWND control) {
  for (HWND w = control; w; w = GetParent(w))
    if (!IsWindowEnabled(w)) return false;
  return true;
}

HWND HwndOf(ui::WindowLayer& layer, const ui::WindowTemplate& window) {
  ui::WindowInstance* instance = layer.Find(window);
  auto* native = instance ? dynamic_cast<ui::win32::Win32Window*>(instance->native.get()) : nullptr;
  return native ? native->hwnd() : nullptr;
}
HWND FindId(HWND window, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) CALLBACK {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
HWND ControlOf(ui::WindowLayer& layer, const ui::WindowTemplate& window, int control) {
  HWND hwnd = HwndOf(layer, window);
  return hwnd ? FindId(hwnd, kControlIdBase + control) : nullptr;
}
HWND SpinOf(ui::WindowLayer& layer, Control box) {
  HWND window = HwndOf(layer, MainWindow());
  return window ? FindId(window, kSpinIdBase + box) : nullptr;
}
// A press on the upper or lower half of the spin button beside a main window edit box.
void PressSpin(ui::WindowLayer& layer, Control box, bool up) {
  HWND spin = SpinOf(layer, box);
  ASSERT_NE(spin, nullptr) << "no spin button beside control " << box;
  if (!Reachable(spin)) return;
  RECT area;
  GetClientRect(spin, &area);
  const LPARAM at = MAKELPARAM(area.right / 2, up ? area.bottom / 4 : area.bottom * 3 / 4);
  SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(spin, WM_LBUTTONUP, 0, at);
}
void ClickOn(ui::WindowLayer& layer, const ui::WindowTemplate& window, int control) {
  HWND target = ControlOf(layer, window, control);
  ASSERT_NE(target, nullptr) << "no native control " << control;
  if (Reachable(target)) SendMessageW(target, BM_CLICK, 0, 0);
}
// Keys come through the message loop, where the backend looks at them first; they reach the
// window through one of its buttons, as when a button of it has the focus.
void PostEscape(ui::WindowLayer& layer, const ui::WindowTemplate& window) {
  HWND target = HwndOf(layer, window);
  ASSERT_NE(target, nullptr) << "the window is not open";
  for (int control = 0; control < static_cast<int>(window.controls.size()); ++control) {
    HWND child = ControlOf(layer, window, control);
    if (child && ClassOf(child) == L"Button" && (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP)) {
      target = child;
      break;
    }
  }
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}
void Settle(ui::win32::Win32Backend& backend) {
  for (int round = 0; round < 3; ++round) backend.DispatchPending();
}

// Answers the system's message boxes and popup menus of the user-interface thread from a
// thread of its own, as a user would, and records what they showed.
class Watcher {
 public:
  // A box is answered by its button (the system's id), or else by keys.
  struct BoxPlan {
    int button = 0;
    std::vector<BoxKey> keys;
    int hold_ms = 0;
  };
  struct MenuPlan {
    std::optional<Text> title;
    int hold_ms = 0;
  };

  // `main_window` finds the main window, which a task-modal box disables.
  explicit Watcher(std::function<HWND()> main_window)
      : main_window_(std::move(main_window)), ui_thread_(GetCurrentThreadId()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        Look();
        Sleep(kWatchPeriodMs);
      }
    });
  }
  ~Watcher() {
    stop_ = true;
    thread_.join();
  }

  void PlanBox(BoxPlan plan) {
    std::lock_guard lock(mutex_);
    box_plans_.push_back(std::move(plan));
  }
  void PlanMenu(MenuPlan plan) {
    std::lock_guard lock(mutex_);
    menu_plans_.push_back(std::move(plan));
  }
  std::vector<BoxSeen> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  // Once the keys pressed on the last box have had their effect.
  std::vector<std::vector<bool>> OpenAfterKeys() {
    while (pressing_) Sleep(1);
    std::lock_guard lock(mutex_);
    return open_after_keys_;
  }
  std::vector<std::vector<EntrySeen>> Popups() {
    std::lock_guard lock(mutex_);
    return popups_;
  }
  int Unanswered() const { return unanswered_; }

 private:
  // The box read back from the screen: its buttons (a set the program never shows when they
  // are not one of its two), icon and default button.
  static ui::MessageBoxStyle StyleOf(HWND box) {
    ui::MessageBoxStyle style;
    std::vector<int> order;
    if (GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && !GetDlgItem(box, IDCANCEL)) {
      style.buttons = ui::MessageButtons::kYesNo;
      order = {IDYES, IDNO};
    } else if (GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL)) {
      style.buttons = ui::MessageButtons::kOk;
      order = {IDOK};
    } else {
      style.buttons = ui::MessageButtons::kCancelTryContinue;
    }
    if (HWND icon = GetDlgItem(box, kMessageIconId)) {
      const auto shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
      if (shown == LoadIconW(nullptr, IDI_INFORMATION)) style.icon = ui::MessageIcon::kInformation;
      if (shown == LoadIconW(nullptr, IDI_QUESTION)) style.icon = ui::MessageIcon::kQuestion;
      if (shown == LoadIconW(nullptr, IDI_WARNING)) style.icon = ui::MessageIcon::kWarning;
      if (shown == LoadIconW(nullptr, IDI_ERROR)) style.icon = ui::MessageIcon::kError;
    }
    const LRESULT default_id = SendMessageW(box, DM_GETDEFID, 0, 0);
    for (std::size_t i = 0; i < order.size(); ++i)
      if (HIWORD(default_id) == DC_HASDEFID && LOWORD(default_id) == order[i])
        style.default_button = static_cast<int>(i);
    return style;
  }
  // Task-modal without an owner: the thread's other windows are disabled while it is open.
  bool Modal() {
    HWND main = main_window_();
    return main && !IsWindowEnabled(main);
  }

  // A user reads a box or menu before answering: one answered the moment it appears may
  // still be filling in its texts, or not yet be in its modal loop, which would lose the keys.
  bool ReadTime(HWND window, int hold_ms) {
    const ULONGLONG now = GetTickCount64();
    return now - seen_.emplace(window, now).first->second >= std::max<ULONGLONG>(kReadingMs, hold_ms);
  }
  template <typename Plan>
  static Plan Front(std::mutex& mutex, const std::deque<Plan>& plans) {
    std::lock_guard lock(mutex);
    return plans.empty() ? Plan{} : plans.front();
  }
  template <typename Plan>
  static void PopFront(std::mutex& mutex, std::deque<Plan>& plans) {
    std::lock_guard lock(mutex);
    if (!plans.empty()) plans.pop_front();
  }

  // Presses a key on the box and gives its loop the time to act on it: whether it is still open.
  static bool StillOpenAfter(HWND box, BoxKey key) {
    switch (key) {
      case BoxKey::kEscape: PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1); break;
      case BoxKey::kEnter: PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1); break;
      case BoxKey::kCloseButton:
        // A greyed close button cannot be pressed.
        if (GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) return IsWindow(box);
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    for (int waited = 0; waited < kKeyEffectMs && IsWindow(box); waited += kWatchPeriodMs) Sleep(kWatchPeriodMs);
    return IsWindow(box);
  }

  void AnswerBox(HWND box) {
    const BoxPlan plan = Front(mutex_, box_plans_);
    if (!ReadTime(box, plan.hold_ms) || !answered_.insert(box).second) return;
    PopFront(mutex_, box_plans_);
    const BoxSeen seen{FromWide(TextOf(GetDlgItem(box, kMessageTextId))), FromWide(TextOf(box)), StyleOf(box), Modal()};
    {
      std::lock_guard lock(mutex_);
      boxes_.push_back(seen);
    }
    HWND button = plan.button ? GetDlgItem(box, plan.button) : nullptr;
    if (!plan.button) {
      pressing_ = true;
      std::vector<bool> open;
      for (BoxKey key : plan.keys) open.push_back(StillOpenAfter(box, key));
      {
        std::lock_guard lock(mutex_);
        open_after_keys_.push_back(std::move(open));
      }
      pressing_ = false;
      if (!IsWindow(box)) return;
    }
    if (!button) {
      ++unanswered_;
      button = GetDlgItem(box, IDOK) ? GetDlgItem(box, IDOK) : GetDlgItem(box, IDNO);
    }
    PostMessageW(button, BM_CLICK, 0, 0);
  }

  void AnswerMenu(HWND menu_window) {
    const MenuPlan plan = Front(mutex_, menu_plans_);
    if (!ReadTime(menu_window, plan.hold_ms) || !answered_.insert(menu_window).second) return;
    PopFront(mutex_, menu_plans_);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, kGetMenuHandle, 0, 0));
    std::vector<EntrySeen> entries;
    int chosen = -1, selectable = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        entries.push_back({Text("-")});
        continue;
      }
      wchar_t title[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), title, 128, MF_BYPOSITION);
      entries.push_back({FromWide(title), (state & (MF_GRAYED | MF_DISABLED)) != 0, (state & MF_CHECKED) != 0});
      if (plan.title && entries.back().title == *plan.title) chosen = selectable;
      ++selectable;
    }
    {
      std::lock_guard lock(mutex_);
      popups_.push_back(std::move(entries));
    }
    // The menu's own loop takes the keys: Down selects the first entry, each next Down
    // the following one; Enter chooses, Esc closes.
    if (chosen < 0) {
      PostMessageW(menu_window, WM_KEYDOWN, VK_ESCAPE, 1);
    } else {
      for (int i = 0; i <= chosen; ++i) PostMessageW(menu_window, WM_KEYDOWN, VK_DOWN, 1);
      PostMessageW(menu_window, WM_KEYDOWN, VK_RETURN, 1);
    }
  }

  // Runs on the watcher's thread every few milliseconds.
  void Look() {
    for (HWND box : ThreadWindows(ui_thread_, L"#32770")) AnswerBox(box);
    for (HWND menu : ThreadWindows(ui_thread_, L"#32768")) AnswerMenu(menu);
  }

  // How long a key may take to close a box: on a loaded machine the box's loop may take a
  // posted key some hundred milliseconds late.
  static constexpr int kKeyEffectMs = 1000;
  const std::function<HWND()> main_window_;
  const DWORD ui_thread_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  std::set<HWND> answered_;         // watcher thread only
  std::map<HWND, ULONGLONG> seen_;  // watcher thread only: when each box or menu appeared
  std::mutex mutex_;
  std::deque<BoxPlan> box_plans_;
  std::deque<MenuPlan> menu_plans_;
  std::vector<BoxSeen> boxes_;
  std::vector<std::vector<bool>> open_after_keys_;
  std::vector<std::vector<EntrySeen>> popups_;
  std::atomic<int> unanswered_ = 0;
  std::atomic<bool> pressing_ = false;
};

class Win32Desktop final : public Desktop {
 public:
  Win32Desktop() { started_ = program_.Start(); }
  bool started() const { return started_; }

  void Click(const ui::WindowTemplate& window, int control) override { ClickOn(layer(), window, control); }
  void Spin(Control box, bool up) override { PressSpin(layer(), box, up); }
  void PressEscape(const ui::WindowTemplate& window) override { PostEscape(layer(), window); }
  void RightClick(Control control) override {
    HWND target = ControlOf(layer(), MainWindow(), control);
    ASSERT_NE(target, nullptr) << "no native control " << control;
    UserPause();
    SendMessageW(target, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
    SendMessageW(target, WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
  }
  void MinimiseByUser() override { ShowWindow(HwndOf(layer(), MainWindow()), SW_MINIMIZE); }
  void TrayRightClick() override {
    UserPause();
    Tray({WM_RBUTTONUP});
  }
  void TrayDoubleClick() override { Tray({WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}); }

  void AnswerNextBox(ui::MessageBoxAnswer answer) override { watcher_.PlanBox({ButtonId(answer), {}, 0}); }
  void ChooseNextMenu(std::optional<Text> title) override { watcher_.PlanMenu({std::move(title), 0}); }

  void Settle() override { contract::Settle(backend_); }
  int RunLoop(std::function<void()> inside) override {
    UINT_PTR guard = 0;
    backend_.Post([inside = std::move(inside), &guard] {
      inside();
      guard = SetTimer(nullptr, 0, kLoopGraceMs,
                       [](HWND, UINT, UINT_PTR, DWORD) CALLBACK { PostQuitMessage(kLoopStalled); });
    });
    const int code = program_.Run();
    // A guard left running would end a later test's modal loop.
    if (guard) KillTimer(nullptr, guard);
    Settle();
    return code;
  }
  bool WindowOpen(const ui::WindowTemplate& window) override { return layer().Find(window) != nullptr; }
  int OpenWindows() override { return static_cast<int>(layer().windows().size()); }
  bool WindowShown(const ui::WindowTemplate& window) override {
    HWND hwnd = HwndOf(layer(), window);
    return hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd);
  }
  // The shell knows the icon when a change of nothing is accepted for it.
  bool TrayIconShown() override {
    HWND hwnd = HwndOf(layer(), MainWindow());
    if (!hwnd) return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data);
  }
  Text ControlText(Control control) override {
    HWND target = ControlOf(layer(), MainWindow(), control);
    if (!target) {
      ADD_FAILURE() << "no native control " << control;
      return Text();
    }
    return FromWide(TextOf(target));
  }
  bool ControlEnabled(Control control) override {
    HWND target = ControlOf(layer(), MainWindow(), control);
    return target && IsWindowEnabled(target);
  }
  bool ControlChecked(Control control) override {
    HWND target = ControlOf(layer(), MainWindow(), control);
    return target && SendMessageW(target, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  std::vector<BoxSeen> Boxes() override { return watcher_.Boxes(); }
  std::vector<std::vector<Text>> Popups() override {
    std::vector<std::vector<Text>> titles;
    for (const std::vector<EntrySeen>& popup : watcher_.Popups()) {
      std::vector<Text>& entries = titles.emplace_back();
      for (const EntrySeen& entry : popup) entries.push_back(entry.title);
    }
    return titles;
  }
  int UnansweredDialogs() override { return watcher_.Unanswered(); }

 private:
  ui::WindowLayer& layer() { return program_.layer(); }
  // The moment a user takes between two actions, in which the system's own messages about
  // the last one arrive (a window just hidden loses the activation): a popup menu opened
  // before they are handled takes them as a reason to close at once.
  void UserPause() {
    Sleep(kUserPauseMs);
    Settle();
  }
  void Tray(std::initializer_list<UINT> mouse_messages) {
    HWND hwnd = HwndOf(layer(), MainWindow());
    ASSERT_NE(hwnd, nullptr) << "no main window";
    for (UINT message : mouse_messages) SendMessageW(hwnd, kTrayMessage, 1, message);
  }

  ui::win32::Win32Backend backend_{GetModuleHandleW(nullptr)};
  app::Program program_{backend_, {power, audio, SystemClock()}};
  bool started_ = false;
  Watcher watcher_{[this] { return HwndOf(layer(), MainWindow()); }};
};

class Win32SeamDesktop final : public SeamDesktop {
 public:
  Win32SeamDesktop() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
    loaded_ = layer_.OpenTemplateWindow(MainWindow()) && layer_.ApplyControlSkin(3);
  }
  bool loaded() const { return loaded_; }

  ui::WindowLayer& layer() override { return layer_; }

  void Click(Control control) override { ClickOn(layer_, MainWindow(), control); }
  void Spin(Control box, bool up) override { PressSpin(layer_, box, up); }
  void Type(Control box, char character) override {
    HWND edit = ControlOf(layer_, MainWindow(), box);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(character), 1);
  }
  // A posted key leaves the thread's key state alone: Shift is set there while it is handled.
  void PressEscape(bool shift) override {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE before = keys[VK_SHIFT];
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostEscape(layer_, MainWindow());
    Settle();
    keys[VK_SHIFT] = before;
    SetKeyboardState(keys);
  }
  void HoverLink(Control link, bool inside) override {
    HWND target = ControlOf(layer_, MainWindow(), link);
    ASSERT_NE(target, nullptr);
    SendMessageW(target, inside ? WM_MOUSEMOVE : WM_MOUSELEAVE, 0, inside ? MAKELPARAM(5, 5) : 0);
  }
  void PressOnNextBox(std::vector<BoxKey> keys, int hold_ms) override {
    watcher_.PlanBox({0, std::move(keys), hold_ms});
  }
  void ChooseNextMenu(std::optional<Text> title, int hold_ms) override {
    watcher_.PlanMenu({std::move(title), hold_ms});
  }

  double NowMs() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 / static_cast<double>(frequency_.QuadPart);
  }
  void Wait(int ms) override {
    const double until = NowMs() + ms;
    for (double now = NowMs(); now < until; now = NowMs()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now) + 1, QS_ALLINPUT);
      backend_.DispatchPending();
    }
  }
  void Hold(int ms) override { Sleep(static_cast<DWORD>(ms)); }
  void Settle() override { contract::Settle(backend_); }

  std::string ShownText(Control control) override {
    HWND target = ControlOf(layer_, MainWindow(), control);
    if (!target) {
      ADD_FAILURE() << "no native control " << control;
      return {};
    }
    const std::wstring text = TextOf(target);
    return codec::Gb18030ToUtf8(
        codec::Utf16ToGb18030(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size())));
  }
  bool ShownChecked(Control control) override {
    HWND target = ControlOf(layer_, MainWindow(), control);
    return target && SendMessageW(target, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  bool SpinEnabled(Control box) override {
    HWND spin = SpinOf(layer_, box);
    return spin && IsWindowEnabled(spin);
  }
  bool AllSelected(Control box) override {
    HWND edit = ControlOf(layer_, MainWindow(), box);
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return edit && GetFocus() == edit && from == 0 && to == static_cast<DWORD>(GetWindowTextLengthW(edit));
  }
  bool ShownMinimised() override { return IsIconic(HwndOf(layer_, MainWindow())); }
  void CountPaints(Control control) override {
    HWND target = ControlOf(layer_, MainWindow(), control);
    ASSERT_NE(target, nullptr);
    UpdateWindow(HwndOf(layer_, MainWindow()));
    Settle();
    SetWindowSubclass(target, CountPaint, 1, reinterpret_cast<DWORD_PTR>(&paints_));
  }
  int Paints() override { return paints_; }

  std::vector<std::vector<bool>> BoxesOpenAfterKeys() override { return watcher_.OpenAfterKeys(); }
  std::vector<std::vector<EntrySeen>> Popups() override { return watcher_.Popups(); }
  int UnansweredDialogs() override { return watcher_.Unanswered(); }

 private:
  static LRESULT CALLBACK CountPaint(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR count) {
    if (msg == WM_PAINT) ++*reinterpret_cast<int*>(count);
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, CountPaint, id);
    return DefSubclassProc(hwnd, msg, w, l);
  }

  ui::win32::Win32Backend backend_{GetModuleHandleW(nullptr)};
  ui::WindowLayer layer_{backend_};
  bool loaded_ = false;
  LARGE_INTEGER frequency_{}, start_{};
  int paints_ = 0;
  Watcher watcher_{[this] { return HwndOf(layer_, MainWindow()); }};
};

}  // namespace

std::unique_ptr<SeamDesktop> MakeSeamDesktop() {
  auto desktop = std::make_unique<Win32SeamDesktop>();
  return desktop->loaded() ? std::move(desktop) : nullptr;
}

std::unique_ptr<Desktop> MakeDesktop() {
  auto desktop = std::make_unique<Win32Desktop>();
  return desktop->started() ? std::move(desktop) : nullptr;
}

}  // namespace autoshutdown::contract

// The seam on Win32: the loop, posted tasks, windows, timers, dialogs, popup menu, tray, the
// shell and the end of the session; see win32_backend.h. Windows and their controls are
// Win32Window (win32_window.h).
#include "ui/win32/win32_backend.h"

#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <utility>

#include "ui/win32/win32_text.h"
#include "ui/win32/win32_window.h"

namespace autoshutdown::ui::win32 {
namespace {

constexpr const wchar_t* kHelperClass = L"AutoshutdownHelper";
// The open-file dialog's buffer: room for any path, so that the layer, not the dialog, decides
// which paths are too long for the program.
constexpr std::size_t kPathBuffer = 32768;
// The helper's timer that runs the tasks whose message could not be posted.
constexpr UINT_PTR kUnpostedTimer = 1;

Win32Window& Native(WindowInstance& window) { return static_cast<Win32Window&>(*window.native); }

int ShowCommandOf(ShowCommand command) {
  switch (command) {
    case ShowCommand::kHide: return SW_HIDE;
    case ShowCommand::kShow: return SW_SHOW;  // in the state it has: a minimised one stays so
    case ShowCommand::kShowNormal: return SW_SHOWNORMAL;
    case ShowCommand::kMinimise: return SW_MINIMIZE;
    case ShowCommand::kMaximise: return SW_MAXIMIZE;
  }
  return SW_SHOW;
}

UINT MessageBoxStyleBits(const MessageBoxStyle& style) {
  UINT bits = 0;
  switch (style.buttons) {
    case MessageButtons::kOk: bits = MB_OK; break;
    case MessageButtons::kOkCancel: bits = MB_OKCANCEL; break;
    case MessageButtons::kAbortRetryIgnore: bits = MB_ABORTRETRYIGNORE; break;
    case MessageButtons::kYesNoCancel: bits = MB_YESNOCANCEL; break;
    case MessageButtons::kYesNo: bits = MB_YESNO; break;
    case MessageButtons::kRetryCancel: bits = MB_RETRYCANCEL; break;
    case MessageButtons::kCancelTryContinue: bits = MB_CANCELTRYCONTINUE; break;
  }
  switch (style.icon) {
    case MessageIcon::kNone: break;
    case MessageIcon::kError: bits |= MB_ICONERROR; break;
    case MessageIcon::kQuestion: bits |= MB_ICONQUESTION; break;
    case MessageIcon::kWarning: bits |= MB_ICONWARNING; break;
    case MessageIcon::kInformation: bits |= MB_ICONINFORMATION; break;
  }
  // One past the set's last button means the first, as the system reads it.
  constexpr UINT kDefaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3, MB_DEFBUTTON4};
  if (style.default_button > 0 && style.default_button < ButtonCount(style.buttons)) {
    bits |= kDefaults[std::min(style.default_button, 3)];
  }
  return bits | (style.system_modal ? MB_SYSTEMMODAL : MB_TASKMODAL);
}

MessageBoxAnswer MessageBoxAnswerOf(int answer) {
  switch (answer) {
    case IDOK: return MessageBoxAnswer::kOk;
    case IDCANCEL: return MessageBoxAnswer::kCancel;
    case IDABORT: return MessageBoxAnswer::kAbort;
    case IDRETRY: return MessageBoxAnswer::kRetry;
    case IDIGNORE: return MessageBoxAnswer::kIgnore;
    case IDYES: return MessageBoxAnswer::kYes;
    case IDNO: return MessageBoxAnswer::kNo;
    case IDTRYAGAIN: return MessageBoxAnswer::kTryAgain;
    case IDCONTINUE: return MessageBoxAnswer::kContinue;
    default: return MessageBoxAnswer::kFailed;
  }
}

// Esc and the close button send a message box IDCANCEL. Windows answers it with IDOK where OK
// is the only button and ignores it where the set has no Cancel; Wine ends every box with
// IDCANCEL. The box is subclassed as it is created, so that it answers as on Windows:
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-messageboxw (Return value)
thread_local MessageButtons box_buttons;
thread_local HHOOK box_hook = nullptr;

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR buttons) {
  if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    const MessageBoxAnswer escape = EscapeAnswer(static_cast<MessageButtons>(buttons));
    if (escape == MessageBoxAnswer::kFailed) return 0;
    if (escape == MessageBoxAnswer::kOk) w = MAKEWPARAM(IDOK, HIWORD(w));
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, BoxProc, id);
  return DefSubclassProc(hwnd, msg, w, l);
}

// Hooked from the call of MessageBoxW until its box (the first dialog made) exists.
LRESULT CALLBACK BoxCreating(int code, WPARAM w, LPARAM l) {
  const HHOOK hook = box_hook;
  wchar_t class_name[8] = {};
  if (code == HCBT_CREATEWND && GetClassNameW(reinterpret_cast<HWND>(w), class_name, 8) &&
      std::wstring_view(class_name) == L"#32770") {
    SetWindowSubclass(reinterpret_cast<HWND>(w), BoxProc, 1, static_cast<DWORD_PTR>(box_buttons));
    UnhookWindowsHookEx(hook);
    box_hook = nullptr;
  }
  return CallNextHookEx(hook, code, w, l);
}

// Null when the system refused the menu or one of its entries.
HMENU BuildMenu(const std::vector<PopupEntry>& entries) {
  HMENU menu = CreatePopupMenu();
  if (!menu) {
    LogFailure(L"CreatePopupMenu");
    return nullptr;
  }
  for (const PopupEntry& entry : entries) {
    const UINT state = (entry.disabled ? MF_GRAYED : 0) | (entry.checked ? MF_CHECKED : 0);
    bool appended = false;
    switch (entry.kind) {
      case PopupEntry::Kind::kSeparator: appended = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
      case PopupEntry::Kind::kSubmenu:
        if (HMENU submenu = BuildMenu(entry.children)) {
          appended =
              AppendMenuW(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(submenu), Wide(entry.title).c_str());
          if (!appended) DestroyMenu(submenu);
        }
        break;
      case PopupEntry::Kind::kItem:
        // Command 0 means "nothing chosen": items count from 1.
        appended =
            AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(entry.item) + 1, Wide(entry.title).c_str());
        break;
    }
    // A menu with a hole would offer other choices than the layer asked for.
    if (!appended) {
      LogFailure(L"AppendMenuW");
      DestroyMenu(menu);
      return nullptr;
    }
  }
  return menu;
}

}  // namespace

void LogFailure(const wchar_t* call) {
  const DWORD error = GetLastError();
  // user32's formatter, not the C runtime's: the program imports nothing newer than Windows 7.
  wchar_t line[160];
  wsprintfW(line, L"autoshutdown: %s failed (error %lu)\n", call, static_cast<unsigned long>(error));
  OutputDebugStringW(line);
}

namespace {

using OpenFileDialog = BOOL(WINAPI*)(OPENFILENAMEW*);

// GetOpenFileNameW, from comdlg32.dll loaded at the first "载入" rather than at start: it brings
// the printing stack with it (winspool; under Wine CUPS with its TLS and Kerberos libraries,
// some 4 MB and a part of the start-up time), which the window never needs before then.
// nullptr, logged, when it cannot be loaded.
OpenFileDialog LoadOpenFileDialog() {
  static const OpenFileDialog open = [] {
    HMODULE library = LoadLibraryW(L"comdlg32.dll");  // a known DLL: only the system's copy loads
    auto found =
        library ? reinterpret_cast<OpenFileDialog>(reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")))
                : nullptr;
    if (!found) LogFailure(L"LoadLibraryW(comdlg32.dll)");
    return found;
  }();
  return open;
}

}  // namespace

Win32Backend::Win32Backend(HINSTANCE instance, Win32Faults faults) : instance_(instance), faults_(faults) {
  DeclareDpiAwareness();
  screen_ = Scale(SystemDpi());
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  if (!InitCommonControlsEx(&controls)) {
    LogFailure(L"InitCommonControlsEx");
    return;
  }

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  // CS_DBLCLKS: the notification area reports double clicks only to windows of such a class.
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = Win32Window::WindowProc;
  window_class.hInstance = instance_;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClass;
  window_class_ = RegisterClassExW(&window_class);
  if (!window_class_) {
    LogFailure(L"RegisterClassExW");
    return;
  }

  WNDCLASSEXW helper_class{};
  helper_class.cbSize = sizeof(helper_class);
  helper_class.lpfnWndProc = HelperProc;
  helper_class.hInstance = instance_;
  helper_class.lpszClassName = kHelperClass;
  helper_class_ = RegisterClassExW(&helper_class);
  if (!helper_class_) {
    LogFailure(L"RegisterClassExW");
    return;
  }
  // Top-level (not message-only): only top-level windows hear the session's end and the
  // shell's broadcasts. Never shown.
  if (faults_.refuse_helper) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // what a full desktop heap reports
  } else {
    helper_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, kHelperClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
  }
  if (!helper_) {
    LogFailure(L"CreateWindowExW");
    return;
  }
  // Explorer broadcasts this when it (re)builds the notification area.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  started_ = true;
}

Win32Backend::~Win32Backend() {
  graveyard_.clear();
  if (helper_) DestroyWindow(helper_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
  if (window_class_) UnregisterClassW(kWindowClass, instance_);
  if (helper_class_) UnregisterClassW(kHelperClass, instance_);
  if (ole_ready_) OleUninitialize();
}

// --- the thread and its loop

void Win32Backend::PrepareThread() {
  // OLE rather than plain COM: the shell's "open" and the file dialog may use drag and drop
  // and the clipboard on this thread.
  ole_ready_ = SUCCEEDED(OleInitialize(nullptr));
  // The program's folder as the current directory: the file dialog, which is given no
  // folder, starts there.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash + 1);
  SetCurrentDirectoryW(path.c_str());
}

bool Win32Backend::PreTranslate(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  Win32Window* window = WindowOf(root);
  if (!window) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    const bool bare = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
    if (bare) Events().OnEscape(window->id());
    return true;
  }
  // Tab and Shift+Tab between the Tab stops, Space on buttons, as in a dialog. Enter sends
  // IDOK and Esc (handled above) IDCANCEL to the window, which no control answers to.
  return IsDialogMessageW(root, &msg);
}

int Win32Backend::RunMessageLoop() {
  // A quit asked for before the loop ran (the session ended during start-up) ends it at once.
  if (quit_code_) return *quit_code_;
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return quit_code_.value_or(0);
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Back at the outermost loop: no handler of a destroyed window is running any more.
    graveyard_.clear();
  }
}

void Win32Backend::PostQuit(int code) {
  quit_code_ = code;
  // WM_QUIT ends every loop: a modal loop that meets it ends and posts it again.
  PostQuitMessage(code);
}

void Win32Backend::DispatchPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // For the loop that is to end: leave it in the queue.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Win32Backend::Post(std::function<void()> task) {
  if (GetCurrentThreadId() != thread_) {
    // A caller bug: the queue and the windows belong to the user-interface thread.
    OutputDebugStringW(L"autoshutdown: Post called off the user-interface thread\n");
    MessageBoxW(nullptr, L"Post 只能在界面线程上调用。", L"自动关机", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(static_cast<UINT>(-1));
  }
  tasks_.push_back(std::move(task));
  if (PostRunTask()) return;
  LogFailure(L"PostMessageW");
  // A timer's message is made when the queue is read, so it cannot be refused; it is a
  // window's, so modal loops dispatch it too. The task may run later than it would have,
  // never out of order, since every task message runs the oldest task.
  ++unposted_;
  if (!SetTimer(helper_, kUnpostedTimer, USER_TIMER_MINIMUM, nullptr)) LogFailure(L"SetTimer");
}

bool Win32Backend::PostRunTask() {
  if (faults_.refuse_posts) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // what a full message queue reports
    return false;
  }
  // One message per task keeps the tasks in order with everything else in the queue. A
  // message to a window, not to the thread: modal loops (message boxes, menus, the move
  // loop) drop thread messages.
  return PostMessageW(helper_, kRunTask, 0, 0);
}

void Win32Backend::RunOneTask() {
  if (tasks_.empty()) return;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

void Win32Backend::ShowFatalError(const Text& title, const Text& message) {
  MessageBoxW(nullptr, Wide(message).c_str(), Wide(title).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

LRESULT CALLBACK Win32Backend::HelperProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->HandleHelper(hwnd, msg, w, l) : DefWindowProcW(hwnd, msg, w, l);
}

LRESULT Win32Backend::HandleHelper(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case kRunTask: RunOneTask(); return 0;
    case WM_TIMER:
      if (w == kUnpostedTimer) {
        KillTimer(hwnd, kUnpostedTimer);
        // Only the tasks unposted so far: one they post in turn waits for the next tick.
        for (std::size_t due = std::exchange(unposted_, 0); due > 0; --due) RunOneTask();
        return 0;
      }
      break;
    case WM_QUERYENDSESSION: return Events().OnSessionEnding() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (w) {
        // The session ends now and the system may end the process at any moment after this
        // returns: end it here, without the farewell and without destroying any window.
        Events().OnSessionEnded();
        ExitProcess(0);
      }
      return 0;
    case WM_TIMECHANGE: Events().OnWallClockChanged(); return 0;  // sent to every top-level window
    case WM_POWERBROADCAST:
      // Timers planned hours ahead count no time asleep: after a resume the wall clock has
      // moved on under them as if it had been set.
      if (w == PBT_APMRESUMEAUTOMATIC) Events().OnWallClockChanged();
      return TRUE;
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    default:
      if (msg == taskbar_created_ && taskbar_created_ != 0) {
        // Explorer restarted: its new notification area knows no icon. Without this a
        // window hidden to the tray could never be reached again.
        for (Win32Window* window : windows_) window->RestoreTray();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

// --- windows and controls

Size Win32Backend::ScreenSize() {
  return {screen_.ToTemplate(GetSystemMetrics(SM_CXSCREEN)), screen_.ToTemplate(GetSystemMetrics(SM_CYSCREEN))};
}

Win32Window* Win32Backend::WindowOf(HWND hwnd) const {
  if (!hwnd || GetClassLongPtrW(hwnd, GCW_ATOM) != window_class_) return nullptr;
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool Win32Backend::CreateNativeWindow(WindowInstance& window) {
  if (!started_) return false;
  auto native = std::make_unique<Win32Window>(*this, window);
  if (!native->Create(window)) return false;
  windows_.push_back(native.get());
  window.native = std::move(native);
  return true;
}

void Win32Backend::DestroyNativeWindow(WindowInstance& window) {
  if (!window.native) return;
  auto* native = static_cast<Win32Window*>(window.native.get());
  windows_.erase(std::remove(windows_.begin(), windows_.end(), native), windows_.end());
  native->RemoveTray();
  native->Destroy();
  // The window's own handlers may be below us on the stack: its data goes later.
  graveyard_.push_back(std::move(window.native));
}

void Win32Backend::ShowWindow(WindowInstance& window, ShowCommand command) {
  // The resulting WM_WINDOWPOSCHANGED reports the geometry from within this call.
  if (HWND hwnd = Native(window).hwnd()) ::ShowWindow(hwnd, ShowCommandOf(command));
}

void Win32Backend::MoveWindow(WindowInstance& window, int left, int top) {
  if (HWND hwnd = Native(window).hwnd()) {
    SetWindowPos(hwnd, nullptr, screen_.ToDevice(left), screen_.ToDevice(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32Backend::ActivateWindow(WindowInstance& window) {
  if (HWND hwnd = Native(window).hwnd()) SetForegroundWindow(hwnd);
}

void Win32Backend::UpdateControl(WindowInstance& window, int control, ControlChanges changes) {
  Native(window).Show(control, window.controls[static_cast<std::size_t>(control)], changes);
}

void Win32Backend::FocusAndSelectAll(WindowInstance& window, int control) { Native(window).FocusAndSelectAll(control); }

void Win32Backend::SetSkin(std::optional<Skin> skin) { skin_.Set(skin); }

HFONT Win32Backend::FontFor(const Font& font, int dpi) {
  const auto gui_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The stock GUI font is made for the system's DPI.
  if (!font.face && dpi == screen_.dpi()) return gui_font;
  const auto key = std::make_tuple(std::string(font.face ? font.face : ""), font.height, font.bold, dpi);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  LOGFONTW look{};
  if (font.face) {
    // A negative height asks for the character height, not the cell height.
    look.lfHeight = -Scale(dpi).ToDevice(font.height);
    look.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    look.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(look.lfFaceName, Wide(font.face).c_str(), LF_FACESIZE);
  } else {
    if (!GetObjectW(gui_font, sizeof(look), &look)) return gui_font;
    look.lfHeight = MulDiv(look.lfHeight, dpi, screen_.dpi());
  }
  HFONT made = CreateFontIndirectW(&look);
  if (!made) return gui_font;
  fonts_.emplace(key, made);
  return made;
}

HBRUSH Win32Backend::BrushFor(COLORREF colour) {
  if (auto found = brushes_.find(colour); found != brushes_.end()) return found->second;
  HBRUSH made = CreateSolidBrush(colour);
  if (!made) {
    LogFailure(L"CreateSolidBrush");
    return nullptr;  // not kept: the next paint asks again
  }
  brushes_.emplace(colour, made);
  return made;
}

// --- timers

void Win32Backend::StartTimer(WindowInstance& window, int control, int period_ms, int first_ms) {
  Native(window).StartTimer(control, period_ms, first_ms);
}

void Win32Backend::StopTimer(WindowInstance& window, int control) { Native(window).StopTimer(control); }

// --- modal dialogs

MessageBoxAnswer Win32Backend::ShowMessageBox(const MessageBoxRequest& request) {
  // No owner: shown even while every window of the program is hidden; task-modal, it
  // disables the thread's windows meanwhile.
  box_buttons = request.style.buttons;
  box_hook = SetWindowsHookExW(WH_CBT, BoxCreating, nullptr, GetCurrentThreadId());
  if (!box_hook) LogFailure(L"SetWindowsHookExW");  // Esc then answers as the system's box does
  const int answer =
      MessageBoxW(nullptr, Wide(request.text).c_str(), Wide(request.title).c_str(), MessageBoxStyleBits(request.style));
  if (box_hook) {  // no box was made
    UnhookWindowsHookEx(box_hook);
    box_hook = nullptr;
  }
  return MessageBoxAnswerOf(answer);
}

std::optional<Text> Win32Backend::ShowOpenFileDialog(WindowInstance* owner, const Text& preset) {
  std::vector<wchar_t> buffer(kPathBuffer, L'\0');
  const std::wstring preset_wide = WidePath(preset);
  std::copy_n(preset_wide.begin(), std::min(preset_wide.size(), buffer.size() - 1), buffer.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner && owner->native ? Native(*owner).hwnd() : nullptr;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
  const OpenFileDialog open = LoadOpenFileDialog();
  if (!open || !open(&dialog)) return std::nullopt;  // cancelled, or the dialog failed
  return PathText(buffer.data());
}

std::optional<int> Win32Backend::TrackPopupMenu(WindowInstance& window, const std::vector<PopupEntry>& entries,
                                                Point at) {
  HWND owner = Native(window).hwnd();
  if (!owner) return std::nullopt;
  HMENU menu = BuildMenu(entries);
  if (!menu) return std::nullopt;  // as if the user had cancelled it
  // Without the owner in the foreground the menu stays open when the user clicks elsewhere,
  // and without a message after it the next popup may close at once:
  // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-trackpopupmenu (Remarks)
  SetForegroundWindow(owner);
  const POINT corner = screen_.ToDevice(POINT{at.x, at.y});
  const UINT chosen =
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, corner.x,
                       corner.y, 0, owner, nullptr);
  if (!PostMessageW(owner, WM_NULL, 0, 0)) LogFailure(L"PostMessageW");
  DestroyMenu(menu);  // its submenus with it
  if (chosen == 0) return std::nullopt;
  return static_cast<int>(chosen) - 1;
}

Point Win32Backend::CursorPosition() {
  POINT at{};
  GetCursorPos(&at);
  at = screen_.ToTemplate(at);
  return {at.x, at.y};
}

// --- the notification area

bool Win32Backend::HasNotificationArea() {
  // The shell's task bar window hosts the notification area (Explorer's, and Wine's).
  return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

void Win32Backend::TrayAdd(WindowInstance& window, const TrayIconSource& icon, const Text& tip) {
  TrayModify(window, icon, tip);
}

void Win32Backend::TrayModify(WindowInstance& window, const TrayIconSource& icon, const Text& tip) {
  // The notification area shows small icons at the system's DPI: let the system scale once, well.
  HICON handle = MakeIcon(icon.image, icon.file, MetricAt(SM_CXSMICON, screen_.dpi()));
  Native(window).SetTray(handle, Wide(tip));
}

void Win32Backend::TrayDelete(WindowInstance& window) { Native(window).RemoveTray(); }

// --- the shell

bool Win32Backend::OpenAddress(const Text& address) {
  const std::wstring target = Wide(address);
  const auto opened =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW));
  if (opened > 32) return true;
  // No handler for the address: start what the system opens ".htm" files with, on the address.
  std::wstring command(2048, L'\0');
  DWORD length = static_cast<DWORD>(command.size());
  if (FAILED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L".htm", L"open", command.data(), &length))) {
    return false;
  }
  command.resize(wcslen(command.c_str()));
  bool placed = false;
  for (const wchar_t* placeholder : {L"%1", L"%L", L"%l"}) {
    for (auto at = command.find(placeholder); at != std::wstring::npos; at = command.find(placeholder, at)) {
      command.replace(at, 2, target);
      at += target.size();
      placed = true;
    }
  }
  if (!placed) command += L" \"" + target + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace autoshutdown::ui::win32

// The user of the Windows program in the end-to-end tests: a console program in the same Wine
// prefix that finds the program's windows and drives them from outside, as another process on
// the same desktop would. It reads one command per line on stdin and answers one line on
// stdout: "ok" with the result, or "err" with the reason. Texts travel as UTF-8 with \n, \r
// and \\ escaped; handles and ids as decimal numbers.
//
// Commands:
//   windows TITLE            top-level windows with that text: hwnd,pid,visible,iconic ...
//   toplevel PID             the process's top-level windows: hwnd,class,visible|text TAB ...
//   controls HWND            child windows: id,class,visible,enabled ...
//   text HWND ID             the text of control ID (ID 0: the window itself)
//   settext HWND ID TEXT     sets that text (WM_SETTEXT), as typing would, on every window with
//                            that id (a combo box's edit field has its combo box's id)
//   state HWND ID            visible enabled checked of control ID
//   click HWND ID            BM_CLICK on control ID, posted so a modal loop it opens cannot block us
//   spin HWND ID up|down     a mouse press on the upper or lower arrow of up-down control ID
//   key HWND VK              a key press posted to the focused window of HWND's thread
//   post HWND MSG W L        any message, posted
//   tray HWND MSG...         the shell's tray callback (WM_APP + 1, uID 1) with these mouse messages
//   boxes PID                the process's message boxes: hwnd|title|text|button ids
//   answer PID BUTTON        clicks button BUTTON of the process's first message box that has it
//   menu PID                 the process's open popup menu: its entries, "-" for a separator,
//                            "~" before a greyed one, "*" before a checked one (read from inside
//                            the process by in_process.dll)
//   choose PID N|none        chooses the Nth (0-based) non-separator entry, or closes the menu
//   rect HWND ID             screen rectangle of control ID (0: the window): left top right bottom
//   dpichanged HWND DPI L T R B  WM_DPICHANGED to top-level HWND, sent from inside its process
//                            with the suggested rectangle L T R B
//   trayicon PID             the size of the tray icon the process registers (again, after a
//                            TaskbarCreated broadcast): width height
//   cursor X Y               moves the mouse cursor
//   launch TITLE EXE [ARGS]  starts EXE, waits until a visible window TITLE of it exists:
//                            pid and milliseconds from start to shown. The driver holds the
//                            process from then on, so that its exit code stays readable
//   stats PID                working set and peak in KiB, CPU (user + kernel) in ms
//   resources PID            GDI objects, USER objects and kernel handles of the process, as the
//                            system reports them (GetGuiResources, GetProcessHandleCount)
//   objects PID              the same, counted: GDI objects and menus, icons and cursors from
//                            inside the process (in_process.dll) plus its windows, and the
//                            process's entries in the system's handle table
//   wait PID MS              the exit code (a crash's exception code, such as 0xC0000005 for
//                            an access violation, read as a signed number), or "running"
//                            after MS milliseconds
//   pace N                   the session's clock runs N times the real pace (libfaketime): every
//                            time limit above stays a real one, and launch reports real ms
//   kill PID                 ends the process
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU: a popup menu window's menu
constexpr int kMessageTextId = 0xFFFF;   // the static holding a message box's text

// The session's clock against the real one. The wineserver keeps every time limit in that
// clock, so a real limit is this many times as long in it.
unsigned g_pace = 1;
DWORD Limit(DWORD real_ms) { return real_ms * g_pace; }
// Wine judges a program hung after 5 s of its clock without taking a message: at a fast pace
// that is a busy moment, so only a real pace may cut a send short on it.
UINT SendFlags() { return g_pace == 1 ? SMTO_ABORTIFHUNG : SMTO_NORMAL; }

std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string Escaped(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

HWND Handle(const std::string& text) { return reinterpret_cast<HWND>(std::strtoull(text.c_str(), nullptr, 10)); }
std::string Number(HWND window) { return std::to_string(reinterpret_cast<ULONG_PTR>(window)); }

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A window's text, asked with a time limit: a hung program must fail the test, not the driver.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SendFlags(), Limit(2000), &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SendFlags(), Limit(2000),
                      &copied);
  text.resize(copied);
  return text;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM list) CALLBACK {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM list) CALLBACK {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Control `id` anywhere below `window` (controls may sit inside group boxes); 0 is the window.
HWND Control(HWND window, int id) {
  if (id == 0) return window;
  for (HWND child : Children(window))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

std::vector<HWND> WindowsOfClass(DWORD pid, const wchar_t* class_name) {
  std::vector<HWND> found;
  for (HWND window : TopLevelWindows())
    if ((pid == 0 || ProcessOf(window) == pid) && ClassOf(window) == class_name && IsWindowVisible(window))
      found.push_back(window);
  return found;
}

struct Reply {
  bool ok;
  std::string text;
};
Reply Ok(std::string text = {}) { return {true, std::move(text)}; }
Reply Err(std::string text) { return {false, std::move(text)}; }

Reply ListWindows(const std::wstring& title) {
  std::string out;
  for (HWND window : TopLevelWindows()) {
    if (TextOf(window) != title) continue;
    out += Number(window) + "," + std::to_string(ProcessOf(window)) + "," +
           std::to_string(IsWindowVisible(window) ? 1 : 0) + "," + std::to_string(IsIconic(window) ? 1 : 0) + " ";
  }
  return Ok(out);
}

Reply ListTopLevel(DWORD pid) {
  std::string out;
  for (HWND window : TopLevelWindows()) {
    if (ProcessOf(window) != pid) continue;
    out += Number(window) + "," + Utf8(ClassOf(window)) + "," + std::to_string(IsWindowVisible(window) ? 1 : 0) + "|" +
           Escaped(TextOf(window)) + "\t";
  }
  return Ok(out);
}

Reply ListControls(HWND window) {
  std::string out;
  for (HWND child : Children(window))
    out += std::to_string(GetDlgCtrlID(child)) + "," + Utf8(ClassOf(child)) + "," +
           std::to_string(IsWindowVisible(child) ? 1 : 0) + "," + std::to_string(IsWindowEnabled(child) ? 1 : 0) + " ";
  return Ok(out);
}

Reply ControlState(HWND control) {
  DWORD_PTR checked = 0;
  SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SendFlags(), Limit(2000), &checked);
  return Ok(std::to_string(IsWindowVisible(control) ? 1 : 0) + " " + std::to_string(IsWindowEnabled(control) ? 1 : 0) +
            " " + std::to_string(checked == BST_CHECKED ? 1 : 0));
}

Reply Spin(HWND updown, bool up) {
  RECT area;
  GetClientRect(updown, &area);
  int x = area.right / 2;
  int y = up ? area.bottom / 4 : area.bottom * 3 / 4;
  PostMessageW(updown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(updown, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  return Ok();
}

Reply PressKey(HWND window, WPARAM key) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND target = window;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus) target = info.hwndFocus;
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  return Ok();
}

std::vector<int> ButtonIds(HWND box) {
  std::vector<int> ids;
  for (HWND child : Children(box))
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) ids.push_back(GetDlgCtrlID(child));
  return ids;
}

Reply ListBoxes(DWORD pid) {
  std::string out;
  for (HWND box : WindowsOfClass(pid, L"#32770")) {
    HWND text = GetDlgItem(box, kMessageTextId);
    out += Number(box) + "|" + Escaped(TextOf(box)) + "|" + (text ? Escaped(TextOf(text)) : "") + "|";
    for (int id : ButtonIds(box)) out += std::to_string(id) + ",";
    out += "\t";
  }
  return Ok(out);
}

Reply Answer(DWORD pid, int button) {
  for (HWND box : WindowsOfClass(pid, L"#32770")) {
    HWND control = GetDlgItem(box, button);
    if (control && IsWindowVisible(control)) {
      PostMessageW(control, BM_CLICK, 0, 0);
      return Ok();
    }
  }
  return Err("no message box with button " + std::to_string(button));
}

HWND OpenMenu(DWORD pid) {
  std::vector<HWND> menus = WindowsOfClass(pid, L"#32768");
  return menus.empty() ? nullptr : menus.front();
}

class RemoteProcess {
 public:
  explicit RemoteProcess(DWORD pid) : handle_(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid)) {}
  ~RemoteProcess() {
    if (handle_) CloseHandle(handle_);
  }
  explicit operator bool() const { return handle_ != nullptr; }

  // Copies bytes into the process; their address there.
  void* Copy(const void* data, size_t size) {
    void* at = VirtualAllocEx(handle_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (at) WriteProcessMemory(handle_, at, data, size, nullptr);
    return at;
  }
  void* Copy(const std::wstring& text) { return Copy(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }

  // Runs `function(argument)` on a new thread of the process; its exit code, or -1.
  DWORD Call(void* function, void* argument) {
    HANDLE thread = CreateRemoteThread(handle_, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(function),
                                       argument, 0, nullptr);
    if (!thread) return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(thread, Limit(5000)) == WAIT_OBJECT_0) GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
  }

  // Where the module with this file path lies in the process.
  BYTE* ModuleBase(const std::wstring& path) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(handle_, modules, sizeof modules, &bytes)) return nullptr;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
      wchar_t name[MAX_PATH] = {};
      GetModuleFileNameExW(handle_, modules[i], name, MAX_PATH);
      if (lstrcmpiW(name, path.c_str()) == 0) return reinterpret_cast<BYTE*>(modules[i]);
    }
    return nullptr;
  }

 private:
  HANDLE handle_;
};

std::wstring BesideDriver(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring beside = path;
  return beside.substr(0, beside.find_last_of(L'\\') + 1) + name;
}

// Wine carries each step into another process (memory there, a thread there) as a request that
// the process must take up, and waits for it without a limit: `work` runs on a thread of the
// driver's own, which is left behind if it has not returned in `ms`, so the driver always answers.
Reply WithinTime(std::function<Reply()> work, DWORD ms) {
  struct Shared {
    std::function<Reply()> work;
    Reply reply{false, {}};
    LONG owners = 2;
    static void Release(Shared* shared) {
      if (InterlockedDecrement(&shared->owners) == 0) delete shared;
    }
  };
  auto* shared = new Shared{std::move(work)};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* data) WINAPI {
        auto* shared = static_cast<Shared*>(data);
        shared->reply = shared->work();
        Shared::Release(shared);
        return DWORD{0};
      },
      shared, 0, nullptr);
  if (!thread) {
    delete shared;
    return Err("cannot start a thread");
  }
  const bool done = WaitForSingleObject(thread, Limit(ms)) == WAIT_OBJECT_0;
  CloseHandle(thread);
  Reply reply = done ? shared->reply : Err("the call into the process did not return in " + std::to_string(ms) + " ms");
  Shared::Release(shared);
  return reply;
}

// Runs `function` of in_process.dll (beside the driver) on a thread of its own inside process
// `pid`, loading the DLL there first, with a copy of `argument` there; its exit code in `code`.
Reply CallInside(DWORD pid, const char* function, const void* argument, size_t size, DWORD& code) {
  // The work keeps its own copies: it may outlive this call.
  std::string bytes(static_cast<const char*>(argument), size);
  Reply called = WithinTime(
      [pid, name = std::string(function), bytes] {
        RemoteProcess process(pid);
        if (!process) return Err("cannot open the process");
        const std::wstring helper = BesideDriver(L"in_process.dll");
        HMODULE local = LoadLibraryW(helper.c_str());
        if (!local) return Err("no in_process.dll beside the driver");
        // kernel32 lies at the same address in every process.
        void* load_library = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW"));
        BYTE* remote = process.ModuleBase(helper);
        if (!remote) {
          process.Call(load_library, process.Copy(helper));
          remote = process.ModuleBase(helper);
        }
        if (!remote) return Err("in_process.dll did not load in the process");
        BYTE* local_function = reinterpret_cast<BYTE*>(GetProcAddress(local, name.c_str()));
        if (!local_function) return Err("in_process.dll exports no " + name);
        DWORD result = process.Call(remote + (local_function - reinterpret_cast<BYTE*>(local)),
                                    process.Copy(bytes.data(), bytes.size()));
        return Ok(std::to_string(result));
      },
      8000);
  if (!called.ok) return called;
  code = static_cast<DWORD>(std::stoul(called.text));
  return Ok();
}

// Wine keeps a menu in the process that made it, so the entries are read from inside the
// program, which writes them to a file.
Reply ReadMenu(DWORD pid) {
  if (!OpenMenu(pid)) return Err("no popup menu");
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring out = std::wstring(folder) + L"autoshutdown-menu-" + std::to_wstring(pid) + L".txt";
  DWORD code = 0;
  if (Reply called = CallInside(pid, "ReadOpenMenu", out.c_str(), (out.size() + 1) * sizeof(wchar_t), code);
      !called.ok) {
    return called;
  }
  if (code != 0) return Err("the popup menu cannot be read: " + std::to_string(static_cast<int>(code)));
  HANDLE file = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Err("no menu entries written");
  char buffer[4096];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  DeleteFileW(out.c_str());
  std::string entries(buffer, read);
  for (char& c : entries)
    if (c == '\n') c = '\t';
  return Ok(entries);
}

// As in_process.cpp lays it out.
struct DpiChange {
  UINT64 window;
  UINT dpi;
  RECT suggested;
};

// The suggested rectangle is a pointer into the receiving process: sent from inside it.
Reply SendDpiChanged(HWND window, int dpi, RECT suggested) {
  const DpiChange change{reinterpret_cast<UINT_PTR>(window), static_cast<UINT>(dpi), suggested};
  DWORD code = 0;
  return CallInside(ProcessOf(window), "SendDpiChanged", &change, sizeof(change), code);
}

Reply TrayIconSize(DWORD pid) {
  DWORD size = 0;
  if (Reply called = CallInside(pid, "ReadTrayIconSize", "", 1, size); !called.ok) return called;
  if (size == 0 || size == static_cast<DWORD>(-1)) return Err("no tray icon registered");
  return Ok(std::to_string(size >> 16) + " " + std::to_string(size & 0xFFFF));
}

// Keys go to the menu's own modal loop, which takes every message of its thread.
Reply ChooseMenu(DWORD pid, const std::string& which) {
  HWND window = OpenMenu(pid);
  if (!window) return Err("no popup menu");
  if (which == "none") {
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
    return Ok();
  }
  for (int i = 0; i <= std::atoi(which.c_str()); ++i) PostMessageW(window, WM_KEYDOWN, VK_DOWN, 1);
  PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
  return Ok();
}

Reply Rect(HWND control) {
  RECT area;
  if (!GetWindowRect(control, &area)) return Err("no such window");
  return Ok(std::to_string(area.left) + " " + std::to_string(area.top) + " " + std::to_string(area.right) + " " +
            std::to_string(area.bottom));
}

HWND ShownWindowOf(DWORD pid, const std::wstring& title) {
  for (HWND window : TopLevelWindows())
    if (ProcessOf(window) == pid && IsWindowVisible(window) && TextOf(window) == title) return window;
  return nullptr;
}

// The processes `launch` started: Wine forgets the exit code of a process that nobody holds,
// and a program that ended unexpectedly must be able to say how.
std::map<DWORD, HANDLE> g_launched;

Reply Launch(const std::wstring& title, const std::wstring& command_line) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring line = command_line;
  QueryPerformanceCounter(&start);
  // Detached: the program must not write into the driver's console, our answer channel.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process))
    return Err("cannot start: error " + std::to_string(GetLastError()));
  CloseHandle(process.hThread);
  g_launched[process.dwProcessId] = process.hProcess;
  for (;;) {
    QueryPerformanceCounter(&now);
    double ms = (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart / g_pace;
    if (ShownWindowOf(process.dwProcessId, title)) {
      return Ok(std::to_string(process.dwProcessId) + " " + std::to_string(ms));
    }
    const bool ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    if (ended || ms > 30000) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      return Err("no window shown: process " + std::to_string(process.dwProcessId) +
                 (ended ? " ended with " + std::to_string(static_cast<int>(code)) : " still runs"));
    }
    Sleep(1);
  }
}

Reply Stats(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return Err("no such process");
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(process, &memory, sizeof memory);
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  CloseHandle(process);
  auto ms = [](FILETIME t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
  return Ok(std::to_string(memory.WorkingSetSize / 1024) + " " + std::to_string(memory.PeakWorkingSetSize / 1024) +
            " " + std::to_string(ms(kernel) + ms(user)));
}

Reply Resources(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process) return Err("no such process");
  DWORD handles = 0;
  const DWORD error = GetProcessHandleCount(process, &handles) ? 0 : GetLastError();
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS), user = GetGuiResources(process, GR_USEROBJECTS);
  CloseHandle(process);
  if (error) return Err("no handle count: error " + std::to_string(error));
  return Ok(std::to_string(gdi) + " " + std::to_string(user) + " " + std::to_string(handles));
}

// The process's windows, top-level and child, shown or not.
DWORD CountWindows(DWORD pid) {
  DWORD count = 0;
  for (HWND window : TopLevelWindows())
    if (ProcessOf(window) == pid) count += 1 + static_cast<DWORD>(Children(window).size());
  return count;
}

// The process's entries in the system's handle table (SystemHandleInformation).
bool CountKernelHandles(DWORD pid, DWORD& count) {
  struct Entry {
    ULONG owner;
    BYTE type, flags;
    USHORT value;
    void* object;
    ULONG access;
  };
  struct Table {
    ULONG count;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return false;
  std::vector<BYTE> buffer(1 << 16);
  LONG status;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
         kLengthMismatch)
    buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
  if (status < 0) return false;
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  count = 0;
  for (ULONG i = 0; i < table->count; ++i)
    if (table->entries[i].owner == pid) ++count;
  return true;
}

Reply CountObjects(DWORD pid) {
  DWORD handles = 0;
  // First, before anything is loaded into the process.
  if (!CountKernelHandles(pid, handles)) return Err("the system's handle table cannot be read");
  DWORD gdi = 0, user = 0;
  if (Reply called = CallInside(pid, "CountGdiObjects", "", 1, gdi); !called.ok) return called;
  if (Reply called = CallInside(pid, "CountUserObjectsButWindows", "", 1, user); !called.ok) return called;
  if (gdi == static_cast<DWORD>(-1) || user == static_cast<DWORD>(-1)) return Err("the objects cannot be counted");
  return Ok(std::to_string(gdi) + " " + std::to_string(user + CountWindows(pid)) + " " + std::to_string(handles));
}

Reply Wait(DWORD pid, DWORD ms) {
  const auto launched = g_launched.find(pid);
  HANDLE process = launched != g_launched.end() ? launched->second
                                                : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process) return Err("no such process");
  DWORD code = 0;
  bool ended = WaitForSingleObject(process, Limit(ms)) == WAIT_OBJECT_0;
  GetExitCodeProcess(process, &code);
  if (launched == g_launched.end()) CloseHandle(process);
  return Ok(ended ? std::to_string(static_cast<int>(code)) : "running");
}

Reply Kill(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (!process) return Err("no such process");
  TerminateProcess(process, 1);
  CloseHandle(process);
  return Ok();
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The rest of the line after `count` words, for a command line with spaces in it.
std::string Rest(const std::string& line, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
    if (at == std::string::npos) return {};
  }
  return line.substr(line.find_first_not_of(' ', at));
}

Reply Run(const std::string& line) {
  std::vector<std::string> w = Words(line);
  if (w.empty()) return Err("empty command");
  const std::string& command = w[0];
  auto need = [&](size_t count) { return w.size() >= count + 1; };
  auto control = [&]() { return Control(Handle(w[1]), std::atoi(w[2].c_str())); };
  if (command == "windows" && need(1)) return ListWindows(Wide(Rest(line, 1)));
  if (command == "controls" && need(1)) return ListControls(Handle(w[1]));
  if (command == "toplevel" && need(1)) return ListTopLevel(std::atoi(w[1].c_str()));
  if (command == "launch" && need(2)) return Launch(Wide(w[1]), Wide(Rest(line, 2)));
  if (command == "boxes" && need(1)) return ListBoxes(std::atoi(w[1].c_str()));
  if (command == "answer" && need(2)) return Answer(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
  if (command == "menu" && need(1)) return ReadMenu(std::atoi(w[1].c_str()));
  if (command == "trayicon" && need(1)) return TrayIconSize(std::atoi(w[1].c_str()));
  if (command == "dpichanged" && need(6)) {
    const RECT suggested{std::atoi(w[3].c_str()), std::atoi(w[4].c_str()), std::atoi(w[5].c_str()),
                         std::atoi(w[6].c_str())};
    return SendDpiChanged(Handle(w[1]), std::atoi(w[2].c_str()), suggested);
  }
  if (command == "choose" && need(2)) return ChooseMenu(std::atoi(w[1].c_str()), w[2]);
  if (command == "stats" && need(1)) return Stats(std::atoi(w[1].c_str()));
  if (command == "resources" && need(1)) return Resources(std::atoi(w[1].c_str()));
  if (command == "objects" && need(1)) return CountObjects(std::atoi(w[1].c_str()));
  if (command == "wait" && need(2)) return Wait(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
  if (command == "kill" && need(1)) return Kill(std::atoi(w[1].c_str()));
  if (command == "pace" && need(1)) {
    g_pace = static_cast<unsigned>(std::max(std::atoi(w[1].c_str()), 1));
    return Ok();
  }
  if (command == "cursor" && need(2)) {
    SetCursorPos(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
    return Ok();
  }
  if (command == "key" && need(2)) return PressKey(Handle(w[1]), std::atoi(w[2].c_str()));
  if (command == "post" && need(4)) {
    PostMessageW(Handle(w[1]), std::strtoul(w[2].c_str(), nullptr, 0), std::strtoull(w[3].c_str(), nullptr, 0),
                 std::strtoll(w[4].c_str(), nullptr, 0));
    return Ok();
  }
  if (command == "tray" && need(2)) {
    for (size_t i = 2; i < w.size(); ++i)
      PostMessageW(Handle(w[1]), kTrayCallback, 1, std::strtol(w[i].c_str(), nullptr, 0));
    return Ok();
  }
  if (command == "settext" && need(3)) {
    std::wstring text = Wide(Rest(line, 3));
    for (HWND child : Children(Handle(w[1]))) {
      if (GetDlgCtrlID(child) != std::atoi(w[2].c_str())) continue;
      DWORD_PTR result = 0;
      SendMessageTimeoutW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SendFlags(), Limit(2000),
                          &result);
    }
    return Ok();
  }
  if (!need(2)) return Err("unknown command or missing arguments: " + line);
  HWND target = control();
  if (!target) return Err("no control " + w[2]);
  if (command == "text") return Ok(Escaped(TextOf(target)));
  if (command == "state") return ControlState(target);
  if (command == "rect") return Rect(target);
  if (command == "click") {
    PostMessageW(target, BM_CLICK, 0, 0);
    return Ok();
  }
  if (command == "spin" && need(3)) return Spin(target, w[3] == "up");
  return Err("unknown command: " + line);
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    Reply reply = Run(line);
    std::printf("%s %s\n", reply.ok ? "ok" : "err", reply.text.c_str());
    std::fflush(stdout);
  }
  return 0;
}

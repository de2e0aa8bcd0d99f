// The Win32 backend when the system refuses, in process under Wine: a refused helper window
// ends the program with its start error, tasks whose post is refused still run, in order,
// inside a modal loop, and each refusal is logged by the name of the refused call. A Post off
// the user-interface thread ends the process (this program started again) with a message.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "services/text/datetime.h"
#include "tests/logic/recording_services.h"
#include "ui/win32/win32_backend.h"

namespace autoshutdown::ui::win32 {
namespace {

constexpr ULONGLONG kPatienceMs = 5000;
// The argument that makes this program post a task from a second thread.
constexpr std::string_view kPostOffThread = "--post-off-thread";

// The first message box (#32770) of `process`, or null.
HWND FindBox(DWORD process) {
  struct Search {
    DWORD process;
    HWND found = nullptr;
  } search{process};
  EnumWindows(
      [](HWND hwnd, LPARAM data) CALLBACK -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[8] = {};
        if (owner != search.process || !GetClassNameW(hwnd, name, 8) || std::wstring(name) != L"#32770") return TRUE;
        search.found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for a message box of `process`, answers it with OK and returns its text; empty when
// none came.
std::wstring AnswerBox(DWORD process) {
  for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kPatienceMs; Sleep(20)) {
    // A box is found while it is still being made: it is read once it is shown.
    if (HWND box = FindBox(process); box && IsWindowVisible(box)) {
      wchar_t text[256] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 256);  // the static that holds a box's text
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return text;
    }
  }
  return {};
}

// The debug output of every process as a debug monitor such as DebugView reads it: the
// DBWIN buffer, which OutputDebugString fills when no debugger is attached.
class DebugOutput {
 public:
  DebugOutput()
      : buffer_ready_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
        data_ready_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
        mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Buffer), L"DBWIN_BUFFER")),
        // Another monitor would take the lines away.
        alone_(mapping_ && GetLastError() != ERROR_ALREADY_EXISTS),
        buffer_(mapping_ ? static_cast<const Buffer*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0)) : nullptr),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (listening()) reader_ = std::thread([this] { Read(); });
  }
  ~DebugOutput() {
    SetEvent(stop_);
    if (reader_.joinable()) reader_.join();
    if (buffer_) UnmapViewOfFile(buffer_);
    for (HANDLE handle : {buffer_ready_, data_ready_, mapping_, stop_}) {
      if (handle) CloseHandle(handle);
    }
  }
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;

  bool listening() const { return buffer_ready_ && data_ready_ && alone_ && buffer_ && stop_; }

  // Waits until `process` has written a line that contains `part`.
  bool Saw(DWORD process, std::string_view part) {
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kPatienceMs; Sleep(20)) {
      const std::lock_guard lock(mutex_);
      for (const auto& [writer, line] : lines_) {
        if (writer == process && line.find(part) != std::string::npos) return true;
      }
    }
    return false;
  }

 private:
  struct Buffer {
    DWORD process;
    char text[4096 - sizeof(DWORD)];
  };

  void Read() {
    const HANDLE waits[] = {data_ready_, stop_};
    for (SetEvent(buffer_ready_); WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
         SetEvent(buffer_ready_)) {
      const std::lock_guard lock(mutex_);
      lines_.emplace_back(buffer_->process, std::string(buffer_->text, strnlen(buffer_->text, sizeof(buffer_->text))));
    }
  }

  HANDLE buffer_ready_;
  HANDLE data_ready_;
  HANDLE mapping_;
  bool alone_;
  const Buffer* buffer_;
  HANDLE stop_;
  std::mutex mutex_;
  std::vector<std::pair<DWORD, std::string>> lines_;
  std::thread reader_;
};

// This program started again with `argument`; a null process when it could not start.
PROCESS_INFORMATION StartSelf(std::string_view argument) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(path) + L"\" " + std::wstring(argument.begin(), argument.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return {};
  }
  return process;
}

TEST(BackendFaults, RefusedHelperWindowIsTheStartError) {
  DebugOutput output;
  ASSERT_TRUE(output.listening());
  Win32Backend backend(GetModuleHandleW(nullptr), {.refuse_helper = true});
  testing_support::RecordingPower power;
  testing_support::RecordingAudio audio;
  const DWORD ui_thread = GetCurrentThreadId();
  std::wstring shown;
  std::thread user([&] {
    shown = AnswerBox(GetCurrentProcessId());
    if (shown.empty()) PostThreadMessageW(ui_thread, WM_QUIT, 1, 0);  // the program came up after all
  });
  const int code = app::RunProgram(backend, {power, audio, SystemClock()});
  user.join();
  EXPECT_EQ(code, -1);
  EXPECT_EQ(shown, L"无法创建程序的主窗口，程序将退出。");
  EXPECT_TRUE(output.Saw(GetCurrentProcessId(), "CreateWindowExW failed"));
}

TEST(BackendFaults, RefusedPostsStillRunInOrderInsideAModalLoop) {
  DebugOutput output;
  ASSERT_TRUE(output.listening());
  Win32Backend backend(GetModuleHandleW(nullptr), {.refuse_posts = true});
  const DWORD ui_thread = GetCurrentThreadId();
  std::string order;
  std::atomic<bool> done = false;
  // Frees the loops should the tasks never run.
  std::thread watchdog([&] {
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kPatienceMs; Sleep(20)) {
      if (done) return;
    }
    if (HWND box = FindBox(GetCurrentProcessId())) PostMessageW(box, WM_COMMAND, IDOK, 0);
    PostThreadMessageW(ui_thread, WM_QUIT, 1, 0);
  });
  backend.Post([&] {
    order += 'a';
    backend.Post([&] {
      order += 'b';
      backend.Post([&] {
        order += 'c';
        EndDialog(FindBox(GetCurrentProcessId()), IDOK);
      });
    });
    MessageBoxW(nullptr, L"modal", L"faults", MB_OK);
    order += 'A';
    backend.PostQuit(0);
  });
  const int code = backend.RunMessageLoop();
  done = true;
  watchdog.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(order, "abcA");
  EXPECT_TRUE(output.Saw(GetCurrentProcessId(), "PostMessageW failed"));
}

TEST(BackendFaults, PostOffTheUserInterfaceThreadEndsTheProcess) {
  DebugOutput output;
  ASSERT_TRUE(output.listening());
  const PROCESS_INFORMATION child = StartSelf(kPostOffThread);
  ASSERT_TRUE(child.hProcess);
  const std::wstring shown = AnswerBox(child.dwProcessId);
  if (WaitForSingleObject(child.hProcess, kPatienceMs) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(static_cast<int>(code), -1);
  EXPECT_EQ(shown, L"Post 只能在界面线程上调用。");
  EXPECT_TRUE(output.Saw(child.dwProcessId, "Post called off the user-interface thread"));
}

// The child of the test above: a task posted from a thread of its own.
int PostOffThread() {
  Win32Backend backend(GetModuleHandleW(nullptr));
  std::thread([&] { backend.Post([] {}); }).join();
  return 0;
}

}  // namespace
}  // namespace autoshutdown::ui::win32

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == autoshutdown::ui::win32::kPostOffThread) {
    return autoshutdown::ui::win32::PostOffThread();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

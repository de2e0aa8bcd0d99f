/* The floor the Windows program is measured against: a bare Win32 window, shown at start,
 * with one 10 ms timer that does nothing. Usage: bare_window.exe [TITLE] */
#include <windows.h>

static LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)previous;
  (void)show;
  WNDCLASSW window_class = {0};
  window_class.lpfnWndProc = BareProc;
  window_class.hInstance = instance;
  window_class.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  window_class.lpszClassName = L"BareWindow";
  RegisterClassW(&window_class);
  const wchar_t* title = command_line && *command_line ? command_line : L"bare";
  HWND window = CreateWindowExW(0, L"BareWindow", title, WS_POPUP, 100, 100, 400, 254, NULL, NULL,
                                instance, NULL);
  if (!window) return 1;
  SetTimer(window, 1, 10, NULL);
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

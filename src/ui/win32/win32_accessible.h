// Accessibility of the controls on Windows (MSAA, and UI Automation through its MSAA bridge):
// every control answers WM_GETOBJECT with the system's standard object for its window, with
// the name, role and state that the control kind calls for put in. The standard objects alone
// give generic roles under Wine and no role at all to the controls painted here.
#pragma once

#include <windows.h>

#include <string>

namespace autoshutdown::ui::win32 {

struct AccessibleLook {
  long role = 0;            // ROLE_SYSTEM_*
  std::wstring name;        // empty: the standard object's name (the window text)
  bool name_given = false;  // `name` replaces the standard one, even when empty
  long extra_state = 0;     // STATE_SYSTEM_* added to the standard state
};

// The answer to WM_GETOBJECT(w, l) for `hwnd`; 0 (let the control answer) for anything but
// its client object or when the system offers no standard object.
LRESULT AnswerGetObject(HWND hwnd, WPARAM w, LPARAM l, const AccessibleLook& look);

}  // namespace autoshutdown::ui::win32

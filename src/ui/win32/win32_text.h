// The program's texts at the Win32 boundary: GBK display texts and GB18030 paths to and from
// the UTF-16 that the wide (W) functions take, so that every Windows locale shows the Chinese
// right and any file name round-trips. Only the backend includes this.
#pragma once

#include <string>
#include <string_view>

#include "services/text/codec.h"
#include "services/text/text.h"

namespace autoshutdown::ui::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is UTF-16");

// Texts break lines with "\r\n" already, as the Win32 controls want.
inline std::wstring Wide(std::string_view gbk) {
  const std::u16string utf16 = codec::GbkToUtf16(gbk);
  return std::wstring(utf16.begin(), utf16.end());
}

inline std::wstring WidePath(std::string_view gb18030) {
  const std::u16string utf16 = codec::Gb18030ToUtf16(gb18030);
  return std::wstring(utf16.begin(), utf16.end());
}

inline Text PathText(std::wstring_view wide) {
  return Text(codec::Utf16ToGb18030(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size())));
}

}  // namespace autoshutdown::ui::win32

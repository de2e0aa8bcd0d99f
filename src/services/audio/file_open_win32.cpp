// Ringtone files on Windows: the wide (UTF-16) file functions, so that any file name opens,
// whatever the system's code page.
#include <stdio.h>

#include <string>

#include "services/audio/file_source.h"
#include "services/text/codec.h"

namespace autoshutdown::audio {

std::FILE* OpenForReading(const Text& path) {
  const std::u16string name = codec::Gb18030ToUtf16(path);
  return _wfopen(reinterpret_cast<const wchar_t*>(name.c_str()), L"rb");
}

}  // namespace autoshutdown::audio

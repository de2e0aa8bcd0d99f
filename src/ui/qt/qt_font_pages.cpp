// See qt_font_pages.h. The mappings are found in /proc/self/maps (proc(5)); madvise(2) with
// MADV_DONTNEED on a read-only file mapping drops the page table entries only: the file's
// pages stay in the page cache, and the next read maps them again without touching the disk.
#include "ui/qt/qt_font_pages.h"

#include <strings.h>
#include <sys/mman.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace autoshutdown::ui::qt {
namespace {

bool IsFontFile(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = path.substr(dot + 1);
  for (const char* font : {"ttf", "ttc", "otf", "otc"}) {
    if (extension.size() == std::strlen(font) && strncasecmp(extension.data(), font, extension.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ReleaseFontPages() {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[4096 + 128];
  while (std::fgets(line, sizeof line, maps)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char permissions[5] = {};
    int path_at = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %*s %*s %*s %n", &start, &end, permissions, &path_at) != 3) {
      continue;
    }
    std::string_view path(line + path_at);
    if (!path.empty() && path.back() == '\n') path.remove_suffix(1);
    // Read-only: no page of it can hold anything but the file's own bytes.
    if (std::string_view(permissions, 3) != "r--" || !IsFontFile(path)) continue;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
  std::fclose(maps);
}

}  // namespace autoshutdown::ui::qt

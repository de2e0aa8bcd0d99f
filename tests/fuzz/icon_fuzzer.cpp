// libFuzzer target: arbitrary bytes as an icon file, as a template's icon would be parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ui/icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto icon = autoshutdown::ParseIconFile(std::span(data, size));
  if (!icon) return 0;
  // What the backends rely on: the chosen image lies inside the file, and a decoded bitmap
  // has exactly its pixels.
  const autoshutdown::ArgbImage& image = icon->image;
  if (icon->offset > size || icon->size > size - icon->offset) std::abort();
  if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256) std::abort();
  if (!icon->is_png &&
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    std::abort();
  }
  return 0;
}

// libFuzzer target: the popup menu the window layer builds, over arbitrary menus (levels that
// jump, separators, items with and without children) and arbitrary states of their items,
// shown on the headless backend.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/headless/headless_backend.h"
#include "ui/window_layer.h"

namespace {

using autoshutdown::headless::HeadlessBackend;
using namespace autoshutdown::ui;

constexpr const char* kTitles[] = {"a", "-", "b", ""};

// Every entry is a visible item one level below `parent`, listed after it and in order.
void Check(const std::vector<PopupEntry>& entries, int parent, const std::vector<MenuItemTemplate>& menu,
           const std::vector<bool>& visible) {
  int last = parent;
  for (const PopupEntry& entry : entries) {
    if (entry.item <= last || entry.item >= static_cast<int>(menu.size())) std::abort();
    if (!visible[static_cast<std::size_t>(entry.item)]) std::abort();
    if (menu[static_cast<std::size_t>(entry.item)].level != menu[static_cast<std::size_t>(parent)].level + 1) {
      std::abort();
    }
    // An item whose children are all hidden is still a submenu, an empty one.
    if (entry.kind != PopupEntry::Kind::kSubmenu && !entry.children.empty()) std::abort();
    Check(entry.children, entry.item, menu, visible);
    last = entry.item;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte gives the number of items (1..32); each item takes one byte: level in the
  // low two bits, title in the next two, then visible, disabled and checked.
  const std::size_t count = data[0] % 32 + 1;
  if (size < 1 + count) return 0;
  std::vector<MenuItemTemplate> menu;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = data[1 + i];
    menu.push_back({kTitles[(b >> 2) & 3], i == 0 ? 0 : b & 3, (b & 16) != 0, (b & 32) != 0, (b & 64) != 0});
  }
  const WindowTemplate window{.name = "fuzz", .title = "fuzz", .width = 100, .height = 100, .menu = menu};
  HeadlessBackend backend;
  WindowLayer layer(backend);
  backend.Attach(layer);
  if (!layer.OpenTemplateWindow(window)) return 0;
  std::vector<bool> visible;
  for (const MenuItemTemplate& item : menu) visible.push_back(item.visible);
  // The rest are operations: two bytes each, what (show, visible, disabled, checked) and which item.
  for (std::size_t at = 1 + count; at + 1 < size; at += 2) {
    const int item = data[at + 1] % static_cast<int>(count);
    const Target target = Target::MenuItem(item);
    switch (data[at] % 4) {
      case 0: {
        const std::size_t before = backend.popups.size();
        layer.ShowPopupMenu(window, item);
        if (backend.popups.size() > before) Check(backend.popups.back().entries, item, menu, visible);
        break;
      }
      case 1:
        visible[static_cast<std::size_t>(item)] = !visible[static_cast<std::size_t>(item)];
        layer.SetProperty(window, target, prop::menu::IsVisible, visible[static_cast<std::size_t>(item)] ? 1 : 0);
        break;
      case 2: layer.SetProperty(window, target, prop::menu::IsDisabled, data[at] & 4 ? 1 : 0); break;
      default: layer.SetProperty(window, target, prop::menu::IsChecked, data[at] & 4 ? 1 : 0); break;
    }
  }
  return 0;
}

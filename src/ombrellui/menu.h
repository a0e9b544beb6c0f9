#pragma once

// Menu: a popup dialog built from a list of text items. Each item is a row
// of the template "OmbrellUI/New Menu" (a dialog whose first child is a row:
// a button with a child "Text"); clicking a row closes the menu, then runs
// the item's action.

#include <functional>
#include <string>
#include <vector>

namespace quillmar {

class Controller;
class Dialog;
class Engine;

class Menu {
 public:
  static constexpr const char* kTemplatePath = "OmbrellUI/New Menu";

  struct Item {
    std::string text;
    std::function<void()> onClick;
  };

  std::vector<Item> menu_items;

  void Add(Item item) { menu_items.push_back(std::move(item)); }
  Item& Add(std::string text, std::function<void()> onClick);
  auto begin() const { return menu_items.begin(); }
  auto end() const { return menu_items.end(); }

  // Shows the menu as popup in front of `controller`; none when the same
  // requester's popup was open (it is closed instead).
  Dialog* MakePopup(Controller& controller, const void* requester = nullptr);
  // A new copy of the template with one row per item; DataError naming the
  // template when it is missing or has no Dialog.
  Dialog* CreateDialog(Engine& engine) const;
};

}  // namespace quillmar

/*
 * Builds a menu by filling the template's first row, cloning it for the other items and stacking
 * the rows down from the top edge. The dialog is resized to fit them and its pivot moved below its
 * bottom edge. Rows hold copies of the texts and actions, so later changes to the Menu do not
 * reach a dialog already built.
 */
#include "ombrellui/menu.h"

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"

namespace quillmar {
namespace {

// Neighbouring rows overlap by this many canvas units (their borders).
constexpr float kRowOverlap = 2;
// The menu's bottom edge stands this far above its anchor point.
constexpr float kLift = 35;

// Against the top edge of the parent, `inset` below it, `size` high.
void PlaceAgainstTop(ui::RectTransform& rect, float inset, float size) {
  // With both anchors on the top edge, size_delta.y is the full height. For a pivot of 0.5, inset
  // 38 and size 40 give y = -58.
  rect.anchor_min.y = 1;
  rect.anchor_max.y = 1;
  rect.size_delta.y = size;
  rect.anchored_position.y = -inset - size * (1 - rect.pivot.y);
}

}  // namespace

Menu::Item& Menu::Add(std::string text, std::function<void()> onClick) {
  menu_items.push_back({std::move(text), std::move(onClick)});
  // The reference holds until the next Add, which may reallocate the vector.
  return menu_items.back();
}

Dialog* Menu::MakePopup(Controller& controller, const void* requester) {
  Engine& engine = controller.engine();
  return Dialog::MakePopup(this, [this, &engine] { return CreateDialog(engine); }, controller, requester);
}

Dialog* Menu::CreateDialog(Engine& engine) const {
  const Template menu_template = engine.resources().LoadTemplate(kTemplatePath);
  SceneNode& menu = engine.Instantiate(menu_template);
  auto* dialog = menu.GetComponent<Dialog>();
  auto* menu_rect = menu.GetComponent<ui::RectTransform>();
  if (!dialog || !menu_rect || menu.children().empty()) {
    menu.Destroy();
    throw DataError(std::string(kTemplatePath) + ".json", "", "a menu needs a Dialog, a RectTransform and a row");
  }
  const int n = static_cast<int>(menu_items.size());
  // Without items the template keeps its own row and size.
  if (n == 0) return dialog;
  const ui::Rect size = menu_rect->rect();
  const float a = size.height - kRowOverlap;
  // Rows 40 high step by 38, so three need 3 * 38 + 2 = 116; the pivot is then -35 / 116.
  const float height = a * static_cast<float>(n) + kRowOverlap;
  menu_rect->size_delta.y = height;
  menu_rect->pivot = Vec2(0.5f, -kLift / height);
  SceneNode& first = *menu.children().front();
  Ref<SceneNode> menu_ref(&menu);
  for (int i = 0; i < n; ++i) {
    SceneNode& row = i == 0 ? first : engine.Instantiate(first, &menu);
    if (auto* rect = row.GetComponent<ui::RectTransform>()) PlaceAgainstTop(*rect, static_cast<float>(i) * a, size.height);
    if (SceneNode* text = row.FindChild("Text")) {
      if (auto* label = text->GetComponent<ui::Label>()) label->text = menu_items[static_cast<std::size_t>(i)].text;
    }
    if (auto* button = row.GetComponent<ui::Button>()) {
      std::function<void()> action = menu_items[static_cast<std::size_t>(i)].onClick;
      // Later rows are cloned from the first after it was filled in, so any handler that came with
      // the clone goes before this row's own is added.
      button->on_click.RemoveAll();
      button->on_click.Add([menu_ref, action] {
        // The menu is gone before the item's action runs.
        if (SceneNode* shown = menu_ref.get()) shown->Destroy();
        if (action) action();
      });
    }
  }
  menu_rect->ApplyLayout();
  return dialog;
}

}  // namespace quillmar

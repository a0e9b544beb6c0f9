/*
 * Keeps a chosen index into a list of strings, mirrors it in a caption, and builds a temporary
 * popup to pick from. Show creates a blocker over the panel and a filled copy of the template; a
 * click on an item or on the blocker ends in Hide, which removes both. The popup exists only while
 * open, so its items are built from the options anew each time.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_image.h"

namespace quillmar::ui {

void Dropdown::OnCreate() {
  value_ = options.empty() ? 0 : std::clamp(initial_value, 0, static_cast<int>(options.size()) - 1);
  RefreshCaption();
}

void Dropdown::RefreshCaption() {
  if (!caption_text) return;
  caption_text->text = value_ >= 0 && value_ < static_cast<int>(options.size())
                           ? options[static_cast<std::size_t>(value_)]
                           : std::string();
}

// The index is clamped first: with three options, 7 becomes 2 and -1 becomes 0. Listeners hear of
// it only if the clamped value differs from the old one.
void Dropdown::SetValue(int index, bool notify) {
  const int clamped = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
  const bool changed = clamped != value_;
  value_ = clamped;
  RefreshCaption();
  if (changed && notify) on_value_changed.Invoke(value_);
}

void Dropdown::SetOptions(std::vector<std::string> new_options) {
  options = std::move(new_options);
  // When the list shrinks, the choice moves to the last option without telling listeners: value 4
  // with two options left becomes 1, and with none 0.
  if (value_ >= static_cast<int>(options.size())) value_ = std::max(0, static_cast<int>(options.size()) - 1);
  RefreshCaption();
}

void Dropdown::Show() {
  Canvas* canvas = CanvasOf(node());
  if (shown() || !template_node || !canvas || !IsInteractable()) return;
  SceneNode& root = canvas->node();

  // Behind the list, over the whole panel: a click there closes it.
  SceneNode& blocker = root.CreateChild("Blocker");
  blocker.AddComponent<RectTransform>().StretchToParent();
  // Raycast finds only graphics, so the blocker needs one to be clicked; alpha 0 keeps it unseen.
  UiImage& shade = blocker.AddComponent<UiImage>();
  shade.color = Color(0, 0, 0, 0);
  blocker.AddComponent<DropdownBlocker>().dropdown = this;
  blocker_ = &blocker;

  // Laid out under the drop-down, then moved on top of the panel where it stands.
  SceneNode& list = engine().Instantiate(*template_node, &node());
  list.set_name("Dropdown List");
  list.SetActive(true);
  list_ = &list;
  SceneNode* content = list.Find("Viewport/Content");
  SceneNode* item_template = content ? content->Find("Item") : nullptr;
  if (content && item_template) {
    auto* item_rect = item_template->GetComponent<RectTransform>();
    const float item_height = item_rect ? item_rect->rect().height : 20;
    // Hidden so that it does not show as an extra row. Each copy is switched on once it is filled
    // in.
    item_template->SetActive(false);
    for (std::size_t i = 0; i < options.size(); ++i) {
      SceneNode& item = engine().Instantiate(*item_template, content);
      item.set_name("Item " + std::to_string(i) + ": " + options[i]);
      if (auto* rect = item.GetComponent<RectTransform>()) {
        // The item is a copy, so `item_rect` is set whenever `rect` is. Rows go downwards: from y
        // -10 with height 20, the third stands at -50.
        rect->anchored_position.y = item_rect->anchored_position.y - static_cast<float>(i) * item_height;
      }
      if (SceneNode* label_node = item.Find("Item Label")) {
        if (auto* label = label_node->GetComponent<Label>()) label->text = options[i];
      }
      if (auto* toggle = item.GetComponent<Toggle>()) {
        // Marked silently and before the listener is added, so that opening the list neither
        // chooses nor closes.
        toggle->SetIsOn(static_cast<int>(i) == value_, false);
        const int index = static_cast<int>(i);
        // The new toggle state is ignored: clicking the chosen item flips it off, yet still keeps
        // the value and closes the list.
        toggle->on_value_changed.Add([this, index](bool) {
          SetValue(index);
          Hide();
        });
      }
      item.SetActive(true);
    }
    if (auto* content_rect = content->GetComponent<RectTransform>()) {
      content_rect->size_delta.y = item_height * static_cast<float>(options.size());
    }
  }
  // The list must be laid out before its size and corner are measured below.
  canvas->UpdateLayout();
  auto* list_rect = list.GetComponent<RectTransform>();
  if (list_rect) {
    const Rect r = list_rect->rect();
    const Mat4 to_canvas = list_rect->ToAncestor(root);
    const Vec2 corner(to_canvas * Vec4(r.x, r.y, 0, 1));
    const Rect canvas_rect = canvas->rect_transform().rect();
    list.SetParent(&root, false);
    // With anchors and pivot at the lower-left, the position is an offset from the canvas corner:
    // list corner x -20 and canvas x -100 give 80.
    list_rect->anchor_min = list_rect->anchor_max = Vec2(0, 0);
    list_rect->pivot = Vec2(0, 0);
    list_rect->size_delta = Vec2(r.width, r.height);
    list_rect->anchored_position = corner - Vec2(canvas_rect.x, canvas_rect.y);
    canvas->UpdateLayout();
  } else {
    list.SetParent(&root);
  }
}

void Dropdown::Hide() {
  for (Ref<SceneNode>* part : {&list_, &blocker_}) {
    if (SceneNode* node_to_go = part->get()) {
      // Deactivating takes the part out of drawing and hit tests at once, whenever the destruction
      // takes effect.
      node_to_go->SetActive(false);
      node_to_go->Destroy();
    }
    *part = nullptr;
  }
}

bool Dropdown::HandlesUiEvent(UiEventKind kind) const {
  return kind == UiEventKind::PointerClick || Selectable::HandlesUiEvent(kind);
}

void Dropdown::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  if (kind != UiEventKind::PointerClick) {
    Selectable::OnUiEvent(kind, data);
    return;
  }
  if (!IsInteractable()) return;
  if (shown()) {
    Hide();
  } else {
    Show();
  }
}

}  // namespace quillmar::ui

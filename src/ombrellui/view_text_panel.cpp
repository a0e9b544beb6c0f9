/*
 * Lays out a title and columns of text on a world-space canvas hung under a camera's node. The
 * constructor sizes the canvas from the field of view, SetTexts rebuilds the labels under one
 * holder node, and Show switches the root. The nodes belong to the scene and may go before the
 * panel does, so the methods check their references before use.
 */
#include "ombrellui/view_text_panel.h"

#include <cmath>

#include "engine/render/render_components.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_image.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

constexpr float kMargin = 16;
constexpr float kTitleHeight = 36;

// A rectangle in its parent's, its lower-left corner at `corner`.
SceneNode& AddRect(SceneNode& parent, const std::string& name, Vec2 corner, Vec2 size) {
  SceneNode& node = parent.CreateChild(name);
  auto& rect = node.AddComponent<ui::RectTransform>();
  // With both anchors on one point, `size_delta` is the full size and does not depend on the
  // parent's.
  rect.anchor_min = rect.anchor_max = Vec2(0, 0);
  rect.pivot = Vec2(0, 0);
  rect.anchored_position = corner;
  rect.size_delta = size;
  return node;
}

}  // namespace

ViewTextPanel::ViewTextPanel(Renderer& renderer, SceneNode& camera_node, float field_of_view) {
  painter_ = std::make_unique<ui::UiPainter>(renderer);
  panels_ = std::make_unique<ui::WorldPanels>(*painter_);

  SceneNode& root = camera_node.CreateChild("view text panel");
  root.set_layer(camera_node.layer());
  auto& rect = root.AddComponent<ui::RectTransform>();
  rect.size_delta = Vec2(kWidth, kHeight);
  // The height seen at the panel's distance is 2 * d * tan(fov / 2). At 60 degrees and 0.2 m that
  // is about 0.231 m; 0.8 of it over 400 units gives about 0.00046 m per unit, a panel some 0.185
  // m tall.
  const float view_height = 2 * kDistance * std::tan(glm::radians(field_of_view) * 0.5f);
  const float metres_per_unit = view_height * kViewFraction / kHeight;
  root.set_local_position(Vec3(0, 0, kDistance));
  root.set_local_scale(Vec3(metres_per_unit));
  auto& canvas = root.AddComponent<ui::Canvas>();
  // Glyphs rasterised at about the window's pixel size of a unit.
  canvas.pixels_per_unit = 2;
  auto& background = root.AddComponent<ui::UiImage>();
  background.color = Color(0.04f, 0.05f, 0.09f, 0.88f);
  background.raycast_target = false;
  root_ = &root;
  root.SetActive(false);
  panels_->Add(canvas);
}

std::unique_ptr<ViewTextPanel> ViewTextPanel::OnHead(Renderer& renderer) {
  if (!Ombrell::has_engine()) return nullptr;
  SceneNode* head = Ombrell::GetHeadTransform();
  if (head == nullptr) return nullptr;
  const Camera* camera = nullptr;
  // The head's own camera wins; the manager's list is asked only when the head has none.
  if (const auto* own = head->GetComponent<CameraComponent>()) {
    camera = &own->camera;
  } else if (const std::vector<Camera*> cameras = Ombrell::GetAllCameras(); !cameras.empty()) {
    camera = cameras.front();
  }
  if (camera == nullptr) return nullptr;
  return std::make_unique<ViewTextPanel>(renderer, *head, camera->field_of_view);
}

ViewTextPanel::~ViewTextPanel() {
  // `panels_` was built on the painter, so it goes first, and the canvas node goes after both.
  panels_.reset();
  painter_.reset();
  if (SceneNode* root = root_.get()) root->Destroy();
}

void ViewTextPanel::SetTexts(const std::string& title, const std::vector<std::string>& columns, float font_size) {
  SceneNode* root = root_.get();
  if (root == nullptr) return;
  // The title and columns all hang under this holder, so destroying it clears the previous texts
  // in one go.
  if (SceneNode* old = columns_node_.get()) old->Destroy();
  SceneNode& holder = AddRect(*root, "texts", Vec2(0, 0), Vec2(kWidth, kHeight));
  columns_node_ = &holder;

  auto& heading = AddRect(holder, "title", Vec2(kMargin, kHeight - kMargin - kTitleHeight),
                          Vec2(kWidth - 2 * kMargin, kTitleHeight))
                      .AddComponent<ui::Label>();
  heading.text = title;
  heading.font_size = font_size * 1.25f;
  heading.bold = true;
  heading.color = Color(1.0f, 0.85f, 0.4f, 1);

  // The columns' upper edge, one margin below the title: 400 - 32 - 36 = 332.
  const float top = kHeight - 2 * kMargin - kTitleHeight;
  // n columns have n + 1 margins around them. Two columns are (640 - 48) / 2 = 296 wide and start
  // at x 16 and 328. The lower bound of 1 avoids dividing by zero when there are no columns.
  const float width = (kWidth - kMargin * static_cast<float>(columns.size() + 1)) /
                      static_cast<float>(std::max<size_t>(columns.size(), 1));
  for (size_t i = 0; i < columns.size(); ++i) {
    const float x = kMargin + static_cast<float>(i) * (width + kMargin);
    auto& label = AddRect(holder, "column " + std::to_string(i), Vec2(x, kMargin), Vec2(width, top - kMargin))
                      .AddComponent<ui::Label>();
    label.text = columns[i];
    label.font_size = font_size;
    // Column text is shown as it is written, not read as markup.
    label.rich_text = false;
    label.color = Color(0.92f, 0.94f, 1.0f, 1);
  }
}

void ViewTextPanel::Show(bool shown) {
  if (SceneNode* root = root_.get()) root->SetActive(shown);
}

bool ViewTextPanel::shown() const {
  const SceneNode* root = root_.get();
  return root != nullptr && root->active_self();
}

}  // namespace quillmar

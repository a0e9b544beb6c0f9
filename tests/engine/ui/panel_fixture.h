#pragma once

// An engine with the panel components, and panels built in code: nodes
// with RectTransforms placed by anchors, and the controls on them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/ui_image.h"

namespace quillmar::ui::testing {

inline EngineOptions TestEngineOptions() {
  EngineOptions options;
  options.data_root = QUILLMAR_SOURCE_DATA_DIR;
  options.audio.output = AudioOutput::Null;
  return options;
}

// A node under `parent` whose rectangle has its lower-left corner at
// `corner` of the parent's rectangle (measured from the parent's lower
// left) and the given size.
inline SceneNode& AddRect(SceneNode& parent, const std::string& name, Vec2 corner, Vec2 size) {
  SceneNode& node = parent.CreateChild(name);
  auto& rect = node.AddComponent<RectTransform>();
  rect.anchor_min = rect.anchor_max = Vec2(0, 0);
  rect.pivot = Vec2(0, 0);
  rect.anchored_position = corner;
  rect.size_delta = size;
  return node;
}

inline UiImage& AddImage(SceneNode& node, Color color) {
  auto& image = node.AddComponent<UiImage>();
  image.color = color;
  return image;
}

inline Label& AddLabel(SceneNode& node, const std::string& text, float size = 14) {
  auto& label = node.AddComponent<Label>();
  label.text = text;
  label.font_size = size;
  return label;
}

class PanelTest : public ::testing::Test {
 protected:
  static constexpr float kWidth = 200;
  static constexpr float kHeight = 100;

  void SetUp() override {
    engine_ = std::make_unique<Engine>(TestEngineOptions());
    RegisterUiComponents(engine_->component_types());
    SceneNode& system_node = engine_->CreateNode("EventSystem");
    events_ = &system_node.AddComponent<EventSystem>();
    panel_ = &engine_->CreateNode("Panel");
    auto& rect = panel_->AddComponent<RectTransform>();
    rect.pivot = Vec2(0, 0);  // canvas points are then pixels of its image
    rect.size_delta = Vec2(kWidth, kHeight);
    canvas_ = &panel_->AddComponent<Canvas>();
    AddImage(*panel_, Color(0.2f, 0.2f, 0.2f, 1));
  }

  void TearDown() override { engine_.reset(); }

  // One frame of `seconds`, so that controls update.
  void Frame(double seconds = 1.0 / 60) { engine_->RunFrame(SecondsToTicks(seconds)); }

  // The pointer at a canvas point, pressed or not, with a wheel turn.
  void Pointer(Vec2 point, bool pressed, Vec2 scroll = Vec2(0)) {
    events_->ProcessPointer({0, point, pressed, scroll});
  }
  void Click(Vec2 point) {
    Pointer(point, true);
    Pointer(point, false);
  }

  Button& AddButton(SceneNode& parent, const std::string& name, Vec2 corner, Vec2 size) {
    SceneNode& node = AddRect(parent, name, corner, size);
    auto& button = node.AddComponent<Button>();
    button.target_graphic = &AddImage(node, Color(1, 1, 1, 1));
    button.colors.fade_duration = 0;
    return button;
  }

  std::unique_ptr<Engine> engine_;
  EventSystem* events_ = nullptr;
  SceneNode* panel_ = nullptr;
  Canvas* canvas_ = nullptr;
};

}  // namespace quillmar::ui::testing

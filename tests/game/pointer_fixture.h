#pragma once

// The laser pointer in a headless engine with scripted hands and a real
// renderer: panels built in code (a button, a slider, a scroll catcher and
// two text fields on a 200 x 120 canvas), shown 0.5 m ahead of the hands,
// each canvas unit 1/400 m.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "game/controllers_dialog.h"
#include "game/vr_dialog.h"
#include "ombrellui/dialog_fixture.h"

namespace quillmar::testing {

// A pointer target on a collider, recording its events.
class RecordingTarget : public SceneComponent, public IControllerDialog {
 public:
  std::vector<std::string>* out = nullptr;
  float FindDistance(const Camera&, bool) override { return 1; }
  void Enter(ControllersDialog::Track&) override { Log("enter"); }
  void Leave(ControllersDialog::Track&) override { Log("leave"); }
  void Hover(ControllersDialog::Track&, Controller&, const Camera&) override {}
  void TriggerDown(ControllersDialog::Track&, const Camera&) override { Log("down"); }
  void TriggerUp(ControllersDialog::Track&, const Camera&) override { Log("up"); }

 private:
  void Log(const std::string& what) {
    if (out) out->push_back(node().name() + " " + what);
  }
};

class PointerTest : public DialogTest {
 protected:
  static constexpr Vec3 kHand{0, 1, 0};

  void SetUp() override {
    DialogTest::SetUp();
    hit_material = renderer_->NewMaterial("line");
    hit_material->set_color(Color(1, 1, 0, 1));
    hit_material->properties().SetFloat(property::kLineWidth, 0.1f);
    miss_material = renderer_->NewMaterial("line");
    miss_material->set_color(Color(0, 1, 1, 1));
    miss_material->properties().SetFloat(property::kLineWidth, 0.1f);
    pointer = &engine().CreateNode("Pointer").AddComponent<ControllersDialog>();
    pointer->lineMaterial = hit_material;
    pointer->lineMissMaterial = miss_material;
    pointer->defaultDistance = 3;
    engine().CreateNode("Event System").AddComponent<ui::EventSystem>();
    hand(0).position = kHand;
  }

  // A panel of `size` canvas units centred at `at`, facing the hands.
  VRDialog& Panel(const std::string& name, Vec3 at, Vec2 size = Vec2(200, 120)) {
    SceneNode& panel = engine().CreateNode(name);
    panel.set_position(at);
    panel.set_local_scale(Vec3(1.0f / kUnitsPerMeter));
    panel.AddComponent<ui::RectTransform>().size_delta = size;
    panel.AddComponent<ui::Canvas>();
    Image(panel, Color(0.9f, 0.9f, 0.95f, 1));
    return panel.AddComponent<VRDialog>();
  }

  // The full panel: "OK" at (-60, 20), "Level" (a slider) across y = -15,
  // "Scroller" at (60, 20), "Title" and "Notes" (multi-line) fields below.
  VRDialog& FullPanel(Vec3 at = kPanelAt) {
    VRDialog& dialog = Panel("Panel", at);
    SceneNode& panel = dialog.node();
    SceneNode& ok = Rect(panel, "OK", Vec2(-60, 20), Vec2(60, 30));
    Image(ok, Color(0.2f, 0.6f, 0.2f, 1));
    ok.AddComponent<ui::Button>().on_click.Add([this] { ++clicks; });
    Record(ok);

    SceneNode& level = Rect(panel, "Level", Vec2(0, -15), Vec2(160, 20));
    Image(level, Color(0.5f, 0.5f, 0.5f, 1));
    slider = &level.AddComponent<ui::Slider>();
    SceneNode& area = Rect(level, "Handle Slide Area", Vec2(0, 0), Vec2(0, 0));
    area.GetComponent<ui::RectTransform>()->StretchToParent();
    SceneNode& handle = Rect(area, "Handle", Vec2(0, 0), Vec2(10, 0));
    handle.GetComponent<ui::RectTransform>()->anchor_max = Vec2(0, 1);
    handle.GetComponent<ui::RectTransform>()->anchor_min = Vec2(0, 0);
    Image(handle, Color(0.1f, 0.1f, 0.6f, 1));
    slider->handle_rect = handle.GetComponent<ui::RectTransform>();

    SceneNode& scroller = Rect(panel, "Scroller", Vec2(60, 20), Vec2(30, 30));
    Image(scroller, Color(0.9f, 0.9f, 0.3f, 1));
    scroll_catcher = &Record(scroller);
    scroll_catcher->takes_scroll = true;

    title = &Field(panel, "Title", Vec2(-50, -45));
    notes = &Field(panel, "Notes", Vec2(50, -45));
    notes->multi_line = true;
    return dialog;
  }

  ui::InputField& Field(SceneNode& panel, const std::string& name, Vec2 center) {
    SceneNode& field = Rect(panel, name, center, Vec2(90, 24));
    Image(field, Color(1, 1, 1, 1));
    SceneNode& text = Rect(field, "Text", Vec2(0, 0), Vec2(80, 20));
    auto& input = field.AddComponent<ui::InputField>();
    input.text_component = &text.AddComponent<ui::Label>();
    return input;
  }

  // Points hand `index` straight ahead at a canvas point of a panel at
  // kPanelAt.
  void PointAt(int index, Vec2 canvas) {
    hand(index).position = Vec3(kHand.x + canvas.x / kUnitsPerMeter, kHand.y + canvas.y / kUnitsPerMeter, kHand.z);
    hand(index).rotation = kIdentityQuat;
  }

  ControllersDialog::Track& track(int index) { return pointer->tracks.at(static_cast<std::size_t>(index)); }
  SceneComponent* hovered(int index) { return track(index).hover.get(); }
  // The laser of the last frame for the first ready hand: length and material.
  float LaserLength(std::size_t which = 0) const {
    return glm::length(Vec3(pointer->lasers().at(which).matrix[2]));
  }
  bool LaserHits(std::size_t which = 0) const { return pointer->lasers().at(which).material == hit_material; }

  ControllersDialog* pointer = nullptr;
  std::shared_ptr<Material> hit_material, miss_material;
  ui::Slider* slider = nullptr;
  EventRecorder* scroll_catcher = nullptr;
  ui::InputField* title = nullptr;
  ui::InputField* notes = nullptr;
};

}  // namespace quillmar::testing

/*
 * Sets up a test base that draws and drives a dialog as a user's hands would. SetUp puts a
 * renderer under the engine unless WithRenderer says no, and parks both hands away from the panel;
 * MakePanel then builds the node tree and can show it. A test moves a hand with At, runs frames so
 * the change is noticed, and reads the results from clicks, TakeUiEvents or the dialog itself. The
 * engine refers to the renderer objects held here, so setup and teardown keep a strict order.
 */
#pragma once

// Dialogs in a headless engine with the scripted hands and, by default, a
// real renderer on an off-screen image: a panel built in code (a button, a
// toggle with a nested box, a slider, a text field, a label, a drop-down,
// a node without control, a catcher of scroll events, over a background)
// shown 1 m high,
// 0.5 m ahead, facing the hands.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/ui_image.h"
#include "ombrellui/dialog.h"
#include "ombrellui/dialog_renderer.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {

// Records the pointer events of its node as "<node> <event>".
class EventRecorder : public SceneComponent, public ui::UiEventHandler {
 public:
  // Not owned. Record points it at the fixture's ui_events; while it is null, no events are
  // listed, but last_scroll is still kept.
  std::vector<std::string>* out = nullptr;
  bool takes_scroll = false;
  Vec2 last_scroll{0, 0};

  bool HandlesUiEvent(ui::UiEventKind kind) const override {
    using K = ui::UiEventKind;
    return kind == K::PointerEnter || kind == K::PointerExit || kind == K::PointerClick ||
           (takes_scroll && kind == K::Scroll);
  }
  void OnUiEvent(ui::UiEventKind kind, ui::PointerEventData& data) override {
    using K = ui::UiEventKind;
    // Whatever is not enter, exit or scroll reads as "click", which holds only because
    // HandlesUiEvent admits just these four kinds. A new kind there needs a name here.
    const char* what = kind == K::PointerEnter ? "enter" : kind == K::PointerExit ? "exit" : kind == K::Scroll ? "scroll" : "click";
    if (kind == K::Scroll) last_scroll = data.scroll_delta;
    if (out) out->push_back(node().name() + " " + what);
  }
};

class DialogTest : public VrTest {
 protected:
  static constexpr Vec3 kPanelAt{0, 1, 0.5f};
  static constexpr float kUnitsPerMeter = 400;
  static constexpr Vec3 kAway{2, 0, 0};

  EngineOptions Options() override { return WithGameData(VrTest::Options()); }
  // SetUp asks this before it makes anything. A derived class that returns false leaves the
  // renderer pointers null and the engine without the scene renderer.
  virtual bool WithRenderer() const { return true; }

  void SetUp() override {
    if (WithRenderer()) {
      backend_ = CreateHeadlessBackend({64, 64});
      renderer_ = std::make_unique<Renderer>(*backend_);
    }
    VrTest::SetUp();
    if (renderer_) {
      RegisterRenderData(engine(), *renderer_);
      scene_renderer_ = std::make_unique<SceneRenderer>(*renderer_);
      engine().set_renderer(scene_renderer_.get());
      Ombrell::SetRenderer(renderer_.get());
    }
    ui::RegisterUiComponents(engine().component_types());
    engine().component_types().Register<EventRecorder>("EventRecorder");
    // The hands start 2 m to either side, while the panel reaches only 0.25 m from its centre (200
    // / 400 / 2), so no test begins with a hand at the dialog.
    hand(0).position = kAway;
    hand(1).position = -kAway;
  }
  void TearDown() override {
    Ombrell::ResetForTests();
    // The engine is held by a base class, whose members are destroyed after the ones declared
    // here. Without this reset it would outlive the scene renderer it was given as a plain
    // pointer.
    engine_.reset();  // while the renderer is there
  }

  // The world point of a canvas point, `front` metres in front of the panel.
  static Vec3 At(Vec2 canvas, float front = 0.02f) {
    // Canvas units become metres, and the front lies towards smaller z: canvas (20, 20) gives
    // (0.05, 1.05, 0.48).
    return kPanelAt + Vec3(canvas.x, canvas.y, 0) / kUnitsPerMeter - Vec3(0, 0, front);
  }

  SceneNode& Rect(SceneNode& parent, const std::string& name, Vec2 center, Vec2 size) {
    SceneNode& node = parent.CreateChild(name);
    auto& rect = node.AddComponent<ui::RectTransform>();
    rect.anchored_position = center;
    rect.size_delta = size;
    return node;
  }
  ui::UiImage& Image(SceneNode& node, Color color) {
    auto& image = node.AddComponent<ui::UiImage>();
    image.color = color;
    return image;
  }

  // The panel: 200 x 120 canvas units, its centre at kPanelAt.
  Dialog& MakePanel(bool show = true, bool event_system = true) {
    if (event_system) engine().CreateNode("Event System").AddComponent<ui::EventSystem>();
    SceneNode& panel = engine().CreateNode("Panel");
    panel.set_position(kPanelAt);
    panel.AddComponent<ui::RectTransform>().size_delta = Vec2(200, 120);
    // One pixel for each canvas unit, so the panel's own image is 200 x 120 pixels and tests can
    // work out pixels from canvas points.
    panel.AddComponent<ui::Canvas>().pixels_per_unit = 1;
    Image(panel, Color(0.9f, 0.9f, 0.95f, 1));

    Rect(panel, "Caption", Vec2(0, 50), Vec2(200, 20)).AddComponent<ui::Label>().text = "caption";
    SceneNode& ok = Rect(panel, "OK", Vec2(-60, 20), Vec2(60, 30));
    Image(ok, Color(0.2f, 0.6f, 0.2f, 1));
    // The callback keeps a pointer to the fixture, so the button must not be clicked after the
    // fixture is gone; TearDown drops the engine first.
    ok.AddComponent<ui::Button>().on_click.Add([this] { ++clicks; });
    Record(ok);

    SceneNode& check = Rect(panel, "Check", Vec2(20, 20), Vec2(60, 30));
    auto& toggle = check.AddComponent<ui::Toggle>();
    Record(check);
    SceneNode& box = Rect(check, "Box", Vec2(0, 0), Vec2(60, 30));
    toggle.target_graphic = &Image(box, Color(0.8f, 0.8f, 0.8f, 1));
    Record(box);
    SceneNode& mark = Rect(box, "Mark", Vec2(0, 0), Vec2(20, 20));
    toggle.graphic = &Image(mark, Color(0.9f, 0.1f, 0.1f, 1));
    // The mark covers the middle of the box. It takes no pointer hits, so a hand aimed there
    // reaches the box and not the mark.
    mark.GetComponent<ui::UiImage>()->raycast_target = false;
    toggle.is_on = false;

    SceneNode& level = Rect(panel, "Level", Vec2(0, -15), Vec2(160, 20));
    Image(level, Color(0.5f, 0.5f, 0.5f, 1));
    auto& slider = level.AddComponent<ui::Slider>();
    SceneNode& area = Rect(level, "Handle Slide Area", Vec2(0, 0), Vec2(0, 0));
    area.GetComponent<ui::RectTransform>()->StretchToParent();
    SceneNode& handle = Rect(area, "Handle", Vec2(0, 0), Vec2(10, 0));
    handle.GetComponent<ui::RectTransform>()->anchor_max = Vec2(0, 1);
    handle.GetComponent<ui::RectTransform>()->anchor_min = Vec2(0, 0);
    Image(handle, Color(0.1f, 0.1f, 0.6f, 1));
    slider.handle_rect = handle.GetComponent<ui::RectTransform>();

    SceneNode& field = Rect(panel, "Field", Vec2(-20, -45), Vec2(140, 24));
    Image(field, Color(1, 1, 1, 1));
    SceneNode& text = Rect(field, "Text", Vec2(0, 0), Vec2(130, 20));
    auto& input = field.AddComponent<ui::InputField>();
    input.text_component = &text.AddComponent<ui::Label>();

    SceneNode& choice = Rect(panel, "Choice", Vec2(80, -45), Vec2(30, 24));
    Image(choice, Color(0.7f, 0.7f, 0.9f, 1));
    choice.AddComponent<ui::Dropdown>().options = {"one", "two"};

    Rect(panel, "Empty", Vec2(0, 0), Vec2(1, 1));
    SceneNode& scroller = Rect(panel, "Scroller", Vec2(80, 20), Vec2(30, 30));
    Image(scroller, Color(0.9f, 0.9f, 0.3f, 1));
    // The one recorder in the panel that asks for scroll events; the others leave them alone.
    Record(scroller).takes_scroll = true;

    Dialog& dialog = panel.AddComponent<Dialog>();
    dialog.unitsPerMeter = kUnitsPerMeter;
    // Comes last, when the tree is complete and the scale is set. Pass show = false to change
    // fields such as renderTexture first, then call DisplayDialog in the test.
    if (show) dialog.DisplayDialog();
    return dialog;
  }

  EventRecorder& Record(SceneNode& node) {
    auto& recorder = node.AddComponent<EventRecorder>();
    recorder.out = &ui_events;
    return recorder;
  }
  std::vector<std::string> TakeUiEvents() { return std::exchange(ui_events, {}); }

  void Trigger(int index, bool pressed) {
    hand(index).state.trigger_pressed = pressed;
    // The frame lets the new state be seen. A click therefore takes two calls, one with true and
    // one with false; setting both without a frame between would show no change.
    RunFrames(1);
  }
  // Frames at 0.02 s, so a physics step passes in each.
  void Frames(int count) { RunFrames(count, SecondsToTicks(0.02)); }

  // Declared in order of dependence: members are destroyed in reverse, so the scene renderer goes
  // before the renderer, and that before its backend.
  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SceneRenderer> scene_renderer_;
  std::vector<std::string> ui_events;
  int clicks = 0;
};

}  // namespace quillmar::testing

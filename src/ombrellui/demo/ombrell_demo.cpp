/*
 * Drives a small demo scene in which a dialog edits a cube, and logs what happens. Start gives the
 * cube its own material and connects the dialog's fields to it; from then on the work is done in
 * callbacks. The colour button opens a popup menu on the hand that hovers the dialog. Separately,
 * each Update follows the rigid bodies to log when one is thrown and where it lands.
 */
#include "ombrellui/demo/ombrell_demo.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "engine/rigid_body.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"
#include "ombrellui/menu.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
  return text;
}

std::string Point(Vec3 p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

}  // namespace

void OmbrellDemo::Start() {
  if (console) console->DisplayDialog();
  if (!dialog || !cube) {
    Log::Error("demo: the scene needs the cube's dialog and the cube");
    return;
  }
  if (auto* renderer = cube->GetComponent<MeshRendererComponent>(); renderer && renderer->material()) {
    // The cube gets a copy, so recolouring it leaves other users of the original material
    // unchanged.
    cube_material_ = renderer->material()->Copy();
    renderer->materials = {cube_material_};
  }
  WireDialog();
  dialog->DisplayDialog();
  Log::Info("demo: ready");
}

void OmbrellDemo::WireDialog() {
  // The callbacks hold a Ref and test it before use, since the dialog may call them after the cube
  // is gone.
  Ref<SceneNode> target(cube);
  dialog->Set("Name", std::string(), std::function<void(const std::string&)>([target](const std::string& name) {
    if (!target || name.empty()) return;
    target->set_name(name);
    Log::Info("demo: name " + name);
  }));
  // The x scale stands for all three axes: a change sets the same size on each.
  dialog->Set("Size", cube->local_scale().x, std::function<void(float)>([target](float size) {
    if (!target) return;
    target->set_local_scale(Vec3(size));
    Log::Info("demo: size " + Number(size));
  }));
  dialog->Set("Angle", 0.0f, std::function<void(float)>([target](float degrees) {
    if (!target) return;
    target->set_local_rotation(glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)));
    Log::Info("demo: angle " + Number(degrees));
  }));
  dialog->Set("Visible", true, std::function<void(bool)>([target](bool visible) {
    if (!target) return;
    target->SetActive(visible);
    Log::Info(std::string("demo: visible ") + (visible ? "true" : "false"));
  }));
  Ref<OmbrellDemo> self(this);
  dialog->SetClick("Colour", [self] {
    if (OmbrellDemo* demo = self.get()) demo->OpenColourMenu();
  });
}

void OmbrellDemo::OpenColourMenu() {
  Controller* hand = nullptr;
  for (Controller* controller : Ombrell::GetControllers()) {
    // If both hands hover the dialog, the later one in the list gets the menu.
    if (controller->CurrentHoverTracker() == dialog) hand = controller;
  }
  if (!hand) return;
  Menu menu;
  Ref<OmbrellDemo> self(this);
  for (const Colour& colour : kColours) {
    menu.Add(colour.name, [self, &colour] {
      if (OmbrellDemo* demo = self.get()) demo->SetColour(colour);
    });
  }
  if (menu.MakePopup(*hand, this)) Log::Info("demo: colour menu");
}

void OmbrellDemo::SetColour(const Colour& colour) {
  if (cube_material_) cube_material_->set_color(colour.color);
  Log::Info(std::string("demo: colour ") + colour.name);
}

void OmbrellDemo::Update() { ReportLandings(); }

// A throw is read from is_kinematic: simulated, then kinematic (held), then simulated again
// (thrown), then resting with zero velocity (landed). A body that was kinematic from the start
// does not count as held, so its first release logs no throw.
void OmbrellDemo::ReportLandings() {
  for (RigidBody* body : engine().FindComponentsOfType<RigidBody>()) {
    Flight& flight = flights_[body];
    if (body->is_kinematic) {
      // A simulated body turned kinematic is held by a hand.
      if (flight.simulated) flight.held = true;
      continue;
    }
    flight.simulated = true;
    if (flight.held) {
      flight.held = false;
      flight.flying = true;
      Log::Info("demo: " + body->node().name() + " thrown from " + Point(body->node().position()));
    }
    if (flight.flying && body->resting() && body->velocity == Vec3(0)) {
      flight.flying = false;
      Log::Info("demo: " + body->node().name() + " landed at " + Point(body->node().position()));
    }
  }
}

void RegisterOmbrellDemo(ComponentTypes& types) {
  // Makes a repeated call harmless: the type is registered once.
  if (types.Find("OmbrellDemo")) return;
  types.Register<OmbrellDemo>("OmbrellDemo")
      .Field("dialog", &OmbrellDemo::dialog)
      .Field("console", &OmbrellDemo::console)
      .Field("cube", &OmbrellDemo::cube);
}

}  // namespace quillmar

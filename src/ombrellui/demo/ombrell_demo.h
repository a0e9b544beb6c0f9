#pragma once

// The demo of the VR library (scene "OmbrellUI Demo"): a dialog whose
// controls change a cube's name, size, angle and visibility, and whose
// "Colour" button opens a menu of colours in front of the hand that
// pressed it; a log console listing what happens; two grabbable cubes, one
// thrown by its simulated body, one kinematic. Every change is logged as
// "demo: ...", and a thrown cube's landing as "demo: NAME landed at (x, y, z)".

#include <map>
#include <memory>
#include <string>

#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/scene_component.h"

namespace quillmar {

class Dialog;
class RigidBody;

class OmbrellDemo : public SceneComponent {
 public:
  struct Colour {
    const char* name;
    Color color;
  };
  static constexpr Colour kColours[] = {
      {"Red", {0.9f, 0.15f, 0.1f, 1}},
      {"Green", {0.1f, 0.8f, 0.2f, 1}},
      {"Blue", {0.15f, 0.3f, 0.95f, 1}},
      {"Yellow", {0.95f, 0.85f, 0.1f, 1}},
  };

  OmbrellDemo() = default;
  OmbrellDemo(const OmbrellDemo& other)
      : SceneComponent(other), dialog(other.dialog), console(other.console), cube(other.cube) {}

  Dialog* dialog = nullptr;
  Dialog* console = nullptr;
  SceneNode* cube = nullptr;

  // Opens the colour menu in front of the hand on the dialog.
  void OpenColourMenu();
  void SetColour(const Colour& colour);

 protected:
  void Start() override;
  void Update() override;

 private:
  void WireDialog();
  void ReportLandings();

  std::shared_ptr<Material> cube_material_;
  struct Flight {
    bool simulated = false;  // seen simulated: kinematic later means held
    bool held = false;
    bool flying = false;  // released, not yet resting
  };
  std::map<RigidBody*, Flight> flights_;
};

void RegisterOmbrellDemo(ComponentTypes& types);

}  // namespace quillmar

#include "ombrellui/simple_controller_model.h"

#include <memory>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/render/material.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_components.h"
#include "ombrellui/controller.h"

namespace quillmar {

SceneNode* AddSimpleControllerModel(Engine& engine, SceneNode& hand, ControllerModel model, int index) {
  std::shared_ptr<const Material> material;
  try {
    // Loaded before any node is made, so a failure leaves the hand without an empty "Model" child.
    material = engine.resources().Load<Material>("OmbrellUI/Simulated Controller Material");
  } catch (const DataError&) {
    return nullptr;
  }
  SceneNode& look = hand.CreateChild("Model");
  const Controller::HotspotPose tip = Controller::HotspotLocalPose(model, index);
  look.set_local_position(tip.position);
  look.set_local_rotation(tip.rotation);
  auto add_box = [&](SceneNode& node, Vec3 size) {
    auto& renderer = node.AddComponent<MeshRendererComponent>();
    renderer.mesh = std::make_shared<const Mesh>(MakeBox(size));
    // Every box shares this one material, so a part recoloured by itself needs a material of its
    // own.
    renderer.materials = {material};
  };
  if (model != ControllerModel::HTCVive) {
    add_box(look, Vec3(0.05f, 0.05f, 0.1f));
    return &look;
  }
  // A wand with the parts that are recoloured or shown by themselves: the
  // round touchpad on top (or the scroll wheel cut into it), the grips.
  struct Part {
    const char* name;
    Vec3 position;
    Vec3 size;
    bool shown;
  };
  // "trackpad" and "trackpad_scroll_cut" have the same place and size, so only one should be shown
  // at a time. The wheel and its cut pad start hidden, but their nodes exist and can be switched
  // on.
  const Part parts[] = {
      {"body", {0, 0, -0.03f}, {0.04f, 0.03f, 0.14f}, true},
      {"trackpad", {0, 0.016f, 0}, {0.035f, 0.002f, 0.035f}, true},
      {"scroll_wheel", {0, 0.02f, 0}, {0.03f, 0.008f, 0.01f}, false},
      {"trackpad_scroll_cut", {0, 0.016f, 0}, {0.035f, 0.002f, 0.035f}, false},
      {"lgrip", {-0.021f, 0, -0.05f}, {0.003f, 0.015f, 0.03f}, true},
      {"rgrip", {0.021f, 0, -0.05f}, {0.003f, 0.015f, 0.03f}, true},
  };
  for (const Part& part : parts) {
    SceneNode& node = look.CreateChild(part.name);
    node.set_local_position(part.position);
    add_box(node, part.size);
    node.SetActive(part.shown);
  }
  return &look;
}

}  // namespace quillmar

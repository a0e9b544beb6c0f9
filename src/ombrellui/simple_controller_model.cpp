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
    material = engine.resources().Load<Material>("OmbrellUI/Simulated Controller Material");
  } catch (const DataError&) {
    return nullptr;
  }
  const auto box = std::make_shared<const Mesh>(MakeBox(Vec3(0.05f, 0.05f, 0.1f)));
  SceneNode& look = hand.CreateChild("Model");
  const Controller::HotspotPose tip = Controller::HotspotLocalPose(model, index);
  look.set_local_position(tip.position);
  look.set_local_rotation(tip.rotation);
  auto& renderer = look.AddComponent<MeshRendererComponent>();
  renderer.mesh = box;
  renderer.materials = {material};
  return &look;
}

}  // namespace quillmar

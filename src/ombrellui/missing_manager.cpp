/*
 * Makes one node stand for both head and camera rig, so either lookup finds a node without a
 * headset.
 */
#include "ombrellui/missing_manager.h"

#include <stdexcept>

#include "engine/engine.h"

namespace quillmar {

Ombrell_MissingManager::Ombrell_MissingManager(Engine& engine) {
  SceneNode& node = engine.CreateNode("MissingVR");
  head_transform = &node;
  camerarig_transform = &node;
}

bool Ombrell_MissingManager::GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) {
  left_tr = nullptr;
  right_tr = nullptr;
  // On false, Ombrell::InitControllers leaves the controller list empty and controller updates are
  // skipped.
  return false;
}

bool Ombrell_MissingManager::UpdateControllerState(Controller&, ControllerState&) {
  throw std::logic_error("Ombrell_MissingManager has no controllers to read");
}

}  // namespace quillmar

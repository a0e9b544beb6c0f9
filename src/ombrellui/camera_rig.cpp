/*
 * Finds or makes the anchor nodes of a camera rig, and instantiates the rig template while
 * checking that its three eye cameras are in place. EnsureAnchors fills in whatever nodes are
 * missing, whereas Build adds nothing below the instance and treats a missing rig component or
 * camera as an error. Registration ties both components to their names in scene data.
 */
#include "ombrellui/camera_rig.h"

#include <string>
#include <vector>

#include "engine/data_error.h"
#include "engine/engine.h"

namespace quillmar {
namespace {

SceneNode& ChildOrNew(SceneNode& parent, const std::string& name) {
  if (SceneNode* found = parent.FindChild(name)) return *found;
  return parent.CreateChild(name);
}

}  // namespace

// Can be called again: nodes that exist are found by name, so a second call makes no duplicates.
void OVRCameraRig::EnsureAnchors() {
  SceneNode& tracking = ChildOrNew(node(), "TrackingSpace");
  trackingSpace = &tracking;
  centerEyeAnchor = &ChildOrNew(tracking, "CenterEyeAnchor");
  leftEyeAnchor = &ChildOrNew(tracking, "LeftEyeAnchor");
  rightEyeAnchor = &ChildOrNew(tracking, "RightEyeAnchor");
  leftHandAnchor = &ChildOrNew(tracking, "LeftHandAnchor");
  rightHandAnchor = &ChildOrNew(tracking, "RightHandAnchor");
}

SceneNode& OVRCameraRigBuilder::Build(Engine& engine, std::array<CameraComponent*, 3>& all_cameras) const {
  const std::string file = "the camera rig builder";
  if (!interactionRigTemplate) throw DataError(file, "interactionRigTemplate", "no rig template");
  SceneNode& instance = engine.Instantiate(interactionRigTemplate);
  instance.set_name("InteractionRigOVR");
  try {
    const std::vector<OVRCameraRig*> rigs = instance.GetComponentsInChildren<OVRCameraRig>(true);
    if (rigs.empty()) throw DataError(file, "interactionRigTemplate", "the rig template has no OVRCameraRig");
    SceneNode& rig = rigs.front()->node();
    SceneNode* tracking = rig.FindChild("TrackingSpace");
    const char* eyes[3] = {"CenterEyeAnchor", "LeftEyeAnchor", "RightEyeAnchor"};
    for (int i = 0; i < 3; ++i) {
      // A missing tracking space has no message of its own: it leaves the anchor null and is
      // reported as a missing camera at CenterEyeAnchor.
      SceneNode* anchor = tracking ? tracking->FindChild(eyes[i]) : nullptr;
      CameraComponent* camera = anchor ? anchor->GetComponent<CameraComponent>() : nullptr;
      if (!camera) {
        throw DataError(file, "interactionRigTemplate",
                        std::string("the rig template has no camera at TrackingSpace/") + eyes[i]);
      }
      camera->camera.near_plane = 0.05f;
      camera->camera.far_plane = 1000;
      // Filled as the loop goes, so the array is meaningful only when Build returns normally.
      all_cameras[i] = camera;
    }
    instance.KeepAcrossSceneLoads();
    return rig;
  } catch (...) {
    instance.Destroy();
    throw;
  }
}

void RegisterOmbrellComponents(ComponentTypes& types) {
  if (types.Find("OVRCameraRig")) return;
  types.Register<OVRCameraRig>("OVRCameraRig");
  types.Register<OVRCameraRigBuilder>("OVRCameraRigBuilder")
      .Field("interactionRigTemplate", &OVRCameraRigBuilder::interactionRigTemplate);
}

}  // namespace quillmar

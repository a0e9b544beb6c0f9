#pragma once

// The headset's camera rig, built from a template in data/: the rig node
// with its "TrackingSpace", whose anchors the runtime moves (head, eyes,
// hands), and the three eye cameras on the eye anchors.

#include <array>

#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/render/render_components.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"

namespace quillmar {

// The rig's own component, on the rig node.
class OVRCameraRig : public SceneComponent {
 public:
  OVRCameraRig() = default;
  OVRCameraRig(const OVRCameraRig& other) : SceneComponent(other) {}  // a copy finds its own anchors

  // Finds the tracking space and its anchors, making those that are
  // missing; afterwards every anchor below is set.
  void EnsureAnchors();

  Ref<SceneNode> trackingSpace;
  Ref<SceneNode> centerEyeAnchor, leftEyeAnchor, rightEyeAnchor;
  Ref<SceneNode> leftHandAnchor, rightHandAnchor;
};

// On the template "CameraRigs/OVRCameraRig": what builds the rig.
class OVRCameraRigBuilder : public SceneComponent {
 public:
  OVRCameraRigBuilder() = default;
  OVRCameraRigBuilder(const OVRCameraRigBuilder&) = default;

  Template interactionRigTemplate;

  // Makes the rig, "InteractionRigOVR", kept across scene loads, and gives
  // its node; the cameras of the centre, left and right eye anchors are
  // entries 0, 1 and 2. A template without the rig component or an eye
  // camera is a DataError, and its instance is destroyed.
  SceneNode& Build(Engine& engine, std::array<CameraComponent*, 3>& all_cameras) const;
};

// Makes "OVRCameraRig" and "OVRCameraRigBuilder" known to scene data (once).
void RegisterOmbrellComponents(ComponentTypes& types);

}  // namespace quillmar

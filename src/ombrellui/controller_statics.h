#pragma once

// The process-wide state of the controllers, shared by the files that make
// up Controller.

#include <memory>
#include <vector>

#include <tsl/ordered_map.h>

#include "ombrellui/controller.h"

namespace quillmar {

using TrackerMap = tsl::ordered_map<SceneComponent*, std::shared_ptr<ControllerTracker>>;

struct ControllerStatics {
  ControllersUpdateEvent after_controllers_update;
  TrackerMap hover_trackers;
  TrackerMap global_trackers;
  int auto_free_trackers = 16;
  OmbrellVRManager* manager = nullptr;
  std::vector<std::shared_ptr<ControllerTracker>> called_controllers_update;
  bool maps_created = false;
  Controller::PoseFilter pose_filter;
};

ControllerStatics& Statics();

}  // namespace quillmar

// The session's life, its spaces and views, and the frame loop with the
// layers of each frame checked as a compositor would.

#include <algorithm>
#include <cstdlib>

#include "functions.h"
#include "state.h"

namespace fake_openxr::rt {
namespace {

// Plays the runtime's side of a session for tests: it checks each call the way a runtime would,
// answers poses from the test's config and keeps a record of the submitted frames. Nearly
// everything goes through the one State behind S(), whose running, frame_waited and frame_begun
// flags decide which call may come next. A session is created, begun once READY has been
// delivered, driven through WaitFrame, BeginFrame and EndFrame, and ended once STOPPING has been
// delivered. EndFrame passes the layers through CheckLayer before RecordFrame copies them, so the
// record holds accepted frames only. Spaces store just what they hang from and an offset, and
// their poses are worked out anew at each locate.
bool SessionAlive(XrSession session) { return Alive(session, "session"); }

// Takes exactly two views, one for each eye, and stops at the first fault, so the code returned
// names the earliest failing check of the earliest failing view.
XrResult CheckProjectionLayer(const XrCompositionLayerProjection& layer) {
  if (!Alive(layer.space, "space")) return XR_ERROR_HANDLE_INVALID;
  if (layer.viewCount != 2 || layer.views == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  for (uint32_t v = 0; v < layer.viewCount; ++v) {
    const XrCompositionLayerProjectionView& view = layer.views[v];
    if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    if (!IsUnit(view.pose.orientation)) return XR_ERROR_POSE_INVALID;
    if (!Alive(view.subImage.swapchain, "swapchain")) return XR_ERROR_HANDLE_INVALID;
    // The Alive check above has to come first: indexing the map with an unknown id would add an
    // empty swapchain to it.
    const Swapchain& swapchain = S().swapchains[Id(view.subImage.swapchain)];
    // The compositor reads the image last released, and only one released.
    if (swapchain.released < 0 || swapchain.acquired >= 0) return XR_ERROR_LAYER_INVALID;
    const XrRect2Di& rect = view.subImage.imageRect;
    // The rectangle may touch the far edge but not pass it: in an image 100 wide, offset 60 with
    // extent 40 ends at 100 and passes, while extent 41 ends at 101 and is refused. An empty
    // rectangle is refused too.
    if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width <= 0 || rect.extent.height <= 0 ||
        rect.offset.x + rect.extent.width > swapchain.width || rect.offset.y + rect.extent.height > swapchain.height) {
      return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    }
    // The index counts from 0, so an array of size 1 takes index 0 alone.
    if (view.subImage.imageArrayIndex >= swapchain.array_size) return XR_ERROR_VALIDATION_FAILURE;
  }
  return XR_SUCCESS;
}

// The type field decides which struct the header really is, so it is read before either cast. A
// passthrough layer counts only while its extension is enabled; without it the layer falls through
// to the same answer as an unknown type.
XrResult CheckLayer(const XrCompositionLayerBaseHeader* layer) {
  if (layer == nullptr) return XR_ERROR_LAYER_INVALID;
  if (layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
    return CheckProjectionLayer(*reinterpret_cast<const XrCompositionLayerProjection*>(layer));
  }
  if (layer->type == XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB && Enabled(XR_FB_PASSTHROUGH_EXTENSION_NAME)) {
    const auto* passthrough = reinterpret_cast<const XrCompositionLayerPassthroughFB*>(layer);
    return Alive(passthrough->layerHandle, "passthrough layer") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
  }
  return XR_ERROR_LAYER_INVALID;
}

// Expects layers that CheckLayer has accepted: it follows the pointers without looking for null.
// The values are copied out because the caller's structs need not outlive the xrEndFrame call.
void RecordFrame(const XrFrameEndInfo& info) {
  SubmittedFrame frame;
  frame.blend_mode = info.environmentBlendMode;
  for (uint32_t i = 0; i < info.layerCount; ++i) {
    const XrCompositionLayerBaseHeader* layer = info.layers[i];
    frame.layers.push_back(layer->type);
    frame.layer_flags.push_back(layer->layerFlags);
    if (layer->type == XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB) {
      frame.layer_flags.back() = reinterpret_cast<const XrCompositionLayerPassthroughFB*>(layer)->flags;
    }
    // Only projection layers have views. Their swapchains, rects and poses go into three lists in
    // step, so index i in each speaks of the same view.
    if (layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) continue;
    const auto* projection = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
    for (uint32_t v = 0; v < projection->viewCount; ++v) {
      const XrCompositionLayerProjectionView& view = projection->views[v];
      frame.swapchains.push_back(view.subImage.swapchain);
      frame.rects.push_back(view.subImage.imageRect);
      frame.poses.push_back(view.pose);
    }
  }
  // The line lists the layers in the order submitted, then the views of all projection layers
  // together. A passthrough layer under one projection layer gives "frame passthrough projection
  // views 2".
  std::string line = "frame";
  for (XrStructureType type : frame.layers) {
    // Two names are enough here, since CheckLayer lets no third type through.
    line += type == XR_TYPE_COMPOSITION_LAYER_PROJECTION ? " projection" : " passthrough";
  }
  if (!frame.swapchains.empty()) line += " views " + std::to_string(frame.swapchains.size());
  Report(line);
  S().frames.push_back(std::move(frame));
}

}  // namespace

// Every refusal comes before Make, so a failed call leaves no object behind and the caller's
// handle untouched. The last session's id stays in s.session after it is destroyed, which is why
// the limit asks whether that object is still alive and not only whether the id is set.
XrResult CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* session) {
  State& s = S();
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SESSION_CREATE_INFO || session == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->systemId != kSystem) return XR_ERROR_SYSTEM_INVALID;
  if (!s.asked_graphics) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
  std::string binding;
  if (XrResult checked = CheckGraphicsBinding(info->next, binding); XR_FAILED(checked)) return checked;
  if (s.session != 0 && AliveObject(s.session, "session")) return XR_ERROR_LIMIT_REACHED;  // one at a time
  if (XR_FAILED(s.config.session_refusal)) return s.config.session_refusal;
  *session = Make<XrSession>("session", Id(instance));
  s.session = Id(*session);
  s.session_binding = binding;
  // BeginSession compares this field with READY. Clearing it keeps a state delivered to an earlier
  // session from letting the new one begin.
  s.delivered = XR_SESSION_STATE_UNKNOWN;
  // These only queue events. The session cannot begin on the strength of the queue: READY has to
  // be the delivered state first.
  Announce(XR_SESSION_STATE_IDLE);
  Announce(XR_SESSION_STATE_READY);
  Report("session created " + binding);
  return XR_SUCCESS;
}

// Works on a running session as well, so the running and frame flags are cleared here and not left
// to EndSession; otherwise the next session would start out as running and BeginSession would
// refuse it.
XrResult DestroySession(XrSession session) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  State& s = S();
  s.running = false;
  s.frame_begun = s.frame_waited = false;
  s.attached_sets.clear();  // a new session attaches its own
  s.current_profile = XR_NULL_PATH;
  Report("session destroyed");
  return Destroy(session, "session");
}

// A second begin is told the session is running before its state is looked at, so the answer is
// XR_ERROR_SESSION_RUNNING even when a later state has been delivered.
XrResult BeginSession(XrSession session, const XrSessionBeginInfo* info) {
  State& s = S();
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SESSION_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) {
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  }
  if (s.running) return XR_ERROR_SESSION_RUNNING;
  if (s.delivered != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
  s.running = true;
  Report("session begun");
  // All three states are queued at once, in the order OpenXR has a session rise to focus. Nothing
  // here waits for a first frame.
  for (XrSessionState state : {XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED}) {
    Announce(state);
  }
  return XR_SUCCESS;
}

XrResult EndSession(XrSession session) {
  State& s = S();
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (!s.running) return XR_ERROR_SESSION_NOT_RUNNING;
  // As a real runtime: a session ends only once it was told to stop.
  if (s.delivered != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
  s.running = false;
  // A frame left waited for or begun does not carry over: after another begin the program starts
  // again at WaitFrame.
  s.frame_begun = s.frame_waited = false;
  Announce(XR_SESSION_STATE_IDLE);
  // EXITING follows IDLE only when the stop came from AskToExit. After a STOPPING announced by
  // itself the session just rests at IDLE.
  if (s.exiting) Announce(XR_SESSION_STATE_EXITING);
  Report("session ended");
  return XR_SUCCESS;
}

// Only queues STOPPING and marks the exit. The session keeps running, and takes frames, until the
// program calls EndSession.
XrResult RequestExitSession(XrSession session) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (!S().running) return XR_ERROR_SESSION_NOT_RUNNING;
  AskToExit();
  return XR_SUCCESS;
}

// --- Spaces

XrResult EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count, XrReferenceSpaceType* out) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  // CreateReferenceSpace accepts the same three types, so a type added to one belongs in the
  // other, and in PoseInStage, which gives each its origin.
  return Fill(capacity, count, out,
              std::vector<XrReferenceSpaceType>{XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL,
                                                XR_REFERENCE_SPACE_TYPE_STAGE});
}

XrResult CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO || space == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_VIEW && info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_LOCAL &&
      info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_STAGE) {
    return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  }
  if (!IsUnit(info->poseInReferenceSpace.orientation)) return XR_ERROR_POSE_INVALID;
  *space = Make<XrSpace>("space", Id(session));
  Space made;
  made.reference = info->referenceSpaceType;
  made.offset = info->poseInReferenceSpace;
  // The action field is left alone here, since PoseInStage tells an action's space from a
  // reference space by a nonzero action.
  S().spaces[Id(*space)] = made;
  return XR_SUCCESS;
}

// Only the stage has bounds. For the view and local spaces the answer is a success code, so a
// caller testing with XR_FAILED goes on with a zero extent.
XrResult GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type, XrExtent2Df* bounds) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (bounds == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  if (type == XR_REFERENCE_SPACE_TYPE_STAGE) {
    *bounds = S().config.stage_bounds;
    return XR_SUCCESS;
  }
  if (type != XR_REFERENCE_SPACE_TYPE_VIEW && type != XR_REFERENCE_SPACE_TYPE_LOCAL) {
    return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  }
  *bounds = {0, 0};
  return XR_SPACE_BOUNDS_UNAVAILABLE;
}

XrResult CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* space) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO || space == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!Alive(info->action, "action")) return XR_ERROR_HANDLE_INVALID;
  const Action& action = S().actions[Id(info->action)];
  if (action.type != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  // A null subaction path is allowed; any other must be among those the action was created with.
  if (info->subactionPath != XR_NULL_PATH &&
      std::find(action.subaction_paths.begin(), action.subaction_paths.end(), info->subactionPath) ==
          action.subaction_paths.end()) {
    return XR_ERROR_PATH_UNSUPPORTED;
  }
  if (!IsUnit(info->poseInActionSpace.orientation)) return XR_ERROR_POSE_INVALID;
  *space = Make<XrSpace>("space", Id(session));
  Space made;
  made.action = Id(info->action);
  // Gives 0 for left, 1 for right and -1 for anything else, the null path included. A space with
  // -1 is made without complaint, but PoseInStage never finds a pose for it.
  made.hand = HandOf(info->subactionPath);
  made.offset = info->poseInActionSpace;
  S().spaces[Id(*space)] = made;
  return XR_SUCCESS;
}

XrResult DestroySpace(XrSpace space) { return Destroy(space, "space"); }

// The time must be positive but does not change the answer: poses come from the config as it
// stands at the call.
XrResult LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* location) {
  if (!Alive(space, "space") || !Alive(base, "space")) return XR_ERROR_HANDLE_INVALID;
  if (location == nullptr || location->type != XR_TYPE_SPACE_LOCATION) return XR_ERROR_VALIDATION_FAILURE;
  if (time <= 0) return XR_ERROR_TIME_INVALID;
  for (auto* next = static_cast<XrBaseOutStructure*>(location->next); next; next = next->next) {
    // No velocity is ever computed, so its flags are cleared to keep a caller from taking whatever
    // the struct held for a valid one.
    if (next->type == XR_TYPE_SPACE_VELOCITY) reinterpret_cast<XrSpaceVelocity*>(next)->velocityFlags = 0;
  }
  XrPosef located, base_pose;
  if (!PoseInStage(S().spaces[Id(space)], located) || !PoseInStage(S().spaces[Id(base)], base_pose)) {
    // An untracked space is no error in OpenXR: the call succeeds and the empty flags say that the
    // pose means nothing. The identity keeps the quaternion a unit one even so.
    location->locationFlags = 0;
    location->pose = {{0, 0, 0, 1}, {0, 0, 0}};
    return XR_SUCCESS;
  }
  location->locationFlags = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT |
                            XR_SPACE_LOCATION_POSITION_TRACKED_BIT | XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
  // Both poses are in the stage, so undoing the base leaves the pose as seen from it. With no
  // rotation, a base at x = 1 and a space at x = 3 give -1 + 3 = 2.
  location->pose = Compose(Inverse(base_pose), located);
  return XR_SUCCESS;
}

XrResult LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                     uint32_t* count, XrView* views) {
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_VIEW_LOCATE_INFO || state == nullptr || state->type != XR_TYPE_VIEW_STATE) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) {
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  }
  if (!Alive(info->space, "space")) return XR_ERROR_HANDLE_INVALID;
  if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
  // Every element the caller offers is checked before any is written, even those past the two that
  // are needed. A null array skips the loop, which lets a caller ask for the count alone.
  for (uint32_t i = 0; views != nullptr && i < capacity; ++i) {
    if (views[i].type != XR_TYPE_VIEW) return XR_ERROR_VALIDATION_FAILURE;
  }
  XrPosef base;
  if (!PoseInStage(S().spaces[Id(info->space)], base)) {
    state->viewStateFlags = 0;
    // Without a pose for the base there are no views to give, so the list is empty and the state's
    // flags are zero.
    return Fill(capacity, count, views, std::vector<XrView>{});
  }
  state->viewStateFlags = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT |
                          XR_VIEW_STATE_POSITION_TRACKED_BIT | XR_VIEW_STATE_ORIENTATION_TRACKED_BIT;
  std::vector<XrView> located;
  // Eye 0 is the left and eye 1 the right, as the stereo configuration orders its views. Both get
  // the same field of view from the config.
  for (int eye = 0; eye < 2; ++eye) {
    located.push_back({XR_TYPE_VIEW, nullptr, Compose(Inverse(base), ViewPose(eye)), S().config.fov});
  }
  return Fill(capacity, count, views, located);
}

// --- Frames

XrResult WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* frame) {
  State& s = S();
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if ((info != nullptr && info->type != XR_TYPE_FRAME_WAIT_INFO) || frame == nullptr ||
      frame->type != XR_TYPE_FRAME_STATE) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!s.running) return XR_ERROR_SESSION_NOT_RUNNING;
  s.time += kFramePeriod;
  // EndFrame accepts this exact time and no other.
  s.last_predicted = s.time;
  frame->predictedDisplayTime = s.time;
  frame->predictedDisplayPeriod = kFramePeriod;
  frame->shouldRender = s.config.should_render ? XR_TRUE : XR_FALSE;
  s.frame_waited = true;
  return XR_SUCCESS;
}

// Uses up the wait, so each begin needs a WaitFrame of its own before it.
XrResult BeginFrame(XrSession session, const XrFrameBeginInfo* info) {
  State& s = S();
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info != nullptr && info->type != XR_TYPE_FRAME_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!s.running) return XR_ERROR_SESSION_NOT_RUNNING;
  if (!s.frame_waited) return XR_ERROR_CALL_ORDER_INVALID;
  s.frame_waited = false;
  // A frame begun and never ended is thrown away for the new one.
  const bool discarded = s.frame_begun;
  // XR_FRAME_DISCARDED is a success code: the new frame is begun either way, and the caller may go
  // on to end it.
  s.frame_begun = true;
  return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

XrResult EndFrame(XrSession session, const XrFrameEndInfo* info) {
  State& s = S();
  if (!SessionAlive(session)) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_FRAME_END_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!s.running) return XR_ERROR_SESSION_NOT_RUNNING;
  if (!s.frame_begun) return XR_ERROR_CALL_ORDER_INVALID;
  if (info->displayTime != s.last_predicted) return XR_ERROR_TIME_INVALID;
  // Opaque is asked even of a frame that shows the room, which goes in as a passthrough layer and
  // not as a blend mode.
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
  if (info->layerCount > kMaxLayers) return XR_ERROR_LAYER_LIMIT_EXCEEDED;
  if (info->layerCount > 0 && info->layers == nullptr) return XR_ERROR_LAYER_INVALID;
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    // A refused layer returns while frame_begun is still set, so nothing is recorded and the
    // program may end the same frame again with better layers.
    if (XrResult checked = CheckLayer(info->layers[i]); XR_FAILED(checked)) return checked;
  }
  s.frame_begun = false;
  RecordFrame(*info);
  const char* exit_after = std::getenv("QUILLMAR_FAKE_OPENXR_EXIT_AFTER");
  // The frame just recorded counts: with 3 the exit is asked at the end of the third. The exiting
  // flag keeps later frames from asking again. Text that is no number reads as 0 and asks after
  // the first.
  if (exit_after != nullptr && !s.exiting && s.frames.size() >= std::strtoull(exit_after, nullptr, 10)) AskToExit();
  return XR_SUCCESS;
}

}  // namespace fake_openxr::rt

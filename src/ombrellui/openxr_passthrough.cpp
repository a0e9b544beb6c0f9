/*
 * Shows the headset's camera view of the room through extension functions that have to be fetched
 * from the runtime by name. The constructor fetches them, the first switch-on makes the
 * passthrough and its layer, and later switches pause and restart that pair. The layer record
 * filled at switch-on is what layer() hands out.
 */
#include "engine/log.h"
#include "ombrellui/openxr_runtime.h"

namespace quillmar {
namespace {

template <class F>
void Load(XrInstance instance, const char* name, F& function) {
  // A name the runtime does not know ends as a null pointer, which Switch tests before it makes
  // anything.
  if (XR_FAILED(xrGetInstanceProcAddr(instance, name, reinterpret_cast<PFN_xrVoidFunction*>(&function)))) {
    function = nullptr;
  }
}

}  // namespace

OpenXrPassthrough::OpenXrPassthrough(XrInstance instance, XrSession session) : session_(session) {
  Load(instance, "xrCreatePassthroughFB", create_);
  Load(instance, "xrDestroyPassthroughFB", destroy_);
  Load(instance, "xrPassthroughStartFB", start_);
  Load(instance, "xrPassthroughPauseFB", pause_);
  Load(instance, "xrCreatePassthroughLayerFB", create_layer_);
  Load(instance, "xrDestroyPassthroughLayerFB", destroy_layer_);
  Load(instance, "xrPassthroughLayerResumeFB", resume_layer_);
  Load(instance, "xrPassthroughLayerPauseFB", pause_layer_);
}

OpenXrPassthrough::~OpenXrPassthrough() {
  // The layer was made from the passthrough, so it goes first. A handle exists only if Switch
  // found every function, so the pointers need no test here.
  if (layer_ != XR_NULL_HANDLE) destroy_layer_(layer_);
  if (passthrough_ != XR_NULL_HANDLE) destroy_(passthrough_);
}

bool OpenXrPassthrough::Switch(bool on) {
  if (on == on_) return on_;
  if (!on) {
    if (layer_ != XR_NULL_HANDLE) pause_layer_(layer_);
    if (passthrough_ != XR_NULL_HANDLE) pause_(passthrough_);
    on_ = false;
    return false;
  }
  if (!create_ || !destroy_ || !start_ || !pause_ || !create_layer_ || !destroy_layer_ || !resume_layer_ ||
      !pause_layer_) {
    return false;
  }
  // Made running at the first switch-on; started again after a pause.
  if (passthrough_ == XR_NULL_HANDLE) {
    auto info = Xr<XrPassthroughCreateInfoFB>(XR_TYPE_PASSTHROUGH_CREATE_INFO_FB);
    info.flags = XR_PASSTHROUGH_IS_RUNNING_AT_CREATION_BIT_FB;
    // The handle is put back to null on failure, so the destructor skips it and the next switch-on
    // creates again.
    if (XR_FAILED(create_(session_, &info, &passthrough_))) {
      passthrough_ = XR_NULL_HANDLE;
      Log::Warning("OpenXR: passthrough cannot be made");
      return false;
    }
  } else if (XR_FAILED(start_(passthrough_))) {
    return false;
  }
  if (layer_ == XR_NULL_HANDLE) {
    auto info = Xr<XrPassthroughLayerCreateInfoFB>(XR_TYPE_PASSTHROUGH_LAYER_CREATE_INFO_FB);
    info.passthrough = passthrough_;
    info.flags = XR_PASSTHROUGH_IS_RUNNING_AT_CREATION_BIT_FB;
    info.purpose = XR_PASSTHROUGH_LAYER_PURPOSE_RECONSTRUCTION_FB;
    if (XR_FAILED(create_layer_(session_, &info, &layer_))) {
      layer_ = XR_NULL_HANDLE;
      Log::Warning("OpenXR: the passthrough layer cannot be made");
      return false;
    }
  } else if (XR_FAILED(resume_layer_(layer_))) {
    return false;
  }
  // Reached only once both parts have started, so on_ never promises a layer that is not there.
  layer_info_ = Xr<XrCompositionLayerPassthroughFB>(XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB);
  layer_info_.flags = XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT;
  layer_info_.layerHandle = layer_;
  on_ = true;
  return true;
}

}  // namespace quillmar

// The headset vendor's extensions the runtime offers: the display's colour
// space and passthrough, the room seen through the headset's cameras.

#include "functions.h"
#include "state.h"

namespace fake_openxr::rt {
namespace {

// Flags are asked for: the one there is, whether it runs from its creation.
bool ValidPassthroughFlags(XrPassthroughFlagsFB flags) {
  // Zero is refused, and so is any bit besides the known one: the mask clears that bit and
  // whatever is left must be nothing. So 0 fails, 1 passes, and 3 fails because 3 & ~1 leaves 2.
  return flags != 0 && (flags & ~XrPassthroughFlagsFB{XR_PASSTHROUGH_IS_RUNNING_AT_CREATION_BIT_FB}) == 0;
}

}  // namespace

// The same three spaces that SetColorSpaceFB accepts; a change to one list needs the other changed
// too, or the program could be offered a space it is then refused.
XrResult EnumerateColorSpacesFB(XrSession session, uint32_t capacity, uint32_t* count, XrColorSpaceFB* out) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  return Fill(capacity, count, out,
              std::vector<XrColorSpaceFB>{XR_COLOR_SPACE_REC2020_FB, XR_COLOR_SPACE_REC709_FB, XR_COLOR_SPACE_QUEST_FB});
}

XrResult SetColorSpaceFB(XrSession session, const XrColorSpaceFB space) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  // XR_COLOR_SPACE_UNMANAGED_FB is refused as well. The header gives it as the value before any
  // space is set, so it cannot be confused with one the program chose.
  if (space != XR_COLOR_SPACE_REC2020_FB && space != XR_COLOR_SPACE_REC709_FB && space != XR_COLOR_SPACE_QUEST_FB) {
    return XR_ERROR_COLOR_SPACE_UNSUPPORTED_FB;
  }
  // Reached only after both checks, so a refused call leaves the earlier choice in place.
  S().color_space = space;
  return XR_SUCCESS;
}

// The session is checked before the arguments, so a dead session answers HANDLE_INVALID even when
// info is null too.
XrResult CreatePassthroughFB(XrSession session, const XrPassthroughCreateInfoFB* info, XrPassthroughFB* out) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  // The null test must stay first: the type and the flags are read through the same pointer.
  if (info == nullptr || info->type != XR_TYPE_PASSTHROUGH_CREATE_INFO_FB || out == nullptr ||
      !ValidPassthroughFlags(info->flags)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  *out = Make<XrPassthroughFB>("passthrough", Id(session));
  return XR_SUCCESS;
}

XrResult DestroyPassthroughFB(XrPassthroughFB passthrough) { return Destroy(passthrough, "passthrough"); }

// Starting and pausing check the handle and keep no running state, so starting twice, or pausing
// one never started, succeeds.
XrResult PassthroughStartFB(XrPassthroughFB passthrough) {
  return Alive(passthrough, "passthrough") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult PassthroughPauseFB(XrPassthroughFB passthrough) {
  return Alive(passthrough, "passthrough") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult CreatePassthroughLayerFB(XrSession session, const XrPassthroughLayerCreateInfoFB* info,
                                  XrPassthroughLayerFB* out) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_PASSTHROUGH_LAYER_CREATE_INFO_FB || out == nullptr ||
      !ValidPassthroughFlags(info->flags)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // This handle comes out of info, so it can be checked only once info itself has passed.
  if (!Alive(info->passthrough, "passthrough")) return XR_ERROR_HANDLE_INVALID;
  // Only these two purposes are taken; any other value of the enum fails validation, and no layer
  // is made.
  if (info->purpose != XR_PASSTHROUGH_LAYER_PURPOSE_RECONSTRUCTION_FB &&
      info->purpose != XR_PASSTHROUGH_LAYER_PURPOSE_PROJECTED_FB) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  *out = Make<XrPassthroughLayerFB>("passthrough layer", Id(info->passthrough));
  return XR_SUCCESS;
}

XrResult DestroyPassthroughLayerFB(XrPassthroughLayerFB layer) { return Destroy(layer, "passthrough layer"); }

XrResult PassthroughLayerPauseFB(XrPassthroughLayerFB layer) {
  return Alive(layer, "passthrough layer") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult PassthroughLayerResumeFB(XrPassthroughLayerFB layer) {
  return Alive(layer, "passthrough layer") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult PassthroughLayerSetStyleFB(XrPassthroughLayerFB layer, const XrPassthroughStyleFB* style) {
  if (!Alive(layer, "passthrough layer")) return XR_ERROR_HANDLE_INVALID;
  // Both ends of the range are allowed: an opacity of 0 or 1 passes, 1.5 does not. The style is
  // checked but not kept.
  if (style == nullptr || style->type != XR_TYPE_PASSTHROUGH_STYLE_FB || style->textureOpacityFactor < 0 ||
      style->textureOpacityFactor > 1) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  return XR_SUCCESS;
}

// The surfaces the room is projected onto are meshes of XR_FB_triangle_mesh,
// which this runtime does not offer: no mesh handle can be valid.
XrResult CreateGeometryInstanceFB(XrSession session, const XrGeometryInstanceCreateInfoFB* info,
                                  XrGeometryInstanceFB* out) {
  // Malformed arguments still get their own error first; a well-formed request then ends in
  // HANDLE_INVALID, with out left unwritten.
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_GEOMETRY_INSTANCE_CREATE_INFO_FB || out == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  return XR_ERROR_HANDLE_INVALID;
}

// CreateGeometryInstanceFB makes no such object. This function and the next are defined because
// the extension list in functions.h declares them.
XrResult DestroyGeometryInstanceFB(XrGeometryInstanceFB instance) { return Destroy(instance, "geometry instance"); }

XrResult GeometryInstanceSetTransformFB(XrGeometryInstanceFB instance, const XrGeometryInstanceTransformFB*) {
  return Alive(instance, "geometry instance") ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

}  // namespace fake_openxr::rt

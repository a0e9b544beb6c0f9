#pragma once

// The stand-in runtime's entry points, each named as its OpenXR function
// without "xr" and declared by that function's own type, so a wrong
// signature does not compile. One list serves the declarations and the
// look-up table of xrGetInstanceProcAddr.

#include <type_traits>

#include "fake_runtime.h"

// Every core function of OpenXR 1.0 but xrEnumerateApiLayerProperties, which
// the loader answers from the layers' manifests without asking a runtime.
#define FAKE_XR_CORE_FUNCTIONS(F)                                                                                 \
  F(GetInstanceProcAddr) F(EnumerateInstanceExtensionProperties) F(CreateInstance) F(DestroyInstance)             \
  F(GetInstanceProperties) F(PollEvent) F(ResultToString) F(StructureTypeToString) F(GetSystem)                   \
  F(GetSystemProperties) F(EnumerateEnvironmentBlendModes) F(CreateSession) F(DestroySession)                     \
  F(EnumerateReferenceSpaces) F(CreateReferenceSpace) F(GetReferenceSpaceBoundsRect) F(CreateActionSpace)         \
  F(LocateSpace) F(DestroySpace) F(EnumerateViewConfigurations) F(GetViewConfigurationProperties)                 \
  F(EnumerateViewConfigurationViews) F(EnumerateSwapchainFormats) F(CreateSwapchain) F(DestroySwapchain)          \
  F(EnumerateSwapchainImages) F(AcquireSwapchainImage) F(WaitSwapchainImage) F(ReleaseSwapchainImage)             \
  F(BeginSession) F(EndSession) F(RequestExitSession) F(WaitFrame) F(BeginFrame) F(EndFrame) F(LocateViews)       \
  F(StringToPath) F(PathToString) F(CreateActionSet) F(DestroyActionSet) F(CreateAction) F(DestroyAction)         \
  F(SuggestInteractionProfileBindings) F(AttachSessionActionSets) F(GetCurrentInteractionProfile)                 \
  F(GetActionStateBoolean) F(GetActionStateFloat) F(GetActionStateVector2f) F(GetActionStatePose) F(SyncActions)  \
  F(EnumerateBoundSourcesForAction) F(GetInputSourceLocalizedName) F(ApplyHapticFeedback) F(StopHapticFeedback)

// The functions of the extensions the runtime offers, each with its
// extension: reachable only once the program enabled it.
#define FAKE_XR_EXTENSION_FUNCTIONS(F)                                                                       \
  F(GetOpenGLGraphicsRequirementsKHR, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)                                   \
  F(EnumerateColorSpacesFB, XR_FB_COLOR_SPACE_EXTENSION_NAME)                                                \
  F(SetColorSpaceFB, XR_FB_COLOR_SPACE_EXTENSION_NAME)                                                       \
  F(CreatePassthroughFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                                   \
  F(DestroyPassthroughFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                                  \
  F(PassthroughStartFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                                    \
  F(PassthroughPauseFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                                    \
  F(CreatePassthroughLayerFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                              \
  F(DestroyPassthroughLayerFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                             \
  F(PassthroughLayerPauseFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                               \
  F(PassthroughLayerResumeFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                              \
  F(PassthroughLayerSetStyleFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                            \
  F(CreateGeometryInstanceFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                              \
  F(DestroyGeometryInstanceFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)                                             \
  F(GeometryInstanceSetTransformFB, XR_FB_PASSTHROUGH_EXTENSION_NAME)

namespace fake_openxr::rt {

#define FAKE_XR_DECLARE(name, ...) std::remove_pointer_t<PFN_xr##name> name;
FAKE_XR_CORE_FUNCTIONS(FAKE_XR_DECLARE)
FAKE_XR_EXTENSION_FUNCTIONS(FAKE_XR_DECLARE)
#undef FAKE_XR_DECLARE

}  // namespace fake_openxr::rt

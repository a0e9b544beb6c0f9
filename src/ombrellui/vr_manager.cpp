/*
 * Holds the controller colour tables, the fade and the camera masks that the VR managers share.
 * SetComponentColor only edits a controller's table in memory; UpdateControllerComponentColors
 * later goes through the controllers and lets ApplyTo upload what changed. The modified flag joins
 * the two steps, so several colour changes between updates cost one upload. A single
 * ManualScreenFade, made by the first fade that finds a camera, serves later fades too.
 */
#include "ombrellui/vr_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_components.h"
#include "engine/render/texture.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/screen_fade.h"

namespace quillmar {

OmbrellVRManager::~OmbrellVRManager() = default;

ControllerState& OmbrellVRManager::NewControllerState(Controller& ctrl) { return ctrl.GetAdditionalData(ctrl_states); }

void OmbrellVRManager::FixCameraCullingMask() {
  for (Camera* camera : all_cameras()) {
    // The constant has every bit set but 29 and 30, so the other layers keep their setting and a
    // second call changes nothing.
    if (camera) camera->culling_mask &= 0x9fffffffu;
  }
}

void OmbrellVRManager::FadeToColor(Color screen_color, float time) {
  const std::vector<Camera*> cameras = all_cameras();
  if (cameras.empty()) return;
  if (!manual_screen_fade) {
    // Without a renderer there is no material and nothing to draw; the fade
    // still runs its colours.
    std::shared_ptr<Material> material;
    if (Ombrell::has_engine()) {
      try {
        material = Ombrell::engine().resources().Load<Material>("OmbrellUI/Manual Fade Material")->Copy();
      } catch (const DataError&) {
      }
    }
    manual_screen_fade =
        std::make_unique<ManualScreenFade>(std::move(material), std::make_shared<const Mesh>(MakeQuad()));
  }
  manual_screen_fade->FadeToColor(cameras, screen_color, time);
}

void OmbrellVRManager::UpdateControllerComponentColors() {
  for (Controller* ctrl : Ombrell::GetControllers()) {
    if (ctrl->UsesComponentColors()) ctrl->GetAdditionalData(component_colors).ApplyTo(*ctrl);
  }
}

void OmbrellVRManager::SetComponentColor(Controller& ctrl, int component, Color color) {
  ctrl.GetAdditionalData(component_colors).SetComponentColor(component, color);
}

void ComponentColors::SetComponentColor(int component, Color color) {
  Texel texel;
  for (int i = 0; i < 4; ++i) {
    // nearbyint rounds halves to even under the default rounding mode.
    texel[i] = static_cast<uint8_t>(std::nearbyint(std::clamp(color[i], 0.0f, 1.0f) * 255.0f));
  }
  if (cols.empty()) {
    // The first call fills the table with opaque black and marks it for upload, even when the
    // component turns out to be out of range.
    cols.assign(16, Texel{0, 0, 0, 255});
    modified = true;
  }
  if (component < 0 || component >= static_cast<int>(cols.size())) return;
  if (cols[component] != texel) {
    cols[component] = texel;
    modified = true;
  }
}

void ComponentColors::ApplyTo(Controller& ctrl) {
  if (cols.empty()) return;
  if (!rend) {
    for (MeshRendererComponent* renderer : ctrl.node().GetComponentsInChildren<MeshRendererComponent>(true)) {
      const auto& material = renderer->material();
      if (material && material->properties().Has("_Components")) {
        rend = renderer;
        // A renderer just found has not been given the table, so it must be uploaded even if no
        // colour changed since.
        modified = true;
        break;
      }
    }
    if (!rend) return;  // tried again next time
  }
  if (!modified) return;
  // Slot i is texel (i % 4, i / 4), counted from the bottom row up as the
  // shader's texture coordinates are.
  Image table(4, 4, PixelFormat::Rgb8);
  // Slot 6 is written to x = 2, y = 3 - 1 = 2 of the image. The slot's own alpha is not uploaded.
  for (int i = 0; i < 16; ++i) table.Set(i % 4, 3 - i / 4, {cols[i][0], cols[i][1], cols[i][2], 255});
  if (!texture) {
    texture = std::make_shared<Texture>(Texture::FromImage(table, TextureFilter::Point, TextureWrap::Clamp));
  } else {
    texture->Update(table);
  }
  rend->property_block.SetTexture("_Components", texture);
  modified = false;
}

}  // namespace quillmar

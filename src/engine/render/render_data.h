#pragma once

// The renderer's scene data: loaders of materials, textures and meshes by
// resource path, and the drawing component types that templates and scenes
// can hold.
//
//   "materials/NAME.json": {"shader": "standard", "color": [r, g, b, a],
//       "emission_color": [...], "main_texture": "textures/NAME",
//       "render_queue": 3025, "blend": "opaque" | "alpha" | "additive",
//       "depth_write": bool, "depth_test": bool, "color_write": bool,
//       "cull": "back" | "front" | "off",
//       "floats": {NAME: number}, "vectors": {NAME: [x, y, z, w]},
//       "textures": {NAME: "textures/NAME"}}
//     Only "shader" is required; the rest default to the shader's.
//   "textures/NAME.png": a PNG picture.
//   "meshes/NAME.json": a generated shape, {"shape": "box", "size": [x, y, z]},
//     {"shape": "quad"} or {"shape": "sphere", "radius": r, "rings": n,
//     "segments": m}.
//
// Component types: "MeshRenderer" (fields "mesh", "materials", "shadows":
// {"cast": bool, "receive": bool}); "Camera" (fields "projection":
// "Perspective" | "Orthographic", "field_of_view", "orthographic_size",
// "near_plane", "far_plane", "culling_mask" (bit i: sees layer i), "clear":
// "SolidColor" | "Sky" | "DepthOnly" | "Nothing", "clear_color", "sky" (a
// material), "viewport", "depth", "target": "Window" | "LeftEye" |
// "RightEye").

#include "engine/component_types.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"

namespace quillmar {

// Registers the loaders and component types with `engine`; the renderer
// gives the shaders and must outlive what is loaded.
void RegisterRenderData(Engine& engine, Renderer& renderer);

template <>
struct FieldCodec<ShadowFlags> {
  static void Read(const Json& value, const FieldReader& reader, ShadowFlags& out);
};
template <>
struct FieldCodec<Projection> {
  static void Read(const Json& value, const FieldReader& reader, Projection& out);
};
template <>
struct FieldCodec<ClearMode> {
  static void Read(const Json& value, const FieldReader& reader, ClearMode& out);
};
// Only the window and the headset's eyes: an off-screen image belongs to
// the code that made it.
template <>
struct FieldCodec<CameraTarget> {
  static void Read(const Json& value, const FieldReader& reader, CameraTarget& out);
};

}  // namespace quillmar

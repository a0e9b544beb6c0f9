#pragma once

// The engine's shaders by name, compiled on first use from the GLSL files
// of a shader folder (data/shaders):
//   "standard"          lit by the ambient and the main directional light
//   "standard_grayed"   its grayed-out variant
//   "fade"              lit and alpha-blended (transparent versions)
//   "unlit_color"       flat colour (times the vertex colour)
//   "unlit_texture"     the same, times the main texture
//   "line"              line meshes widened on screen (see line.vert)
//   "sky"               the background gradient
//   "particle"          camera-facing particle quads, additive
//   "shadow_depth"      the depth pass of the main light's shadow map
//   "outline"           a silhouette around a mesh: the mesh grown by
//                       "outline_width" (a fraction of its size) and drawn
//                       from behind in "g_vOutlineColor", alpha-blended
// Shadows: opaque draws of the standard, grayed and unlit shaders cast
// when their cast flag is set; the lit shaders (standard, grayed, fade)
// receive when their receive flag is set.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/shader.h"

namespace quillmar {

class ShaderLibrary {
 public:
  explicit ShaderLibrary(std::filesystem::path folder);

  // The shader of that name; ShaderError for an unknown name or a file that
  // does not compile.
  std::shared_ptr<const Shader> Get(std::string_view name);
  // The names Get knows, in the order above.
  static std::vector<std::string_view> Names();
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::shared_ptr<const Shader>, std::less<>> loaded_;
};

// data/shaders of the source tree, or $QUILLMAR_DATA_ROOT/shaders.
std::filesystem::path DefaultShaderFolder();

}  // namespace quillmar

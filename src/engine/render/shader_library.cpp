/*
 * Keeps a fixed table of shader recipes and builds a Shader from one when its name is first asked
 * for. Get looks in the cache, then in the table, and compiles the recipe's files from the
 * library's folder together with common.glsl. Callers asking for the same name share one program.
 */
#include "engine/render/shader_library.h"

#include <array>
#include <cstdlib>

#include "engine/render/material.h"

namespace quillmar {
namespace {

// The views point at string literals in the table, which is why Names can hand them out without
// copying.
struct ShaderRecipe {
  std::string_view name;
  std::string_view vertex;
  std::string_view fragment;
  std::vector<std::string> defines;
  ShaderDefaults defaults;
};

const std::vector<ShaderRecipe>& Recipes() {
  // Several recipes share files and differ in defines or drawing state. An empty last brace keeps
  // the ShaderDefaults values; a filled one gives queue, blend, depth write, depth test, cull and
  // shadow casting, in that order.
  static const std::vector<ShaderRecipe> recipes = {
      {"standard", "standard.vert", "standard.frag", {}, {}},
      {"standard_grayed", "standard.vert", "standard.frag", {"GRAYED"}, {}},
      {"fade", "standard.vert", "standard.frag", {"FADE"},
       {kQueueTransparent, BlendMode::Alpha, false, true, CullMode::Back, false}},
      {"unlit_color", "unlit.vert", "unlit.frag", {}, {}},
      {"unlit_texture", "unlit.vert", "unlit.frag", {}, {}},
      {"line", "line.vert", "line.frag", {}, {kQueueGeometry, BlendMode::Opaque, true, true, CullMode::Off, false}},
      {"sky", "sky.vert", "sky.frag", {},
       {kQueueBackground, BlendMode::Opaque, false, false, CullMode::Off, false}},
      {"particle", "particle.vert", "particle.frag", {},
       {kQueueTransparent, BlendMode::Additive, false, true, CullMode::Off, false}},
      {"shadow_depth", "shadow_depth.vert", "shadow_depth.frag", {}, {}},
      {"outline", "outline.vert", "outline.frag", {},
       {kQueueTransparent, BlendMode::Alpha, false, true, CullMode::Front, false}},
  };
  return recipes;
}

}  // namespace

ShaderLibrary::ShaderLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::shared_ptr<const Shader> ShaderLibrary::Get(std::string_view name) {
  const auto found = loaded_.find(name);
  if (found != loaded_.end()) return found->second;
  for (const ShaderRecipe& recipe : Recipes()) {
    if (recipe.name != name) continue;
    // Every stage starts with the shared declarations.
    std::vector<std::string> defines = recipe.defines;
    auto shader = std::make_shared<const Shader>(std::string(name), folder_ / recipe.vertex,
                                                 folder_ / recipe.fragment, defines,
                                                 recipe.defaults, folder_ / "common.glsl");
    // Stored only after construction succeeds, so a shader that failed to compile is tried again
    // on the next Get.
    loaded_.emplace(std::string(name), shader);
    return shader;
  }
  throw ShaderError("unknown shader \"" + std::string(name) + "\"");
}

std::vector<std::string_view> ShaderLibrary::Names() {
  std::vector<std::string_view> names;
  for (const ShaderRecipe& recipe : Recipes()) names.push_back(recipe.name);
  return names;
}

std::filesystem::path DefaultShaderFolder() {
  // A variable that is set but empty counts as unset and falls through to the built-in folder.
  if (const char* root = std::getenv("QUILLMAR_DATA_ROOT"); root != nullptr && *root != '\0') {
    return std::filesystem::path(root) / "shaders";
  }
  return QUILLMAR_DEFAULT_SHADER_DIR;
}

}  // namespace quillmar

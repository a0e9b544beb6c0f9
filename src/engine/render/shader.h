#pragma once

// A linked GLSL program with its uniforms looked up by name. Sources are
// GLSL 3.30 core without the #version line, which the loader adds with the
// variant's defines.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_handles.h"
#include "engine/thrown_at.h"

namespace quillmar {

struct ShaderError : std::runtime_error, ThrownAt {
  using std::runtime_error::runtime_error;
};

// The drawing state a shader asks for unless its material says otherwise.
enum class BlendMode { Opaque, Alpha, Additive };
enum class CullMode { Back, Front, Off };

struct ShaderDefaults {
  int render_queue = 2000;
  BlendMode blend = BlendMode::Opaque;
  bool depth_write = true;
  bool depth_test = true;
  CullMode cull = CullMode::Back;
  // Whether its opaque draws can cast into the shadow map (false for
  // shaders that do not place vertices by their instance matrix).
  bool casts_shadows = true;
};

class Shader {
 public:
  // Compiles and links, each stage preceded by the shared declarations of
  // `common_file` when given; ShaderError with the compiler's log otherwise.
  Shader(std::string name, const std::filesystem::path& vertex_file,
         const std::filesystem::path& fragment_file, const std::vector<std::string>& defines,
         ShaderDefaults defaults, const std::filesystem::path& common_file = {});

  const std::string& name() const { return name_; }
  const ShaderDefaults& defaults() const { return defaults_; }
  unsigned program() const { return program_.id(); }
  // -1 when the program has no such uniform (or the compiler dropped it).
  int Uniform(std::string_view name) const;

 private:
  std::string name_;
  ShaderDefaults defaults_;
  GlHandle program_;
  mutable std::unordered_map<std::string, int> uniforms_;
};

}  // namespace quillmar

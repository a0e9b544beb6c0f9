/*
 * Turns a pair of GLSL files into a linked program and remembers where its uniforms are. The
 * constructor reads the optional common text, puts it with the version line and defines ahead of
 * each stage's source, compiles both stages, fixes the attribute locations and links. A failed
 * read, compile or link leaves as a ShaderError, the last two carrying the driver's log. A GL
 * context must be current during construction and on the first lookup of each uniform name.
 */
#include "engine/render/shader.h"

#include <epoxy/gl.h>

#include <fstream>
#include <sstream>

#include "engine/render/mesh.h"

namespace quillmar {
namespace {

std::string ReadSource(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ShaderError("cannot read shader \"" + file.string() + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

GLuint Compile(GLenum stage, const std::string& source, const std::filesystem::path& file) {
  const GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The driver may report a length of 0 when it has no log, so the buffer keeps at least one byte.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  glDeleteShader(shader);
  throw ShaderError("shader \"" + file.string() + "\" does not compile:\n" + log);
}

// The source with the version line and the defines, and a #line so that
// the compiler's line numbers are the file's own.
std::string Prepare(const std::string& common, const std::string& source,
                    const std::vector<std::string>& defines) {
  // GLSL wants #version ahead of everything else; the defines come next so that the common text
  // can test them too.
  std::string prepared = "#version 330 core\n";
  for (const std::string& define : defines) prepared += "#define " + define + "\n";
  prepared += common;
  prepared += "\n#line 1\n" + source;
  return prepared;
}

}  // namespace

Shader::Shader(std::string name, const std::filesystem::path& vertex_file,
               const std::filesystem::path& fragment_file, const std::vector<std::string>& defines,
               ShaderDefaults defaults, const std::filesystem::path& common_file)
    : name_(std::move(name)), defaults_(defaults) {
  const std::string common = common_file.empty() ? std::string() : ReadSource(common_file);
  const GLuint vertex =
      Compile(GL_VERTEX_SHADER, Prepare(common, ReadSource(vertex_file), defines), vertex_file);
  GLuint fragment = 0;
  try {
    fragment = Compile(GL_FRAGMENT_SHADER, Prepare(common, ReadSource(fragment_file), defines),
                       fragment_file);
  } catch (...) {
    // The vertex shader is still a bare GL name with no owner, so it must be freed by hand before
    // the error travels on.
    glDeleteShader(vertex);
    throw;
  }
  const GLuint program = glCreateProgram();
  // The handle takes the program before linking, so that the link error thrown below does not
  // leave it without an owner.
  program_ = GlHandle(GlObjectKind::Program, program);
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Bound locations take effect at the next link, so these calls must stay ahead of glLinkProgram.
  glBindAttribLocation(program, kAttributePosition, "a_position");
  glBindAttribLocation(program, kAttributeNormal, "a_normal");
  glBindAttribLocation(program, kAttributeColor, "a_color");
  glBindAttribLocation(program, kAttributeUv, "a_uv");
  glBindAttribLocation(program, kAttributeUv2, "a_uv2");
  glBindAttribLocation(program, kAttributeInstance, "a_instance");
  glLinkProgram(program);
  // GL only marks attached shaders for deletion here; they go when the program does.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    throw ShaderError("shader \"" + name_ + "\" does not link:\n" + log);
  }
}

int Shader::Uniform(std::string_view name) const {
  const auto found = uniforms_.find(std::string(name));
  if (found != uniforms_.end()) return found->second;
  const std::string key(name);
  const int location = glGetUniformLocation(program_.id(), key.c_str());
  // A result of -1 is stored too, so a missing uniform is asked of the driver once.
  uniforms_.emplace(key, location);
  return location;
}

}  // namespace quillmar

#pragma once

// A material: a shader, its properties by name (floats, vectors and colours,
// textures) and the drawing state: the render-queue order, blending, depth
// and culling. Copies are independent; property blocks override a
// material's values for one renderer; global values reach every shader
// that declares them and whose material does not set them.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace quillmar {

// The render queue: lower numbers draw first. Queues above kQueueTransparent
// draw after the opaque ones, back to front.
inline constexpr int kQueueBackground = 1000;
inline constexpr int kQueueGeometry = 2000;
inline constexpr int kQueueOpaqueLast = 2500;
inline constexpr int kQueueTransparent = 3000;

using PropertyValue = std::variant<float, Vec4, std::shared_ptr<const Texture>>;

// Values by name, each a float, a vector (colours are vectors) or a texture.
class PropertySet {
 public:
  void SetFloat(std::string_view name, float value) { Set(name, value); }
  void SetVector(std::string_view name, Vec4 value) { Set(name, value); }
  void SetColor(std::string_view name, Color value) { Set(name, value); }
  void SetTexture(std::string_view name, std::shared_ptr<const Texture> texture) {
    Set(name, std::move(texture));
  }
  std::optional<float> GetFloat(std::string_view name) const;
  std::optional<Vec4> GetVector(std::string_view name) const;
  std::shared_ptr<const Texture> GetTexture(std::string_view name) const;
  bool Has(std::string_view name) const { return values_.find(name) != values_.end(); }
  void Remove(std::string_view name);
  bool empty() const { return values_.empty(); }
  const std::map<std::string, PropertyValue, std::less<>>& values() const { return values_; }

 private:
  void Set(std::string_view name, PropertyValue value);
  std::map<std::string, PropertyValue, std::less<>> values_;
};

// The usual property names of the shaders in data/shaders.
namespace property {
inline constexpr std::string_view kColor = "color";
inline constexpr std::string_view kEmissionColor = "emission_color";
inline constexpr std::string_view kMainTexture = "main_texture";
inline constexpr std::string_view kLineWidth = "line_width";
}  // namespace property

class Material {
 public:
  explicit Material(std::shared_ptr<const Shader> shader);

  // An independent copy (same shader, same values and state).
  std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }

  const std::shared_ptr<const Shader>& shader() const { return shader_; }
  // Changes the shader; the drawing state stays as set.
  void set_shader(std::shared_ptr<const Shader> shader) { shader_ = std::move(shader); }

  PropertySet& properties() { return properties_; }
  const PropertySet& properties() const { return properties_; }
  // Shorthands for the usual properties.
  Color color() const;
  void set_color(Color color) { properties_.SetColor(property::kColor, color); }
  void set_main_texture(std::shared_ptr<const Texture> texture) {
    properties_.SetTexture(property::kMainTexture, std::move(texture));
  }

  int render_queue() const { return render_queue_; }
  void set_render_queue(int queue) { render_queue_ = queue; }
  bool transparent() const { return render_queue_ > kQueueOpaqueLast; }
  BlendMode blend() const { return blend_; }
  void set_blend(BlendMode blend) { blend_ = blend; }
  bool depth_write() const { return depth_write_; }
  void set_depth_write(bool write) { depth_write_ = write; }
  bool depth_test() const { return depth_test_; }
  void set_depth_test(bool test) { depth_test_ = test; }
  CullMode cull() const { return cull_; }
  void set_cull(CullMode cull) { cull_ = cull; }
  // Writes no colour, only depth (the depth-only pass of see-through
  // products).
  bool color_write() const { return color_write_; }
  void set_color_write(bool write) { color_write_ = write; }

 private:
  std::shared_ptr<const Shader> shader_;
  PropertySet properties_;
  int render_queue_;
  BlendMode blend_;
  bool depth_write_;
  bool depth_test_;
  CullMode cull_;
  bool color_write_ = true;
};

// Values every shader sees, such as "MBackgroundAlphaForPassthrough".
class GlobalShaderValues {
 public:
  PropertySet& values() { return values_; }
  const PropertySet& values() const { return values_; }
  void SetFloat(std::string_view name, float value) { values_.SetFloat(name, value); }
  void SetVector(std::string_view name, Vec4 value) { values_.SetVector(name, value); }
  std::optional<float> GetFloat(std::string_view name) const { return values_.GetFloat(name); }

 private:
  PropertySet values_;
};

}  // namespace quillmar

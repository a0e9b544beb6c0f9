/*
 * Keeps property values in one map by name and starts a material's drawing state from its shader's
 * defaults. A getter gives nothing both for a missing name and for a value of another type.
 */
#include "engine/render/material.h"

namespace quillmar {

void PropertySet::Set(std::string_view name, PropertyValue value) {
  // The map's std::less<> compares string views directly, so a string is built only for a new
  // name. Setting an existing name may also change its type.
  const auto found = values_.find(name);
  if (found != values_.end()) {
    found->second = std::move(value);
  } else {
    values_.emplace(std::string(name), std::move(value));
  }
}

std::optional<float> PropertySet::GetFloat(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  if (const float* value = std::get_if<float>(&found->second)) return *value;
  return std::nullopt;
}

std::optional<Vec4> PropertySet::GetVector(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  if (const Vec4* value = std::get_if<Vec4>(&found->second)) return *value;
  return std::nullopt;
}

std::shared_ptr<const Texture> PropertySet::GetTexture(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return nullptr;
  if (const auto* value = std::get_if<std::shared_ptr<const Texture>>(&found->second)) return *value;
  return nullptr;
}

void PropertySet::Remove(std::string_view name) {
  const auto found = values_.find(name);
  if (found != values_.end()) values_.erase(found);
}

// The shader must not be null. The defaults are read through shader_, which is declared first and
// so already holds the moved pointer.
Material::Material(std::shared_ptr<const Shader> shader)
    : shader_(std::move(shader)),
      render_queue_(shader_->defaults().render_queue),
      blend_(shader_->defaults().blend),
      depth_write_(shader_->defaults().depth_write),
      depth_test_(shader_->defaults().depth_test),
      cull_(shader_->defaults().cull) {}

Color Material::color() const {
  return properties_.GetVector(property::kColor).value_or(Color(1, 1, 1, 1));
}

}  // namespace quillmar

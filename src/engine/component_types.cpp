/*
 * Converts JSON values into typed component fields and keeps the registry in which component types
 * are found by name or by C++ type. The codecs check the kind of JSON value first and report a
 * mismatch through FieldReader::Fail, which throws, so the code after a failed check can rely on
 * it. Resources and templates are loaded while the field is read, but a node reference is only
 * recorded then and filled in once the tree exists. When a tree is copied, Remap moves references
 * that lead into the original over to the copy.
 */
#include "engine/component_types.h"

#include <stdexcept>

#include "engine/resources.h"

namespace quillmar {
namespace {

template <int N>
glm::vec<N, float> ReadFloats(const Json& value, const FieldReader& reader) {
  // The length must match exactly: [1, 2] for a Vec3 fails here instead of leaving the third
  // component unset.
  if (!value.is_array() || value.size() != N) {
    reader.Fail("expected a list of " + std::to_string(N) + " numbers");
  }
  glm::vec<N, float> result;
  for (int i = 0; i < N; ++i) {
    if (!value[static_cast<std::size_t>(i)].is_number()) reader.Fail("expected a number in the list");
    result[i] = value[static_cast<std::size_t>(i)].get<float>();
  }
  return result;
}

std::string ReadPath(const Json& value, const FieldReader& reader) {
  if (!value.is_string()) reader.Fail("expected a resource path");
  return value.get<std::string>();
}

}  // namespace

// The result has lost its static type and the caller casts it back, so `type` must be the key that
// ResourceType<T>() gives for the T of that cast.
std::shared_ptr<const void> FieldReader::LoadResource(const Json& value, std::type_index type) const {
  if (value.is_null()) return nullptr;
  const std::string path = ReadPath(value, *this);
  try {
    return resources_.Load(type, path);
  } catch (const DataError& inner) {
    // The inner error describes the resource; failing again here puts the file and place of the
    // field that asked for it in front. Other exception types pass through unchanged.
    Fail(inner.what());
  }
}

const ComponentField* ComponentType::FindField(std::string_view field_name) const {
  for (const ComponentField& field : fields) {
    if (field.name == field_name) return &field;
  }
  return nullptr;
}

ComponentType& ComponentTypes::Add(std::string name, std::type_index type) {
  if (Find(name)) throw std::logic_error("component type \"" + name + "\" registered twice");
  // Held by pointer so that the reference returned below, which a ComponentTypeBuilder keeps,
  // survives the growth of types_.
  auto added = std::make_unique<ComponentType>();
  added->name = std::move(name);
  added->type = type;
  types_.push_back(std::move(added));
  return *types_.back();
}

const ComponentType* ComponentTypes::Find(std::string_view name) const {
  for (const auto& type : types_) {
    if (type->name == name) return type.get();
  }
  return nullptr;
}

// Add refuses only a repeated name, so a C++ type registered under two names is found as the
// earlier one.
const ComponentType* ComponentTypes::Find(std::type_index type) const {
  for (const auto& candidate : types_) {
    if (candidate->type == type) return candidate.get();
  }
  return nullptr;
}

void FieldCodec<bool>::Read(const Json& value, const FieldReader& reader, bool& out) {
  if (!value.is_boolean()) reader.Fail("expected true or false");
  out = value.get<bool>();
}

void FieldCodec<int>::Read(const Json& value, const FieldReader& reader, int& out) {
  if (!value.is_number_integer()) reader.Fail("expected a whole number");
  // Read in 64 bits so that the range check sees the number before narrowing: 3000000000 is
  // refused instead of turning negative.
  const auto number = value.get<int64_t>();
  if (number < INT32_MIN || number > INT32_MAX) reader.Fail("number out of range");
  out = static_cast<int>(number);
}

void FieldCodec<uint32_t>::Read(const Json& value, const FieldReader& reader, uint32_t& out) {
  if (!value.is_number_integer()) reader.Fail("expected a whole number");
  const auto number = value.get<int64_t>();
  if (number < 0 || number > int64_t{UINT32_MAX}) reader.Fail("number out of range");
  out = static_cast<uint32_t>(number);
}

void FieldCodec<float>::Read(const Json& value, const FieldReader& reader, float& out) {
  if (!value.is_number()) reader.Fail("expected a number");
  out = value.get<float>();
}

void FieldCodec<double>::Read(const Json& value, const FieldReader& reader, double& out) {
  if (!value.is_number()) reader.Fail("expected a number");
  out = value.get<double>();
}

void FieldCodec<std::string>::Read(const Json& value, const FieldReader& reader, std::string& out) {
  if (!value.is_string()) reader.Fail("expected a text");
  out = value.get<std::string>();
}

void FieldCodec<Vec2>::Read(const Json& value, const FieldReader& reader, Vec2& out) {
  out = ReadFloats<2>(value, reader);
}
void FieldCodec<Vec3>::Read(const Json& value, const FieldReader& reader, Vec3& out) {
  out = ReadFloats<3>(value, reader);
}
void FieldCodec<Vec4>::Read(const Json& value, const FieldReader& reader, Vec4& out) {
  out = ReadFloats<4>(value, reader);
}
void FieldCodec<Quat>::Read(const Json& value, const FieldReader& reader, Quat& out) {
  out = EulerDegrees(ReadFloats<3>(value, reader));
}

void FieldCodec<Template>::Read(const Json& value, const FieldReader& reader, Template& out) {
  if (value.is_null()) {
    out = {};
    return;
  }
  const std::string path = ReadPath(value, reader);
  try {
    out = reader.resources().LoadTemplate(path);
  } catch (const DataError& inner) {
    reader.Fail(inner.what());
  }
}

// A root outside the copied tree, such as a loaded template, is not in the map and stays shared
// with the original.
void FieldCodec<Template>::Remap(Template& value, const CopyMap& map) {
  auto it = map.nodes.find(value.root);
  if (it != map.nodes.end()) value.root = it->second;
}

void FieldCodec<SceneNode*>::Read(const Json& value, const FieldReader& reader, SceneNode*& out) {
  out = nullptr;
  if (value.is_null()) return;
  if (!value.is_string()) reader.Fail("expected the path of a node");
  // The address is written to later, so the field must not move until the tree is built. The
  // vector codec resizes its list before reading the elements for this to hold.
  SceneNode** target = &out;
  reader.DeferNode(value.get<std::string>(), [target](SceneNode* found) { *target = found; });
}

void FieldCodec<SceneNode*>::Remap(SceneNode*& value, const CopyMap& map) {
  auto it = map.nodes.find(value);
  if (it != map.nodes.end()) value = it->second;
}

}  // namespace quillmar

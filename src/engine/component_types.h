#pragma once

// Component types known to scene data: each registers a factory and its
// fields by name, so that templates and scenes can create and set it.
//
//   engine.component_types().Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)
//       .Field("target", &Spinner::target);   // a SceneNode* set by path
//
// A field's C++ type picks how its JSON value is read (FieldCodec below);
// other types are added by specialising FieldCodec.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/data_error.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar {

class AudioClip;
class Resources;
// A node tree to instantiate: a template loaded from data, or any node.
struct Template {
  const SceneNode* root = nullptr;
  explicit operator bool() const { return root != nullptr; }
  friend bool operator==(const Template&, const Template&) = default;
};

// What a field codec reads with: where it is, for errors, and the resources.
class FieldReader {
 public:
  FieldReader(const std::string& file, std::string where, Resources& resources,
              std::function<void(const std::string&, const std::string&,
                                 std::function<void(SceneNode*)>)> defer_node)
      : file_(file), where_(std::move(where)), resources_(resources), defer_node_(std::move(defer_node)) {}

  [[noreturn]] void Fail(const std::string& problem) const { throw DataError(file_, where_, problem); }
  Resources& resources() const { return resources_; }
  // The same reader one level down, at `/key` or `/index`.
  FieldReader At(const std::string& key) const { return {file_, where_ + "/" + key, resources_, defer_node_}; }
  // The resource of `type` at the path in `value` (null for null), through
  // the loader registered for that type; fails here when it cannot be loaded.
  std::shared_ptr<const void> LoadResource(const Json& value, std::type_index type) const;
  // Calls `set` with the node at `path` once the whole tree is built.
  void DeferNode(const std::string& path, std::function<void(SceneNode*)> set) const {
    defer_node_(path, where_, std::move(set));
  }

 private:
  std::string file_;
  std::string where_;
  Resources& resources_;
  std::function<void(const std::string&, const std::string&, std::function<void(SceneNode*)>)>
      defer_node_;
};

// From the nodes and components of an original tree to those of its copy.
struct CopyMap {
  std::unordered_map<const SceneNode*, SceneNode*> nodes;
  std::unordered_map<const SceneComponent*, SceneComponent*> components;
};

// How a field type is read from JSON, and how a copy of a node tree makes it
// point into the copy. Specialise for further types.
template <class T, class Enable = void>
struct FieldCodec;

template <class T>
concept RemappableField = requires(T& value, const CopyMap& map) {
  FieldCodec<T>::Remap(value, map);
};

struct ComponentField {
  std::string name;
  std::function<void(SceneComponent&, const Json&, const FieldReader&)> read;
  std::function<void(SceneComponent&, const CopyMap&)> remap;  // may be empty
};

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<SceneComponent>()> create;
  // Null for types that cannot be copied.
  std::function<std::unique_ptr<SceneComponent>(const SceneComponent&)> copy;
  std::vector<ComponentField> fields;

  const ComponentField* FindField(std::string_view field_name) const;
};

template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}

  template <class C, class F>
  ComponentTypeBuilder& Field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    ComponentField field;
    field.name = std::move(name);
    field.read = [member](SceneComponent& component, const Json& value, const FieldReader& reader) {
      FieldCodec<F>::Read(value, reader, static_cast<T&>(component).*member);
    };
    if constexpr (RemappableField<F>) {
      field.remap = [member](SceneComponent& component, const CopyMap& map) {
        FieldCodec<F>::Remap(static_cast<T&>(component).*member, map);
      };
    }
    type_.fields.push_back(std::move(field));
    return *this;
  }

  // A field inside a member (a camera's near plane): `at` gives the value
  // to set in a component.
  template <class F, class At>
  ComponentTypeBuilder& FieldAt(std::string name, At at) {
    ComponentField field;
    field.name = std::move(name);
    field.read = [at](SceneComponent& component, const Json& value, const FieldReader& reader) {
      F& target = at(static_cast<T&>(component));
      FieldCodec<F>::Read(value, reader, target);
    };
    type_.fields.push_back(std::move(field));
    return *this;
  }

 private:
  ComponentType& type_;
};

class ComponentTypes {
 public:
  ComponentTypes() = default;
  ComponentTypes(const ComponentTypes&) = delete;
  ComponentTypes& operator=(const ComponentTypes&) = delete;

  // T needs a default constructor; a copy constructor makes it copyable.
  template <class T>
  ComponentTypeBuilder<T> Register(std::string name);
  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(std::type_index type) const;

 private:
  ComponentType& Add(std::string name, std::type_index type);
  std::vector<std::unique_ptr<ComponentType>> types_;
};

template <class T>
ComponentTypeBuilder<T> ComponentTypes::Register(std::string name) {
  static_assert(std::is_base_of_v<SceneComponent, T>);
  ComponentType& type = Add(std::move(name), typeid(T));
  type.create = [] { return std::make_unique<T>(); };
  if constexpr (std::is_copy_constructible_v<T>) {
    type.copy = [](const SceneComponent& original) {
      return std::make_unique<T>(static_cast<const T&>(original));
    };
  }
  return ComponentTypeBuilder<T>(type);
}

// --- The field types scene data can set

template <>
struct FieldCodec<bool> {
  static void Read(const Json& value, const FieldReader& reader, bool& out);
};
template <>
struct FieldCodec<int> {
  static void Read(const Json& value, const FieldReader& reader, int& out);
};
template <>
struct FieldCodec<uint32_t> {  // bit masks, 0 to 4294967295
  static void Read(const Json& value, const FieldReader& reader, uint32_t& out);
};
template <>
struct FieldCodec<float> {
  static void Read(const Json& value, const FieldReader& reader, float& out);
};
template <>
struct FieldCodec<double> {
  static void Read(const Json& value, const FieldReader& reader, double& out);
};
template <>
struct FieldCodec<std::string> {
  static void Read(const Json& value, const FieldReader& reader, std::string& out);
};
template <>
struct FieldCodec<Vec2> {
  static void Read(const Json& value, const FieldReader& reader, Vec2& out);
};
template <>
struct FieldCodec<Vec3> {
  static void Read(const Json& value, const FieldReader& reader, Vec3& out);
};
// Also colours: [r, g, b, a].
template <>
struct FieldCodec<Vec4> {
  static void Read(const Json& value, const FieldReader& reader, Vec4& out);
};
// Euler angles in degrees, [x, y, z] (see EulerDegrees).
template <>
struct FieldCodec<Quat> {
  static void Read(const Json& value, const FieldReader& reader, Quat& out);
};
// A resource path ("templates/Tool Box").
template <>
struct FieldCodec<Template> {
  static void Read(const Json& value, const FieldReader& reader, Template& out);
  static void Remap(Template& value, const CopyMap& map);
};
// The key of a kind of resource: T may still be incomplete where a field of
// type std::shared_ptr<const T> is registered.
template <class T>
std::type_index ResourceType() {
  return typeid(const T*);
}

// A resource by path, of any type that has a loader (Resources::Load):
// "sounds/click" for an AudioClip, a WAV file or a sound recipe.
template <class T>
struct FieldCodec<std::shared_ptr<const T>> {
  static void Read(const Json& value, const FieldReader& reader, std::shared_ptr<const T>& out) {
    out = std::static_pointer_cast<const T>(reader.LoadResource(value, ResourceType<T>()));
  }
};
// A node of the same file by path ("Arm/Hand"; "" is the file's top node), or null.
template <>
struct FieldCodec<SceneNode*> {
  static void Read(const Json& value, const FieldReader& reader, SceneNode*& out);
  static void Remap(SceneNode*& value, const CopyMap& map);
};

// A component of the same file: the first T on the node at that path.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<SceneComponent, T>>> {
  static void Read(const Json& value, const FieldReader& reader, T*& out) {
    out = nullptr;
    if (value.is_null()) return;
    if (!value.is_string()) reader.Fail("expected the path of a node");
    T** target = &out;
    reader.DeferNode(value.get<std::string>(), [target, reader](SceneNode* found) {
      *target = found->GetComponent<T>();
      if (!*target) reader.Fail("the node has no component of the field's type");
    });
  }
  static void Remap(T*& value, const CopyMap& map) {
    auto it = map.components.find(value);
    if (it != map.components.end()) value = static_cast<T*>(it->second);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(const Json& value, const FieldReader& reader, std::vector<T>& out) {
    if (!value.is_array()) reader.Fail("expected a list");
    out.clear();
    out.resize(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      FieldCodec<T>::Read(value[i], reader.At(std::to_string(i)), out[i]);
    }
  }
  static void Remap(std::vector<T>& values, const CopyMap& map)
    requires RemappableField<T>
  {
    for (T& value : values) FieldCodec<T>::Remap(value, map);
  }
};

}  // namespace quillmar

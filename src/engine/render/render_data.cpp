/*
 * Loads materials, textures and meshes from data files and describes the render components' fields
 * to the engine. RegisterRenderData installs the three loaders with Resources and registers the
 * component types; from then on, loading a path runs the matching loader. Material and mesh
 * loaders read through a DataFile, which checks types and throws a DataError naming the file and
 * the field. The FieldCodec readers do the same job for component fields, reporting through the
 * FieldReader they are given.
 */
#include "engine/render/render_data.h"

#include <string>

#include "engine/render/mesh_builders.h"
#include "engine/render/png.h"
#include "engine/render/render_components.h"
#include "engine/resources.h"

namespace quillmar {
namespace {

// Reads the fields of one data file, failing with its name and the place.
class DataFile {
 public:
  // The extension is added for messages; ReadJson gets the path without it. file_ is initialised
  // before the body runs, so Fail can already name the file.
  DataFile(Resources& resources, std::string_view path)
      : file_(std::string(path) + ".json"), json_(resources.ReadJson(path)) {
    if (!json_.is_object()) Fail("", "expected an object");
  }

  // Being noreturn lets Choice and LoadMesh end in a call to this without returning a value.
  [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
    throw DataError(file_, where, problem);
  }
  const Json& json() const { return json_; }
  // The pointer leads into json_, so it is valid only while this DataFile lives. A key that is
  // present with a JSON null is still found, and then fails the caller's type check.
  const Json* Find(const std::string& key) const {
    const auto found = json_.find(key);
    return found == json_.end() ? nullptr : &*found;
  }
  std::string String(const std::string& key) const {
    const Json* value = Find(key);
    if (value == nullptr || !value->is_string()) Fail(key, "expected a string");
    return value->get<std::string>();
  }
  float Number(const Json& value, const std::string& where) const {
    // Whole numbers pass too, so 12 reads as 12.0.
    if (!value.is_number()) Fail(where, "expected a number");
    return value.get<float>();
  }
  bool Bool(const Json& value, const std::string& where) const {
    if (!value.is_boolean()) Fail(where, "expected true or false");
    return value.get<bool>();
  }
  // [x, y, z] or [x, y, z, w]; a missing w reads `w`.
  Vec4 Vector(const Json& value, const std::string& where, float w = 1) const {
    if (!value.is_array() || value.size() < 3 || value.size() > 4) Fail(where, "expected [x, y, z] or [x, y, z, w]");
    Vec4 out(0, 0, 0, w);
    // The place includes the index, so a bad third component of "color" is reported at "color/2".
    // With the default w, [1, 0, 0] becomes (1, 0, 0, 1).
    for (std::size_t i = 0; i < value.size(); ++i) out[static_cast<int>(i)] = Number(value[i], where + "/" + std::to_string(i));
    return out;
  }
  Vec3 Vector3(const Json& value, const std::string& where) const {
    // Checking for exactly three first means a fourth component is refused rather than dropped.
    if (!value.is_array() || value.size() != 3) Fail(where, "expected [x, y, z]");
    return Vec3(Vector(value, where));
  }

 private:
  std::string file_;
  Json json_;
};

// Maps the string at `key` to the value paired with the same name. Names that do not match are
// collected on the way, so a failure can list them all, as in "opaque, alpha, additive".
template <class E>
E Choice(const DataFile& file, const std::string& key, std::initializer_list<std::pair<std::string_view, E>> choices) {
  const std::string text = file.String(key);
  std::string names;
  for (const auto& [name, value] : choices) {
    if (name == text) return value;
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  file.Fail(key, "unknown value \"" + text + "\" (expected one of " + names + ")");
}

// Creates a material from its shader, then applies the other fields over the state it starts with,
// so a field left out keeps that state. Unknown fields fail instead of being ignored, which
// catches misspelt names.
std::shared_ptr<const Material> LoadMaterial(Resources& resources, std::string_view path, Renderer& renderer) {
  const DataFile file(resources, path);
  const std::string shader_name = file.String("shader");
  std::shared_ptr<Material> material;
  // A shader failure does not name the data file, so it is turned into a DataError at the "shader"
  // field.
  try {
    material = renderer.NewMaterial(shader_name);
  } catch (const ShaderError& error) {
    file.Fail("shader", error.what());
  }
  for (const auto& [key, value] : file.json().items()) {
    if (key == "shader") continue;
    if (key == "color" || key == "emission_color") {
      // A colour given as three numbers gets an alpha of 1.
      material->properties().SetColor(key, file.Vector(value, key));
    } else if (key == "main_texture") {
      if (!value.is_string()) file.Fail(key, "expected the path of a texture");
      // Loading through Resources runs the texture loader registered below, so a material's file
      // can fail because of its texture.
      material->set_main_texture(resources.Load<Texture>(value.get<std::string>()));
    } else if (key == "render_queue") {
      // A number written with a fraction, such as 2000.0, is refused here.
      if (!value.is_number_integer()) file.Fail(key, "expected a whole number");
      material->set_render_queue(value.get<int>());
    } else if (key == "blend") {
      material->set_blend(Choice<BlendMode>(file, key, {{"opaque", BlendMode::Opaque}, {"alpha", BlendMode::Alpha},
                                                        {"additive", BlendMode::Additive}}));
    } else if (key == "cull") {
      material->set_cull(Choice<CullMode>(file, key, {{"back", CullMode::Back}, {"front", CullMode::Front},
                                                      {"off", CullMode::Off}}));
    } else if (key == "depth_write") {
      material->set_depth_write(file.Bool(value, key));
    } else if (key == "depth_test") {
      material->set_depth_test(file.Bool(value, key));
    } else if (key == "color_write") {
      material->set_color_write(file.Bool(value, key));
    } else if (key == "floats" || key == "vectors" || key == "textures") {
      if (!value.is_object()) file.Fail(key, "expected an object of names and values");
      for (const auto& [name, entry] : value.items()) {
        // The place joins group and name, so an entry "x" of "floats" is reported as "floats/x".
        const std::string where = key + "/" + name;
        if (key == "floats") {
          material->properties().SetFloat(name, file.Number(entry, where));
        } else if (key == "vectors") {
          // Unlike a colour, a vector without a fourth component gets w = 0.
          material->properties().SetVector(name, file.Vector(entry, where, 0));
        } else {
          if (!entry.is_string()) file.Fail(where, "expected the path of a texture");
          material->properties().SetTexture(name, resources.Load<Texture>(entry.get<std::string>()));
        }
      }
    } else {
      file.Fail(key, "unknown material field");
    }
  }
  return material;
}

std::shared_ptr<const Texture> LoadTexture(Resources& resources, std::string_view path) {
  const std::filesystem::path file = resources.FileOf(path, ".png");
  std::string error;
  const std::optional<Image> picture = ReadPng(file, PixelFormat::Rgba8, &error);
  // The place is empty because the failure concerns the whole picture, not a field; the message
  // from ReadPng says what went wrong.
  if (!picture) throw DataError(std::string(path) + ".png", "", error);
  return std::make_shared<const Texture>(Texture::FromImage(*picture));
}

// Builds the mesh in code from a named shape, reading only the fields that shape uses and falling
// back to defaults for those left out.
std::shared_ptr<const Mesh> LoadMesh(Resources& resources, std::string_view path) {
  const DataFile file(resources, path);
  const std::string shape = file.String("shape");
  const auto number = [&](const char* key, float otherwise) {
    const Json* value = file.Find(key);
    return value != nullptr ? file.Number(*value, key) : otherwise;
  };
  if (shape == "box") {
    const Json* size = file.Find("size");
    return std::make_shared<const Mesh>(MakeBox(size != nullptr ? file.Vector3(*size, "size") : Vec3(1)));
  }
  if (shape == "quad") return std::make_shared<const Mesh>(MakeQuad());
  if (shape == "sphere") {
    // The casts cut off fractions, so 12.7 rings become 12. MakeSphere then raises counts that are
    // too small.
    return std::make_shared<const Mesh>(MakeSphere(number("radius", 0.5f), static_cast<int>(number("rings", 12)),
                                                   static_cast<int>(number("segments", 24))));
  }
  file.Fail("shape", "unknown shape \"" + shape + "\" (expected box, quad or sphere)");
}

}  // namespace

// Changes only the flags that are named: {"cast": false} leaves out.receive as it was.
void FieldCodec<ShadowFlags>::Read(const Json& value, const FieldReader& reader, ShadowFlags& out) {
  if (!value.is_object()) reader.Fail("expected {\"cast\": bool, \"receive\": bool}");
  for (const auto& [key, flag] : value.items()) {
    if (!flag.is_boolean()) reader.At(key).Fail("expected true or false");
    if (key == "cast") {
      out.cast = flag.get<bool>();
    } else if (key == "receive") {
      out.receive = flag.get<bool>();
    } else {
      reader.At(key).Fail("unknown shadow flag");
    }
  }
}

namespace {

// The value of `value` among `names`, or a failure that lists them.
template <class E, std::size_t N>
E ReadName(const Json& value, const FieldReader& reader, const std::pair<const char*, E> (&names)[N]) {
  // A value that is not a string skips the search and ends in the same failure as an unknown name.
  // Names must match exactly, including case. The function has no return after the failure, so it
  // relies on Fail not returning.
  if (value.is_string()) {
    for (const auto& [name, e] : names) {
      if (value.get<std::string>() == name) return e;
    }
  }
  std::string list;
  for (const auto& [name, e] : names) list += (list.empty() ? "" : ", ") + std::string(name);
  reader.Fail("expected one of " + list);
}

}  // namespace

void FieldCodec<Projection>::Read(const Json& value, const FieldReader& reader, Projection& out) {
  static constexpr std::pair<const char*, Projection> kNames[] = {{"Perspective", Projection::Perspective},
                                                                   {"Orthographic", Projection::Orthographic}};
  out = ReadName(value, reader, kNames);
}

void FieldCodec<ClearMode>::Read(const Json& value, const FieldReader& reader, ClearMode& out) {
  static constexpr std::pair<const char*, ClearMode> kNames[] = {{"SolidColor", ClearMode::SolidColor},
                                                                  {"Sky", ClearMode::Sky},
                                                                  {"DepthOnly", ClearMode::DepthOnly},
                                                                  {"Nothing", ClearMode::Nothing}};
  out = ReadName(value, reader, kNames);
}

void FieldCodec<CameraTarget>::Read(const Json& value, const FieldReader& reader, CameraTarget& out) {
  // The table needs one plain type for its values, so -1 marks the window and other numbers are
  // eye indices: "RightEye" reads as 1 and becomes CameraTarget::Eye(1).
  static constexpr std::pair<const char*, int> kNames[] = {{"Window", -1}, {"LeftEye", 0}, {"RightEye", 1}};
  const int eye = ReadName(value, reader, kNames);
  out = eye < 0 ? CameraTarget::Window() : CameraTarget::Eye(eye);
}

// Call this before loading scenes or resources that use these types. The material loader keeps a
// reference to `renderer`, which must therefore outlive its use by Resources.
void RegisterRenderData(Engine& engine, Renderer& renderer) {
  Resources& resources = engine.resources();
  resources.RegisterLoader<Material>("material", [&renderer](Resources& from, std::string_view path) {
    return LoadMaterial(from, path, renderer);
  });
  resources.RegisterLoader<Texture>("texture", LoadTexture);
  resources.RegisterLoader<Mesh>("mesh", LoadMesh);
  engine.component_types()
      .Register<MeshRendererComponent>("MeshRenderer")
      .Field("mesh", &MeshRendererComponent::mesh)
      .Field("materials", &MeshRendererComponent::materials)
      .Field("shadows", &MeshRendererComponent::shadows);
  using C = CameraComponent;
  // These settings sit inside the component's camera, where a pointer to a member of the component
  // cannot reach, so each field is given by a function. The auto& return type matters: plain auto
  // would return a copy, and the value read would never arrive in the camera.
  engine.component_types()
      .Register<CameraComponent>("Camera")
      .FieldAt<Projection>("projection", [](C& c) -> auto& { return c.camera.projection; })
      .FieldAt<float>("field_of_view", [](C& c) -> auto& { return c.camera.field_of_view; })
      .FieldAt<float>("orthographic_size", [](C& c) -> auto& { return c.camera.orthographic_size; })
      .FieldAt<float>("near_plane", [](C& c) -> auto& { return c.camera.near_plane; })
      .FieldAt<float>("far_plane", [](C& c) -> auto& { return c.camera.far_plane; })
      .FieldAt<uint32_t>("culling_mask", [](C& c) -> auto& { return c.camera.culling_mask; })
      .FieldAt<ClearMode>("clear", [](C& c) -> auto& { return c.camera.clear; })
      .FieldAt<Vec4>("clear_color", [](C& c) -> auto& { return c.camera.clear_color; })
      .FieldAt<std::shared_ptr<const Material>>("sky", [](C& c) -> auto& { return c.camera.sky; })
      .FieldAt<Vec4>("viewport", [](C& c) -> auto& { return c.camera.viewport; })
      .FieldAt<float>("depth", [](C& c) -> auto& { return c.camera.depth; })
      .FieldAt<CameraTarget>("target", [](C& c) -> auto& { return c.camera.target; });
}

}  // namespace quillmar

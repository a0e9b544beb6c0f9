#pragma once

// Resources: the scene data under the data root, read by resource path.
//
// A resource path is relative to the data root, with "/" between folders
// and no extension: "templates/Tool Box" is "data/templates/Tool Box.json",
// "sounds/click" is "data/sounds/click.wav" or, synthesised, the recipe
// "data/sounds/click.json". Paths that would leave the data root are errors.
// Each resource is read once and kept.
//
// Kinds of resource other than templates (sounds here; materials, meshes
// and the like in the libraries that define them) are read by a loader that
// is registered for their C++ type; component fields of type
// std::shared_ptr<const T> are then set from data by path.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

#include "engine/component_types.h"
#include "engine/data_error.h"
#include "engine/scene.h"

namespace quillmar {

class AudioClip;
class Engine;

class Resources {
 public:
  Resources(Engine& engine, std::filesystem::path root);
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The file of a resource path with that extension (".json", ".wav");
  // DataError when the path is malformed or leaves the data root.
  std::filesystem::path FileOf(std::string_view resource_path, std::string_view extension) const;
  bool Exists(std::string_view resource_path, std::string_view extension) const;
  // The parsed file; DataError naming the file, and the line for syntax errors.
  Json ReadJson(std::string_view resource_path) const;
  // The bytes of "<path><extension>"; DataError naming the file when missing.
  std::string ReadBytes(std::string_view resource_path, std::string_view extension) const;

  // Reads the resource at a path for Load; throws DataError naming the file
  // and the place when the data is bad.
  template <class T>
  using Loader = std::function<std::shared_ptr<const T>(Resources&, std::string_view resource_path)>;
  // `kind` names the resources in messages ("material"). Registering again
  // replaces the loader and forgets what the old one loaded.
  template <class T>
  void RegisterLoader(std::string kind, Loader<T> loader);
  // The resource of type T at a path, loaded on first use and then kept;
  // DataError when it cannot be loaded or T has no loader.
  template <class T>
  std::shared_ptr<const T> Load(std::string_view resource_path) {
    return std::static_pointer_cast<const T>(Load(ResourceType<T>(), resource_path));
  }
  std::shared_ptr<const void> Load(std::type_index type, std::string_view resource_path);

  // The node tree of "<path>.json", built once: inactive to the frame, it is
  // only copied from (Engine::Instantiate).
  Template LoadTemplate(std::string_view resource_path);
  // Load<AudioClip>: "<path>.wav", else the recipe "<path>.json".
  std::shared_ptr<const AudioClip> LoadClip(std::string_view resource_path);

  // Holds built templates; not part of the running world.
  Scene& templates_scene() { return templates_; }

 private:
  Engine& engine_;
  std::filesystem::path root_;
  Scene templates_{"templates", false};
  std::map<std::string, Template, std::less<>> templates_by_path_;
  std::set<std::string, std::less<>> templates_loading_;  // to report a template inside itself
  struct LoadedKind {
    std::string kind;
    std::function<std::shared_ptr<const void>(Resources&, std::string_view)> load;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> loaded;
  };
  void AddLoader(std::type_index type, std::string kind,
                 std::function<std::shared_ptr<const void>(Resources&, std::string_view)> load);
  std::map<std::type_index, LoadedKind> kinds_;
};

template <class T>
void Resources::RegisterLoader(std::string kind, Loader<T> loader) {
  AddLoader(ResourceType<T>(), std::move(kind),
            [loader = std::move(loader)](Resources& resources,
                                         std::string_view path) -> std::shared_ptr<const void> {
              return loader(resources, path);
            });
}

}  // namespace quillmar

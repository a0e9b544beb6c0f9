#pragma once

// Resources: the scene data under the data root, read by resource path.
//
// A resource path is relative to the data root, with "/" between folders
// and no extension: "templates/Tool Box" is "data/templates/Tool Box.json",
// "sounds/click" is "data/sounds/click.wav" or, synthesised, the recipe
// "data/sounds/click.json". Paths that would leave the data root are errors.
// Each resource is read once and kept.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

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

  // The node tree of "<path>.json", built once: inactive to the frame, it is
  // only copied from (Engine::Instantiate).
  Template LoadTemplate(std::string_view resource_path);
  std::shared_ptr<const AudioClip> LoadClip(std::string_view resource_path);

  // Holds built templates; not part of the running world.
  Scene& templates_scene() { return templates_; }

 private:
  Engine& engine_;
  std::filesystem::path root_;
  Scene templates_{"templates", false};
  std::map<std::string, Template, std::less<>> templates_by_path_;
  std::set<std::string, std::less<>> templates_loading_;  // to report a template inside itself
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

}  // namespace quillmar

/*
 * Turns resource paths into files under the data root and keeps what was loaded from them. Load
 * looks up the kind by C++ type, returns a kept resource if there is one, and otherwise runs the
 * kind's loader, which is handed this object to read its files through. Reads by resource path go
 * through FileOf, which refuses malformed paths. Templates take a separate way, with their own map
 * of finished trees and a set of those still being built. Failures are not remembered, so a later
 * call tries again.
 */
#include "engine/resources.h"

#include <fstream>
#include <sstream>

#include "engine/audio_clip.h"
#include "engine/engine.h"
#include "engine/template_builder.h"

namespace quillmar {
namespace {

// Safe resource paths only: relative, no "." or ".." parts, no empty parts.
bool IsValidResourcePath(std::string_view path) {
  // A backslash separates folders on Windows, so "..\x" would otherwise pass as one harmless name;
  // a null character would cut the name short when it reaches the system.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // The "<=" gives a trailing slash one more round: for "a/" start becomes 2, the size, the part
  // is empty and the path is refused. For "a" start also becomes 2, now past the size, and the
  // loop ends.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string WithoutExceptionTag(std::string message) {
  // nlohmann prefixes "[json.exception.parse_error.101] "
  if (!message.empty() && message.front() == '[') {
    const std::size_t end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

}  // namespace

Resources::Resources(Engine& engine, std::filesystem::path root)
    : engine_(engine), root_(std::move(root)) {
  RegisterLoader<AudioClip>("sound", [](Resources& resources, std::string_view path) {
    std::shared_ptr<const AudioClip> clip;
    // The .wav is tried first, so it wins when a recipe of the same name lies beside it.
    if (resources.Exists(path, ".wav")) {
      const std::string file = std::string(path) + ".wav";
      clip = std::make_shared<AudioClip>(AudioClip::FromWav(resources.ReadBytes(path, ".wav"), file));
    } else if (resources.Exists(path, ".json")) {
      const std::string file = std::string(path) + ".json";
      clip = std::make_shared<AudioClip>(AudioClip::FromRecipe(resources.ReadJson(path), file));
    } else {
      throw DataError(std::string(path), "", "no sound (.wav or .json) of that name");
    }
    return clip;
  });
}

Resources::~Resources() = default;

std::filesystem::path Resources::FileOf(std::string_view resource_path,
                                        std::string_view extension) const {
  if (!IsValidResourcePath(resource_path)) {
    throw DataError(std::string(resource_path), "",
                    "not a resource path (relative, \"/\" between names, no \".\" or \"..\")");
  }
  // The extension is appended as text rather than replaced, so a name with a dot survives:
  // "sounds/v1.2" gives "sounds/v1.2.wav".
  return root_ / (std::string(resource_path) + std::string(extension));
}

bool Resources::Exists(std::string_view resource_path, std::string_view extension) const {
  // Only file system errors are turned into false here; a malformed path still throws from FileOf.
  std::error_code ignored;
  return std::filesystem::is_regular_file(FileOf(resource_path, extension), ignored);
}

std::string Resources::ReadBytes(std::string_view resource_path, std::string_view extension) const {
  const std::filesystem::path path = FileOf(resource_path, extension);
  std::ifstream in(path, std::ios::binary);
  std::error_code ignored;
  // On some systems a directory opens as a stream without error, so it is ruled out separately.
  if (!in || std::filesystem::is_directory(path, ignored)) {
    throw DataError(std::string(resource_path) + std::string(extension), "",
                    "no such file in " + root_.string());
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

Json Resources::ReadJson(std::string_view resource_path) const {
  const std::string text = ReadBytes(resource_path, ".json");
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    throw DataError(std::string(resource_path) + ".json", "", WithoutExceptionTag(error.what()));
  }
}

void Resources::AddLoader(std::type_index type, std::string kind,
                          std::function<std::shared_ptr<const void>(Resources&, std::string_view)> load) {
  // Creates the entry or reuses the old one. Clearing it drops only this map's share of the
  // resources; holders of a shared_ptr keep theirs.
  LoadedKind& entry = kinds_[type];
  entry.kind = std::move(kind);
  entry.load = std::move(load);
  entry.loaded.clear();
}

std::shared_ptr<const void> Resources::Load(std::type_index type, std::string_view resource_path) {
  auto kind = kinds_.find(type);
  if (kind == kinds_.end()) {
    throw DataError(std::string(resource_path), "",
                    std::string("no loader for resources of type ") + type.name());
  }
  auto& loaded = kind->second.loaded;
  if (auto it = loaded.find(resource_path); it != loaded.end()) return it->second;
  // Called only for its check, the result is dropped. Kept paths have all passed it before being
  // stored, so the lookup above may come first.
  FileOf(resource_path, "");  // refuses paths that leave the data root
  std::shared_ptr<const void> resource = kind->second.load(*this, resource_path);
  if (!resource) {
    throw DataError(std::string(resource_path), "", "no " + kind->second.kind + " of that name");
  }
  // The loader may have registered loaders itself, so look the kind up again.
  kinds_.at(type).loaded.emplace(std::string(resource_path), resource);
  return resource;
}

Template Resources::LoadTemplate(std::string_view resource_path) {
  if (auto it = templates_by_path_.find(resource_path); it != templates_by_path_.end()) {
    return it->second;
  }
  const std::string file = std::string(resource_path) + ".json";
  // If building "a" asks for "b" and that asks for "a" again, the inner call finds "a" in the set
  // and throws instead of recursing without end.
  if (templates_loading_.count(resource_path)) {
    throw DataError(file, "", "the template contains itself");
  }
  // Read before the path is marked as loading, so a missing or broken file leaves no mark behind.
  const Json data = ReadJson(resource_path);
  templates_loading_.emplace(resource_path);
  SceneNode* root = nullptr;
  try {
    TemplateBuilder builder(engine_, file);
    root = &builder.BuildNode(data, "", nullptr, templates_);
    builder.ResolveReferences(root, {});
  } catch (...) {
    // Without this a failed template would be reported as containing itself on the next try. The
    // erase goes through find because std::set cannot erase by string_view before C++23.
    templates_loading_.erase(templates_loading_.find(resource_path));
    // root is still null when BuildNode itself threw; it is set when resolving the references
    // failed, and then the finished tree must go.
    if (root) TemplateBuilder::Discard(*root);
    throw;
  }
  templates_loading_.erase(templates_loading_.find(resource_path));
  // Holds a pointer to the one built tree, so repeated calls for a path hand out the same root.
  const Template loaded{root};
  templates_by_path_.emplace(std::string(resource_path), loaded);
  return loaded;
}

std::shared_ptr<const AudioClip> Resources::LoadClip(std::string_view resource_path) {
  return Load<AudioClip>(resource_path);
}

}  // namespace quillmar

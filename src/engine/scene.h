#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillmar {

class SceneNode;

// A set of root nodes that are loaded and unloaded together.
class Scene {
 public:
  Scene(std::string name, bool live) : name_(std::move(name)), live_(live) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  // Whether its nodes take part in the frame (false for loaded templates).
  bool live() const { return live_; }
  std::vector<SceneNode*> RootNodes() const;

 private:
  friend class SceneNode;
  friend class Engine;
  friend class Lifecycle;
  friend class TemplateBuilder;

  std::string name_;
  bool live_;
  std::vector<std::unique_ptr<SceneNode>> roots_;
};

}  // namespace quillmar

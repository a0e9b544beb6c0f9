#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/component_types.h"
#include "engine/data_error.h"

namespace quillmar {

class Engine;
class Scene;
class SceneNode;

// Builds node trees from scene data, and copies node trees. What it builds
// lands in a scene that is not live (the template store), so that no
// component runs before all fields of the tree are set.
class TemplateBuilder {
 public:
  // `file` is the resource path named in errors.
  TemplateBuilder(Engine& engine, std::string file);

  // The node described at `where` of the file, under `parent` or as a root of
  // `staging`. Node paths in fields are resolved against `top` once
  // ResolveReferences runs; with no `top`, their first part names a root.
  SceneNode& BuildNode(const Json& node, const std::string& where, SceneNode* parent,
                       Scene& staging);
  // Sets the node fields of everything built; DataError for a missing node.
  void ResolveReferences(SceneNode* top, const std::vector<SceneNode*>& roots);

  // A copy of `original` and its subtree under `parent` or as a root of
  // `staging`, with node and component fields pointing into the copy.
  static SceneNode& Copy(Engine& engine, const SceneNode& original, SceneNode* parent,
                         Scene& staging);
  // Moves a root of a store scene to `parent` or to the roots of `scene`.
  static void MoveRoot(SceneNode& root, SceneNode* parent, Scene& scene);
  // Deletes a tree of a store scene at once (it never ran).
  static void Discard(SceneNode& root);

 private:
  struct PendingNode {
    std::string path;
    std::string where;
    std::function<void(SceneNode*)> set;
  };

  static SceneNode& CopyTree(Engine& engine, const SceneNode& original, SceneNode* parent,
                             Scene& staging);
  void ReadNodeBody(SceneNode& node, const Json& data, const std::string& where, Scene& staging);
  void ReadComponent(SceneNode& node, const Json& data, const std::string& where);

  Engine& engine_;
  std::string file_;
  std::vector<PendingNode> pending_;
};


}  // namespace quillmar

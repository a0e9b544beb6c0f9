/*
 * Builds node trees from JSON data and copies existing trees. BuildNode creates a node, or copies
 * the template it names, and lets ReadNodeBody fill it in and recurse into the children, with
 * ReadComponent setting component fields. References to nodes are only noted in pending_
 * meanwhile, so ResolveReferences has to run once the nodes they name exist. Copy first duplicates
 * a tree, then remaps references with a map from originals to copies. Trees without a parent are
 * held by the staging scene, from which MoveRoot or Discard can take them.
 */
#include "engine/template_builder.h"

#include <algorithm>
#include <stdexcept>

#include "engine/engine.h"

namespace quillmar {
namespace {

// A key must be listed here to be accepted, so one that BuildNode or ReadNodeBody learns to read
// has to be added.
constexpr std::string_view kNodeKeys[] = {"name",  "template",   "active",  "layer",
                                          "position", "rotation", "scale", "components",
                                          "children"};

bool IsNodeKey(std::string_view key) {
  return std::find(std::begin(kNodeKeys), std::end(kNodeKeys), key) != std::end(kNodeKeys);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// For "/Arm/Hand" the root named Arm is asked for "/Hand", whose leading slash Find skips as an
// empty part. The first root of that name decides, even if only a later one of the same name has
// the rest. A path of slashes alone finds nothing.
SceneNode* FindAmongRoots(const std::vector<SceneNode*>& roots, const std::string& path) {
  const std::size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return nullptr;
  const std::size_t slash = path.find('/', start);
  const std::string first = path.substr(start, slash - start);
  for (SceneNode* root : roots) {
    if (root->name() == first) {
      return slash == std::string::npos ? root : root->Find(std::string_view(path).substr(slash));
    }
  }
  return nullptr;
}

// Pairs the two trees by index, so the components and children of the copy must stand in the order
// of the original, as CopyTree adds them.
void CollectCopyMap(const SceneNode& original, SceneNode& copy, CopyMap& map) {
  map.nodes[&original] = &copy;
  for (std::size_t i = 0; i < original.components().size(); ++i) {
    map.components[original.components()[i].get()] = copy.components()[i].get();
  }
  for (std::size_t i = 0; i < original.children().size(); ++i) {
    CollectCopyMap(*original.children()[i], *copy.children()[i], map);
  }
}

}  // namespace

TemplateBuilder::TemplateBuilder(Engine& engine, std::string file)
    : engine_(engine), file_(std::move(file)) {}

SceneNode& TemplateBuilder::BuildNode(const Json& data, const std::string& where,
                                      SceneNode* parent, Scene& staging) {
  if (!data.is_object()) throw DataError(file_, where, "expected a node (an object)");
  for (const auto& [key, value] : data.items()) {
    if (!IsNodeKey(key)) throw DataError(file_, where, "unknown key " + Quoted(key) + " of a node");
  }
  SceneNode* node = nullptr;
  if (data.contains("template")) {
    const Json& path = data["template"];
    if (!path.is_string()) throw DataError(file_, where + "/template", "expected a resource path");
    Template original;
    // An error in the template's data is reported again at the place that asked for it, with the
    // inner message kept.
    try {
      original = engine_.resources().LoadTemplate(path.get<std::string>());
    } catch (const DataError& inner) {
      throw DataError(file_, where + "/template", inner.what());
    }
    // The node's own keys are read on top of the copy: values given there replace the template's,
    // while components and children are added to the copied ones.
    node = &Copy(engine_, *original.root, parent, staging);
  } else if (parent) {
    node = &parent->CreateChild("Node");
  } else {
    node = new SceneNode(engine_, "Node");
    node->scene_ = &staging;
    staging.roots_.emplace_back(node);
  }

  try {
    ReadNodeBody(*node, data, where, staging);
  } catch (...) {
    if (!parent) Discard(*node);  // a child goes with the root
    throw;
  }
  return *node;
}

// A missing key leaves the member as it is, which is the default for a new node and the template's
// value for a copied one.
void TemplateBuilder::ReadNodeBody(SceneNode& node, const Json& data, const std::string& where,
                                   Scene& staging) {
  const FieldReader reader(file_, where, engine_.resources(), {});
  if (data.contains("name")) FieldCodec<std::string>::Read(data["name"], reader.At("name"), node.name_);
  if (data.contains("active")) FieldCodec<bool>::Read(data["active"], reader.At("active"), node.active_self_);
  if (data.contains("layer")) {
    FieldCodec<int>::Read(data["layer"], reader.At("layer"), node.layer_);
    if (node.layer_ < 0 || node.layer_ > 31) reader.At("layer").Fail("layers are 0 to 31");
  }
  if (data.contains("position")) {
    FieldCodec<Vec3>::Read(data["position"], reader.At("position"), node.local_position_);
  }
  if (data.contains("rotation")) {
    FieldCodec<Quat>::Read(data["rotation"], reader.At("rotation"), node.local_rotation_);
  }
  if (data.contains("scale")) FieldCodec<Vec3>::Read(data["scale"], reader.At("scale"), node.local_scale_);

  if (data.contains("components")) {
    const Json& components = data["components"];
    if (!components.is_array()) throw DataError(file_, where + "/components", "expected a list");
    for (std::size_t i = 0; i < components.size(); ++i) {
      ReadComponent(node, components[i], where + "/components/" + std::to_string(i));
    }
  }
  if (data.contains("children")) {
    const Json& children = data["children"];
    if (!children.is_array()) throw DataError(file_, where + "/children", "expected a list");
    for (std::size_t i = 0; i < children.size(); ++i) {
      // The place grows with the depth, as in "/children/0/components/2", so that an error points
      // at the exact entry.
      BuildNode(children[i], where + "/children/" + std::to_string(i), &node, staging);
    }
  }
}

void TemplateBuilder::ReadComponent(SceneNode& node, const Json& data, const std::string& where) {
  if (!data.is_object()) throw DataError(file_, where, "expected a component (an object)");
  if (!data.contains("type") || !data["type"].is_string()) {
    throw DataError(file_, where, "a component needs a \"type\"");
  }
  const std::string type_name = data["type"].get<std::string>();
  const ComponentType* type = engine_.component_types().Find(type_name);
  // A component of the game in data that programs without the game also
  // read (a sky's scene in a picture of a level) is left out by them.
  if (data.contains("optional") && !data["optional"].is_boolean()) {
    throw DataError(file_, where + "/optional", "expected true or false");
  }
  // The flag excuses only an unknown type; a component of a known type is read in full, and its
  // bad fields still fail.
  if (!type && data.value("optional", false)) return;
  if (!type) throw DataError(file_, where + "/type", "unknown component type " + Quoted(type_name));

  std::unique_ptr<SceneComponent> component = type->create();
  // A reference may name a node that is not built yet, such as a later sibling, so its path and
  // setter are kept for ResolveReferences.
  auto defer = [this](const std::string& path, const std::string& at,
                      std::function<void(SceneNode*)> set) {
    pending_.push_back({path, at, std::move(set)});
  };
  const FieldReader reader(file_, where, engine_.resources(), defer);
  for (const auto& [key, value] : data.items()) {
    if (key == "type" || key == "optional") continue;
    if (key == "enabled") {
      bool enabled = true;
      FieldCodec<bool>::Read(value, reader.At(key), enabled);
      component->enabled_ = enabled;
      continue;
    }
    const ComponentField* field = type->FindField(key);
    if (!field) {
      throw DataError(file_, where + "/" + key,
                      "unknown field " + Quoted(key) + " of component type " + Quoted(type_name));
    }
    field->read(*component, value, reader.At(key));
  }
  // Attached last, with its fields read: until here the component belongs to this function, and an
  // error frees it.
  node.Attach(std::move(component));
}

// With `top` the paths start below that node; without it their first part names a root. The first
// path that leads nowhere throws, and the setters before it have run by then.
void TemplateBuilder::ResolveReferences(SceneNode* top, const std::vector<SceneNode*>& roots) {
  for (PendingNode& pending : pending_) {
    SceneNode* found = top ? top->Find(pending.path) : FindAmongRoots(roots, pending.path);
    if (!found) throw DataError(file_, pending.where, "no node at path '" + pending.path + "'");
    pending.set(found);
  }
  pending_.clear();
}

SceneNode& TemplateBuilder::CopyTree(Engine& engine, const SceneNode& original, SceneNode* parent,
                                     Scene& staging) {
  SceneNode* copy = nullptr;
  if (parent) {
    copy = &parent->CreateChild(original.name_);
  } else {
    copy = new SceneNode(engine, original.name_);
    copy->scene_ = &staging;
    staging.roots_.emplace_back(copy);
  }
  copy->local_position_ = original.local_position_;
  copy->local_rotation_ = original.local_rotation_;
  copy->local_scale_ = original.local_scale_;
  copy->active_self_ = original.active_self_;
  copy->layer_ = original.layer_;
  for (const auto& component : original.components_) {
    // The typeid of the dereferenced pointer is that of the component's actual class, not of
    // SceneComponent, so the copy keeps its full type.
    const ComponentType* type = engine.component_types().Find(typeid(*component));
    if (!type || !type->copy) {
      throw std::logic_error("node \"" + original.PathName() +
                             "\" has a component that cannot be copied (type not registered "
                             "or not copyable)");
    }
    std::unique_ptr<SceneComponent> duplicate = type->copy(*component);
    duplicate->enabled_ = component->enabled_;
    copy->Attach(std::move(duplicate));
  }
  for (const auto& child : original.children_) CopyTree(engine, *child, copy, staging);
  return *copy;
}

SceneNode& TemplateBuilder::Copy(Engine& engine, const SceneNode& original, SceneNode* parent,
                                 Scene& staging) {
  SceneNode* built = nullptr;
  try {
    built = &CopyTree(engine, original, parent, staging);
  } catch (...) {
    // The partial copy is the last root of the store, or the last child.
    auto& holder = parent ? parent->children_ : staging.roots_;
    if (!holder.empty()) holder.pop_back();
    throw;
  }
  SceneNode& copy = *built;
  // The map must cover the whole tree before a field is remapped, since a component may refer to a
  // node or component anywhere in it.
  CopyMap map;
  CollectCopyMap(original, copy, map);
  for (const auto& [from, to] : map.components) {
    // Not checked for null: CopyTree has already refused components whose type is not registered.
    const ComponentType* type = engine.component_types().Find(typeid(*to));
    for (const ComponentField& field : type->fields) {
      if (field.remap) field.remap(*to, map);
    }
  }
  return copy;
}

void TemplateBuilder::MoveRoot(SceneNode& root, SceneNode* parent, Scene& scene) {
  // Holding the pointer here keeps the node alive between its owners; only ownership moves, so
  // references to the node stay valid.
  std::unique_ptr<SceneNode> owned = root.DetachFromOwner();
  if (parent) {
    root.parent_ = parent;
    parent->children_.push_back(std::move(owned));
  } else {
    root.scene_ = &scene;
    scene.roots_.push_back(std::move(owned));
  }
}

// The returned pointer is dropped at once, which deletes the node and its subtree, so `root` must
// not be used afterwards.
void TemplateBuilder::Discard(SceneNode& root) { root.DetachFromOwner(); }

}  // namespace quillmar

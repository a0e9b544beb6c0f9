/*
 * Turns the template table and the product table into materials, shaders and display templates,
 * then derives further looks from them. Load reads the materials first, because the later fields
 * refer to them by name, then the block looks by display tag and last the products. Initialize
 * needs the loaded table: it copies the prebuilt looks, replaces or adds those with computed lines
 * or materials of their own, and prepares the see-through draw calls of each product. Materials
 * are shared by pointer throughout, so one that is to change on its own is copied first.
 */
#include "world/game_templates.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/png.h"
#include "world/look_meshes.h"

namespace quillmar {
namespace {

using Json = nlohmann::ordered_json;

// The render-queue slot of see-through copies that test depth: after the
// ordinary transparent objects.
constexpr int kTransparentZQueue = 3025;

// Working state of one Load call. It refers to the parsed document and the renderer without owning
// them, so it must not outlive them. `materials` starts empty and is filled by Load before the
// first lookup by name.
struct Reader {
  std::string file;
  Renderer& renderer;
  const Json& root;
  std::map<std::string, std::shared_ptr<const Material>> materials;

  [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
    throw GameTemplatesError(file + ": at " + where + ": " + problem);
  }

  // Absent components keep their defaults and those past the fourth are dropped: [0.2, 0.4] gives
  // (0.2, 0.4, 0, 1). Colours may therefore leave out alpha, while a size given with two numbers
  // gets 0 as its third.
  static Vec4 Vector(const Json& value) {
    Vec4 v(0, 0, 0, 1);
    for (size_t i = 0; i < value.size() && i < 4; ++i) v[static_cast<int>(i)] = value[i].get<float>();
    return v;
  }

  std::shared_ptr<Material> ReadMaterial(const std::string& name, const Json& spec) {
    const std::string where = "materials." + name;
    if (!spec.is_object() || !spec.contains("shader")) Fail(where, "a material needs a \"shader\"");
    std::shared_ptr<Material> mat;
    try {
      mat = renderer.NewMaterial(spec["shader"].get<std::string>());
    } catch (const std::exception& e) {
      Fail(where, e.what());
    }
    // Json is the ordered variant, so settings are applied in the order they have in the file. A
    // value of the wrong type throws a JSON exception, which Load turns into a GameTemplatesError.
    for (const auto& [key, value] : spec.items()) {
      if (key == "shader") continue;
      if (key == "render_queue") {
        mat->set_render_queue(value.get<int>());
      } else if (key == "blend") {
        const std::string b = value.get<std::string>();
        // A blend name other than "alpha" and "additive" means opaque; likewise an unlisted cull
        // name below means back.
        mat->set_blend(b == "alpha" ? BlendMode::Alpha : b == "additive" ? BlendMode::Additive : BlendMode::Opaque);
      } else if (key == "cull") {
        const std::string c = value.get<std::string>();
        mat->set_cull(c == "front" ? CullMode::Front : c == "off" ? CullMode::Off : CullMode::Back);
      } else if (key == "depth_write") {
        mat->set_depth_write(value.get<bool>());
      } else if (key == "depth_test") {
        mat->set_depth_test(value.get<bool>());
      } else if (key == "color_write") {
        mat->set_color_write(value.get<bool>());
      } else if (key == "floats") {
        for (const auto& [f, v] : value.items()) mat->properties().SetFloat(f, v.get<float>());
      } else if (value.is_array()) {
        // An array under a key not handled above becomes a vector property of that name, so
        // shaders can have vectors of their own without a change here. Single numbers belong under
        // "floats"; elsewhere they are refused.
        mat->properties().SetVector(key, Vector(value));
      } else {
        Fail(where + "." + key, "not a material setting");
      }
    }
    return mat;
  }

  // Hands out the stored object itself, so two fields that name the same material share it and a
  // change to it would show in both. Initialize copies before it animates one for this reason.
  std::shared_ptr<const quillmar::Material> NamedMaterial(const std::string& name, const std::string& where) const {
    const auto found = materials.find(name);
    if (found == materials.end()) Fail(where, "no material named \"" + name + "\"");
    return found->second;
  }
  std::shared_ptr<const quillmar::Material> Field(const char* field) const {
    if (!root.contains(field) || !root[field].is_string()) Fail(field, "a material name is needed");
    return NamedMaterial(root[field].get<std::string>(), field);
  }

  // The list of template paths `field`, at least `count` of them.
  std::vector<std::string> TemplatePaths(const char* field, std::size_t count) const {
    if (!root.contains(field) || !root[field].is_array()) Fail(field, "a list of template paths is needed");
    const Json& list = root[field];
    // `count` is a minimum: further paths are kept too. Each entry is still checked, and the error
    // carries its index, such as "tutorials[2]".
    if (list.size() < count) {
      Fail(field, std::to_string(count) + " template paths are needed, there are " + std::to_string(list.size()));
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_string() || list[i].get<std::string>().empty()) {
        Fail(std::string(field) + "[" + std::to_string(i) + "]", "a template path is needed");
      }
      paths.push_back(list[i].get<std::string>());
    }
    return paths;
  }

  ControllerLookTemplates ControllerLook(const std::filesystem::path& data_root) const {
    constexpr const char* kField = "customizeController";
    if (!root.contains(kField) || !root[kField].is_object()) Fail(kField, "the controllers' look is needed");
    const Json& spec = root[kField];
    const std::string where = kField;
    // Adds the section's name to the field, so an error reads
    // "customizeController.runButtonMaterial" and can be found in the table.
    auto material = [&](const char* name) {
      if (!spec.contains(name) || !spec[name].is_string()) Fail(where + "." + name, "a material name is needed");
      return NamedMaterial(spec[name].get<std::string>(), where + "." + name);
    };
    ControllerLookTemplates look;
    if (!spec.contains("viveShaderController") || !spec["viveShaderController"].is_string()) {
      Fail(where + ".viveShaderController", "a shader name is needed");
    }
    try {
      look.viveShaderController = renderer.shaders().Get(spec["viveShaderController"].get<std::string>());
    } catch (const std::exception& e) {
      Fail(where + ".viveShaderController", e.what());
    }
    // The mask is optional, but one that is named must load. The table gives its path without the
    // extension: "a/mask" is read from a/mask.png under the data root.
    if (spec.contains("viveTexControllerMask")) {
      const Json& mask = spec["viveTexControllerMask"];
      if (!mask.is_string()) Fail(where + ".viveTexControllerMask", "a texture path is needed");
      std::string problem;
      const std::optional<Image> picture =
          ReadPng(data_root / (mask.get<std::string>() + ".png"), PixelFormat::Rgba8, &problem);
      if (!picture) Fail(where + ".viveTexControllerMask", problem);
      look.viveTexControllerMask = std::make_shared<const Texture>(Texture::FromImage(*picture));
    }
    look.trackpadDefaultMaterial = material("trackpadDefaultMaterial");
    look.cancelButtonMaterial = material("cancelButtonMaterial");
    look.runButtonMaterial = material("runButtonMaterial");
    look.runFastButtonMaterial = material("runFastButtonMaterial");
    look.pauseButtonMaterial = material("pauseButtonMaterial");
    return look;
  }

  TemplateRef Template(const Json& spec, const std::string& where) const {
    auto look = std::make_shared<DisplayTemplate>();
    look->name = spec.value("name", "");
    LookShape shape;
    // Sizes and offsets the table leaves out keep the defaults of LookShape. The try adds the
    // template's place in the table to errors from the shape and direction names, which do not
    // know where they were read.
    try {
      if (spec.contains("body_size")) shape.body_size = Vec3(Vector(spec["body_size"]));
      if (spec.contains("body_offset")) shape.body_offset = Vec3(Vector(spec["body_offset"]));
      for (const Json& m : spec.value("marks", Json::array())) {
        LookMark mark;
        mark.shape = MarkShapeNamed(m.at("shape").get<std::string>());
        mark.face = DirectionNamed(m.at("face").get<std::string>());
        if (m.contains("toward")) mark.toward = DirectionNamed(m["toward"].get<std::string>());
        mark.number = m.value("number", 0);
        shape.marks.push_back(mark);
      }
    } catch (const std::exception& e) {
      Fail(where, e.what());
    }
    look->mesh = BuildLookMesh(shape);
    const Json& mats = spec.value("materials", Json::array());
    if (mats.empty()) Fail(where, "a look needs materials");
    // Order matters: material j is drawn on submesh j, as the draw calls in TransparentDrawCalls
    // show.
    for (const Json& m : mats) look->materials.push_back(NamedMaterial(m.get<std::string>(), where + ".materials"));
    return look;
  }
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GameTemplatesError(path.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A copy of a look's mesh with a submesh of line segments added.
std::shared_ptr<Mesh> WithLines(const Mesh& original, const std::vector<Vec3>& points,
                                const std::vector<uint32_t>& pairs) {
  auto mesh = std::make_shared<Mesh>(original);
  std::vector<Vec3> vertices = mesh->vertices();
  std::vector<Vec3> normals = mesh->normals();
  std::vector<Vec4> uvs = mesh->uvs(0);
  // The pairs count from the first added point, so they are shifted past the mesh's own vertices:
  // with 24 vertices, the pair (0, 3) becomes (24, 27).
  const uint32_t first = static_cast<uint32_t>(vertices.size());
  for (const Vec3& p : points) {
    vertices.push_back(p);
    // Lines get a placeholder normal and texture coordinate to keep these arrays as long as the
    // vertices.
    normals.push_back(Vec3(0, 0, 1));
    uvs.push_back(Vec4(0));
  }
  std::vector<uint32_t> indices;
  for (uint32_t i : pairs) indices.push_back(first + i);
  std::vector<Vec2> uv2;
  for (const Vec4& u : uvs) uv2.push_back(Vec2(u));
  mesh->SetVertices(std::move(vertices));
  mesh->SetNormals(std::move(normals));
  mesh->SetUvs(std::move(uv2));
  // The lines take the index after the last submesh. The existing submeshes keep their numbers,
  // and the material for the lines has to come after theirs.
  mesh->SetIndices(std::move(indices), Topology::Lines, mesh->submesh_count());
  return mesh;
}

// Four corners per depth, each closed into a square outline.
void AddOutline(std::vector<Vec3>& points, std::vector<uint32_t>& pairs, const std::array<Vec2, 4>& corners,
                float depth) {
  // Several outlines can share one list: the indices start at the points already there. They are
  // still local to that list, and WithLines shifts them to the mesh.
  const uint32_t first = static_cast<uint32_t>(points.size());
  for (const Vec2& c : corners) points.push_back(Vec3(c.x, c.y, depth));
  for (uint32_t i = 0; i < 4; ++i) {
    pairs.push_back(first + i);
    // (i + 3) % 4 is the corner before i, so the segments are 0-3, 1-0, 2-1 and 3-2, and the
    // outline closes without a special case.
    pairs.push_back(first + (i + 3) % 4);
  }
}

}  // namespace

std::unique_ptr<GameTemplates> GameTemplates::Load(Renderer& renderer, const std::filesystem::path& data_root) {
  const std::filesystem::path path = data_root / "game" / "GameTemplates.json";
  Json root;
  try {
    root = Json::parse(ReadFile(path));
  } catch (const nlohmann::json::exception& e) {
    throw GameTemplatesError(path.string() + ": " + e.what());
  }
  std::unique_ptr<GameTemplates> t(new GameTemplates(renderer));
  Reader r{path.string(), renderer, root, {}};
  try {
    // Has to run before any Field, NamedMaterial or Template call, since those look names up in
    // this map and fail on a missing one.
    for (const auto& [name, spec] : root.at("materials").items()) r.materials[name] = r.ReadMaterial(name, spec);

    t->blackBackFaceMaterial = r.Field("blackBackFaceMaterial");
    t->conduitLaserMaterial = r.Field("conduitLaserMaterial");
    t->conduitLaserHighlightMaterial = r.Field("conduitLaserHighlightMaterial");
    t->conduitHighlightMaterial = r.Field("conduitHighlightMaterial");
    t->conduitMetalHighlightMaterial = r.Field("conduitMetalHighlightMaterial");
    t->evisceratorMaterial = r.Field("evisceratorMaterial");
    t->evisceratorLineMaterial = r.Field("evisceratorLineMaterial");
    t->millLineMeterial = r.Field("millLineMeterial");
    t->transparentZMaterial = r.Field("transparentZMaterial");
    t->transparentInputMaterial = r.Field("transparentInputMaterial");
    t->transparentOutputMaterial = r.Field("transparentOutputMaterial");
    t->generalFadeMaterial = r.Field("generalFadeMaterial");
    t->selectionNormalMaterial = r.Field("selectionNormalMaterial");
    t->selectionActiveMaterial = r.Field("selectionActiveMaterial");
    t->selectionMovingMaterial = r.Field("selectionMovingMaterial");
    t->selectionGroupMaterial = r.Field("selectionGroupMaterial");
    t->QLaserMaterial = r.Field("QLaserMaterial");
    t->QWelderMaterial = r.Field("QWelderMaterial");
    t->QGuideMaterial = r.Field("QGuideMaterial");
    t->particleMaterial = r.Field("particleMaterial");
    t->standardShader = renderer.shaders().Get(root.at("standardShader").get<std::string>());
    t->standardHighVisShader = renderer.shaders().Get(root.at("standardHighVisShader").get<std::string>());
    t->frameSelectionTemplate = r.Template(root.at("frameSelectionTemplate"), "frameSelectionTemplate");
    t->frameSelectionExtTemplate = r.Template(root.at("frameSelectionExtTemplate"), "frameSelectionExtTemplate");
    t->frameAddTemplate = r.Template(root.at("frameAddTemplate"), "frameAddTemplate");
    t->frameRemoveTemplate = r.Template(root.at("frameRemoveTemplate"), "frameRemoveTemplate");
    t->framePreRemoveTemplate = r.Template(root.at("framePreRemoveTemplate"), "framePreRemoveTemplate");
    t->framePreSelectingTemplate = r.Template(root.at("framePreSelectingTemplate"), "framePreSelectingTemplate");
    t->frameSelectingTemplate = r.Template(root.at("frameSelectingTemplate"), "frameSelectingTemplate");
    t->missingToolTemplate = r.Template(root.at("missingToolTemplate"), "missingToolTemplate");

    const Json& blocks = root.at("prebuiltBlockTemplates");
    for (size_t i = 0; i < blocks.size(); ++i) {
      const std::string where = "prebuiltBlockTemplates[" + std::to_string(i) + "]";
      const int tag = blocks[i].at("tag").get<int>();
      // Tags 0 to 113 pass. The check comes before the casts to size_t, where a negative tag would
      // turn into a huge index.
      if (tag < 0 || tag >= 127 - 13) r.Fail(where, "display tag " + std::to_string(tag) + " out of range");
      // Tags may come in any order and leave gaps: after 4 and then 2 the list has five places,
      // with 0, 1 and 3 empty. Initialize refuses an empty place only where it needs that look. A
      // repeated tag replaces the earlier look.
      if (static_cast<size_t>(tag) >= t->prebuiltBlockTemplates.size()) t->prebuiltBlockTemplates.resize(tag + 1);
      t->prebuiltBlockTemplates[tag] = r.Template(blocks[i], where);
    }
    for (const Json& m : root.at("wallMaterials")) t->wallMaterials.push_back(r.NamedMaterial(m.get<std::string>(), "wallMaterials"));
    t->soundEffectsTemplate = root.at("soundEffectsTemplate").get<std::string>();
    // Keys read with value() may be missing from the table; those read with at() are required, and
    // their absence ends the load.
    t->toolSelectionUI = root.value("toolSelectionUI", "");
    t->speedSelectionUI = root.value("speedSelectionUI", "");
    t->worldEditorUI = root.value("worldEditorUI", "");
    t->levelSettingsTemplate = root.value("levelSettingsTemplate", "");
    t->levelSharingTemplate = root.value("levelSharingTemplate", "");
    t->levelSuccessTemplate = root.value("levelSuccessTemplate", "");
    for (const Json& n : root.at("skyboxNames")) t->skyboxNames.push_back(n.get<std::string>());
    for (const Json& m : root.at("skyboxMaterials")) t->skyboxMaterials.push_back(r.NamedMaterial(m.get<std::string>(), "skyboxMaterials"));
    // SkyMaterial uses the position of a name as the index of its material, so the two lists must
    // be equally long.
    if (t->skyboxNames.size() != t->skyboxMaterials.size()) r.Fail("skyboxMaterials", "one material per sky name");
    t->customizeController = r.ControllerLook(data_root);
    t->eventSystemTemplate = root.value("eventSystemTemplate", "");
    t->tutorials = r.TemplatePaths("tutorials", GameTemplates::kTutorialTexts);
  } catch (const nlohmann::json::exception& e) {
    throw GameTemplatesError(path.string() + ": " + e.what());
  }

  // Products: the looks and masks of the product table.
  const ProductTable table = LoadProductTable(data_root / root.value("products", "products/ProductTable.json"));
  t->products = table.definitions;
  t->shared_definitions = SharedDefinitions(table);
  // Products are added in the order of table.looks, and the three draw call lists of Initialize
  // keep that order, so one index serves all four.
  for (const ProductLook& look : table.looks) {
    auto product = std::make_shared<DisplayTemplate>();
    product->name = look.name;
    product->mesh = BuildLookMesh(ProductLookShape(look));
    // The colour is packed as red, green and blue, eight bits each: 0xFF8000 becomes about (1,
    // 0.5, 0), opaque.
    const Color colour(static_cast<float>((look.colour >> 16) & 0xff) / 255.0f,
                       static_cast<float>((look.colour >> 8) & 0xff) / 255.0f,
                       static_cast<float>(look.colour & 0xff) / 255.0f, 1.0f);
    auto body = renderer.NewMaterial("standard");
    body->set_color(colour);
    auto mark = renderer.NewMaterial("standard");
    // Marks stand out from the body: dark on light colours, light on dark.
    const float light = 0.3f * colour.r + 0.59f * colour.g + 0.11f * colour.b;
    // The weights follow how bright each channel looks to the eye. 0xFF8000 gives about 0.6 and so
    // a dark mark; pure blue gives 0.11 and a light one.
    mark->set_color(light > 0.5f ? Color(0.08f, 0.08f, 0.1f, 1) : Color(0.97f, 0.97f, 0.93f, 1));
    product->materials = {body, mark};
    t->product_templates.push_back(product);
  }
  return t;
}

void GameTemplates::Initialize() {
  // Later calls do nothing, so mat_output_x and mat_rotator_afterglow remain the very objects that
  // the block looks hold.
  if (initialized_) return;
  initialized_ = true;
  // Only the list is copied, the looks stay shared. Replacing an entry below leaves the prebuilt
  // list as loaded, so prebuilt() returns the table's look whatever has been replaced so far.
  blockTemplates = prebuiltBlockTemplates;
  const auto prebuilt = [&](size_t tag) -> const DisplayTemplate& {
    if (tag >= prebuiltBlockTemplates.size() || !prebuiltBlockTemplates[tag]) {
      throw GameTemplatesError("the template table has no look for display tag " + std::to_string(tag));
    }
    return *prebuiltBlockTemplates[tag];
  };
  // Makes room for places 12, 27 and 30, which are filled below and may lie beyond the table's
  // highest tag. A longer list is not cut.
  if (blockTemplates.size() < 31) blockTemplates.resize(31);

  // Conduits: the laser square at two depths in front of the lens; the
  // powered one lit up.
  {
    const DisplayTemplate& conduit = prebuilt(4);
    std::vector<Vec3> points;
    const float pi = std::numbers::pi_v<float>;
    for (float a : {0.0f, pi / 2, pi, 3 * pi / 2}) {
      points.push_back(Vec3(0.3f * std::sin(a), 0.3f * std::cos(a), 0.44f));
      points.push_back(Vec3(0.3f * std::sin(a), 0.3f * std::cos(a), 0.25f));
    }
    std::vector<uint32_t> pairs;
    for (uint32_t depth = 0; depth < 2; ++depth) {
      for (uint32_t i = 0; i < 4; ++i) {
        // Points alternate between the depths, even indices at 0.44 and odd at 0.25. For depth 0
        // the segments are 0-6, 2-0, 4-2 and 6-4; for depth 1 each index is one higher.
        pairs.push_back(i * 2 + depth);
        pairs.push_back(((i + 3) % 4) * 2 + depth);
      }
    }
    const std::shared_ptr<const Mesh> mesh = WithLines(*conduit.mesh, points, pairs);
    auto plain = std::make_shared<DisplayTemplate>();
    plain->name = conduit.name;
    plain->mesh = mesh;
    // With two submeshes in the conduit's mesh the laser lines are submesh 2, so their material
    // must stand third. A look with a single material repeats it to keep that place.
    plain->materials = {conduit.materials.at(0), conduit.materials.size() > 1 ? conduit.materials[1] : conduit.materials[0],
                        conduitLaserMaterial};
    blockTemplates[4] = plain;
    auto powered = std::make_shared<DisplayTemplate>();
    powered->name = conduit.name + " powered";
    // Both states use the same mesh and differ in their materials alone, so a change to the
    // laser's shape reaches places 4 and 12 together.
    powered->mesh = mesh;
    powered->materials = {conduitMetalHighlightMaterial, conduitHighlightMaterial, conduitLaserHighlightMaterial};
    blockTemplates[12] = powered;
  }

  // Eviscerator and miller: tunnels of outlines going into the block.
  {
    const DisplayTemplate& eviscerator = prebuilt(9);
    std::vector<Vec3> tunnel_points, mill_points;
    std::vector<uint32_t> tunnel_pairs, mill_pairs;
    for (int i = 1; i <= 5; ++i) {
      const float fi = static_cast<float>(i);
      const float d = fi / 5.1f * 0.9f + 0.5f;
      // Dividing by 5.1 rather than 5 keeps the base of the power above zero at i = 5. The half
      // width shrinks from about 0.42 at depth 0.68 to 0.11 at depth 1.38, so the last outline is
      // still a square.
      const float c = 0.45f * std::pow(1.0f - fi / 5.1f, 0.35f);
      AddOutline(tunnel_points, tunnel_pairs, {Vec2(c, c), Vec2(-c, c), Vec2(-c, -c), Vec2(c, -c)}, d);
      const float dm = fi / 5.9f * 0.9f + 0.5f;
      const float h = 0.5612712f;
      // Only the right edge moves inwards with depth, from about 0.27 to -0.34; it stays right of
      // the fixed edge at -0.47, so the outline never turns over.
      AddOutline(mill_points, mill_pairs, {Vec2(0.92f - dm, h), Vec2(-0.47f, h), Vec2(-0.47f, -h), Vec2(0.92f - dm, -h)}, dm);
    }
    // The eviscerator's body keeps one submesh: the tunnel is its second.
    Mesh body;
    body.SetVertices(eviscerator.mesh->vertices());
    body.SetNormals(eviscerator.mesh->normals());
    std::vector<Vec2> uvs;
    for (const Vec4& u : eviscerator.mesh->uvs(0)) uvs.push_back(Vec2(u));
    body.SetUvs(std::move(uvs));
    // Vertices are taken over whole but only the first submesh's triangles, so WithLines puts the
    // lines at submesh 1. It works on a copy, which lets `body` serve both the eviscerator and the
    // miller.
    body.SetIndices(eviscerator.mesh->submesh(0).indices, Topology::Triangles, 0);
    auto evisc = std::make_shared<DisplayTemplate>();
    evisc->name = eviscerator.name;
    evisc->mesh = WithLines(body, tunnel_points, tunnel_pairs);
    evisc->materials = {evisceratorMaterial, evisceratorLineMaterial};
    blockTemplates[9] = evisc;
    auto miller = std::make_shared<DisplayTemplate>();
    miller->name = "miller";
    miller->mesh = WithLines(body, mill_points, mill_pairs);
    miller->materials = {evisceratorMaterial, millLineMeterial};
    blockTemplates[30] = miller;
  }

  // The output X flashes through a material of its own.
  {
    auto x = std::make_shared<DisplayTemplate>(prebuilt(24));
    // Copying the template still shares its materials, hence the copy of the material as well:
    // flashing the shared one would show in other looks that name it. The member and the look hold
    // the same object, so a change through mat_output_x is seen on the block.
    mat_output_x = x->materials.at(0)->Copy();
    x->materials[0] = mat_output_x;
    blockTemplates[24] = x;
  }
  // The afterglow of a rotator fades through a material of its own.
  {
    auto glow = std::make_shared<DisplayTemplate>(prebuilt(26));
    glow->name = "rotator afterglow";
    mat_rotator_afterglow = glow->materials.at(0)->Copy();
    // Keeps the emission at full glow as the reference for the fade, since the material's own
    // value is what changes. Without an emission colour it is opaque black.
    mat_rotator_afterglow_color =
        mat_rotator_afterglow->properties().GetVector(property::kEmissionColor).value_or(Color(0, 0, 0, 1));
    glow->materials[0] = mat_rotator_afterglow;
    blockTemplates[27] = glow;
  }

  transparent_drawcalls.clear();
  transp_play_input_drawcalls.clear();
  transp_play_output_drawcalls.clear();
  for (const TemplateRef& product : product_templates) {
    // An empty product still gets an empty list, which keeps the index of the products behind it
    // right.
    transparent_drawcalls.push_back(product ? TransparentDrawCalls(*product, nullptr) : std::vector<DrawCall>{});
  }
  // Copies of a base share one material per distinct colour within a table.
  for (const TemplateRef& product : product_templates) {
    transp_play_input_drawcalls.push_back(product ? TransparentDrawCalls(*product, transparentInputMaterial)
                                                  : std::vector<DrawCall>{});
  }
  for (const TemplateRef& product : product_templates) {
    transp_play_output_drawcalls.push_back(product ? TransparentDrawCalls(*product, transparentOutputMaterial)
                                                   : std::vector<DrawCall>{});
  }
}

std::vector<DrawCall> GameTemplates::TransparentDrawCalls(const DisplayTemplate& look,
                                                          const std::shared_ptr<const Material>& base) {
  std::vector<DrawCall> calls;
  const int submeshes = look.mesh->submesh_count();
  // The depth material covers each submesh before the colours are added: two submeshes with two
  // materials give four calls, depth 0, depth 1, colour 0, colour 1.
  for (int j = 0; j < submeshes; ++j) calls.push_back({transparentZMaterial, j, false, false});
  for (size_t j = 0; j < look.materials.size(); ++j) {
    std::shared_ptr<const Material> mat;
    // Without a base, each material gets its own half-opaque version. With one, the base supplies
    // the look and the product only its colour, at alpha 0.3.
    if (!base) {
      mat = GetTransparentVersion(look.materials[j], true);
    } else {
      const Color c(Vec3(look.materials[j]->color()), 0.3f);
      // The cache follows the base, so input and output copies of the same colour stay apart.
      // Colours must match exactly; as Load gives marks one of two colours, these need at most two
      // materials per table.
      auto& cache = base == transparentInputMaterial ? input_by_colour_ : output_by_colour_;
      for (const auto& [colour, made] : cache) {
        if (colour == c) mat = made;
      }
      if (!mat) {
        auto copy = base->Copy();
        copy->set_color(c);
        cache.emplace_back(c, copy);
        mat = copy;
      }
    }
    calls.push_back({mat, static_cast<int>(j), false, false});
  }
  return calls;
}

std::shared_ptr<const Material> GameTemplates::GetTransparentVersion(const std::shared_ptr<const Material>& mat,
                                                                     bool uses_z_buffer) {
  // Only materials of the standard shader are converted, since the copy takes over just colour and
  // texture. Others, and null, come back unchanged.
  if (!mat || mat->shader() != standardShader) return mat;
  const auto found = mat_transp_cache_.find(mat.get());
  if (found != mat_transp_cache_.end()) return found->second.second;
  auto copy = generalFadeMaterial->Copy();
  copy->set_color(Color(Vec3(mat->color()), 0.5f));
  std::shared_ptr<const Texture> texture = mat->properties().GetTexture(property::kMainTexture);
  // A material without a main texture lends its metallic gloss texture instead, and one with
  // neither leaves the copy with what generalFadeMaterial has.
  if (!texture) texture = mat->properties().GetTexture("metallic_gloss_texture");
  if (texture) copy->set_main_texture(texture);
  if (uses_z_buffer) copy->set_render_queue(kTransparentZQueue);
  // The original is stored beside its copy to keep it alive. The key is its address, which could
  // otherwise be reused by a new material that would then get the wrong copy.
  mat_transp_cache_[mat.get()] = {mat, copy};
  return copy;
}

// Made on first use and kept across scene loads, so one parent serves every scene. It is inactive,
// and so are the copies placed under it. AttachEngine must have been called before the first use.
SceneNode& GameTemplates::GetTemplateParent() {
  if (template_parent_) return *template_parent_;
  if (engine_ == nullptr) throw std::logic_error("the template table has no engine for its template copies");
  SceneNode& parent = engine_->CreateNode("template parent");
  parent.KeepAcrossSceneLoads();
  parent.SetActive(false);
  template_parent_ = &parent;
  return parent;
}

bool GameTemplates::IsValidBkgndName(const std::string& name) const {
  for (const std::string& n : skyboxNames) {
    if (n == name) return true;
  }
  return false;
}

// Names are compared exactly, and the first match wins. An unknown name gives null, which the
// caller has to handle; IsValidBkgndName asks the same question beforehand.
std::shared_ptr<const Material> GameTemplates::SkyMaterial(const std::string& name) const {
  for (size_t i = 0; i < skyboxNames.size(); ++i) {
    if (skyboxNames[i] == name) return skyboxMaterials[i];
  }
  return nullptr;
}

}  // namespace quillmar

/*
 * Loads the game's template table through a headless renderer and checks what is built from it:
 * block looks, see-through products, skies and the hidden holder for templates. Load reads the
 * JSON and throws GameTemplatesError when an entry is wrong, while Initialize derives the block
 * looks that need extra meshes or private materials. The error tests write altered tables to a
 * temporary directory, and the last test renders a stage to see what is really drawn.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/render/render_backend.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_data.h"
#include "engine/render/render_components.h"
#include "world/game_templates.h"
#include "world/stage_fixture.h"
#include "levels/settings.h"

namespace quillmar {
namespace {

// The order of the members matters: the renderer refers to the backend and the templates are
// loaded through the renderer, so each is built after what it needs and destroyed before it.
class GameTemplatesTest : public ::testing::Test {
 protected:
  std::unique_ptr<RenderBackend> backend_ = CreateHeadlessBackend({16, 16});
  Renderer renderer_{*backend_};
  std::unique_ptr<GameTemplates> templates_ = GameTemplates::Load(renderer_, DefaultResourcesDir());
};

TEST_F(GameTemplatesTest, InitializeReplacesOnlyThePreparedEntries) {
  GameTemplates& t = *templates_;
  t.Initialize();
  ASSERT_EQ(t.blockTemplates.size(), t.prebuiltBlockTemplates.size());
  for (size_t i = 0; i < t.blockTemplates.size(); ++i) {
    // The display tags whose look Initialize builds anew. A tag that gains or loses a prepared
    // look has to be changed here too.
    const bool prepared = i == 4 || i == 9 || i == 12 || i == 24 || i == 27 || i == 30;
    if (prepared) {
      EXPECT_NE(t.blockTemplates[i], t.prebuiltBlockTemplates[i]) << "tag " << i;
    } else {
      // These entries point to the very same template as the prebuilt table, so a change made
      // through one shows in the other.
      EXPECT_EQ(t.blockTemplates[i], t.prebuiltBlockTemplates[i]) << "tag " << i;
      EXPECT_TRUE(t.blockTemplates[i]) << "every display tag has a look: " << i;
    }
  }
  // The conduits share a mesh with the laser square added as lines.
  EXPECT_EQ(t.blockTemplates[4]->mesh, t.blockTemplates[12]->mesh);
  const Mesh& conduit = *t.blockTemplates[4]->mesh;
  EXPECT_EQ(conduit.vertices().size(), t.prebuiltBlockTemplates[4]->mesh->vertices().size() + 8);
  EXPECT_EQ(conduit.submesh(conduit.submesh_count() - 1).topology, Topology::Lines);
  // Lines take two indices per segment, so 16 indices are 8 segments over the 8 added vertices.
  EXPECT_EQ(conduit.submesh(conduit.submesh_count() - 1).indices.size(), 16u);
  // Checked access makes a list without a third material fail here rather than read past its end.
  EXPECT_EQ(t.blockTemplates[12]->materials.at(2), t.conduitLaserHighlightMaterial);
  // Eviscerator and miller: five outlines of four segments.
  for (int tag : {9, 30}) {
    const Mesh& mesh = *t.blockTemplates[static_cast<size_t>(tag)]->mesh;
    ASSERT_EQ(mesh.submesh_count(), 2);
    // Two indices per segment: 5 x 4 x 2 = 40.
    EXPECT_EQ(mesh.submesh(1).indices.size(), 40u) << tag;
  }
  EXPECT_EQ(t.blockTemplates[30]->materials.at(1), t.millLineMeterial);
  // Private materials of the flashing X and the afterglow.
  EXPECT_EQ(t.blockTemplates[24]->materials[0], t.mat_output_x);
  // The prebuilt look must keep its own material, or changing the flashing one would alter it as
  // well.
  EXPECT_NE(t.prebuiltBlockTemplates[24]->materials[0], t.mat_output_x);
  EXPECT_EQ(t.blockTemplates[27]->materials[0], t.mat_rotator_afterglow);
  // See-through products: a depth pass per submesh, then one per material.
  ASSERT_EQ(t.transparent_drawcalls.size(), t.product_templates.size());
  const auto& calls = t.transp_play_input_drawcalls[1];
  // Calls 0 and 1 are the depth passes and calls 2 and 3 the coloured ones, so calls[2] goes with
  // the product's first material: same red, but alpha 0.3.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].mat, t.transparentZMaterial);
  EXPECT_FALSE(calls[2].cast_shadows);
  EXPECT_FLOAT_EQ(calls[2].mat->color().a, 0.3f);
  EXPECT_FLOAT_EQ(calls[2].mat->color().r, t.product_templates[1]->materials[0]->color().r);
}

TEST_F(GameTemplatesTest, TransparentVersionsAreMadeOncePerStandardMaterial) {
  GameTemplates& t = *templates_;
  // A material with another shader comes back as it is, so callers must not assume they received a
  // copy they may change.
  EXPECT_EQ(t.GetTransparentVersion(t.QLaserMaterial, true), t.QLaserMaterial) << "not the standard shader";
  const auto standard = t.product_templates[1]->materials[0];
  const auto faded = t.GetTransparentVersion(standard, true);
  EXPECT_NE(faded, standard);
  // The second request returns the same object, so anything changed on a faded material shows
  // wherever it is used.
  EXPECT_EQ(t.GetTransparentVersion(standard, true), faded);
  EXPECT_FLOAT_EQ(faded->color().a, 0.5f);
  EXPECT_EQ(faded->render_queue(), 3025);
  EXPECT_TRUE(faded->transparent());
}

TEST_F(GameTemplatesTest, SkiesAreKnownByTheirNames) {
  EXPECT_TRUE(templates_->IsValidBkgndName("Dusk"));
  EXPECT_FALSE(templates_->IsValidBkgndName("dusk"));
  EXPECT_NE(templates_->SkyMaterial("Red"), nullptr);
}

TEST(GameTemplatesData, AMissingMaterialIsNamedInTheError) {
  // The process id keeps test programs running at the same time out of each other's files.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("templates_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "game");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before Load reads it.
  std::ofstream(dir / "game" / "GameTemplates.json")
      << R"({"materials": {"m": {"shader": "standard"}}, "blackBackFaceMaterial": "nope"})";
  auto backend = CreateHeadlessBackend({16, 16});
  Renderer renderer(*backend);
  try {
    GameTemplates::Load(renderer, dir);
    // Reached only if Load did not throw. The message must name both the entry and the material it
    // asked for.
    FAIL() << "loaded";
  } catch (const GameTemplatesError& e) {
    EXPECT_NE(std::string(e.what()).find("blackBackFaceMaterial"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"nope\""), std::string::npos) << e.what();
  }
}

// The real table with one entry changed: a missing or short list of
// tutorial texts, or a controllers' look without its materials, is an
// error that names the entry.
TEST(GameTemplatesData, TheTutorialTextsAndTheControllersLookAreNamedWhenWrong) {
  std::ifstream in(DefaultResourcesDir() / "game" / "GameTemplates.json");
  const nlohmann::ordered_json real = nlohmann::ordered_json::parse(in);
  // Each row damages one entry, and named is the path the error has to give. Erasing index 21
  // leaves the 21 texts of the row's name, one too few, while the row with a number in place of a
  // path must point to the element, not just the list.
  struct Row {
    const char* what;
    std::function<void(nlohmann::ordered_json&)> change;
    const char* named;
  } rows[] = {
      {"no texts", [](nlohmann::ordered_json& t) { t.erase("tutorials"); }, "tutorials"},
      {"21 texts", [](nlohmann::ordered_json& t) { t["tutorials"].erase(21); }, "tutorials"},
      {"a text that is no path", [](nlohmann::ordered_json& t) { t["tutorials"][3] = 7; }, "tutorials[3]"},
      {"no look", [](nlohmann::ordered_json& t) { t.erase("customizeController"); }, "customizeController"},
      {"a look without its run icon",
       [](nlohmann::ordered_json& t) { t["customizeController"].erase("runButtonMaterial"); },
       "customizeController.runButtonMaterial"},
  };
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("entries_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "game");
  // The table is loaded from this directory instead of the real one, so the product files must be
  // there as well. Overwriting lets the copy succeed over leftovers.
  std::filesystem::copy(DefaultResourcesDir() / "products", dir / "products",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  auto backend = CreateHeadlessBackend({16, 16});
  Renderer renderer(*backend);
  for (const Row& row : rows) {
    // Every row starts from the real table again, so one row's damage cannot cause the next row's
    // error.
    nlohmann::ordered_json changed = real;
    row.change(changed);
    std::ofstream(dir / "game" / "GameTemplates.json") << changed.dump();
    try {
      GameTemplates::Load(renderer, dir);
      // Unlike FAIL, this does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << row.what << ": loaded";
    } catch (const GameTemplatesError& e) {
      // The closing colon makes the match exact: an error at tutorials[3] would not pass for one
      // at tutorials.
      EXPECT_NE(std::string(e.what()).find(std::string("at ") + row.named + ":"), std::string::npos)
          << row.what << ": " << e.what();
    }
  }
  // The unchanged table must load from the same directory, which shows that the errors above came
  // from the changes and not from a file missing in the copy.
  std::ofstream(dir / "game" / "GameTemplates.json") << real.dump();
  const std::unique_ptr<GameTemplates> loaded = GameTemplates::Load(renderer, dir);
  EXPECT_EQ(loaded->tutorials.size(), GameTemplates::kTutorialTexts);
  EXPECT_NE(loaded->customizeController.runButtonMaterial, nullptr);
  EXPECT_FALSE(loaded->eventSystemTemplate.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

using TemplateParent = testing::StageTest;

TEST_F(TemplateParent, NothingUnderItIsShownAndItOutlivesSceneLoads) {
  RegisterRenderData(stage_->engine(), stage_->renderer());  // mesh renderers can be copied
  GameTemplates& t = stage_->templates();
  SceneNode& parent = t.GetTemplateParent();
  // Compares addresses: a second call must return the existing node, not make another.
  EXPECT_EQ(&t.GetTemplateParent(), &parent) << "made once";
  EXPECT_FALSE(parent.active_self());

  // A bright box at the model's origin, as a template to copy: hidden too.
  SceneNode& original = parent.CreateChild("red box");
  auto& look = original.AddComponent<MeshRendererComponent>();
  look.mesh = std::make_shared<Mesh>(MakeBox(Vec3(1.2f)));
  auto red = stage_->renderer().NewMaterial("unlit_color");
  red->set_color(Color(1, 0, 0, 1));
  look.materials = {red};

  const Image empty = stage_->Render(0);
  // The copy is itself active, so only its inactive parent can hide it. The Ref is tested again
  // after the scene load to see whether the node still exists.
  Ref<SceneNode> hidden = &stage_->engine().Instantiate(original, &parent);
  ASSERT_TRUE(hidden->active_self());
  const auto [x, y] = PixelAt(Vec3(0, 0, 0));
  // The same pixel is compared with the earlier picture, so the test does not depend on the
  // background's colour.
  const Image with_hidden = stage_->Render(0);
  EXPECT_EQ(with_hidden.At(x, y).r, empty.At(x, y).r) << "not drawn under the holder";

  // Without a parent the copy is drawn, which also proves that the pixel checked above is one the
  // box would cover.
  stage_->engine().Instantiate(original);
  const Pixel p = stage_->Render(0).At(x, y);
  EXPECT_GT(p.r, 200) << "the same copy elsewhere is drawn";
  EXPECT_LT(p.g, 40);

  stage_->engine().LoadScene("Bkgnd Red");
  // Frames of zero length let the engine carry out the load without advancing time.
  stage_->engine().RunFrame(0);
  stage_->engine().RunFrame(0);
  EXPECT_TRUE(hidden) << "kept across the scene load";
  EXPECT_EQ(&t.GetTemplateParent(), &parent);
}

}  // namespace
}  // namespace quillmar

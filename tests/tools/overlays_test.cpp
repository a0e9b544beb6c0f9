// The pool of ghost objects and the World's frame the tools work in.

#include <gtest/gtest.h>

#include "engine/render/render_components.h"
#include "sim/blocks.h"
#include "tools/gray_tool.h"
#include "tools_fixture.h"

namespace quillmar {
namespace {

using testing::ToolsTest;

// Some tests drive a pool of their own through PoolFrame; others use the one the tools share,
// ToolBase::overlays, which has to be activated first and put away at the end.
class Overlays : public ToolsTest {
 protected:
  // A ghost template under the template table's hidden holder.
  Overlay& Template(const std::string& name) {
    SceneNode& node = stage_templates().GetTemplateParent().CreateChild(name);
    auto& renderer = node.AddComponent<MeshRendererComponent>();
    // Both flags are on in the template, so that a copy which casts but does not receive shadows
    // shows that the pool changed it.
    renderer.shadows = ShadowFlags{true, true};
    return node.AddComponent<Overlay>();
  }
  GameTemplates& stage_templates() { return *World::services.game_templates; }

  // One frame of the pool: each template placed at its position, in order.
  std::vector<Ref<Overlay>> PoolFrame(OverlayList& pool, const std::vector<std::pair<Overlay*, Vec3>>& asked) {
    // Overlays are handed out between BeginFrame and Done; outside them NextOverlay gives null,
    // which the loop below would dereference.
    pool.BeginFrame();
    std::vector<Ref<Overlay>> handed;
    for (const auto& [from, position] : asked) {
      Overlay* overlay = pool.NextOverlay(*from);
      overlay->SetPosition(position, kIdentityQuat);
      // Kept as Refs, which become empty when the pool destroys an overlay; that is how the tests
      // tell a rebuilt ghost from a moved one.
      handed.emplace_back(overlay);
    }
    pool.Done();
    // Dropped overlays are really gone after an engine frame; until then they are merely inactive.
    Frames();
    return handed;
  }
};

TEST_F(Overlays, TheSameTemplateInItsPlaceIsMovedOthersAreRebuiltTheRestGo) {
  Overlay& a = Template("ghost a");
  Overlay& b = Template("ghost b");
  OverlayList pool;
  EXPECT_EQ(pool.NextOverlay(a), nullptr) << "outside a frame nothing is handed out";

  const auto first = PoolFrame(pool, {{&a, Vec3(1, 0, 0)}, {&b, Vec3(2, 0, 0)}});
  ASSERT_TRUE(first[0] && first[1]);
  EXPECT_EQ(first[0]->node().parent(), pool.parent());
  EXPECT_EQ(pool.parent()->parent(), &world().node()) << "in the World's frame";
  EXPECT_EQ(first[0]->node().local_scale(), Vec3(OverlayList::kGhostScale));
  EXPECT_FALSE(first[0]->node().GetComponent<MeshRendererComponent>()->shadows.receive);
  EXPECT_TRUE(first[0]->node().GetComponent<MeshRendererComponent>()->shadows.cast);

  const auto moved = PoolFrame(pool, {{&a, Vec3(3, 0, 0)}, {&b, Vec3(4, 0, 0)}});
  EXPECT_EQ(moved[0].get(), first[0].get()) << "moved, not rebuilt";
  EXPECT_EQ(moved[1].get(), first[1].get());
  // The position given is local to the pool's parent, and so counts in cells of the World, not in
  // metres of the room.
  EXPECT_EQ(moved[0]->node().local_position(), Vec3(3, 0, 0));

  // Matching goes by place in the order of asking, not by template. Both templates are asked for
  // again, but each in the other's place, so neither ghost is reused.
  const auto swapped = PoolFrame(pool, {{&b, Vec3(1, 0, 0)}, {&a, Vec3(2, 0, 0)}});
  EXPECT_FALSE(first[0]) << "each place's template changed: rebuilt";
  EXPECT_FALSE(first[1]);
  EXPECT_EQ(swapped[0]->overlay_template.get(), &b);
  EXPECT_EQ(swapped[1]->overlay_template.get(), &a);

  pool.BeginFrame();
  // The first place already holds a ghost of b from the swap, so it is handed out again; the
  // second place, a ghost of a, is not asked for and goes at Done.
  Overlay* kept = pool.NextOverlay(b);
  pool.Done();
  EXPECT_EQ(kept, swapped[0].get());
  EXPECT_FALSE(swapped[1]->node().active_self()) << "the one not asked for is gone from this frame's picture";
  Frames();
  EXPECT_FALSE(swapped[1]);
  EXPECT_EQ(pool.list().size(), 1u);
  EXPECT_EQ(pool.NextOverlay(b), nullptr) << "the frame is over";
}

TEST_F(Overlays, ThePoolFollowsTheWorldOnDisplay) {
  Overlay& a = Template("ghost");
  OverlayList pool;
  const auto before = PoolFrame(pool, {{&a, Vec3(0)}});
  // The pool outlives the World it hung its ghosts in. Its next frame has to find the new World
  // and build there, because the old ghosts went with the old one.
  World& rebuilt = World::ReloadWorld();
  const auto after = PoolFrame(pool, {{&a, Vec3(0)}});
  EXPECT_EQ(pool.parent()->parent(), &rebuilt.node());
  EXPECT_FALSE(before[0]);
  ASSERT_TRUE(after[0]);
}

// The World moved, turned a quarter about up and scaled to a tenth: the
// hand over cell (2, 0, 0) is at that cell in the tools' frame, a ghost put
// there shows at the hand, and a sound of that cell plays there.
TEST_F(Overlays, PositionsAndTurnsAreTakenInTheWorldsFrame) {
  SceneNode& w = world().node();
  const Quat quarter = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  w.set_position(Vec3(1, 2, 3));
  w.set_rotation(quarter);
  w.set_local_scale(Vec3(0.1f));
  // Cell (2, 0, 0) at a tenth of the size is (0.2, 0, 0); the quarter turn takes it to (0, 0,
  // -0.2), and with the World's position it comes to (1, 2, 2.8).
  const Vec3 over_cell = Vec3(1, 2, 3) + quarter * Vec3(0.2f, 0, 0);
  const Quat turn_in_world = glm::angleAxis(glm::radians(30.0f), Vec3(1, 0, 0));
  hand(1).position = over_cell;
  // The World's turn comes first and the hand's own 30 degrees after it, so GetRot must take the
  // quarter turn off again and leave the 30 degrees.
  hand(1).rotation = quarter * turn_in_world;
  Frames(3);

  const Vec3 cell = ToolBase::GetPos(controller(1));
  EXPECT_NEAR(glm::distance(cell, Vec3(2, 0, 0)), 0, 1e-4f) << cell.x << " " << cell.y << " " << cell.z;
  const Quat r = ToolBase::GetRot(controller(1));
  // A quaternion and its negative are the same turn, so the dot product may come out as 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(r, turn_in_world)), 1, 1e-5f);
  EXPECT_EQ(ToolBase::CellAt(cell), Int3(2, 0, 0));

  Overlay& ghost = Template("ghost");
  // Creates the shared pool, so it must come before ToolBase::overlays is used. The pool is static
  // and would stay for later tests without the matching DeactivateOverlays.
  ToolBase::ActivateOverlays();
  ToolBase::overlays->BeginFrame();
  Overlay* shown = ToolBase::OverlayPointer(Vec3(2, 0, 0), kIdentityQuat, &ghost);
  ToolBase::overlays->Done();
  ASSERT_NE(shown, nullptr);
  // The ghost was placed by cell, but this compares its position in the room with the hand's.
  EXPECT_NEAR(glm::distance(shown->node().position(), over_cell), 0, 1e-5f);

  Vec3 heard(0);
  // Stands in for the sound service and keeps the position it is given. PlayAtBlock must have
  // turned the cell into a place in the room by then.
  World::services.play_3d = [&](std::string_view, Vec3 position, float blend, float delay) {
    heard = position;
    EXPECT_EQ(blend, 1.0f);
    EXPECT_EQ(delay, 0.0f);
  };
  ToolBase::PlayAtBlock("Remove Block", Int3(2, 0, 0));
  EXPECT_NEAR(glm::distance(heard, over_cell), 0, 1e-5f);
  ToolBase::DeactivateOverlays();
}

// A block tool's ghost is made once from the look of its block and kept
// under the template table's holder; the tool in the hand takes that look.
// A kind without a look is made from the tool's own first child.
TEST_F(Overlays, ABlockToolsGhostIsMadeOnceFromItsBlocksLook) {
  class BlockKindTool : public ToolBase {
   public:
    // Its answer does not matter here: the test calls the set-up directly and runs no frames with
    // these tools.
    bool HandleHover(Controller&) override { return false; }
  };
  // Entry() finds the GrayTool on the tool's own node. The child is the look in the hand: it takes
  // on the block's mesh if the kind has one, and is otherwise what the ghost is copied from.
  const auto make_tool = [&](const std::string& name) -> BlockKindTool& {
    SceneNode& node = engine().CreateNode(name);
    node.AddComponent<GrayTool>();
    node.CreateChild("in the hand").AddComponent<MeshRendererComponent>();
    return node.AddComponent<BlockKindTool>();
  };
  GameTemplates& templates = stage_templates();
  const TemplateRef& conveyor = templates.blockTemplates[ConveyorBlock::TAG];
  ASSERT_TRUE(conveyor);

  BlockKindTool& tool = make_tool("conveyor tool");
  tool.InitializeFromBlockType(ConveyorBlock::TAG);
  Overlay* ghost = tool.Entry()->toolTemplate;
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->node().name(), "toolTemplate1");
  // The ghost hangs under the shared holder rather than under the tool, which is what lets a
  // second tool of the same kind use it too.
  EXPECT_EQ(ghost->node().parent(), &templates.GetTemplateParent());
  EXPECT_EQ(ghost->node().GetComponent<MeshRendererComponent>()->mesh, conveyor->mesh);
  EXPECT_EQ(tool.node().FindChild("in the hand")->GetComponent<MeshRendererComponent>()->mesh, conveyor->mesh);

  BlockKindTool& again = make_tool("another conveyor tool");
  again.InitializeFromBlockType(ConveyorBlock::TAG);
  EXPECT_EQ(again.Entry()->toolTemplate, ghost) << "made once";

  // Its faded copy draws the see-through versions of the look's materials.
  Overlay* fade = tool.Entry()->GetToolTemplateFade();
  ASSERT_NE(fade, nullptr);
  EXPECT_NE(fade, ghost);
  EXPECT_EQ(fade->node().GetComponent<MeshRendererComponent>()->materials[0],
            templates.GetTransparentVersion(conveyor->materials[0], false));
  // Asking twice gives the same object, so the faded copy is made on the first call and kept.
  EXPECT_EQ(tool.Entry()->GetToolTemplateFade(), fade);

  // Tags for which there is no look: -1 cannot even be an index into the template table. Both must
  // still give a ghost, named after the tag as it stands.
  for (const int tag : {-1, 200}) {
    SCOPED_TRACE(tag);
    BlockKindTool& odd = make_tool("odd tool");
    odd.InitializeFromBlockType(tag);
    Overlay* made = odd.Entry()->toolTemplate;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->node().name(), "toolTemplate" + std::to_string(tag));
    EXPECT_TRUE(made->node().GetComponent<MeshRendererComponent>()) << "a copy of the tool's own look";
  }
}

TEST_F(Overlays, ABoxOverlayCoversItsBounds) {
  Overlay& frame = Template("frame");
  ToolBase::ActivateOverlays();
  ToolBase::overlays->BeginFrame();
  // Cells are centred on whole coordinates, so these bounds enclose cells 0 to 2 along x and a
  // single cell along y and z. The centre is (-0.5 + 2.5) / 2 = 1 and the length 2.5 + 0.5 = 3.
  Overlay* box = ToolBase::OverlayBoxEdges(Bounds{Vec3(-0.5f, -0.5f, -0.5f), Vec3(2.5f, 0.5f, 0.5f)}, &frame);
  ToolBase::overlays->Done();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->node().local_position(), Vec3(1, 0, 0));
  // The scale is the size of the bounds itself, without the kGhostScale that the pool's ghosts
  // otherwise get. Halves are exact in floating point, so plain equality will do.
  EXPECT_EQ(box->node().local_scale(), Vec3(3, 1, 1));
  ToolBase::DeactivateOverlays();
}

}  // namespace
}  // namespace quillmar

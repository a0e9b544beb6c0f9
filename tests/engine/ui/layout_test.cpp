// Anchored layout and hit tests of panels.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/ui/canvas.h"
#include "panel_fixture.h"

namespace quillmar::ui::testing {
namespace {

using LayoutTest = PanelTest;

TEST_F(LayoutTest, AnchorsPivotAndSizePlaceRectangles) {
  // Stretched over the panel with insets 10, 20, 30, 40 (left, bottom, right, top).
  SceneNode& inset = panel_->CreateChild("Inset");
  auto& inset_rect = inset.AddComponent<RectTransform>();
  inset_rect.StretchToParent(10, 20, 30, 40);
  // A 40 x 20 box centred on the top-right corner of the inset, shifted by (5, -5).
  SceneNode& box = inset.CreateChild("Box");
  auto& box_rect = box.AddComponent<RectTransform>();
  // Both anchors at one point leave nothing to stretch, so size_delta is the full size of the box.
  box_rect.anchor_min = box_rect.anchor_max = Vec2(1, 1);
  box_rect.pivot = Vec2(0.5f, 0.5f);
  box_rect.anchored_position = Vec2(5, -5);
  box_rect.size_delta = Vec2(40, 20);
  // Rectangles and positions are read only after a layout pass, here and again after the panel is
  // resized.
  canvas_->UpdateLayout();

  const Rect inset_own = inset_rect.rect();
  // The insets take 10 + 30 from the width and 20 + 40 from the height, which leaves 160 x 40.
  EXPECT_FLOAT_EQ(inset_own.width, kWidth - 40);
  EXPECT_FLOAT_EQ(inset_own.height, kHeight - 60);
  // rect() is in the node's own space, so its corner has to be transformed before it can be
  // compared with points of the panel.
  const Vec3 inset_corner = inset.TransformPoint(Vec3(inset_own.x, inset_own.y, 0));
  EXPECT_NEAR(inset_corner.x, 10, 1e-4);
  EXPECT_NEAR(inset_corner.y, 20, 1e-4);

  const Vec3 box_centre = box.TransformPoint(Vec3(0, 0, 0));
  // The inset's top-right corner is at (170, 60), and the shift by (5, -5) puts the centre of the
  // box at (175, 55).
  EXPECT_NEAR(box_centre.x, kWidth - 30 + 5, 1e-4);
  EXPECT_NEAR(box_centre.y, kHeight - 40 - 5, 1e-4);
  // A rectangle is measured from its pivot. With the pivot in the middle, the lower-left corner of
  // a 40 x 20 box is (-20, -10).
  EXPECT_EQ(box_rect.rect(), (Rect{-20, -10, 40, 20}));

  // Resizing the panel moves what is anchored to it.
  panel_->GetComponent<RectTransform>()->size_delta = Vec2(400, 100);
  canvas_->UpdateLayout();
  EXPECT_NEAR(box.TransformPoint(Vec3(0)).x, 400 - 30 + 5, 1e-4);
}

TEST_F(LayoutTest, HitTestFindsDrawnRayTargetsWithTheirOrder) {
  // Back covers x 10 to 110 and y 10 to 60. Front is placed relative to Back and covers x 30 to 60
  // and y 20 to 50, so (40, 30) is in both and (15, 30) only in Back.
  SceneNode& back = AddRect(*panel_, "Back", {10, 10}, {100, 50});
  AddImage(back, Color(1, 0, 0, 1));
  SceneNode& front = AddRect(back, "Front", {20, 10}, {30, 30});
  AddImage(front, Color(0, 1, 0, 1));
  // Ghost and Hidden cover the whole panel and are added last, so either would turn up in the hits
  // below if its flag were ignored.
  SceneNode& ghost = AddRect(*panel_, "Ghost", {0, 0}, {200, 100});
  AddImage(ghost, Color(0, 0, 0, 0)).raycast_target = false;
  SceneNode& hidden = AddRect(*panel_, "Hidden", {0, 0}, {200, 100});
  AddImage(hidden, Color(1, 1, 1, 1));
  hidden.SetActive(false);

  // The hits come back to front and not best first, so callers need BestRaycastResult to pick one.
  const std::vector<RaycastResult> hits = canvas_->Raycast({40, 30});
  ASSERT_EQ(hits.size(), 3u);  // the panel's own image, Back, Front
  EXPECT_EQ(hits[0].node.get(), panel_);
  EXPECT_EQ(hits[1].node.get(), &back);
  EXPECT_EQ(hits[2].node.get(), &front);
  EXPECT_LT(hits[1].depth, hits[2].depth);
  EXPECT_EQ(BestRaycastResult(hits).node.get(), &front);

  EXPECT_EQ(BestRaycastResult(canvas_->Raycast({15, 30})).node.get(), &back);
  EXPECT_EQ(BestRaycastResult(canvas_->Raycast({150, 90})).node.get(), panel_);
  EXPECT_TRUE(canvas_->Raycast({250, 50}).empty());
  // A graphic that is not drawn has depth -1.
  EXPECT_EQ(hidden.GetComponent<UiImage>()->depth(), -1);
}

TEST_F(LayoutTest, BestHitComparesLayerThenOrderThenDepthThenDistanceThenIndex) {
  // The node is set because a result without one does not count as valid, as the default result at
  // the end shows.
  auto hit = [&](int layer, int order, int depth, float distance, int index) {
    RaycastResult r;
    r.node = panel_;
    r.sorting_layer = layer;
    r.sorting_order = order;
    r.depth = depth;
    r.distance = distance;
    r.index = index;
    return r;
  };
  // In each pair the first hit wins by one key while the later keys, where any are left, favour
  // the second, which proves the order of comparison. The higher layer, order and depth win, but
  // the smaller distance and index.
  EXPECT_TRUE(IsBetterRaycastResult(hit(1, 0, 0, 9, 9), hit(0, 5, 5, 0, 0)));
  EXPECT_TRUE(IsBetterRaycastResult(hit(0, 1, 0, 9, 9), hit(0, 0, 5, 0, 0)));
  EXPECT_TRUE(IsBetterRaycastResult(hit(0, 0, 1, 9, 9), hit(0, 0, 0, 0, 0)));
  EXPECT_TRUE(IsBetterRaycastResult(hit(0, 0, 0, 1, 9), hit(0, 0, 0, 2, 0)));
  EXPECT_TRUE(IsBetterRaycastResult(hit(0, 0, 0, 0, 0), hit(0, 0, 0, 0, 1)));
  RaycastResult none;
  // Invalid results are passed over wherever they stand. With nothing else in the list, the answer
  // is itself invalid.
  EXPECT_EQ(BestRaycastResult({none, hit(0, 0, 0, 0, 3), none}).index, 3);
  EXPECT_FALSE(BestRaycastResult({none}).valid());
}

TEST_F(LayoutTest, MasksClipHitsAndCullWhatLiesOutside) {
  // The mask ends at x = 100. HalfOut runs from 50 to 150 and crosses that edge, while Out starts
  // at 120, wholly beyond it.
  SceneNode& viewport = AddRect(*panel_, "Viewport", {0, 0}, {100, 100});
  viewport.AddComponent<RectMask>();
  SceneNode& half_out = AddRect(viewport, "HalfOut", {50, 0}, {100, 50});
  AddImage(half_out, Color(1, 1, 1, 1));
  SceneNode& out = AddRect(viewport, "Out", {120, 0}, {50, 50});
  AddImage(out, Color(1, 1, 1, 1));
  // The culled flags are read after this pass.
  canvas_->UpdateGraphics();

  EXPECT_FALSE(half_out.GetComponent<UiImage>()->culled());
  EXPECT_TRUE(out.GetComponent<UiImage>()->culled());
  EXPECT_EQ(BestRaycastResult(canvas_->Raycast({75, 25})).node.get(), &half_out);
  // Both (125, 25) and (140, 25) lie within the rectangles of HalfOut and Out but beyond the mask,
  // so the hit falls through to the panel.
  EXPECT_EQ(BestRaycastResult(canvas_->Raycast({125, 25})).node.get(), panel_);
  EXPECT_EQ(BestRaycastResult(canvas_->Raycast({140, 25})).node.get(), panel_);
}

TEST_F(LayoutTest, ScreenPointsOfTheImageAndOfACamera) {
  canvas_->pixels_per_unit = 2;
  Vec2 point;
  // Two pixels to a unit, so pixel (100, 50) is canvas point (50, 25), and CanvasToScreen must
  // undo this exactly.
  ASSERT_TRUE(canvas_->ScreenToCanvas({100, 50}, point));
  EXPECT_EQ(point, Vec2(50, 25));
  EXPECT_EQ(canvas_->CanvasToScreen(Vec2(50, 25)), Vec2(100, 50));

  // A camera 10 units in front, looking at the panel's centre.
  Camera camera;
  camera.position = Vec3(100, 50, -10);
  // The canvas keeps the camera's address, so the rotation changed below counts without setting
  // the camera again. On a 64 x 64 screen, (32, 32) is the middle, and its ray runs straight along
  // the view direction.
  canvas_->set_event_camera(&camera, {64, 64});
  ASSERT_TRUE(canvas_->ScreenToCanvas({32, 32}, point));
  EXPECT_NEAR(point.x, 100, 1e-3);
  EXPECT_NEAR(point.y, 50, 1e-3);
  const std::vector<RaycastResult> hits = canvas_->Raycast({32, 32});
  ASSERT_FALSE(hits.empty());
  // Measured from the camera at z = -10 to the panel's plane at z = 0.
  EXPECT_NEAR(hits[0].distance, 10, 1e-3);
  // Looking along the panel: the ray never meets it.
  camera.rotation = LookRotation(Vec3(1, 0, 0));
  EXPECT_FALSE(canvas_->ScreenToCanvas({32, 32}, point));
}

// Panels are scene data; a wrong value names the file, the place and the problem.
TEST(PanelTemplateTest, BadValuesAreClearErrors) {
  // This test has no fixture, so it builds its own data directory and points an engine at it.
  const auto root = std::filesystem::temp_directory_path() / "quillmar-ui-templates";
  std::filesystem::create_directories(root / "templates");
  struct Case {
    std::string component;
    // A part of the expected message, not the whole text.
    std::string problem;
  };
  const std::vector<Case> cases = {
      {R"({"type": "Label", "alignment": "Sideways"})", "unknown value \"Sideways\""},
      {R"({"type": "Image", "image_type": "Tiled"})", "unknown value \"Tiled\""},
      {R"({"type": "Button", "colors": {"normal_colour": [1, 1, 1, 1]}})", "unknown colour"},
      {R"({"type": "Slider", "handle_rect": "Nowhere"})", "no node at path 'Nowhere'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    {
      // Opening the file replaces the previous case's contents, and the enclosing block closes it
      // so that everything is written before the template is loaded.
      std::ofstream file(root / "templates" / "Bad.json");
      file << R"({"name": "Bad", "components": [)" << c.component << "]}";
    }
    EngineOptions options = TestEngineOptions();
    options.data_root = root;
    // A new engine for each case, since all cases use the same template name and nothing loaded
    // for one may serve the next.
    Engine engine(options);
    RegisterUiComponents(engine.component_types());
    try {
      engine.resources().LoadTemplate("templates/Bad");
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      // The message must give the file with its extension, although the template was asked for
      // without one.
      EXPECT_NE(std::string(error.what()).find("templates/Bad.json"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quillmar::ui::testing

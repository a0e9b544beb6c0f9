/*
 * Checks the rendered picture itself: a hand-made geometry is shown, a frame is rendered at a
 * chosen delta, and single pixels are compared. PixelAt finds the pixel for a point in the model,
 * so no screen coordinates are written down. Colours are compared by the sum of their channel
 * distances, with thresholds, as lighting keeps them from being exact.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "world/stage_fixture.h"
#include "levels/settings.h"

namespace quillmar {
namespace {

using testing::Difference;
using testing::HandGeometry;
using testing::StageTest;

using WorldPixels = StageTest;

TEST_F(WorldPixels, ABlockShowsWhereItStandsAndNowhereElse) {
  // Rendered before anything is shown, as the background against which both pixels below are
  // judged.
  const Image empty = stage_->Render(0);
  HandGeometry hand;
  hand.Add<ProductBlock>(Int3(0, 0, 0), uint8_t{1});  // the red cube
  stage_->Show(hand.geom);
  const Image shown = stage_->Render(0);
  const auto [x, y] = PixelAt(Vec3(0, 0, 0));
  const Pixel p = shown.At(x, y);
  EXPECT_GT(p.r, p.g + 40) << "red at the cube's centre";
  EXPECT_GT(p.r, p.b + 40);
  EXPECT_GT(Difference(p, empty.At(x, y)), 60);
  const auto [fx, fy] = PixelAt(Vec3(0, 2.5f, 0));
  EXPECT_LT(Difference(shown.At(fx, fy), empty.At(fx, fy)), 6) << "above the cube nothing changed";
}

TEST_F(WorldPixels, AMovingProductShowsHalfWayAtDeltaMinusHalf) {
  HandGeometry hand;
  Group* group = hand.geom->NewGroup();
  group->movement = UnitVector3Int::right;
  hand.Add<ProductBlock>(Int3(1, 0, 0), uint8_t{1}).group = group;  // came from (0, 0, 0)
  stage_->Show(hand.geom);
  const Image at_end = stage_->Render(0);
  const Image half_way = stage_->Render(-0.5f);
  const Image at_start = stage_->Render(-1);
  // The probes lie near the outer ends of the path. With the cube centred at 1 it covers 1.4,
  // centred at 0 it covers -0.4, and half way at 0.5 it reaches neither.
  const auto [ex, ey] = PixelAt(Vec3(1.4f, 0, 0));
  const auto [sx, sy] = PixelAt(Vec3(-0.4f, 0, 0));
  const auto [mx, my] = PixelAt(Vec3(0.5f, 0, 0));
  // The cube's own colour in this view serves as the reference, so the test does not depend on an
  // exact shade of red.
  const Pixel red = at_end.At(PixelAt(Vec3(1, 0, 0)).first, PixelAt(Vec3(1, 0, 0)).second);
  // Only the cube at its place of the moment covers these points.
  EXPECT_LT(Difference(at_end.At(ex, ey), red), 40);
  EXPECT_GT(Difference(half_way.At(ex, ey), red), 60);
  EXPECT_LT(Difference(at_start.At(sx, sy), red), 40);
  EXPECT_GT(Difference(half_way.At(sx, sy), red), 60);
  EXPECT_LT(Difference(half_way.At(mx, my), red), 40) << "half way between the cells";
}

TEST_F(WorldPixels, APoweredConduitLooksDifferentFromAnUnpoweredOne) {
  // The picture is taken before hand goes out of scope, since the geometry holds plain pointers to
  // the blocks that hand owns.
  const auto picture = [&](bool powered) {
    HandGeometry hand;
    hand.Add<ConduitBlock>(Int3(0, 0, 0));
    if (powered) hand.geom->electricity.insert(Int3(0, 0, 0));
    stage_->Show(hand.geom);
    return stage_->Render(0);
  };
  const Image off = picture(false);
  const Image on = picture(true);
  // The same point is read in both pictures, so power is the one thing that differs.
  const auto [x, y] = PixelAt(Vec3(0, 0.3f, -0.2f));
  EXPECT_GT(Difference(on.At(x, y), off.At(x, y)), 40);
  EXPECT_GT(on.At(x, y).r, off.At(x, y).r) << "the powered conduit glows red";
}

}  // namespace
}  // namespace quillmar

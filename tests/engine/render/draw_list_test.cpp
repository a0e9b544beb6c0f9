/*
 * Checks the order in which a draw list gives back its items after sorting for a viewpoint. One
 * box is added seven times, with materials of different render queues and at different depths, and
 * the queue and depth of the sorted items are compared with a fixed list. No frame is drawn; the
 * fixture's renderer only makes the materials.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/draw_list.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

class DrawListTest : public testing::RenderTest {};

TEST_F(DrawListTest, OpaqueFirstInOrderThenTransparentBackToFront) {
  const Mesh box = MakeBox();
  auto opaque = renderer_->NewMaterial("standard");
  auto late_opaque = renderer_->NewMaterial("standard");
  late_opaque->set_render_queue(2450);
  auto fade = renderer_->NewMaterial("fade");
  auto after_fade = renderer_->NewMaterial("fade");
  after_fade->set_render_queue(3025);
  auto sky_queue = renderer_->NewMaterial("unlit_color");
  sky_queue->set_render_queue(kQueueBackground);

  DrawList list;
  const auto at = [](float z) { return glm::translate(Mat4(1), Vec3(0, 0, z)); };
  const struct {
    const Material* material;
    float z;
  } added[] = {
      {after_fade.get(), 1}, {fade.get(), 2},  {late_opaque.get(), 1}, {opaque.get(), 9},
      {fade.get(), 8},       {opaque.get(), 1}, {sky_queue.get(), 5},
  };
  for (const auto& entry : added) {
    const Mat4 matrix = at(entry.z);
    list.Add(box, 0, *entry.material, std::span(&matrix, 1), 0);
  }
  // Seen from the origin, a larger z is farther away. Opaque 9 stays ahead of opaque 1 because it
  // was added first, while fade 8 overtakes the earlier fade 2 because it is farther.
  list.Sort(Vec3(0, 0, 0));
  std::vector<std::pair<int, float>> order;
  for (const DrawItem& item : list.items()) {
    order.emplace_back(item.material->render_queue(), item.center.z);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, float>>{
                       {1000, 5}, {2000, 9}, {2000, 1}, {2450, 1}, {3000, 8}, {3000, 2}, {3025, 1}}));
}

}  // namespace
}  // namespace quillmar

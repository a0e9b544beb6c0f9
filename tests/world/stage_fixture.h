#pragma once

// A headless stage with a small level open: a 5 x 5 floor of walls under
// y = 0 and nothing else, so a test shows the Geometries it makes itself.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "world/factory_stage.h"
#include "levels/settings.h"
#include "sim/blocks.h"
#include "sim/geometry.h"

namespace quillmar::testing {

// How far apart two colours are: the sum of their channels' distances.
inline int Difference(Pixel a, Pixel b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A geometry made by hand for a World to show; it owns its blocks.
struct HandGeometry {
  std::shared_ptr<Geometry> geom = std::make_shared<Geometry>();
  std::vector<std::unique_ptr<Block>> owned;
  template <class T, class... Args>
  T& Add(Int3 position, Args&&... args) {
    auto block = std::make_unique<T>(std::forward<Args>(args)...);
    block->position = position;
    T& ref = *block;
    geom->blocks.push_back(block.get());
    owned.push_back(std::move(block));
    return ref;
  }
};


inline std::shared_ptr<Model> FloorLevel() {
  auto level = std::make_shared<Model>();
  for (int x = -2; x <= 2; ++x) {
    for (int z = -2; z <= 2; ++z) {
      auto wall = std::make_shared<Wall>(0);
      wall->position = Int3(x, -1, z);
      level->AddBlock(wall);
    }
  }
  return level;
}

class StageTest : public ::testing::Test {
 protected:
  static constexpr SurfaceSize kSize{320, 240};
  void SetUp() override {
    stage_ = std::make_unique<FactoryStage>(kSize, DefaultResourcesDir());
    stage_->Open(FloorLevel(), std::make_shared<Model>(), "Blue");
  }
  void TearDown() override { stage_.reset(); }

  // Runs frames until `done`, waiting for the background dispatcher.
  template <class Done>
  bool RunFramesUntil(Done done, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      stage_->engine().RunFrame(SecondsToTicks(1.0 / 90));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::pair<int, int> PixelAt(Vec3 model_point) const {
    const Vec2 p = stage_->PixelOf(model_point);
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

  std::unique_ptr<FactoryStage> stage_;
};

}  // namespace quillmar::testing

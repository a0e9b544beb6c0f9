#pragma once

// The compute-ahead thread of a run of the factory.

#include <cstdint>
#include <utility>

#include "sim/background/geom_thread.h"
#include "sim/geometry.h"

namespace quillmar {

// Computes the geometries that follow initial_geometry with
// Geometry::ComputeNextStep (or `step`, which tests hold back), at most
// COMPUTE_AHEAD ahead of the display.
class GeomThread : public BasicGeomThread<Geometry> {
 public:
  explicit GeomThread(GeometryPtr initial_geometry, int64_t first_cycle = 0, StepFunction step = nullptr)
      : BasicGeomThread(std::move(initial_geometry), step ? std::move(step) : ComputeNextStep, first_cycle) {}

 private:
  static GeometryPtr ComputeNextStep(const GeometryPtr& geom) { return Geometry::ComputeNextStep(*geom); }
};

}  // namespace quillmar

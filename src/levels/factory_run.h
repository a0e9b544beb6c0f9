#pragma once

// Runs a level with a player's blocks through the simulation, cycle by
// cycle, as the run loop does, without a display.

#include <functional>
#include <string>

#include "sim/geometry.h"
#include "sim/model.h"

namespace quillmar {

struct FactoryRunResult {
  enum class Outcome {
    Solved,        // every output received all its deliveries
    WrongProduct,  // an output received a wrong product; the run stops there
    NotSolved,     // neither within the cycles allowed
    Failed,        // a step raised an error
  };
  Outcome outcome = Outcome::NotSolved;
  int cycles = 0;  // cycles run: the solving one, the wrong one, or all allowed
  std::string error;
};

// The level's model combined with the player's (the level wins a cell, its
// markers are dropped), run for at most max_cycles. on_cycle, when given,
// sees every geometry from cycle zero on.
FactoryRunResult RunFactory(
    const Model& level, const Model& solution, ProductDefinitions definitions, int max_cycles,
    const std::function<void(int cycle, const Geometry&)>& on_cycle = nullptr);

std::string OutcomeName(FactoryRunResult::Outcome outcome);

}  // namespace quillmar

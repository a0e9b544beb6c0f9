/*
 * Merges the two models, builds the starting geometry and steps it until it is solved, goes wrong
 * or runs out of cycles. Exceptions from any of these steps, or from the callback, end up in the
 * result instead of reaching the caller.
 */
#include "levels/factory_run.h"

#include <exception>

namespace quillmar {

FactoryRunResult RunFactory(const Model& level, const Model& solution,
                            ProductDefinitions definitions, int max_cycles,
                            const std::function<void(int, const Geometry&)>& on_cycle) {
  FactoryRunResult result;
  try {
    Model player = solution;
    const Model combined = Model::MakeUnion(level, player, true);
    std::shared_ptr<const Geometry> geometry = combined.BuildInitialGeometry(std::move(definitions));
    if (on_cycle) on_cycle(0, *geometry);
    for (int cycle = 1; cycle <= max_cycles; ++cycle) {
      geometry = Geometry::ComputeNextStep(*geometry);
      result.cycles = cycle;
      if (on_cycle) on_cycle(cycle, *geometry);
      // Tested before is_invalid, so a geometry that meets both conditions counts as solved.
      if (geometry->ValidCompleteSolution()) {
        result.outcome = FactoryRunResult::Outcome::Solved;
        return result;
      }
      if (geometry->is_invalid) {
        result.outcome = FactoryRunResult::Outcome::WrongProduct;
        return result;
      }
    }
  } catch (const std::exception& error) {
    // The cycle count keeps the last geometry computed: an error while computing cycle 5 leaves it
    // at 4.
    result.outcome = FactoryRunResult::Outcome::Failed;
    result.error = error.what();
  }
  return result;
}

std::string OutcomeName(FactoryRunResult::Outcome outcome) {
  switch (outcome) {
    case FactoryRunResult::Outcome::Solved: return "solved";
    case FactoryRunResult::Outcome::WrongProduct: return "wrong product";
    case FactoryRunResult::Outcome::NotSolved: return "not solved";
    case FactoryRunResult::Outcome::Failed: return "failed";
  }
  return "?";
}

}  // namespace quillmar

// quillmar info FILE: what a level or solution file holds.

#include <map>
#include <ostream>
#include <tuple>

#include "quillmar/commands.h"
#include "quillmar/model_file.h"
#include "sim/block_names.h"

namespace quillmar::cli {
namespace {

// Machines first (by tag), then products (by kind), then walls (by kind).
std::tuple<int, int> KindOrder(const BaseBlock& block) {
  // The pair sorts by group first and then within it. Negative tags are walls, and ~tag turns -1,
  // -2, -3 into 0, 1, 2. For products 127 - tag counts upwards as the tag falls, so 127 gives 0
  // and 126 gives 1.
  const int tag = block.Tag();
  if (tag < 0) return {2, ~tag};
  if (dynamic_cast<const ProductBlock*>(&block) != nullptr) return {1, 127 - tag};
  return {0, tag};
}

std::string FormatFloat(float value) {
  std::string text = std::to_string(value);
  // std::to_string writes six decimals, so 1.500000 becomes 1.5 and 10.000000 becomes "10.", which
  // then loses its point. The point also stops the erasing before the zeros of the whole part.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

int RunInfo(Arguments args, Streams streams) {
  if (args.size() != 1) {
    streams.err << "usage: quillmar info FILE\n";
    return 2;
  }
  const ModelFileResult file = ReadModelFile(args[0]);
  if (!file.model) {
    streams.err << file.error << "\n";
    return 2;
  }
  const Model& model = *file.model;

  // Keyed by KindOrder, so walking the map prints the groups in that order.
  std::map<std::tuple<int, int>, std::pair<std::string, int>> counts;
  for (const auto& [cell, block] : model.blocks()) {
    auto& entry = counts[KindOrder(*block)];
    // The first block met under a key names its line.
    if (entry.first.empty()) entry.first = BlockKindName(*block);
    ++entry.second;
  }
  streams.out << args[0] << ": " << model.blocks().size() << " blocks\n";
  for (const auto& [order, entry] : counts) {
    std::string name = "  " + entry.first;
    // Pads short names so the counts line up; longer ones are kept whole.
    if (name.size() < 32) name.resize(32, ' ');
    streams.out << name << " " << entry.second << "\n";
  }
  Int3 min, max;
  model.GetBounds(min, max);
  streams.out << "bounds: " << min.ToString() << " to " << max.ToString() << "\n";
  const Vec3 centre = model.LocateCenter();
  Int3 marker;
  streams.out << "centre: (" << FormatFloat(centre.x) << ", " << FormatFloat(centre.y) << ", "
              << FormatFloat(centre.z) << ")"
              << (model.LocateCenter(marker) ? " (centre marker)" : " (middle of bounds)")
              << "\n";
  // Overwrites min and max, so the plain bounds have to be printed before this.
  model.LocatePreviewBounds(min, max);
  streams.out << "preview box: " << min.ToString() << " to " << max.ToString() << "\n";
  streams.out << "min_input_steps: " << file.stored->min_input_steps;
  // A stored value below 1 counts as not set, and the model's own figure is shown beside it.
  if (file.stored->min_input_steps < 1) streams.out << " (not set: " << model.MinInputSteps() << ")";
  streams.out << "\n";
  return 0;
}

}  // namespace quillmar::cli

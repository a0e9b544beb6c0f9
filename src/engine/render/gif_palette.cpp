#include "engine/render/gif_palette.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quillmar {
namespace {

// A channel's five bits of a cell: 0 red, 1 green, 2 blue.
int Channel(uint16_t cell, int axis) {
  return cell >> (10 - 5 * axis) & 31;
}

// Counted cells [begin, end) of the sorted list, their pixels, and their
// widest side.
struct Box {
  size_t begin = 0, end = 0;
  uint64_t pixels = 0;
  int axis = 0;
  int width = 0;
};

struct CountedCell {
  uint16_t cell;
  uint64_t pixels;
};

Box Measure(const std::vector<CountedCell>& cells, size_t begin, size_t end) {
  Box box{begin, end};
  std::array<int, 3> low{31, 31, 31}, high{0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.pixels += cells[i].pixels;
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], Channel(cells[i].cell, axis));
      high[axis] = std::max(high[axis], Channel(cells[i].cell, axis));
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (high[axis] - low[axis] > box.width) {
      box.width = high[axis] - low[axis];
      box.axis = axis;
    }
  }
  return box;
}

PaletteColour MeanOf(const ColourCounts::Cell& sum) {
  const auto mean = [&](uint64_t total) {
    return static_cast<uint8_t>((total + sum.pixels / 2) / sum.pixels);
  };
  return {mean(sum.r), mean(sum.g), mean(sum.b)};
}

}  // namespace

std::vector<PaletteColour> MedianCutPalette(const ColourCounts& counts, int max_colours) {
  // The counted cells, all in the first box.
  std::vector<CountedCell> cells;
  for (int cell = 0; cell < kColourCells; ++cell) {
    const uint64_t pixels = counts[static_cast<uint16_t>(cell)].pixels;
    if (pixels > 0) cells.push_back({static_cast<uint16_t>(cell), pixels});
  }
  if (cells.empty() || max_colours < 1) return {};
  std::vector<Box> boxes{Measure(cells, 0, cells.size())};

  // The widest box of more than one cell is split in two, until there are
  // enough boxes or every box is one cell: a small patch of a colour of its
  // own keeps its colour, however few its pixels.
  while (boxes.size() < static_cast<size_t>(max_colours)) {
    size_t widest = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin > 1 &&
          (widest == boxes.size() || boxes[i].width > boxes[widest].width)) {
        widest = i;
      }
    }
    if (widest == boxes.size()) break;
    const Box box = boxes[widest];
    std::sort(cells.begin() + static_cast<std::ptrdiff_t>(box.begin),
              cells.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis = box.axis](const CountedCell& a, const CountedCell& b) {
                const int ka = Channel(a.cell, axis), kb = Channel(b.cell, axis);
                return ka != kb ? ka < kb : a.cell < b.cell;
              });
    // The lower box takes cells while it holds at most half the pixels; each
    // keeps at least one cell.
    size_t split = box.begin + 1;
    uint64_t below = cells[box.begin].pixels;
    while (split + 1 < box.end && (below + cells[split].pixels) * 2 <= box.pixels)
      below += cells[split++].pixels;
    boxes[widest] = Measure(cells, box.begin, split);
    boxes.push_back(Measure(cells, split, box.end));
  }

  // Each box's colour: the mean of its pixels' exact colours.
  std::vector<PaletteColour> palette;
  palette.reserve(boxes.size());
  for (const Box& box : boxes) {
    ColourCounts::Cell sum;
    for (size_t i = box.begin; i < box.end; ++i) {
      const ColourCounts::Cell& cell = counts[cells[i].cell];
      sum.pixels += cell.pixels;
      sum.r += cell.r;
      sum.g += cell.g;
      sum.b += cell.b;
    }
    palette.push_back(MeanOf(sum));
  }
  return palette;
}

std::vector<uint8_t> NearestPaletteIndices(const ColourCounts& counts,
                                           std::span<const PaletteColour> palette) {
  std::vector<uint8_t> nearest(kColourCells, 0);
  for (int cell = 0; cell < kColourCells; ++cell) {
    const ColourCounts::Cell& sum = counts[static_cast<uint16_t>(cell)];
    if (sum.pixels == 0) continue;
    const PaletteColour colour = MeanOf(sum);
    // The eye's weights: green counts most, blue least.
    int best_distance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette.size() && i <= 255; ++i) {
      const int dr = palette[i].r - colour.r, dg = palette[i].g - colour.g,
                db = palette[i].b - colour.b;
      const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (distance < best_distance) {
        best_distance = distance;
        nearest[static_cast<size_t>(cell)] = static_cast<uint8_t>(i);
      }
    }
  }
  return nearest;
}

}  // namespace quillmar

#pragma once

// The one palette of an animated GIF, made from the colours of all its
// frames: each pixel counted in its 15-bit cell (five bits a channel), the
// exact colours summed per cell, then a median cut of the counted cells.

#include <cstdint>
#include <span>
#include <vector>

namespace quillmar {

inline constexpr int kColourCells = 32 * 32 * 32;

// The 15-bit cell of a colour: red in the highest five bits.
constexpr uint16_t ColourCell(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

struct PaletteColour {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const PaletteColour&, const PaletteColour&) = default;
};

// The pixels of every frame, per cell: how many, and their colours summed.
class ColourCounts {
 public:
  struct Cell {
    uint64_t pixels = 0, r = 0, g = 0, b = 0;
  };

  ColourCounts() : cells_(kColourCells) {}

  void Count(uint8_t r, uint8_t g, uint8_t b) {
    Cell& cell = cells_[ColourCell(r, g, b)];
    ++cell.pixels;
    cell.r += r;
    cell.g += g;
    cell.b += b;
  }
  const Cell& operator[](uint16_t cell) const { return cells_[cell]; }

 private:
  std::vector<Cell> cells_;
};

// At most `max_colours` colours standing for the counted pixels: the
// counted cells split, box by box, at the pixels' median along the widest
// side of the widest box, each box's colour the mean of its pixels. Where
// there are no more cells than colours, each cell is a colour of its own.
std::vector<PaletteColour> MedianCutPalette(const ColourCounts& counts, int max_colours);

// For each counted cell, the index of the palette colour nearest to its
// pixels (0 for cells without pixels).
std::vector<uint8_t> NearestPaletteIndices(const ColourCounts& counts,
                                           std::span<const PaletteColour> palette);

}  // namespace quillmar

#pragma once

// The fonts of panels: DejaVu Sans in its regular and bold faces, read from
// the system's font folder. Italic is a slanted rendering of either face
// (the core font package has no oblique files). Metrics are per unit of
// font size (the em), so layouts scale linearly with the size.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/thrown_at.h"
#include "grid/math.h"

namespace quillmar::ui {

enum class FontFace { Regular, Bold };

struct FontMetrics {
  float ascent = 0;    // above the baseline, positive
  float descent = 0;   // below the baseline, negative
  float line_gap = 0;
  float line_height() const { return ascent - descent + line_gap; }
};

// A glyph's coverage: one byte per pixel, rows from the top; (x0, y0) is the
// top-left corner relative to the pen on the baseline, y down, in pixels.
struct GlyphBitmap {
  int width = 0, height = 0;
  int x0 = 0, y0 = 0;
  std::vector<unsigned char> coverage;
};

struct FontError : std::runtime_error, ThrownAt {
  using std::runtime_error::runtime_error;
};

class FontSet {
 public:
  // The faces from these files; FontError when one is missing or unreadable.
  FontSet(const std::filesystem::path& regular, const std::filesystem::path& bold);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // DejaVu Sans from $QUILLMAR_FONT_DIR or the system's DejaVu folder, read
  // once and shared (read-only afterwards).
  static const FontSet& Default();

  const FontMetrics& metrics(FontFace face) const;
  // The face that draws `c`: the asked one, else regular (bold lacks a few
  // symbols).
  FontFace FaceFor(FontFace face, char32_t c) const;
  bool HasGlyph(FontFace face, char32_t c) const;
  float Advance(FontFace face, char32_t c) const;
  float Kerning(FontFace face, char32_t left, char32_t right) const;
  GlyphBitmap Rasterize(FontFace face, char32_t c, float pixel_size) const;

  struct Face;  // one loaded font file

 private:
  std::unique_ptr<Face> faces_[2];
};

}  // namespace quillmar::ui

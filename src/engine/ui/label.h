#pragma once

// A text label: its text (with rich-text tags unless `rich_text` is off) in
// DejaVu Sans at `font_size` canvas units, aligned, wrapped and truncated
// in its rectangle.

#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace quillmar::ui {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

class Label : public Graphic {
 public:
  Label() { raycast_target = false; }

  std::string text;
  float font_size = 14;
  bool bold = false;
  bool italic = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  TextOverflow overflow = TextOverflow::Overflow;
  float line_spacing = 1.0f;
  bool rich_text = true;

  // Every label's text is drawn this many times its size (rich-text sizes
  // too): a player's larger text for every panel. 1 by default; a change
  // lays every label out again the next time it is drawn.
  static void SetTextScale(float scale);
  static float TextScale();

  // The layout of the current text in the current rectangle.
  const TextLayout& Layout();
  // The style the text starts in.
  TextStyle base_style() const;

  void Populate(UiGeometry& out, const Rect& rect, PaintContext& context) override;

 private:
  struct Key {
    std::string text;
    float font_size, text_scale, line_spacing;
    bool bold, italic, wrap, rich;
    TextAnchor alignment;
    TextOverflow overflow;
    Color color;
    Rect rect;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key CurrentKey(const Rect& rect) const;

  Key cached_key_{};
  TextLayout cached_;
  bool has_cache_ = false;
};

}  // namespace quillmar::ui

/*
 * Turns a label's text and style into glyph quads. Layout parses the text into runs, multiplies
 * their sizes by the scale shared between labels and lays them out, keeping the result until
 * something in the key changes. Populate draws from that layout and multiplies the tint in last,
 * so a tint change needs no new layout.
 */
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

namespace quillmar::ui {
namespace {

constexpr float kItalicSlant = 0.2f;  // sideways shift per unit of height

float text_scale = 1.0f;

// The anchor's value is read as row times three plus column, so the order of TextAnchor matters:
// MiddleRight is 5, giving column 2 and row 1.
TextSettings SettingsOf(TextAnchor anchor, bool wrap, TextOverflow overflow, float line_spacing) {
  TextSettings settings;
  const int index = static_cast<int>(anchor);
  settings.horizontal = static_cast<HorizontalAlign>(index % 3);
  settings.vertical = static_cast<VerticalAlign>(index / 3);
  settings.wrap = wrap;
  settings.overflow = overflow;
  settings.line_spacing = line_spacing;
  return settings;
}

}  // namespace

TextStyle Label::base_style() const {
  TextStyle style;
  style.bold = bold;
  style.italic = italic;
  style.size = font_size;
  style.color = color;
  return style;
}

void Label::SetTextScale(float scale) { text_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0f; }
float Label::TextScale() { return text_scale; }

// The values fill Key by position, so their order must match its fields; two swapped bools would
// still compile. A setting that affects the layout but is left out here would leave the old layout
// in use.
Label::Key Label::CurrentKey(const Rect& rect) const {
  return {text, font_size, text_scale, line_spacing, bold, italic, wrap, rich_text, alignment, overflow, color, rect};
}

const TextLayout& Label::Layout() {
  const RectTransform* transform = rect_transform();
  const Rect rect = transform ? transform->rect() : Rect{};
  const Key key = CurrentKey(rect);
  if (!has_cache_ || !(key == cached_key_)) {
    std::vector<TextRun> runs = ParseRichText(text, base_style(), rich_text);
    for (TextRun& run : runs) run.style.size *= text_scale;
    cached_ = LayOutText(runs, rect, SettingsOf(alignment, wrap, overflow, line_spacing), FontSet::Default());
    cached_key_ = key;
    has_cache_ = true;
  }
  return cached_;
}

void Label::Populate(UiGeometry& out, const Rect& /*rect*/, PaintContext& context) {
  const TextLayout& layout = Layout();
  for (const LaidChar& c : layout.chars) {
    if (!c.visible || c.code == U' ' || c.code == U'\t' || c.code == U'\n') continue;
    // Glyphs are drawn at the picture's resolution and scaled back.
    const int pixel_size = std::clamp(static_cast<int>(std::lround(c.style.size * context.pixels_per_unit)), 4, 160);
    // At size 14 and 2 pixels per unit the glyph is 28 pixels, each 0.5 units. At size 200 and 1
    // pixel per unit the clamp gives 160 pixels of 1.25 units, so the drawn size holds.
    const float to_units = c.style.size / static_cast<float>(pixel_size);
    const AtlasGlyph& glyph = context.atlas.Glyph(c.face, c.code, pixel_size);
    if (glyph.empty()) continue;
    const float baseline = layout.lines[static_cast<std::size_t>(c.line)].baseline;
    const float left = c.x + glyph.left * to_units;
    const float top = baseline + glyph.top * to_units;
    const float bottom = top - static_cast<float>(glyph.height) * to_units;
    const float right = left + static_cast<float>(glyph.width) * to_units;
    // The baseline stays put: a top 10 units above it moves right by 2, a bottom 3 units below it
    // moves left by 0.6.
    const float slant_top = c.style.italic ? (top - baseline) * kItalicSlant : 0;
    const float slant_bottom = c.style.italic ? (bottom - baseline) * kItalicSlant : 0;
    const Vec2 corners[4] = {{left + slant_bottom, bottom}, {right + slant_bottom, bottom},
                             {right + slant_top, top}, {left + slant_top, top}};
    out.AddQuad(corners, glyph.uv_min, glyph.uv_max, c.style.color * tint());
  }
}

}  // namespace quillmar::ui

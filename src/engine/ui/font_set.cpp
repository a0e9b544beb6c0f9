/*
 * Loads a regular and a bold TrueType file through stb_truetype and answers questions about glyphs
 * from them. Measurements are font units times the face's em scale, so they hold for a font size
 * of 1. Advance and Rasterize first choose the face that has the character, so a width and its
 * picture come from the same file.
 */
#include "engine/ui/font_set.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace quillmar::ui {

// `info` points into `data`, so the bytes must stay unchanged for as long as the face is used.
struct FontSet::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float em_scale = 1;  // font units to one em
  FontMetrics metrics;
};

namespace {

std::unique_ptr<FontSet::Face> LoadFace(const std::filesystem::path& path);

}  // namespace

FontSet::FontSet(const std::filesystem::path& regular, const std::filesystem::path& bold) {
  faces_[0] = LoadFace(regular);
  faces_[1] = LoadFace(bold);
}

// Defaulted here, where Face is complete, because unique_ptr needs the full type to delete it.
FontSet::~FontSet() = default;

namespace {

std::unique_ptr<FontSet::Face> LoadFace(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw FontError("cannot open the font file " + path.string());
  auto face = std::make_unique<FontSet::Face>();
  face->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Gives the start of the first font in the file, or a negative number when the data is not a
  // known font format.
  const int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
    throw FontError("not a TrueType font: " + path.string());
  }
  // With 2048 units to the em the scale is 1/2048, and an ascent of 1024 units becomes 0.5.
  face->em_scale = stbtt_ScaleForMappingEmToPixels(&face->info, 1.0f);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
  face->metrics = {static_cast<float>(ascent) * face->em_scale, static_cast<float>(descent) * face->em_scale,
                   static_cast<float>(gap) * face->em_scale};
  return face;
}

std::filesystem::path FontFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* folder = std::getenv("QUILLMAR_FONT_DIR"); folder && *folder) return folder;
  return QUILLMAR_DEFAULT_FONT_DIR;
}

}  // namespace

const FontSet& FontSet::Default() {
  // Built on the first call; if loading throws, the next call tries again.
  static const FontSet fonts(FontFolder() / "DejaVuSans.ttf", FontFolder() / "DejaVuSans-Bold.ttf");
  return fonts;
}

const FontMetrics& FontSet::metrics(FontFace face) const { return faces_[static_cast<int>(face)]->metrics; }

bool FontSet::HasGlyph(FontFace face, char32_t c) const {
  // Index 0 is the font's missing-glyph entry.
  return stbtt_FindGlyphIndex(&faces_[static_cast<int>(face)]->info, static_cast<int>(c)) != 0;
}

FontFace FontSet::FaceFor(FontFace face, char32_t c) const {
  // Regular is not checked, so a character in neither face is drawn as regular's missing glyph.
  if (face == FontFace::Bold && !HasGlyph(FontFace::Bold, c)) return FontFace::Regular;
  return face;
}

float FontSet::Advance(FontFace face, char32_t c) const {
  const Face& f = *faces_[static_cast<int>(FaceFor(face, c))];
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(c), &advance, &bearing);
  return static_cast<float>(advance) * f.em_scale;
}

float FontSet::Kerning(FontFace face, char32_t left, char32_t right) const {
  // Kerning pairs lie within one font file, so a pair split between faces by the fallback gets
  // none.
  if (FaceFor(face, left) != face || FaceFor(face, right) != face) return 0;
  const Face& f = *faces_[static_cast<int>(face)];
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(left),
                                                          static_cast<int>(right))) *
         f.em_scale;
}

GlyphBitmap FontSet::Rasterize(FontFace face, char32_t c, float pixel_size) const {
  const Face& f = *faces_[static_cast<int>(FaceFor(face, c))];
  const float scale = f.em_scale * pixel_size;
  GlyphBitmap glyph;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&f.info, static_cast<int>(c), scale, scale, &x0, &y0, &x1, &y1);
  glyph.width = x1 - x0;
  glyph.height = y1 - y0;
  glyph.x0 = x0;
  glyph.y0 = y0;
  // Blank characters such as the space have an empty box and give an all-zero result.
  if (glyph.width <= 0 || glyph.height <= 0) return GlyphBitmap{};
  glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
  stbtt_MakeCodepointBitmap(&f.info, glyph.coverage.data(), glyph.width, glyph.height, glyph.width,
                            scale, scale, static_cast<int>(c));
  return glyph;
}

}  // namespace quillmar::ui

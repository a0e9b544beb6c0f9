#pragma once

// An image graphic: a flat colour, a built-in sprite of the glyph atlas
// ("frame", "outline", "circle"), or a texture, stretched over the rectangle
// or, sliced, with the sprite's border kept at a fixed size (frames).

#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace quillmar::ui {

enum class ImageType { Simple, Sliced };

class UiImage : public Graphic {
 public:
  std::string sprite;  // empty: a flat colour
  ImageType type = ImageType::Simple;
  float border_scale = 0.5f;  // canvas units per sprite pixel of the sliced border
  std::shared_ptr<const Texture> texture;  // set by code; replaces the sprite

  void Populate(UiGeometry& out, const Rect& rect, PaintContext& context) override;
};

}  // namespace quillmar::ui

#pragma once

// A headless renderer of a small picture, and measures of what it drew.

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"

namespace quillmar::testing {

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    backend_ = CreateHeadlessBackend({kSize, kSize});
    renderer_ = std::make_unique<Renderer>(*backend_);
    camera_.clear_color = Color(0, 0, 0, 1);
    renderer_->Add(camera_);
  }

  void TearDown() override {
    renderer_.reset();
    backend_.reset();
  }

  // An orthographic camera at -z looking along +z that sees the square
  // (-1, -1) to (1, 1) of the plane z = 0 on the whole picture.
  void UseOrthographicView() {
    camera_.projection = Projection::Orthographic;
    camera_.orthographic_size = 1.0f;
    camera_.position = Vec3(0, 0, -10);
    camera_.near_plane = 0.1f;
    camera_.far_plane = 100.0f;
  }

  Image Frame() {
    renderer_->RenderFrame();
    return backend_->ReadWindow(PixelFormat::Rgba8);
  }

  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<Renderer> renderer_;
  Camera camera_;
};

// How many pixels differ from `background` by more than `tolerance` in a
// channel.
inline int CountNot(const Image& image, Pixel background, int tolerance = 8) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Pixel p = image.At(x, y);
      if (std::abs(p.r - background.r) > tolerance || std::abs(p.g - background.g) > tolerance ||
          std::abs(p.b - background.b) > tolerance) {
        ++count;
      }
    }
  }
  return count;
}

inline MeshRenderer Renderer(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Material> material,
                             const Mat4& matrix, int layer) {
  MeshRenderer renderer;
  renderer.mesh = std::move(mesh);
  renderer.materials = {std::move(material)};
  renderer.local_to_world = matrix;
  renderer.layer = layer;
  return renderer;
}

inline bool Near(Pixel a, Pixel b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline std::string Describe(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
         std::to_string(p.a) + ")";
}

}  // namespace quillmar::testing

/*
 * Fills a renderer with a fixed demonstration scene and moves it to any requested time. The
 * constructor sets up camera, sky and light, registers one MeshRenderer per single object, and
 * hooks the instanced cube field to the camera's before-cull event. SetTime then turns the sphere
 * and steps the sparks. The renderer is held by reference and must outlive the scene, whose
 * destructor takes out what was added. The static position functions feed the construction too, so
 * checks made with PixelOf follow the objects when they are moved.
 */
#include "engine/render/showcase_scene.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/texture.h"

namespace quillmar {
namespace {

constexpr float kFieldSpacing = 0.4f;
constexpr float kFieldCubeSize = 0.3f;
// Particles are stepped at this rate from the start, whatever the frames.
constexpr double kParticleStep = 1.0 / 120.0;

// The matrices apply from right to left: scale, then rotation, then translation, so the position
// is not scaled or turned.
Mat4 Place(Vec3 position, Vec3 scale = Vec3(1), Quat rotation = Quat(1, 0, 0, 0)) {
  return glm::translate(Mat4(1), position) * glm::mat4_cast(rotation) * glm::scale(Mat4(1), scale);
}

std::shared_ptr<const Texture> CheckerTexture() {
  constexpr int kSide = 8;
  Image image(kSide, kSide, PixelFormat::Rgba8);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Halving the coordinates makes squares of 2 by 2 texels, four to a side. Texel (3, 0) gives
      // 1 + 0, which is odd, so it is green.
      const bool light = (x / 2 + y / 2) % 2 == 0;
      image.Set(x, y, light ? Pixel{240, 240, 240, 255} : Pixel{40, 140, 60, 255});
    }
  }
  return std::make_shared<const Texture>(Texture::FromImage(image, TextureFilter::Point));
}

}  // namespace

Vec3 ShowcaseScene::FieldCubeCenter(int column, int row) {
  // Centres the field on x = 0: 19 * 0.4 / 2 = 3.8, so columns run from -3.8 to 3.8. Rows are
  // shifted by a further 3.6 and run from z = -0.2 to 7.4.
  const float offset = (kFieldSide - 1) * kFieldSpacing * 0.5f;
  return {static_cast<float>(column) * kFieldSpacing - offset, kFieldCubeSize * 0.5f,
          static_cast<float>(row) * kFieldSpacing - offset + 3.6f};
}
Vec3 ShowcaseScene::OpaqueBoxCenter() { return {-2.2f, 0.75f, -1.2f}; }
Vec3 ShowcaseScene::SeeThroughBoxCenter() { return {-2.2f, 0.75f, -2.2f}; }
Vec3 ShowcaseScene::GrayedCubeCenter() { return {2.4f, 0.5f, -1.6f}; }
Vec3 ShowcaseScene::PanelCenter() { return {0.0f, 2.4f, -0.8f}; }
Vec3 ShowcaseScene::OutlineCorner() { return {1.0f, 0.05f, -2.5f}; }

ShowcaseScene::ShowcaseScene(Renderer& renderer) : renderer_(renderer) {
  camera_.position = Vec3(0, 4.2f, -7.0f);
  camera_.rotation = glm::quatLookAtLH(glm::normalize(Vec3(0, 0.6f, 1.2f) - camera_.position), Vec3(0, 1, 0));
  camera_.field_of_view = 55.0f;
  camera_.clear = ClearMode::Sky;

  // The sky is both the background and the ambient light.
  sky_ = renderer_.NewMaterial("sky");
  sky_->properties().SetColor("zenith_color", Color(0.15f, 0.35f, 0.75f, 1));
  sky_->properties().SetColor("horizon_color", Color(0.75f, 0.8f, 0.85f, 1));
  sky_->properties().SetColor("ground_color", Color(0.3f, 0.25f, 0.2f, 1));
  renderer_.set_sky(sky_);
  Lighting& lighting = renderer_.lighting();
  lighting.ambient_mode = AmbientMode::Sky;
  lighting.ambient_intensity = 0.6f;
  lighting.light_direction = Vec3(0.4f, -0.8f, 0.45f);
  lighting.light_intensity = 0.9f;

  cube_ = std::make_shared<const Mesh>(MakeBox());
  // Each MeshRenderer has its own allocation, so the reference given to the renderer and the
  // spinner_ pointer stay valid when the vector grows.
  const auto add = [this](std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Material> material,
                          const Mat4& matrix) -> MeshRenderer& {
    auto made = std::make_unique<MeshRenderer>();
    made->mesh = std::move(mesh);
    made->materials = {std::move(material)};
    made->local_to_world = matrix;
    renderer_.Add(*made);
    renderers_.push_back(std::move(made));
    return *renderers_.back();
  };

  auto floor = renderer_.NewMaterial("standard");
  floor->set_color(Color(0.55f, 0.55f, 0.5f, 1));
  add(cube_, floor, Place(Vec3(0, -0.05f, 2.5f), Vec3(10, 0.1f, 10)));

  auto red = renderer_.NewMaterial("standard");
  red->set_color(Color(0.85f, 0.15f, 0.1f, 1));
  add(cube_, red, Place(OpaqueBoxCenter(), Vec3(1.5f)));

  // This box stands nearer the camera than the red one. For a unit cube mesh its back is at z =
  // -2.0 and the red front at -1.95, so the two do not touch.
  auto see_through = renderer_.NewMaterial("fade");
  see_through->set_color(Color(0.1f, 0.3f, 1.0f, 0.5f));
  add(cube_, see_through, Place(SeeThroughBoxCenter(), Vec3(0.8f, 0.8f, 0.4f)));

  auto grayed = renderer_.NewMaterial("standard_grayed");
  grayed->set_color(Color(0.2f, 0.8f, 0.2f, 1));
  add(cube_, grayed, Place(GrayedCubeCenter(), Vec3(1)));

  auto spinning = renderer_.NewMaterial("standard");
  spinning->set_color(Color(0.9f, 0.9f, 0.95f, 1));
  spinning->properties().SetColor(property::kEmissionColor, Color(0.05f, 0.05f, 0.1f, 1));
  // The identity matrix is only a placeholder; the SetTime(0) at the end of the constructor puts
  // the sphere in place.
  spinner_ = &add(std::make_shared<const Mesh>(MakeSphere(0.45f)), spinning, Mat4(1));

  auto panel = renderer_.NewMaterial("unlit_texture");
  panel->set_main_texture(CheckerTexture());
  panel->set_cull(CullMode::Off);
  add(renderer_.quad_mesh(), panel, Place(PanelCenter(), Vec3(1.6f, 1.0f, 1)));

  // A square outline on the floor in front of the field.
  auto line = renderer_.NewMaterial("line");
  line->set_color(Color(1, 0.9f, 0.1f, 1));
  line->properties().SetFloat(property::kLineWidth, 0.08f);
  const Vec3 c = OutlineCorner();
  const std::vector<Vec3> corners = {c, c + Vec3(-2, 0, 0), c + Vec3(-2, 0, 1.5f), c + Vec3(0, 0, 1.5f)};
  // Each pair of indices is one segment, and the last pair, 3 and 0, closes the square.
  add(std::make_shared<const Mesh>(MakeLineSegments(corners, {0, 1, 1, 2, 2, 3, 3, 0})), line, Mat4(1));

  // The field has no MeshRenderer. Its material and matrices are members because DrawField needs
  // them each time the camera event fires.
  field_material_ = renderer_.NewMaterial("standard");
  field_material_->set_color(Color(0.95f, 0.55f, 0.1f, 1));
  for (int row = 0; row < kFieldSide; ++row) {
    for (int column = 0; column < kFieldSide; ++column) {
      // The remainder runs from 0 to 4, giving heights of 1.0 to 1.8 in steps of 0.2. Row 0,
      // column 1 gives 3 and so 1.6.
      const float height = 1.0f + 0.8f * static_cast<float>((row * 7 + column * 3) % 5) / 4.0f;
      // Raising the centre by half the added height keeps the base at y = 0: at 1.6 the centre is
      // 0.15 + 0.09 = 0.24, half of the 0.48 height.
      field_matrices_.push_back(Place(FieldCubeCenter(column, row) + Vec3(0, (height - 1) * kFieldCubeSize * 0.5f, 0),
                                      Vec3(kFieldCubeSize, kFieldCubeSize * height, kFieldCubeSize)));
    }
  }
  // The callback captures this, one reason the scene must not be copied.
  camera_.before_cull().Add([this](Camera& camera) { DrawField(camera); });

  ParticleSettings sparks;
  sparks.color_min = Color(1, 0.6f, 0.1f, 1);
  sparks.color_max = Color(1, 0.95f, 0.5f, 1);
  sparks.size_min = 0.05f;
  sparks.size_max = 0.1f;
  sparks.speed_min = 1.0f;
  sparks.speed_max = 2.5f;
  sparks.lifetime_min = 1.5f;
  sparks.lifetime_max = 2.5f;
  sparks.gravity = Vec3(0, -3.0f, 0);
  sparks.shape_rotation = glm::angleAxis(glm::radians(-90.0f), Vec3(1, 0, 0));  // +z turned up
  sparks.cone_angle = 35.0f;
  sparks_ = std::make_unique<ParticleEmitter>(sparks, 7);
  auto spark_material = renderer_.NewMaterial("particle");
  sparks_->material = spark_material;
  renderer_.Add(*sparks_);
  renderer_.Add(camera_);
  // At time 0 no particle step fits, so this places the sphere and emits nothing.
  SetTime(0);
}

// The renderer was given references to these members, so they are taken out before the members are
// destroyed.
ShowcaseScene::~ShowcaseScene() {
  renderer_.Remove(camera_);
  renderer_.Remove(*sparks_);
  for (const auto& renderer : renderers_) renderer_.Remove(*renderer);
  // A sky that someone else has set since then is left alone.
  if (renderer_.sky() == sky_) renderer_.set_sky(nullptr);
}

void ShowcaseScene::DrawField(Camera& camera) {
  // 400 instances: one call, below the 500 a call takes.
  renderer_.DrawMeshInstancedBatches(camera, *cube_, 0, *field_material_, field_matrices_, 0);
}

void ShowcaseScene::SetTime(double seconds) {
  const float angle = static_cast<float>(seconds) * 1.5f;
  spinner_->local_to_world = Place(Vec3(2.4f, 1.55f, -1.6f), Vec3(1),
                                   glm::angleAxis(angle, glm::normalize(Vec3(0.3f, 1, 0.2f))));
  // Sparks burst from the panel's foot every two seconds; going back in
  // time replays from the start.
  if (seconds < particle_time_) {
    sparks_->Clear();
    particle_time_ = 0;
  }
  constexpr double kBurstEvery = 2.0;
  // The small tolerance absorbs rounding in the summed steps, so a time that is a whole number of
  // steps gets its last one.
  while (particle_time_ + kParticleStep <= seconds + 1e-9) {
    const double before = particle_time_;
    // Emits when a step crosses into a new two-second span. The test for zero adds the opening
    // burst, because the first step stays within span 0.
    if (std::floor(before / kBurstEvery) != std::floor((before + kParticleStep) / kBurstEvery) || before == 0) {
      sparks_->Emit(120, Vec3(0, 1.6f, -0.8f));
    }
    // Runs after Emit, so new sparks already move in the step that made them.
    sparks_->Update(static_cast<float>(kParticleStep));
    particle_time_ += kParticleStep;
  }
}

Vec2 ShowcaseScene::PixelOf(Vec3 world, SurfaceSize size) const {
  const float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
  const Vec4 clip = camera_.ProjectionMatrix(aspect) * camera_.ViewMatrix() * Vec4(world, 1);
  // The perspective divide makes sense only for points in front of the camera; clip.w is zero in
  // the camera's own plane.
  const Vec2 ndc = Vec2(clip) / clip.w;
  // Pixel rows count downward while clip y points up, hence the minus. In an 800 by 600 picture
  // the centre (0, 0) maps to (400, 300) and y = 1 maps to row 0.
  return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(size.width),
          (0.5f - ndc.y * 0.5f) * static_cast<float>(size.height)};
}

}  // namespace quillmar

#pragma once

// Particle emitters: particles emitted at a place with a colour, a size, a
// speed and a lifetime drawn from ranges, pulled by gravity, and drawn as
// camera-facing quads with the emitter's material.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace quillmar {

struct ParticleSettings {
  Color color_min{1, 1, 1, 1};
  Color color_max{1, 1, 1, 1};
  float size_min = 0.05f;
  float size_max = 0.05f;
  float speed_min = 1.0f;
  float speed_max = 1.0f;
  float lifetime_min = 1.0f;
  float lifetime_max = 1.0f;
  Vec3 gravity{0, -9.81f, 0};
  // The emission shape, in the emitter's space: particles start within
  // `radius` of its position and fly within `cone_angle` degrees of its
  // forward (+z); 180 sends them every way.
  Vec3 shape_position{0, 0, 0};
  Quat shape_rotation{1, 0, 0, 0};
  float radius = 0.0f;
  float cone_angle = 180.0f;
  // The colour's alpha falls to zero over the particle's life.
  bool fade_out = true;
  int max_particles = 10000;
};

struct Particle {
  Vec3 position;  // in world space
  Vec3 velocity;
  Color color;
  float size;
  float age;
  float lifetime;
};

class ParticleEmitter {
 public:
  explicit ParticleEmitter(ParticleSettings settings = {}, uint32_t seed = 1);

  ParticleSettings settings;
  std::shared_ptr<const Material> material;
  int layer = 0;
  Mat4 local_to_world{1};  // where the emitter is; particles then fly free

  // `count` particles from the emission shape placed at `position` (in the
  // emitter's space).
  void Emit(int count, Vec3 position);
  // One particle at `position` with `velocity` (both in the emitter's space).
  void EmitOne(Vec3 position, Vec3 velocity);
  // Moves the particles on by `seconds` and removes the expired ones.
  void Update(float seconds);
  void Clear() { particles_.clear(); }

  const std::vector<Particle>& particles() const { return particles_; }
  // Adds the particles to `list` as one instanced draw per 500.
  void AddDraws(DrawList& list, const Mesh& quad) const;

 private:
  float Random(float min, float max);
  Vec3 RandomDirectionInCone();
  void Spawn(Vec3 world_position, Vec3 world_velocity);

  std::vector<Particle> particles_;
  std::mt19937 random_;
};

}  // namespace quillmar

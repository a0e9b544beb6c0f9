/*
 * Simulates particles on the CPU and packs them into instanced draws. Emit and EmitOne convert a
 * start and a velocity to world space and pass them to Spawn, which draws the remaining values
 * from the settings. Update then ages, moves and removes particles, and AddDraws reads what is
 * left. Since particles are stored in world space, moving the emitter affects only later
 * emissions.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmar {

ParticleEmitter::ParticleEmitter(ParticleSettings particle_settings, uint32_t seed)
    : settings(particle_settings), random_(seed) {}

float ParticleEmitter::Random(float min, float max) {
  // An empty or reversed range gives min and draws nothing from the generator; the distribution
  // itself requires min <= max.
  if (max <= min) return min;
  return std::uniform_real_distribution<float>(min, max)(random_);
}

// Uniform over the spherical cap around +z of half-angle cone_angle.
Vec3 ParticleEmitter::RandomDirectionInCone() {
  // Equal heights along z cover equal areas of a sphere, so a uniform z gives a uniform direction.
  // At 180 degrees z runs from -1 to 1; at 0 it is fixed at 1, straight ahead.
  const float half_angle = glm::radians(std::clamp(settings.cone_angle, 0.0f, 180.0f));
  const float z = Random(std::cos(half_angle), 1.0f);
  const float around = Random(0.0f, 2.0f * std::numbers::pi_v<float>);
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(around), r * std::sin(around), z};
}

void ParticleEmitter::Emit(int count, Vec3 position) {
  // The 3x3 part leaves out the translation, which must move positions but not velocities.
  const glm::mat3 to_world(local_to_world);
  for (int i = 0; i < count; ++i) {
    const Vec3 direction = settings.shape_rotation * RandomDirectionInCone();
    const Vec3 start = position + settings.shape_position + direction * Random(0.0f, settings.radius);
    const Vec3 velocity = direction * Random(settings.speed_min, settings.speed_max);
    Spawn(Vec3(local_to_world * Vec4(start, 1)), to_world * velocity);
  }
}

void ParticleEmitter::EmitOne(Vec3 position, Vec3 velocity) {
  Spawn(Vec3(local_to_world * Vec4(position, 1)), glm::mat3(local_to_world) * velocity);
}

void ParticleEmitter::Spawn(Vec3 world_position, Vec3 world_velocity) {
  // At the limit new particles are dropped; the living ones are not replaced.
  if (static_cast<int>(particles_.size()) >= settings.max_particles) return;
  Particle particle;
  particle.position = world_position;
  particle.velocity = world_velocity;
  // One factor blends the whole colour, so results lie on the line between the two colours rather
  // than varying per channel.
  const float mix = Random(0.0f, 1.0f);
  particle.color = glm::mix(settings.color_min, settings.color_max, mix);
  particle.size = Random(settings.size_min, settings.size_max);
  particle.age = 0;
  particle.lifetime = Random(settings.lifetime_min, settings.lifetime_max);
  particles_.push_back(particle);
}

void ParticleEmitter::Update(float seconds) {
  for (Particle& particle : particles_) {
    particle.age += seconds;
    // Velocity changes before position: from rest, a step of 0.1 s at -9.81 gives a speed of
    // -0.981 and a move of -0.0981.
    particle.velocity += settings.gravity * seconds;
    particle.position += particle.velocity * seconds;
  }
  std::erase_if(particles_, [](const Particle& particle) { return particle.age >= particle.lifetime; });
}

void ParticleEmitter::AddDraws(DrawList& list, const Mesh& quad) const {
  if (!material || particles_.empty()) return;
  // Four columns per particle: (position, size), colour, unused.
  std::vector<Mat4> columns;
  columns.reserve(std::min<std::size_t>(particles_.size(), kMaxInstancesPerDraw));
  Vec3 center(0);
  const auto flush = [&] {
    if (columns.empty()) return;
    list.AddRaw(quad, 0, *material, columns, layer, center / static_cast<float>(columns.size()));
    columns.clear();
    center = Vec3(0);
  };
  for (const Particle& particle : particles_) {
    Color color = particle.color;
    // Update keeps only particles younger than their lifetime, but one with zero lifetime can be
    // drawn before its first Update, and the test avoids dividing by zero for it.
    if (settings.fade_out && particle.lifetime > 0) color.a *= 1.0f - particle.age / particle.lifetime;
    Mat4 packed(0);
    packed[0] = Vec4(particle.position, particle.size);
    packed[1] = color;
    columns.push_back(packed);
    center += particle.position;
    if (static_cast<int>(columns.size()) == kMaxInstancesPerDraw) flush();
  }
  // Sends the last, partly filled batch: at 500 per draw, 1200 particles give 500, 500 and 200.
  // After an exact multiple nothing is left and flush returns at once.
  flush();
}

}  // namespace quillmar

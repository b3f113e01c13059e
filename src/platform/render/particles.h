#pragma once
// Particle emitters: muzzle smoke, shell casings, impacts, sparks, blood, smoke and explosions.
// The simulation is plain C++ (it runs on headless devices too, stepped by the RenderSystem each
// frame); each emitter has its own seeded random generator so effects never disturb the
// device's game random sequence. The quality level's particle fraction thins out emission.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/random.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace sf {

// The look of one billboard particle (generated pictures).
enum class ParticleLook : std::uint8_t {
  SoftDot,  // round glow
  Smoke,    // soft puff
  Spark,    // hot streak (use with StretchedBillboard)
  Flash,    // star-shaped muzzle or explosion flash
  Chunk,    // a hard-edged speck: debris, dust, blood drops
};

enum class ParticleRenderMode : std::uint8_t {
  Billboard,           // faces the camera
  StretchedBillboard,  // faces the camera, stretched along the velocity
  Mesh,                // a small lit mesh (casings), spinning
};

enum class EmitterShape : std::uint8_t {
  Point,
  Cone,    // about the object's forward (+z), `coneAngle` degrees from the axis
  Sphere,  // in every direction, from within `radius`
};

struct FloatRange {
  float min = 0, max = 0;
  constexpr FloatRange() = default;
  constexpr FloatRange(float v) : min(v), max(v) {}
  constexpr FloatRange(float a, float b) : min(a), max(b) {}
};

struct ParticleSettings {
  float duration = 1.0f;   // seconds of continuous emission per play
  bool looping = false;
  bool playOnAwake = false;
  FloatRange startLifetime{1.0f};
  FloatRange startSpeed{1.0f};
  FloatRange startSize{0.2f};
  FloatRange startRotation{0.0f};       // degrees
  FloatRange angularVelocity{0.0f};     // degrees per second
  Color startColor = Color::white();
  Color endColor = Color(1, 1, 1, 0);   // colour reached at the end of a particle's life
  float endSizeFactor = 1.0f;           // size at the end of life relative to the start
  float gravity = 0.0f;                 // multiples of 9.81 downwards
  float drag = 0.0f;                    // velocity lost per second (fraction)
  float emissionRate = 0.0f;            // particles per second while playing
  int burstCount = 0;                   // particles at the start of each play
  EmitterShape shape = EmitterShape::Cone;
  float coneAngle = 25.0f;
  float radius = 0.0f;
  int maxParticles = 200;
  bool worldSpace = true;               // false: particles move with the emitter
  ParticleLook look = ParticleLook::SoftDot;
  BlendMode blend = BlendMode::Additive;
  ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
  float stretch = 0.05f;                // StretchedBillboard: extra length per unit of speed
  PrimitiveType meshShape = PrimitiveType::Cylinder;  // Mesh mode
  Vec3 meshScale{0.02f, 0.03f, 0.02f};
  // Particles stop falling at this height below the emitter (casings landing); none when negative.
  float floorBelow = -1.0f;
  float bounce = 0.3f;                  // share of the vertical speed kept on landing
};

struct Particle {
  Vec3 position;  // world space (or emitter space when not worldSpace)
  Vec3 velocity;
  float age = 0, lifetime = 1;
  float startSize = 0.2f;
  float rotation = 0, angularVelocity = 0;  // degrees
  Vec3 spinAxis{1, 0, 0};
  float floorY = -1e9f;
  // Current values, updated by simulate().
  float size = 0.2f;
  Color color = Color::white();
};

class ParticleSystem : public Component {
 public:
  ParticleSystem() = default;
  explicit ParticleSystem(ParticleSettings s) : settings(std::move(s)) {}

  ParticleSettings settings;

  void play();
  // Stops emitting; live particles run out unless `clearParticles`.
  void stop(bool clearParticles = false);
  void clear() { particles_.clear(); }
  // Emits `count` particles now (scaled by the device's quality particle fraction; fractions
  // carry over, so emit(1) at a fraction of 0.5 emits on every other call).
  void emit(int count);
  bool isPlaying() const { return playing_; }
  bool isAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Advances emission and motion by dt seconds (the RenderSystem calls this once per frame).
  void simulate(float dt);

  // Material the particles are drawn with (built from the settings).
  Material particleMaterial() const;

 protected:
  void onAwake() override;

 private:
  void spawn(int count);
  float fraction() const;
  Random rng_{0x5eed};
  bool seeded_ = false;
  std::vector<Particle> particles_;
  bool playing_ = false;
  float playTime_ = 0;
  float emitCarry_ = 0;   // fractional particles owed by the rate
  float fractionCarry_ = 0;
};

// Ready-made settings for the game's effects.
namespace particle_presets {
ParticleSettings muzzleSmoke();     // one grey puff per shot
ParticleSettings shellCasings();    // one brass casing per shot, ejected to the right
ParticleSettings concreteImpact();  // dust and chips
ParticleSettings metalImpact();     // sparks
ParticleSettings woodImpact();      // splinters
ParticleSettings bloodImpact();     // red spray
ParticleSettings smoke();           // a lingering smoke column (looping)
ParticleSettings explosion();       // the fireball of an explosion
ParticleSettings explosionSparks();
ParticleSettings explosionSmoke();
ParticleSettings flashBurst();      // flashbang: a blinding white burst
ParticleSettings fire();            // a small looping fire
}  // namespace particle_presets

// The picture of a billboard look: white RGB, shape in alpha (size x size pixels, deterministic).
std::shared_ptr<Picture> generateParticlePicture(ParticleLook look, int size = 64);

// Adds the three emitters of an explosion (fireball, sparks, smoke) to `object`, playing at once.
void addExplosionEffect(GameObject& object);

}  // namespace sf

/*
 * Spawns and moves particles on the CPU, paints their alpha pictures and holds the tuned effect
 * settings. Bursts go from play or a looping simulate through emit to spawn, while continuous
 * emission goes from simulate straight to spawn. Both routes scale the amount by the quality
 * fraction exactly once and carry the fractional remainder over to the next call. simulate then
 * ages, moves, recolours and finally removes particles. The presets only fill in ParticleSettings,
 * and several start from another preset, so changing a base changes its variants too.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/device.h"

namespace sf {

// Seeds from the object's instance id so that different objects do not emit in lockstep. The flag
// keeps a second awake from restarting the sequence.
void ParticleSystem::onAwake() {
  if (!seeded_) {
    rng_.setSeed(0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(gameObject().instanceId()));
    seeded_ = true;
  }
  if (settings.playOnAwake) play();
}

// Read afresh on each use, so a quality change takes effect with the next emission and leaves
// living particles alone.
float ParticleSystem::fraction() const {
  return std::clamp(device().quality().current().particleFraction, 0.0f, 1.0f);
}

// Restarts the clock and fires the burst again even if already playing. Living particles and the
// remainder kept by emit survive.
void ParticleSystem::play() {
  playing_ = true;
  playTime_ = 0;
  emitCarry_ = 0;
  if (settings.burstCount > 0) emit(settings.burstCount);
}

// Ends emission only. Unless cleared, living particles keep moving in simulate until their
// lifetime is over.
void ParticleSystem::stop(bool clearParticles) {
  playing_ = false;
  if (clearParticles) particles_.clear();
}

void ParticleSystem::emit(int count) {
  if (count <= 0) return;
  // At fraction 0.3, calls of emit(1) reach 0.3, 0.6, 0.9 and 1.2, so the fourth spawns one
  // particle and keeps 0.2. Without the carry, small bursts would never show at low quality.
  const float total = static_cast<float>(count) * fraction() + fractionCarry_;
  const int n = static_cast<int>(std::floor(total));
  fractionCarry_ = total - static_cast<float>(n);
  spawn(n);
}

void ParticleSystem::spawn(int count) {
  const ParticleSettings& s = settings;
  // The cap counts living particles. Whatever does not fit is dropped rather than queued, and the
  // clamp to zero covers a limit lowered below the current count.
  const int room = std::max(0, s.maxParticles - static_cast<int>(particles_.size()));
  count = std::min(count, room);
  if (count <= 0) return;
  const Transform& t = transform();
  // World-space systems bake the emitter's pose into the particle at birth, so it does not follow
  // later movement. Otherwise positions and directions are stored without the transform.
  const Quat rot = s.worldSpace ? t.rotation() : Quat::identity();
  const Vec3 origin = s.worldSpace ? t.position() : Vec3::zero();
  for (int i = 0; i < count; ++i) {
    Vec3 dir, offset;
    switch (s.shape) {
      case EmitterShape::Point: dir = rot * Vec3::forward(); break;
      case EmitterShape::Cone: {
        const float maxTheta = std::clamp(s.coneAngle, 0.0f, 180.0f) * mathf::kDeg2Rad;
        // Picking the cosine evenly, rather than the angle, spreads directions evenly over the
        // cone instead of crowding them at the axis. coneAngle is measured from the axis to the
        // edge: at 90 degrees, a draw of 0.5 gives a cosine of 0.5, or 60 degrees.
        const float cosT = 1.0f - rng_.value() * (1.0f - std::cos(maxTheta));
        const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        const float phi = rng_.range(0.0f, 2.0f * mathf::kPi);
        dir = rot * Vec3{sinT * std::cos(phi), sinT * std::sin(phi), cosT};
        if (s.radius > 0) offset = rot * Vec3{rng_.insideUnitCircle() * s.radius};
        break;
      }
      case EmitterShape::Sphere:
        dir = rng_.onUnitSphere();
        // The offset uses the same direction as the velocity, so particles fly straight out from
        // the centre. The emitter's rotation plays no part in this shape.
        offset = dir * (s.radius * rng_.value());
        break;
    }
    Particle p;
    p.position = origin + offset;
    p.velocity = dir * rng_.range(s.startSpeed.min, s.startSpeed.max);
    // The lower limit keeps the division by lifetime in simulate away from zero.
    p.lifetime = std::max(1e-3f, rng_.range(s.startLifetime.min, s.startLifetime.max));
    p.startSize = p.size = rng_.range(s.startSize.min, s.startSize.max);
    p.rotation = rng_.range(s.startRotation.min, s.startRotation.max);
    p.angularVelocity = rng_.range(s.angularVelocity.min, s.angularVelocity.max);
    p.spinAxis = rng_.onUnitSphere();
    // The floor is a height relative to the particle's own start, not a test against the scene.
    // Starting at y 2 with floorBelow 1.5 puts it at 0.5. A negative floorBelow sets it so low
    // that it is out of reach in practice.
    p.floorY = s.floorBelow >= 0 ? p.position.y - s.floorBelow : -1e9f;
    p.color = s.startColor;
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0) return;
  const ParticleSettings& s = settings;
  if (playing_) {
    playTime_ += dt;
    if (s.emissionRate > 0) {
      // At 6 per second and full quality, a step of 1/60 s adds 0.1, so one particle appears about
      // every tenth step. This calls spawn and not emit, which would apply the quality fraction a
      // second time.
      emitCarry_ += s.emissionRate * fraction() * dt;
      const int n = static_cast<int>(std::floor(emitCarry_));
      emitCarry_ -= static_cast<float>(n);
      spawn(n);
    }
    if (!s.looping && playTime_ >= s.duration) playing_ = false;
    if (s.looping && s.duration > 0 && playTime_ >= s.duration) {
      // Keeps the overshoot so the loop stays in time: with duration 2, a clock of 2.1 becomes
      // 0.1. A step spanning several loops still fires a single burst.
      playTime_ = std::fmod(playTime_, s.duration);
      if (s.burstCount > 0) emit(s.burstCount);
    }
  }
  const float g = s.gravity * 9.81f;
  // Clamped so that strong drag in a long step stops a particle instead of reversing it: drag 2.5
  // over 0.5 s would give -0.25.
  const float keep = std::clamp(1.0f - s.drag * dt, 0.0f, 1.0f);
  for (Particle& p : particles_) {
    p.age += dt;
    // Velocity changes before position, so gravity and drag already count in this step's move.
    // Negative gravity settings make particles rise.
    p.velocity.y -= g * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
    if (p.position.y < p.floorY) {
      // Putting the particle back on the floor keeps it from sinking further. With bounce 0.35, a
      // fall at 2 turns into a rise at 0.7, while sideways speed and spin halve on each contact.
      p.position.y = p.floorY;
      p.velocity.y = -p.velocity.y * s.bounce;
      p.velocity.x *= 0.5f;
      p.velocity.z *= 0.5f;
      p.angularVelocity *= 0.5f;
    }
    p.rotation += p.angularVelocity * dt;
    const float k = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // The factor is relative to the start size: with endSizeFactor 4, a particle halfway through
    // its life is 2.5 times as large.
    p.size = p.startSize * (1.0f + (s.endSizeFactor - 1.0f) * k);
    // Colours come from the current settings, so editing them also recolours living particles.
    p.color = Color::lerp(s.startColor, s.endColor, k);
  }
  // Removal waits until the loop is done, since erasing inside it would invalidate the iteration.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

Material ParticleSystem::particleMaterial() const {
  Material m;
  // Mesh particles are lit solids with a highlight and ignore settings.blend. Billboards are unlit
  // and visible from both sides, and keep the material's default colour.
  if (settings.renderMode == ParticleRenderMode::Mesh) {
    m.color = settings.startColor;
    m.specular = 0.6f;
    return m;
  }
  m.blend = settings.blend;
  m.unlit = true;
  m.doubleSided = true;
  return m;
}

// The RGB stays white and the shape lives in alpha alone, so a single picture can serve any tint.
std::shared_ptr<Picture> generateParticlePicture(ParticleLook look, int size) {
  size = std::clamp(size, 4, 512);
  auto pic = Picture::make(std::string("particle:") + std::to_string(static_cast<int>(look)), size, size,
                           Color32{255, 255, 255, 0});
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Maps pixel centres to -1..1, so r is 1 at the middle of an edge and about 1.41 at a
      // corner.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      const float r = std::sqrt(u * u + v * v);
      float a = 0;
      switch (look) {
        case ParticleLook::SoftDot: a = std::pow(std::max(0.0f, 1.0f - r), 2.0f); break;
        case ParticleLook::Smoke: {
          // Whole-number lobe counts make the wave meet itself where atan2 jumps from pi to -pi.
          // Other values would leave a visible cut.
          const float wobble = 0.12f * std::sin(std::atan2(v, u) * 5.0f) + 0.06f * std::sin(std::atan2(v, u) * 11.0f);
          a = std::clamp((1.0f - r + wobble) * 1.3f, 0.0f, 1.0f);
          // Works out as 0.8 times a squared, which softens the rim and limits the opacity to 0.8.
          a *= a * 0.8f;
          break;
        }
        case ParticleLook::Spark: {
          const float across = std::fabs(u), along = std::fabs(v);
          // A narrow streak along v that reaches zero at a quarter of the half-width across. Both
          // factors are clamped, since two negative ones would multiply to a positive alpha in the
          // corners.
          a = std::max(0.0f, 1.0f - across * 4.0f) * std::max(0.0f, 1.0f - along);
          break;
        }
        case ParticleLook::Flash: {
          const float ang = std::atan2(v, u);
          // The absolute cosine of three times the angle peaks six times per turn, giving six
          // rays. The eighth power narrows them, and their reach varies from 0.35 to 1.
          const float rays = 0.35f + 0.65f * std::pow(std::fabs(std::cos(ang * 3.0f)), 8.0f);
          a = std::clamp((rays - r) / std::max(rays, 1e-3f), 0.0f, 1.0f);
          // Adds a round core that ends at r of about 0.45, filling the gaps between the rays near
          // the centre.
          a = std::max(a, std::pow(std::max(0.0f, 1.0f - r * 2.2f), 1.5f));
          break;
        }
        case ParticleLook::Chunk: a = (std::fabs(u) < 0.6f && std::fabs(v) < 0.6f) ? 1.0f : 0.0f; break;
      }
      const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
      pic->rgba[o + 3] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return pic;
}

namespace particle_presets {

// Burst, rate and playOnAwake are not set here and keep their ParticleSettings defaults. Slight
// negative gravity lets the puff drift upwards while it grows fourfold.
ParticleSettings muzzleSmoke() {
  ParticleSettings s;
  s.startLifetime = {0.6f, 1.0f};
  s.startSpeed = {0.4f, 0.9f};
  s.startSize = {0.08f, 0.14f};
  s.endSizeFactor = 4.0f;
  s.startRotation = {0, 360};
  s.angularVelocity = {-40, 40};
  s.startColor = Color(0.75f, 0.75f, 0.75f, 0.35f);
  s.endColor = Color(0.8f, 0.8f, 0.8f, 0.0f);
  s.gravity = -0.02f;
  s.drag = 1.5f;
  s.coneAngle = 15;
  s.maxParticles = 30;
  s.look = ParticleLook::Smoke;
  s.blend = BlendMode::AlphaBlend;
  return s;
}

ParticleSettings shellCasings() {
  ParticleSettings s;
  s.startLifetime = {1.2f, 1.6f};
  s.startSpeed = {1.8f, 2.6f};
  s.startSize = {1.0f};
  s.angularVelocity = {600, 1400};
  s.startColor = Color(0.86f, 0.66f, 0.26f, 1.0f);
  // Equal colours mean no fade, so a casing stays solid until its lifetime ends.
  s.endColor = s.startColor;
  s.gravity = 1.0f;
  s.coneAngle = 20;
  s.maxParticles = 40;
  s.renderMode = ParticleRenderMode::Mesh;
  s.meshShape = PrimitiveType::Cylinder;
  // The cylinder primitive is 2 high and 1 across, so at start size 1 this scale means 0.04 long
  // and 0.012 thick.
  s.meshScale = {0.012f, 0.02f, 0.012f};
  s.blend = BlendMode::Opaque;
  s.floorBelow = 1.5f;
  s.bounce = 0.35f;
  return s;
}

ParticleSettings concreteImpact() {
  ParticleSettings s;
  s.burstCount = 12;
  s.startLifetime = {0.3f, 0.8f};
  s.startSpeed = {1.5f, 4.0f};
  s.startSize = {0.02f, 0.06f};
  s.startColor = Color(0.55f, 0.52f, 0.48f, 1.0f);
  s.endColor = Color(0.6f, 0.58f, 0.55f, 0.0f);
  s.gravity = 1.0f;
  s.coneAngle = 35;
  s.look = ParticleLook::Chunk;
  s.blend = BlendMode::AlphaBlend;
  // Limits how long the system counts as playing, not how long the chips live, which is up to 0.8
  // s.
  s.duration = 0.1f;
  s.playOnAwake = true;
  return s;
}

ParticleSettings metalImpact() {
  ParticleSettings s;
  s.burstCount = 16;
  s.startLifetime = {0.15f, 0.45f};
  s.startSpeed = {3.0f, 7.0f};
  s.startSize = {0.015f, 0.03f};
  s.startColor = Color(1.0f, 0.85f, 0.45f, 1.0f);
  s.endColor = Color(1.0f, 0.4f, 0.1f, 0.0f);
  s.gravity = 0.8f;
  s.coneAngle = 45;
  s.look = ParticleLook::Spark;
  s.renderMode = ParticleRenderMode::StretchedBillboard;
  s.stretch = 0.03f;
  s.duration = 0.1f;
  s.playOnAwake = true;
  return s;
}

ParticleSettings woodImpact() {
  ParticleSettings s = concreteImpact();
  s.startColor = Color(0.55f, 0.38f, 0.2f, 1.0f);
  s.endColor = Color(0.5f, 0.35f, 0.2f, 0.0f);
  s.startSize = {0.02f, 0.05f};
  return s;
}

ParticleSettings bloodImpact() {
  ParticleSettings s;
  s.burstCount = 14;
  s.startLifetime = {0.25f, 0.6f};
  s.startSpeed = {1.0f, 3.0f};
  s.startSize = {0.03f, 0.08f};
  s.endSizeFactor = 1.6f;
  s.startColor = Color(0.6f, 0.02f, 0.02f, 0.95f);
  s.endColor = Color(0.35f, 0.0f, 0.0f, 0.0f);
  s.gravity = 0.9f;
  s.coneAngle = 30;
  s.look = ParticleLook::SoftDot;
  s.blend = BlendMode::AlphaBlend;
  s.duration = 0.1f;
  s.playOnAwake = true;
  return s;
}

ParticleSettings smoke() {
  ParticleSettings s;
  s.looping = true;
  s.playOnAwake = true;
  s.duration = 5.0f;
  s.emissionRate = 6.0f;
  s.startLifetime = {3.0f, 5.0f};
  s.startSpeed = {0.6f, 1.2f};
  s.startSize = {0.6f, 1.0f};
  s.endSizeFactor = 3.0f;
  s.startRotation = {0, 360};
  s.angularVelocity = {-20, 20};
  s.startColor = Color(0.35f, 0.35f, 0.36f, 0.55f);
  s.endColor = Color(0.55f, 0.55f, 0.56f, 0.0f);
  s.gravity = -0.03f;
  s.coneAngle = 12;
  s.radius = 0.3f;
  // At 6 per second and at most 5 s of life, about 30 particles are alive at once, well under this
  // cap.
  s.maxParticles = 60;
  s.look = ParticleLook::Smoke;
  s.blend = BlendMode::AlphaBlend;
  return s;
}

ParticleSettings explosion() {
  ParticleSettings s;
  s.burstCount = 24;
  s.duration = 0.2f;
  s.playOnAwake = true;
  s.startLifetime = {0.4f, 0.9f};
  s.startSpeed = {1.5f, 5.0f};
  s.startSize = {0.8f, 1.6f};
  s.endSizeFactor = 2.2f;
  s.startRotation = {0, 360};
  s.startColor = Color(1.0f, 0.75f, 0.3f, 1.0f);
  s.endColor = Color(0.6f, 0.15f, 0.02f, 0.0f);
  // Strong drag makes the fireball shoot outwards and then hang almost still.
  s.drag = 2.5f;
  s.shape = EmitterShape::Sphere;
  s.radius = 0.6f;
  s.maxParticles = 40;
  s.look = ParticleLook::Flash;
  return s;
}

ParticleSettings explosionSparks() {
  ParticleSettings s = metalImpact();
  s.burstCount = 40;
  s.startSpeed = {6.0f, 14.0f};
  s.startLifetime = {0.3f, 0.9f};
  s.shape = EmitterShape::Sphere;
  // Must hold the whole burst of 40, because spawn drops anything above the cap.
  s.maxParticles = 60;
  return s;
}

ParticleSettings explosionSmoke() {
  ParticleSettings s = smoke();
  // Turns the steady smoke into a single puff: no looping and no rate, just the burst. Growth,
  // upward drift and the cap of 60 are inherited.
  s.looping = false;
  s.duration = 0.3f;
  s.emissionRate = 0;
  s.burstCount = 16;
  s.startSpeed = {0.8f, 2.5f};
  s.startSize = {1.2f, 2.0f};
  s.startLifetime = {1.5f, 3.0f};
  s.shape = EmitterShape::Sphere;
  s.radius = 1.0f;
  s.drag = 1.0f;
  s.startColor = Color(0.22f, 0.21f, 0.2f, 0.7f);
  return s;
}

ParticleSettings flashBurst() {
  ParticleSettings s = explosion();
  s.burstCount = 10;
  s.startColor = Color(1, 1, 1, 1);
  s.endColor = Color(0.8f, 0.9f, 1.0f, 0.0f);
  s.startLifetime = {0.15f, 0.3f};
  s.startSize = {1.5f, 2.5f};
  return s;
}

ParticleSettings fire() {
  ParticleSettings s;
  s.looping = true;
  s.playOnAwake = true;
  s.duration = 2.0f;
  s.emissionRate = 25.0f;
  s.startLifetime = {0.4f, 0.8f};
  s.startSpeed = {0.8f, 1.6f};
  s.startSize = {0.25f, 0.45f};
  // Below 1, so flames shrink as they rise, unlike the smoke presets.
  s.endSizeFactor = 0.3f;
  s.startRotation = {0, 360};
  s.startColor = Color(1.0f, 0.7f, 0.25f, 0.9f);
  s.endColor = Color(0.8f, 0.2f, 0.05f, 0.0f);
  s.gravity = -0.15f;
  s.coneAngle = 10;
  s.radius = 0.25f;
  s.maxParticles = 40;
  s.look = ParticleLook::SoftDot;
  return s;
}

}  // namespace particle_presets

// All three presets set playOnAwake, so the systems start by themselves when the object's
// components awake. Nothing here removes them afterwards.
void addExplosionEffect(GameObject& object) {
  object.addComponent<ParticleSystem>(particle_presets::explosionSmoke());
  object.addComponent<ParticleSystem>(particle_presets::explosion());
  object.addComponent<ParticleSystem>(particle_presets::explosionSparks());
}

}  // namespace sf

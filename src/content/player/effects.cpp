/*
 * Builds each effect as a template made of a root with a lifetime and one glowing child mesh. For
 * impacts and blasts the child is a sphere driven by GrowAndFade, and the root carries the
 * particles and, for a blast, the light and sound; the tracer is a bare rod. impact and blast are
 * shared recipes that registerEffectTemplates calls with different numbers. Each registration
 * first asks whether the device already has the name, so a repeated call changes nothing.
 */
#include "content/player/effects.h"

#include "platform/audio/audio.h"
#include "platform/render/particles.h"
#include "player/grenade.h"

namespace sitefall::content {

namespace {

// The colour goes into both the base colour and the emission, so anything that fades this mesh has
// to lower both, as GrowAndFade does.
sf::MeshRenderer& glow(sf::GameObject& o, sf::PrimitiveType shape, sf::Color color) {
  sf::Material m;
  m.color = color;
  m.unlit = true;
  m.blend = sf::BlendMode::Additive;
  m.emission = color;
  auto& r = o.addComponent<sf::MeshRenderer>(shape, m);
  r.castShadows = false;
  r.receiveShadows = false;
  return r;
}

// Keep the lifetime at or above the GrowAndFade seconds, or the growth is cut short: an impact
// lives 1.0 s around a 0.25 s puff, the flash 0.75 s around 0.3 s.
void removeAfter(sf::GameObject& o, float seconds) { o.addComponent<BulletAutoDestroy>().timeOut = seconds; }

// A sound that plays once as the effect appears.
class PlayOnStart : public sf::Behaviour {
 public:
  // Assigned after the component has been added; while empty, nothing is played.
  std::string clip;

 protected:
  // The sound waits for the start because the clip name is not yet set when the component is
  // added. A missing source, audio system or clip leaves the effect silent, and the rest of it
  // still runs.
  void onStart() override {
    auto* source = getComponent<sf::AudioSource>();
    auto* audio = device().system<sf::AudioSystem>();
    if (source && audio && !clip.empty())
      if (auto c = audio->clip(clip)) source->playOneShot(c);
  }
};

// PlayOnStart looks for the AudioSource on its own object, so both go on the same one.
void withSound(sf::GameObject& o, const char* clip) {
  auto& a = o.addComponent<sf::AudioSource>();
  a.setSpatial(true);
  o.addComponent<PlayOnStart>().clip = clip;
}

// The settings, colour and size are captured by value, because the builder runs long after this
// call has returned. With puffSize 0.06 the puff grows to 0.15 in 0.25 s.
void impact(sf::Device& device, const char* name, sf::ParticleSettings settings, sf::Color puff, float puffSize) {
  if (device.hasTemplate(name)) return;
  device.registerTemplate({name, [settings, puff, puffSize](sf::GameObject& root) {
                             root.addComponent<sf::ParticleSystem>(settings);
                             // A small flash at the hit point, under the template's name.
                             sf::GameObject& mark = root.device().createObject(root.name(), &root.transform());
                             mark.transform().setLocalScale(sf::Vec3::one() * puffSize);
                             glow(mark, sf::PrimitiveType::Sphere, puff);
                             auto& g = mark.addComponent<GrowAndFade>();
                             g.from = puffSize;
                             g.to = puffSize * 2.5f;
                             g.seconds = 0.25f;
                             // The root outlives the puff by 0.75 s, which leaves the particles
                             // time to play out.
                             removeAfter(root, 1.0f);
                           }});
}

// All proportions follow size: the grenade's 4 gives a ball growing from 0.8 to 4 and a light
// reaching 16, the bomb's 9 gives 1.8 to 9 and 36. The clip is captured as a bare pointer, so it
// has to be a string that lives as long as the template, such as a literal; null means no sound.
void blast(sf::Device& device, const char* name, bool flash, float size, const char* clip, float life) {
  if (device.hasTemplate(name)) return;
  device.registerTemplate({name, [flash, size, clip, life](sf::GameObject& root) {
                             if (flash) root.addComponent<sf::ParticleSystem>(sf::particle_presets::flashBurst());
                             else sf::addExplosionEffect(root);
                             sf::GameObject& ball = root.device().createObject(root.name(), &root.transform());
                             glow(ball, sf::PrimitiveType::Sphere,
                                  flash ? sf::Color{1, 1, 1, 1} : sf::Color{1.0f, 0.55f, 0.15f, 1});
                             auto& g = ball.addComponent<GrowAndFade>();
                             g.from = size * 0.2f;
                             g.to = size;
                             g.seconds = flash ? 0.3f : 0.6f;
                             // The light sits on the root, not on the ball, because the ball is
                             // switched off when its fade ends.
                             auto& light = root.addComponent<sf::Light>(sf::LightType::Point);
                             light.color = flash ? sf::Color::white() : sf::Color{1.0f, 0.6f, 0.3f, 1};
                             light.intensity = 3;
                             light.range = size * 4;
                             if (clip) withSound(root, clip);
                             removeAfter(root, life);
                           }});
}

}  // namespace

// Remembers the colour the mesh was given, since each update computes the fade from this start
// value and not from the already faded one.
void GrowAndFade::onStart() {
  if (auto* r = getComponent<sf::MeshRenderer>()) start_ = r->material.color;
  transform().setLocalScale(sf::Vec3::one() * from);
}

// Halfway through a grenade's fireball, at 0.3 s of 0.6 s, t is 0.5, so the scale is 2.4 and the
// alpha half of its start. With seconds at 0 or below, t is 1 at once and the mesh is gone after
// the first update.
void GrowAndFade::onUpdate() {
  age_ += device().time().deltaTime();
  const float t = seconds > 0 ? sf::mathf::clamp(age_ / seconds, 0.0f, 1.0f) : 1.0f;
  transform().setLocalScale(sf::Vec3::one() * sf::mathf::lerp(from, to, t));
  if (auto* r = getComponent<sf::MeshRenderer>()) {
    r->material.color = sf::Color{start_.r, start_.g, start_.b, start_.a * (1 - t)};
    r->material.emission = sf::Color{start_.r * (1 - t), start_.g * (1 - t), start_.b * (1 - t), 1};
  }
  // Switches off only the mesh's own object; the root keeps its particles, light and sound until
  // its own lifetime ends.
  if (t >= 1) gameObject().setActive(false);
}

void registerEffectTemplates(sf::Device& device) {
  impact(device, kConcreteImpact, sf::particle_presets::concreteImpact(), {0.7f, 0.65f, 0.55f, 0.8f}, 0.06f);
  impact(device, kMetalImpact, sf::particle_presets::metalImpact(), {1.0f, 0.8f, 0.4f, 1}, 0.05f);
  impact(device, kBloodImpact, sf::particle_presets::bloodImpact(), {0.7f, 0.02f, 0.02f, 0.9f}, 0.09f);
  // The grenade sounds its own blast; the bomb's explosion sound belongs to the bomb.
  blast(device, kGrenadeExplosion, false, 4.0f, "grenade_explode", 1.65f);
  blast(device, kFlashEffect, true, 3.0f, nullptr, 0.75f);
  blast(device, kBombExplosion, false, 9.0f, nullptr, 1.5f);
  if (!device.hasTemplate(kTracer)) {
    device.registerTemplate({kTracer, [](sf::GameObject& root) {
                               // A thin glowing rod along +z from the muzzle; the shot scales it to the hit.
                               sf::GameObject& rod = root.device().createObject(kTracer, &root.transform());
                               // A rod of length 1 centred at z 0.5 runs from 0 to 1, so scaling
                               // the root along z moves the far end and leaves the near end at the
                               // muzzle.
                               rod.transform().setLocalPosition({0, 0, 0.5f});
                               rod.transform().setLocalScale({0.012f, 0.012f, 1.0f});
                               glow(rod, sf::PrimitiveType::Box, {1.0f, 0.85f, 0.45f, 0.9f});
                               removeAfter(root, 0.06f);
                             }});
  }
}

}  // namespace sitefall::content

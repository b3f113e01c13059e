/*
 * Registers the templates of the thrown grenades and the flashbang. Each gets its physics from
 * body on the root, its look from mesh parts on child objects, and a behaviour that is handed
 * those children and the name of the effect to create. The effects are registered first, so the
 * names the behaviours carry refer to templates the device knows.
 */
#include "content/player/throwables.h"

#include "content/player/effects.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "player/flashbang.h"
#include "player/grenade.h"

namespace sitefall::content {

namespace {

constexpr float kRadius = 0.06f;

// The collider and the rigid body sit together on the root, and the visible parts hang below it
// without colliders, so changing the look does not change how the object flies or bounces.
sf::Rigidbody& body(sf::GameObject& root) {
  root.setLayer(kGrenadeLayer);
  root.addComponent<sf::SphereCollider>(kRadius);
  auto& rb = root.addComponent<sf::Rigidbody>();
  rb.setMass(0.4f);
  rb.setDrag(0.6f);
  return rb;
}

// The scale is set on the part itself; its parents here are unscaled holders, so the numbers are
// the part's own proportions.
sf::GameObject& shape(sf::GameObject& parent, const char* name, sf::PrimitiveType type, sf::Vec3 pos, sf::Vec3 scale,
                      sf::Material m) {
  sf::GameObject& o = parent.device().createObject(name, &parent.transform());
  o.transform().setLocalPosition(pos);
  o.transform().setLocalScale(scale);
  o.addComponent<sf::MeshRenderer>(type, m);
  return o;
}

sf::Material metal(sf::Color c) {
  sf::Material m = sf::Material::colored(c);
  m.specular = 0.5f;
  return m;
}

}  // namespace

// Registering a throwable also brings the effects it needs, so the caller does not have to
// register those separately.
void registerThrowableTemplates(sf::Device& device) {
  registerEffectTemplates(device);
  // Both grenades are built alike; only the template's name tells the teams apart, so a change to
  // the look or physics applies to both.
  for (const char* name : {kGrenadeTemplateTeamA, kGrenadeTemplateTeamB}) {
    device.registerTemplate({name, [](sf::GameObject& root) {
                               body(root);
                               // An olive egg with its lever, named so the render record tells it apart.
                               sf::GameObject& model = root.device().createObject("GrenadeTp", &root.transform());
                               shape(model, "GrenadeThrown", sf::PrimitiveType::Sphere, {}, {0.1f, 0.12f, 0.1f},
                                     metal({0.28f, 0.33f, 0.18f, 1}));
                               shape(model, "GrenadeThrownLever", sf::PrimitiveType::Box, {0.03f, 0.05f, 0},
                                     {0.015f, 0.08f, 0.025f}, metal({0.6f, 0.6f, 0.58f, 1}));
                               // The behaviour gets its model as a separate object below the root,
                               // so the model can be handled without touching the body and
                               // collider.
                               auto& g = root.addComponent<Grenade>();
                               g.GrenadeTp = &model;
                               g.particleEffect = kGrenadeExplosion;
                             }});
  }
  device.registerTemplate({kFlashBangTemplate, [](sf::GameObject& root) {
                             body(root);
                             sf::GameObject& top = root.device().createObject("FlashTP", &root.transform());
                             shape(top, "FlashBangThrown", sf::PrimitiveType::Cylinder, {}, {0.07f, 0.06f, 0.07f},
                                   metal({0.55f, 0.58f, 0.62f, 1}));
                             sf::GameObject& bottom = root.device().createObject("FlashDw", &root.transform());
                             shape(bottom, "FlashBangThrownCap", sf::PrimitiveType::Cylinder, {0, -0.07f, 0},
                                   {0.072f, 0.02f, 0.072f}, metal({0.2f, 0.3f, 0.75f, 1}));
                             // The can and its cap hang under two holders because the behaviour
                             // takes them as two separate objects.
                             auto& f = root.addComponent<FlashBang>();
                             f.FlashTP = &top;
                             f.FlashDw = &bottom;
                             f.particleEffect = kFlashEffect;
                           }});
}

}  // namespace sitefall::content

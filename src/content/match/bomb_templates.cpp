#include "content/match/bomb_templates.h"

#include "match/bomb.h"
#include "match/objective.h"
#include "platform/audio/audio.h"
#include "platform/net/network.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace sitefall::content {

namespace {
// Radius of the bomb's trigger volume: team-1 players inside it can defuse.
constexpr float kDefuseRadius = 1.5f;
// The dropped box's solid body lives on its own layer so players walk through it.
constexpr int kBoxBodyLayer = 12;
constexpr int kPlayerLayer = 2;

sf::GameObject& shape(sf::GameObject& parent, const std::string& name, sf::PrimitiveType type, sf::Vec3 pos,
                      sf::Vec3 scale, sf::Color color, sf::Color emission = sf::Color::black()) {
  sf::GameObject& o = parent.device().createObject(name, &parent.transform());
  o.transform().setLocalPosition(pos);
  o.transform().setLocalScale(scale);
  sf::Material m = sf::Material::colored(color);
  m.emission = emission;
  o.addComponent<sf::MeshRenderer>(type, m);
  return o;
}
}  // namespace

void buildBombModel(sf::GameObject& parent, const std::string& name, float scale) {
  // Four taped charges, a keypad with its display and a red lamp; parts carry `name` as prefix.
  const sf::Color charge{0.72f, 0.62f, 0.42f, 1}, tape{0.12f, 0.12f, 0.13f, 1};
  shape(parent, name, sf::PrimitiveType::Box, {0, 0.05f * scale, 0}, sf::Vec3{0.36f, 0.1f, 0.22f} * scale, charge);
  shape(parent, name + "Tape", sf::PrimitiveType::Box, {0, 0.05f * scale, 0}, sf::Vec3{0.37f, 0.104f, 0.04f} * scale,
        tape);
  shape(parent, name + "Keypad", sf::PrimitiveType::Box, {0, 0.11f * scale, -0.02f * scale},
        sf::Vec3{0.16f, 0.025f, 0.12f} * scale, {0.2f, 0.21f, 0.22f, 1});
  shape(parent, name + "Display", sf::PrimitiveType::Box, {0, 0.125f * scale, 0.025f * scale},
        sf::Vec3{0.1f, 0.006f, 0.03f} * scale, {0.2f, 0.9f, 0.3f, 1}, {0.1f, 0.6f, 0.15f, 1});
  shape(parent, name + "Lamp", sf::PrimitiveType::Sphere, {0.1f * scale, 0.125f * scale, -0.05f * scale},
        sf::Vec3::one() * 0.025f * scale, {1, 0.1f, 0.05f, 1}, {0.9f, 0.05f, 0.02f, 1});
}

void registerBombTemplates(sf::Device& device) {
  // The players plant and defuse through the objective.
  objective::connectPlayers(device);
  if (!device.hasTemplate(bomb::kTemplate)) {
    device.registerTemplate({bomb::kTemplate, [](sf::GameObject& root) {
                               sf::Device& d = root.device();
                               auto& trigger = d.createObject("C4Trigger");
                               trigger.setTag(bomb::kBombTag);
                               trigger.transform().setParent(&root.transform(), false);
                               trigger.setLayer(2);
                               trigger.addComponent<sf::SphereCollider>(kDefuseRadius).setStatic(true);
                               trigger.getComponent<sf::SphereCollider>()->setTrigger(true);
                               // The blinking light, for maps that carry no "C4Point" of their own.
                               auto& light = d.createObject(bomb::kLightName);
                               light.transform().setParent(&root.transform(), false);
                               light.transform().setLocalPosition({0, 0.2f, 0});
                               auto& l = light.addComponent<sf::Light>(sf::LightType::Point);
                               l.range = bomb::kLightOn;
                               l.color = sf::Color{1, 0.15f, 0.1f, 1};
                               l.intensity = 3;
                               light.setActive(false);
                               // The planted bomb's model, shown while it is planted.
                               auto& shown = d.createObject("C4Tp");
                               shown.transform().setParent(&root.transform(), false);
                               buildBombModel(shown, "C4Planted", 1.0f);
                               shown.setActive(false);
                               root.addComponent<sf::AudioSource>().setSpatial(true);
                               root.addComponent<sf::NetworkView>();
                               // Last: it finds C4Tp and the light on waking.
                               root.addComponent<C4>().particleEffect = "C4Explosion";
                             }});
  }
  if (!device.hasTemplate(bomb::kBoxTemplate)) {
    device.registerTemplate({bomb::kBoxTemplate, [](sf::GameObject& root) {
                               sf::Device& d = root.device();
                               root.setTag(bomb::kBoxTag);
                               // A solid body that is thrown and lands; players pass through it.
                               root.setLayer(kBoxBodyLayer);
                               sf::PhysicsWorld::of(d).ignoreLayerCollision(kPlayerLayer, kBoxBodyLayer);
                               root.addComponent<sf::BoxCollider>(sf::Vec3{0.36f, 0.14f, 0.22f},
                                                                  sf::Vec3{0, 0.07f, 0});
                               auto& rb = root.addComponent<sf::Rigidbody>();
                               rb.setMass(1.0f);
                               rb.setDrag(0.2f);
                               buildBombModel(root, "C4Dropped", 1.0f);
                               // Team-2 players touching this pick the bomb up.
                               auto& pick = d.createObject("C4BoxPickup", &root.transform());
                               pick.setTag(bomb::kBoxTag);
                               pick.setLayer(2);
                               pick.addComponent<sf::BoxCollider>(sf::Vec3{0.8f, 0.6f, 0.8f}).setTrigger(true);
                             }});
  }
}

}  // namespace sitefall::content

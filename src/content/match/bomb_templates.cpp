#include "content/match/bomb_templates.h"

#include "match/bomb.h"
#include "platform/audio/audio.h"
#include "platform/net/network.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"

namespace sitefall::content {

namespace {
// Radius of the bomb's trigger volume: team-1 players inside it can defuse.
constexpr float kDefuseRadius = 1.5f;
}  // namespace

void registerBombTemplates(sf::Device& device) {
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
                               light.addComponent<sf::Light>(sf::LightType::Point).range = bomb::kLightOn;
                               light.setActive(false);
                               auto& shown = d.createObject("C4Tp");
                               shown.transform().setParent(&root.transform(), false);
                               shown.setActive(false);
                               root.addComponent<sf::AudioSource>();
                               root.addComponent<sf::NetworkView>();
                               // Last: it finds C4Tp and the light on waking.
                               root.addComponent<C4>();
                             }});
  }
  if (!device.hasTemplate(bomb::kBoxTemplate)) {
    device.registerTemplate({bomb::kBoxTemplate, [](sf::GameObject& root) {
                               root.setTag(bomb::kBoxTag);
                               root.setLayer(2);
                               root.addComponent<sf::BoxCollider>(sf::Vec3{0.6f, 0.4f, 0.6f}).setTrigger(true);
                             }});
  }
}

}  // namespace sitefall::content

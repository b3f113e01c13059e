#include "content/player/throwables.h"

#include "platform/physics/physics.h"
#include "player/flashbang.h"
#include "player/grenade.h"

namespace sitefall::content {

namespace {

constexpr float kRadius = 0.06f;

sf::Rigidbody& body(sf::GameObject& root) {
  root.setLayer(kGrenadeLayer);
  root.addComponent<sf::SphereCollider>(kRadius);
  auto& rb = root.addComponent<sf::Rigidbody>();
  rb.setMass(0.4f);
  rb.setDrag(0.1f);
  return rb;
}

}  // namespace

void registerThrowableTemplates(sf::Device& device) {
  for (const char* name : {kGrenadeTemplateTeamA, kGrenadeTemplateTeamB}) {
    device.registerTemplate({name, [](sf::GameObject& root) {
                               body(root);
                               sf::GameObject& model = root.device().createObject("GrenadeTp", &root.transform());
                               auto& g = root.addComponent<Grenade>();
                               g.GrenadeTp = &model;
                             }});
  }
  device.registerTemplate({kFlashBangTemplate, [](sf::GameObject& root) {
                             body(root);
                             sf::GameObject& top = root.device().createObject("FlashTP", &root.transform());
                             sf::GameObject& bottom = root.device().createObject("FlashDw", &root.transform());
                             auto& f = root.addComponent<FlashBang>();
                             f.FlashTP = &top;
                             f.FlashDw = &bottom;
                           }});
}

}  // namespace sitefall::content

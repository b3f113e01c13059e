#include "content/frontend/frontend_templates.h"

#include "frontend/grenade_spot.h"
#include "platform/audio/audio.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

void registerFrontendTemplates(sf::Device& device) {
  if (!device.hasTemplate(kGrenadeSpotTemplate))
    device.registerTemplate({kGrenadeSpotTemplate, [](sf::GameObject& root) { root.addComponent<GrenadeSpot>(); }});
  // The minimap is a stand-in: an empty object the map's overview camera can later hang from.
  if (!device.hasTemplate(kMinimapTemplate)) device.registerTemplate({kMinimapTemplate, [](sf::GameObject&) {}});
}

ConnectMenu& createConnectMenu(sf::Device& device, std::vector<AvailableMaps> maps, std::string dictionary) {
  sf::GameObject& o = device.createObject("ConnectMenu");
  // Inactive while assembled, so the reader wakes with its resource in place.
  o.setActive(false);
  o.addComponent<xmlReader>().dictonary = std::move(dictionary);
  o.addComponent<sf::AudioSource>();
  ConnectMenu& cm = o.addComponent<ConnectMenu>();
  cm.availableMaps = std::move(maps);
  o.setActive(true);
  return cm;
}

}  // namespace sitefall::content

#include "content/app/game_device.h"

#include "content/frontend/scenes.h"
#include "content/sounds/sounds.h"
#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "shared/game_settings.h"

namespace sitefall::content {

std::vector<std::string> setupGameDevice(sf::Device& device, const GameDeviceOptions& options) {
  sf::RenderSystem* render = device.system<sf::RenderSystem>();
  if (!render && options.render) render = &device.addSystem<sf::RenderSystem>(device);
  sf::PhysicsWorld::of(device);
  auto& canvas = sf::canvas::CanvasSystem::of(device);
  auto& gui = sf::gui::GuiSystem::of(device);
  if (render) {
    render->addOverlaySource(canvas);
    render->addOverlaySource(gui);
  }
  // Only a device without effects makes its settings here: they draw from the device's random
  // numbers, so the game's devices keep making them where they always did.
  if (!options.effects) settings(device).effects = false;
  sf::sounds::installSounds(device, options.audio);
  device.input().setMouseActsAsTouch(options.touch);
  return registerGameScenes(device);
}

void teardownGameDevice(sf::Device& device) {
  sf::RenderSystem* render = device.system<sf::RenderSystem>();
  if (!render) return;
  if (auto* canvas = device.system<sf::canvas::CanvasSystem>()) render->removeOverlaySource(*canvas);
  if (auto* gui = device.system<sf::gui::GuiSystem>()) render->removeOverlaySource(*gui);
}

}  // namespace sitefall::content

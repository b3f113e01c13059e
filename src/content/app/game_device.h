#pragma once
// Everything a device needs to run the game, in the order the executable adds it: physics,
// the canvas and the immediate-mode GUI (as overlay sources of the renderer), the game's
// sounds, and the scene registry with its templates. The executable and the journey tests
// both call this, so a test plays exactly the game that ships.
//
// The caller adds the window (if any), the renderer system and the service client first;
// without a renderer a recording one is added (headless).

#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/device.h"

namespace sitefall::content {

struct GameDeviceOptions {
  sf::AudioConfig audio;  // headless by default
  bool touch = false;     // the mouse acts as one finger on the touch controls
  // False for a device nobody watches (the simulator's bots): no renderer is added, so nothing
  // gathers the scene for drawing or keeps the overlay; the canvas and the GUI still run (a
  // bot reads and clicks them). A renderer the caller added stays.
  bool render = true;
  // False for a device nobody sees or hears either: shots make no tracers, impact marks,
  // casings, muzzle flashes or sounds, and other players' shots are not traced on it
  // (GameSettings::effects). What its bot needs (positions, hits, the match) is unchanged.
  bool effects = true;
};

// Returns the map scene names registered (build index order). Loads no scene.
std::vector<std::string> setupGameDevice(sf::Device& device, const GameDeviceOptions& options = {});

// Removes the overlay sources from the renderer; call before tearing a real renderer down.
void teardownGameDevice(sf::Device& device);

}  // namespace sitefall::content

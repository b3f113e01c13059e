#pragma once
// Templates of the bomb objective: the planted bomb "C4n" (model "C4Planted", shown while it is
// planted) and the dropped bomb box "C4Box" (model "C4Dropped", a rigid body that flies when
// thrown, with a pick-up trigger). The carried bomb on a player's back uses the same model.

#include <string>

#include "platform/core/device.h"

namespace sitefall::content {

// Registers both (again is harmless).
void registerBombTemplates(sf::Device& device);

// Builds the bomb's model under `parent`: its main part is named `name`, the others carry it
// as prefix ("<name>Keypad", "<name>Lamp"...).
void buildBombModel(sf::GameObject& parent, const std::string& name, float scale);

}  // namespace sitefall::content

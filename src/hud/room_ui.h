#pragma once
// The canvas HUD of a match.

#include "platform/core/component.h"

namespace sitefall {
class RoomUI : public sf::Behaviour {};
}  // namespace sitefall

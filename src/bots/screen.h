#pragma once
// A bot's presses on its device's screen: mouse presses at a GUI point (top-left origin), the
// way a player clicks a control found by its caption (content/app/screen_probe.h).

#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sitefall::bots {

// The mouse moves to the point and its left button goes down this frame.
void pressAt(sf::Device& d, sf::Vec2 guiPoint);
// The left button comes up at the point.
void releaseAt(sf::Device& d, sf::Vec2 guiPoint);

}  // namespace sitefall::bots

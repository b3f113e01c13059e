/*
 * Flips a GUI point's y, counted from the top, into the input queue's y from the bottom: on a
 * 720-pixel-high screen 100 becomes 620.
 */
#include "bots/screen.h"

namespace sitefall::bots {

void pressAt(sf::Device& d, sf::Vec2 guiPoint) {
  const sf::Vec2 p{guiPoint.x, static_cast<float>(d.screen().height()) - guiPoint.y};
  d.input().queueMouseMove(p);
  d.input().queueMouseButton(0, true, p);
}

void releaseAt(sf::Device& d, sf::Vec2 guiPoint) {
  const sf::Vec2 p{guiPoint.x, static_cast<float>(d.screen().height()) - guiPoint.y};
  d.input().queueMouseButton(0, false, p);
}

}  // namespace sitefall::bots

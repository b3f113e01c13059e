/*
 * Assembles the room service's property rules by value, so each caller gets its own copy.
 */
#include "shared/room_keys.h"

namespace sitefall::props {

sf::service::PropertyPolicy servicePolicy() {
  sf::service::PropertyPolicy p;
  p.creationKeys = lobbyKeys();
  p.memberCountKeys = {HowPlayer};
  p.scoreKeys = {Kills, Deaths};
  p.masterKeys = {{PlayerHP, -1}};
  return p;
}

}  // namespace sitefall::props

#pragma once
// The death recap (DeathRecap), a behaviour on the match-controller object: for a few seconds
// after the local player dies, who killed him, with which weapon and from how far, the damage
// he dealt to that player, the damage he took from each attacker and the killer's health left.
//
// The numbers are the room's own: every drop of a player's "PlayerHP" (which only the master
// writes) is credited to the last accepted hit on that player (PlayerNetwork::lastAttacker),
// capped at the health the player had. A life's ledger starts again when the local player's
// health goes back up (a respawn); a player's column when his does. Shown while the stored
// preference "DeathRecap" is 1 (the options window's switch).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/gui/gui.h"
#include "platform/net/network.h"

namespace sitefall {

class PlayerNetwork;
class RoomController;
class xmlReader;

class DeathRecap : public sf::Behaviour, public sf::NetworkCallbacks {
 public:
  static constexpr float kSeconds = 6;

  struct Recap {
    int killerActor = 0;
    std::string killer;  // "" when the local player fell by his own doing
    std::string weapon;
    float distance = 0;    // metres
    int dealt = 0;         // damage the local player dealt the killer in this life
    int killerHealth = 0;  // the killer's health when the local player fell
    std::vector<std::pair<std::string, int>> taken;  // attacker, damage taken; most first
  };
  std::optional<Recap> recap;  // the last death's, while its time runs
  float timer = 0;

  bool enabledInPrefs() const;
  // The recap's lines as drawn (in the local player's language).
  std::vector<std::string> lines() const;

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
  void onPlayerPropertiesChanged(const sf::NetPlayer& player, const sf::Properties& changed) override;
  void onJoinedRoom() override { reset(); }

 private:
  void reset();
  void snapshot(PlayerNetwork& own);
  void fillNumbers(Recap& r);
  PlayerNetwork* playerOf(int actor) const;
  std::string nameOf(int actor) const;
  int localActor() const;
  std::string text(const char* key, const char* fallback) const;

  RoomController* rc_ = nullptr;
  xmlReader* xml_ = nullptr;
  bool wasDead_ = true;
  std::map<int, int> health_;    // actor → last "PlayerHP" seen
  std::map<int, int> dealt_;     // victim actor → damage the local player dealt him
  std::map<int, int> taken_;     // attacker actor → damage the local player took
  sf::gui::StylePtr style_ = sf::gui::Style::make("deathRecap");
};

}  // namespace sitefall

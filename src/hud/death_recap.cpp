/*
 * Keeps a running ledger of health drops and turns it into a short on-screen summary when the
 * local player dies. Property changes feed health_, dealt_ and taken_; onUpdate spots the moment
 * of death, takes the snapshot and counts its time down; onGui draws the lines built from it.
 * Numbers can still arrive after the death, so an open recap is filled again from the ledger.
 * Actor number 0 stands for nobody.
 */
#include "hud/death_recap.h"

#include <algorithm>
#include <cmath>

#include "hud/hud_art.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// Puts a in place of the first {0} and b in place of the first {1}; the 3 is the length of a tag.
// A format that lacks a tag is returned without that value.
std::string fill(std::string format, const std::string& a, const std::string& b = {}) {
  for (const auto& [tag, value] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}}) {
    const size_t at = format.find(tag);
    if (at != std::string::npos) format.replace(at, 3, *value);
  }
  return format;
}

// Only spaces are cut. With two spaces before Bob and one after, the first other character is at 2
// and the last at 4, so substr(2, 3) gives Bob; a string of nothing but spaces gives an empty one.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

// Asked at each draw and nowhere in the bookkeeping, so the ledger and the countdown run on while
// the switch is off.
bool DeathRecap::enabledInPrefs() const {
  return sf::prefs(const_cast<DeathRecap*>(this)->device()).getInt(prefkeys::DeathRecap, prefkeys::kDefaultDeathRecap) !=
         0;
}

void DeathRecap::onStart() {
  rc_ = getComponent<RoomController>();
  xml_ = getComponent<xmlReader>();
  style_->fontSize = 14;
  style_->alignment = sf::gui::TextAnchor::MiddleCenter;
  style_->normal.textColor = sf::Color::white();
}

void DeathRecap::reset() {
  health_.clear();
  dealt_.clear();
  taken_.clear();
  recap.reset();
  timer = 0;
}

int DeathRecap::localActor() const {
  const auto* c = const_cast<DeathRecap*>(this)->device().system<sf::NetworkClient>();
  return c ? c->localPlayer().actorNumber() : 0;
}

PlayerNetwork* DeathRecap::playerOf(int actor) const {
  if (!rc_ || actor == 0) return nullptr;
  auto owns = [actor](PlayerNetwork* p) { return p && p->view() && p->view()->ownerActorNumber() == actor; };
  if (owns(rc_->ourPlayer.get())) return rc_->ourPlayer.get();
  for (const sf::Ref<PlayerNetwork>& p : rc_->otherPlayers)
    if (owns(p.get())) return p.get();
  return nullptr;
}

std::string DeathRecap::nameOf(int actor) const {
  if (const PlayerNetwork* p = playerOf(actor); p && !trimmed(p->MeName).empty()) return trimmed(p->MeName);
  const auto* c = const_cast<DeathRecap*>(this)->device().system<sf::NetworkClient>();
  const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
  const sf::NetPlayer* np = room ? room->player(actor) : nullptr;
  return np ? trimmed(np->nickName()) : std::string("?");
}

void DeathRecap::onPlayerPropertiesChanged(const sf::NetPlayer& player, const sf::Properties& changed) {
  const sf::NetValue* v = changed.find(props::PlayerHP);
  if (!v || !std::holds_alternative<int>(*v)) return;
  const int actor = player.actorNumber();
  const int now = std::get<int>(*v);
  const auto seen = health_.find(actor);
  // A player not seen before is taken to have had 100: a first value of 70 counts as 30 damage, a
  // first 100 as no change.
  const int before = seen == health_.end() ? 100 : seen->second;
  health_[actor] = now;
  const int me = localActor();
  if (now >= before) {
    // Back to full: a new life.
    if (now > before) {
      if (actor == me) {
        dealt_.clear();
        taken_.clear();
      } else {
        dealt_.erase(actor);
      }
    }
    return;
  }
  // Health below 0 counts as 0, so a drop from 20 to -14 is credited as 20, what the player had
  // left.
  const int damage = before - std::max(now, 0);
  if (damage <= 0) return;
  const PlayerNetwork* victim = playerOf(actor);
  // The change itself carries no attacker, so lastAttacker must already name the hit when it
  // arrives. A victim without a player object is booked under 0.
  const int attacker = victim ? victim->lastAttacker : 0;
  if (actor == me) taken_[attacker] += damage;
  if (attacker == me && actor != me) dealt_[actor] += damage;
  // The master marks its own player fallen before its last write comes back: a recap on the
  // screen takes the numbers that arrive after it.
  if (recap) fillNumbers(*recap);
}

void DeathRecap::fillNumbers(Recap& r) {
  const int me = localActor();
  r.taken.clear();
  if (r.killerActor != 0 && r.killerActor != me) {
    r.dealt = dealt_[r.killerActor];
    const auto* c = device().system<sf::NetworkClient>();
    const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
    const sf::NetPlayer* k = room ? room->player(r.killerActor) : nullptr;
    r.killerHealth = std::max(0, k ? props::hpForDamage(k->customProperties()) : 0);
  }
  for (const auto& [attacker, damage] : taken_) r.taken.emplace_back(nameOf(attacker), damage);
  // The map runs by actor number and the sort is stable, so ties keep that order: 40 from actor 3,
  // 60 from 5 and 40 from 7 are listed as 5, 3, 7.
  std::stable_sort(r.taken.begin(), r.taken.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

void DeathRecap::snapshot(PlayerNetwork& own) {
  Recap r;
  const int me = localActor();
  r.killerActor = own.lastAttacker;
  r.weapon = own.lastAttackerWeapon;
  if (r.killerActor != 0 && r.killerActor != me) {
    r.killer = nameOf(r.killerActor);
    if (const PlayerNetwork* kp = playerOf(r.killerActor))
      r.distance = sf::Vec3::distance(kp->transform().position(), own.transform().position());
  }
  fillNumbers(r);
  recap = std::move(r);
  timer = kSeconds;
}

void DeathRecap::onUpdate() {
  PlayerNetwork* own = rc_ ? rc_->ourPlayer.get() : nullptr;
  const bool dead = !own || own->playerKilled;
  // Only the change from alive to dead takes a snapshot. Having no player counts as dead and
  // wasDead_ starts true, so the wait before the first spawn opens no recap.
  if (own && dead && !wasDead_) snapshot(*own);
  wasDead_ = dead;
  if (timer > 0) {
    timer -= device().time().deltaTime();
    if (timer <= 0 || !dead) {
      timer = 0;
      recap.reset();
    }
  }
}

std::string DeathRecap::text(const char* key, const char* fallback) const {
  // The conditional makes a temporary string, and the reference keeps it alive until the return.
  const std::string& t = xml_ ? xml_->named(key) : std::string();
  return t.empty() ? std::string(fallback) : t;
}

std::vector<std::string> DeathRecap::lines() const {
  std::vector<std::string> out;
  if (!recap) return out;
  const Recap& r = *recap;
  if (!r.killer.empty()) {
    out.push_back(fill(text("ui_recap_killed_by", "Killed by {0}"), r.killer));
    out.push_back(fill(text("ui_recap_weapon", "{0} from {1} m"), r.weapon.empty() ? "?" : r.weapon,
                       std::to_string(static_cast<int>(std::lround(r.distance)))));
    out.push_back(fill(text("ui_recap_health", "{0} health left"), std::to_string(r.killerHealth)));
    out.push_back(fill(text("ui_recap_dealt", "You dealt {0} damage"), std::to_string(r.dealt)));
  }
  for (const auto& [name, damage] : r.taken)
    out.push_back(fill(text("ui_recap_taken", "{0}: {1} damage to you"), name, std::to_string(damage)));
  return out;
}

void DeathRecap::onGui() {
  if (!recap || timer <= 0 || !enabledInPrefs()) return;
  if (rc_ && rc_->connectionLost) return;
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const std::vector<std::string> rows = lines();
  if (rows.empty()) return;
  const float W = static_cast<float>(g.screenWidth());
  constexpr float width = 320, rowH = 22;
  // Four rows make a panel 12 + 4 * 22 = 100 high; floor puts its left edge on a whole pixel.
  const sf::Rect panel{std::floor(W / 2 - width / 2), 96, width, 12 + rowH * static_cast<float>(rows.size())};
  g.setColor({0, 0, 0, 0.55f});
  g.drawTexture(panel, hud::sharedHudArt().whiteTexture);
  for (size_t i = 0; i < rows.size(); ++i) {
    g.setColor(i == 0 ? settings(device()).HUDColor : sf::Color::white());
    style_->fontSize = i == 0 ? 16 : 14;
    g.label({panel.x, panel.y + 6 + rowH * static_cast<float>(i), width, rowH}, rows[i], *style_);
  }
  // A one-row recap ends on HUDColor, so white is put back to keep later drawing untinted.
  g.setColor(sf::Color::white());
}

}  // namespace sitefall

// Damage, death and kill credit of PlayerNetwork, and HitBox's hit handling.
//
// Only the master client changes "PlayerHP", "Kills", "Deaths" and the team scores; every device
// runs the hit reaction and the death. "DamageRemote" is accepted only when the killer it names
// is the stamped sender and the device's judge (judge.h) finds the hit possible; "KillPlayer"
// only from the master client, which also posts the kill feed's row.

#include <algorithm>
#include <cstdlib>

#include "shared/weapon_records.h"
#include "player/match_hooks.h"
#include "platform/core/device.h"
#include "player/hit_box.h"
#include "player/judge.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

// Joins the lists in order, so a weapon's index is its position across all of them: after a first
// list of 3, the second list starts at index 3. Reordering the lists would change what an index
// sent over the network means.
std::vector<WeaponDamage> combinedWeaponDamage(const TeamWeapons& team) {
  std::vector<WeaponDamage> out;
  for (const auto& list : team.lists)
    for (const auto& w : list)
      out.push_back({w.name, w.headDamage, w.torsoDamage, w.limbsDamage, w.fireType == FireType::Shotgun});
  return out;
}

int damageOf(const std::vector<WeaponDamage>& list, int index, int part) {
  // An index outside the list is itself the damage. That is how fixed damage travels in the same
  // field: -35 costs 35 points.
  if (index < 0 || index >= static_cast<int>(list.size())) return std::abs(index);
  const WeaponDamage& w = list[static_cast<std::size_t>(index)];
  const int dmg = part == 0 ? w.headDamage : part == 1 ? w.torsoDamage : w.limbsDamage;
  // A shotgun hit counts for a sixth of the listed damage, in whole numbers: 100 gives 16, and
  // anything below 6 gives 0.
  return w.shotgun ? dmg / 6 : dmg;
}

// Sorts a point in the player's local space into 1 (z above 0), 2 (z at or below 0), 3 (x below
// -0.14) or 4 (x above 0.14). The sides win outside the middle strip, however large z is: x = 0.5,
// z = 3 gives 4.
int hitDirection(float x, float z, int fallback) {
  if (x > -0.14f && x < 0.14f) return z > 0 ? 1 : 2;
  if (x < -0.14f) return 3;
  if (x > 0.14f) return 4;
  return fallback;
}

void HitBox::Damage(std::array<int, 3> values, sf::Vec3 point) {
  PlayerNetwork* pn = playerNetwork.get();
  if (!pn) {
    // A box without a player hands the hit to its callback, and nothing is sent over the network.
    if (onStruck) onStruck(bodyPart, point);
    return;
  }
  const sf::Transform& t = pn->thisT ? *pn->thisT : pn->transform();
  // The point becomes relative to the player's position and facing, so the direction stays right
  // when the player turns. The caller's values[2] is overwritten with it.
  cameraRelative = t.inverseTransformPoint(point);
  // Exactly +-0.14 off the axis keeps 0, which lights every marker.
  values[2] = hitDirection(cameraRelative.x, cameraRelative.z, 0);
  pn->ApplyDamage(values);
}

namespace {

bool teamMode(const std::string& mode) { return mode == props::ModeTeam || mode == props::ModeBomb; }

}  // namespace

// The room's mode wins over the local setting, so devices in one room agree. The setting serves
// outside a room or while the room names no mode.
std::string currentMode(sf::Device& d) {
  sf::NetworkClient* c = net(d);
  const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
  if (room) {
    std::string m = props::gameMode(room->customProperties());
    if (!m.empty()) return m;
  }
  return settings(d).currentGameMode;
}

namespace {

// Returns -1 without a network client.
int localActor(sf::Device& d) {
  sf::NetworkClient* c = net(d);
  return c ? c->localPlayer().actorNumber() : -1;
}

void setActive(const sf::Ref<sf::GameObject>& o, bool active) {
  if (o) o->setActive(active);
}

}  // namespace

// Searches the player objects on this device. The result is null while the local player has none,
// so callers must check it.
PlayerNetwork* PlayerNetwork::ownPlayer() const {
  for (PlayerNetwork* pn : device().findObjectsOfType<PlayerNetwork>())
    if (pn->isMine()) return pn;
  return nullptr;
}

bool PlayerNetwork::listedWeapon(int weaponIndex) {
  // Once the player carries weapons, their own list decides. The shared table serves before that,
  // with team 2 in the second slot and every other team in the first.
  if (playerWeapons && !playerWeapons->totalWeapons.empty()) return playerWeapons->weaponAt(weaponIndex) != nullptr;
  // A negative index is a fixed damage to GetDMG but not a listed weapon.
  if (weaponIndex < 0) return false;
  GetDMG(weaponIndex, 1);  // loads the table
  return weaponIndex < static_cast<int>(damageTable[playerTeam == 2 ? 1 : 0].size());
}

int PlayerNetwork::GetDMG(int weaponIndex, int bodyPart) {
  if (playerWeapons && !playerWeapons->totalWeapons.empty()) {
    const WeaponSet* w = playerWeapons->weaponAt(weaponIndex);
    if (!w) return std::abs(weaponIndex);
    // Wraps the one weapon in a list and asks for index 0, so body part and shotgun rules stay in
    // one place for both sources.
    return damageOf({{w->name, w->headDamage, w->torsoDamage, w->limbsDamage, w->fireType == FireType::Shotgun}}, 0,
                    bodyPart);
  }
  const auto& list = damageTable[playerTeam == 2 ? 1 : 0];
  return damageOf(list, weaponIndex, bodyPart);
}

// Sends the hit and changes no health here; that happens when the call arrives at the master
// client. The request is recorded before any check, so `damageRequests` also holds hits that are
// then dropped.
void PlayerNetwork::ApplyDamage(const std::array<int, 3>& values) {
  damageRequests.push_back(values);
  sf::NetworkView* nv = view();
  if (!nv || playerKilled) return;
  const GameSettings& s = settings(device());
  // No friendly fire in team modes; damage to one's own player (falls) always passes.
  if (playerTeam == s.ourTeam && !nv->isMine() && currentMode(device()) != props::ModeFreeForAll) return;
  // The shot's time on the shared clock lets the judges look where the target was when it was fired.
  sf::NetworkClient* c = net(device());
  // The local actor is named as the killer, which receivers compare with the stamped sender.
  // Calling this on behalf of another player would get the hit refused.
  nv->rpc("DamageRemote", sf::RpcTarget::All,
          {std::vector<int>(values.begin(), values.end()), localActor(device()),
           static_cast<float>(c ? c->time() : 0.0)});
}

void PlayerNetwork::registerDamageRpcs() {
  sf::NetworkView* nv = view();
  judge(device());  // the judge samples from the first player object on
  nv->addRpc("DamageRemote", [this](const sf::RpcArgs& args, const sf::RpcInfo& info) {
    // The shot's time is optional, so two or three arguments are accepted. get_if yields null for
    // a wrong type, and the test below refuses that, including a third argument that is not a
    // float.
    const bool sized = args.size() == 2 || args.size() == 3;
    const auto* values = sized ? std::get_if<std::vector<int>>(&args[0]) : nullptr;
    const int* killer = sized ? std::get_if<int>(&args[1]) : nullptr;
    const float* shotAt = args.size() == 3 ? std::get_if<float>(&args[2]) : nullptr;
    if (!values || values->size() != 3 || !killer || (args.size() == 3 && !shotAt)) {
      device().log().warning("Ignored malformed DamageRemote on '" + gameObject().name() + "'");
      return;
    }
    // The named killer must be the device that sent the call.
    Judge& j = judge(device());
    if (*killer != info.senderActor) {
      device().log().warning("Ignored DamageRemote on '" + gameObject().name() + "' naming actor " +
                             std::to_string(*killer) + " from actor " + std::to_string(info.senderActor));
      j.refuse(info.senderActor, "DamageRemote", Refusal::NamesAnother);
      return;
    }
    sf::NetworkClient* c = net(device());
    // Without a time in the call, the hit is judged as if fired now.
    const double shot = shotAt ? static_cast<double>(*shotAt) : (c ? c->time() : 0.0);
    const DamageValues v{(*values)[0], (*values)[1], (*values)[2]};
    PlayerNetwork* shooter = nullptr;
    // A returned reason means refusal. `shooter` is filled in by the judge and may still be null,
    // so DamageRemote checks it before use.
    if (auto why = j.judgeHit(*this, info.senderActor, v, shot, &shooter)) {
      j.refuse(info.senderActor, "DamageRemote", *why);
      return;
    }
    DamageRemote(v, *killer, shooter);
  });
  nv->addRpc("KillPlayer", [this](const sf::RpcArgs& args, const sf::RpcInfo& info) {
    const int* killer = args.size() == 1 ? std::get_if<int>(&args[0]) : nullptr;
    // The sender must still be known as well as be the master client; without the null test, a
    // call from an unknown player would be dereferenced.
    if (!killer || !info.sender || !info.sender->isMasterClient()) {
      device().log().warning("Ignored KillPlayer on '" + gameObject().name() + "' from actor " +
                             std::to_string(info.senderActor) + ", not the master client");
      return;
    }
    KillPlayer(*killer);
  });
}

// The victim's own device shows the direction, slows the player and plays the sound, while other
// devices animate the soldier. It runs ahead of the death checks, so a hit on a dead player still
// shows.
void PlayerNetwork::hitReaction(int direction) {
  if (isMine()) {
    if (MatchHooks* m = matchHooks(device())) m->DoHitDetector(direction);
    if (fpsController) fpsController->fallSlowDown = 0.5f;
    PlayHitSound();
  } else if (soldierAnimation) {
    soldierAnimation->DoHitMovement();
  }
}

void PlayerNetwork::DamageRemote(const DamageValues& values, int killer, PlayerNetwork* shooter) {
  hitReaction(values[2]);
  // Everything below belongs to a living player. Stopping here keeps the last attacker and weapon
  // as they were at the fatal hit, and prevents a second death.
  if (playerKilled) return;
  lastAttacker = killer;
  lastAttackerWeapon.clear();
  if (shooter && shooter->playerWeapons)
    if (const WeaponSet* w = shooter->playerWeapons->weaponAt(values[0])) lastAttackerWeapon = w->name;
  // The killer's device remembers its weapon and the body part, since KillPlayer carries only an
  // actor number and later needs the part for the cash.
  if (killer == localActor(device())) {
    lastWeaponName.clear();
    if (PlayerNetwork* own = ownPlayer(); own && own->playerWeapons) {
      if (const WeaponSet* w = own->playerWeapons->weaponAt(own->playerWeapons->globalWeaponIndex))
        lastWeaponName = w->name;
    }
    lastBodyPart = values[1];
  }
  sf::NetworkClient* c = net(device());
  const sf::NetworkView* nv = view();
  // From here on only the master client continues, so health is written by one device.
  if (!c || !nv || !c->isMasterClient()) return;
  const sf::NetRoom* room = c->currentRoom();
  const sf::NetPlayer* victim = room ? room->player(nv->ownerActorNumber()) : nullptr;
  // The victim has left the room, so there are no properties to change.
  if (!victim) return;
  // The damage of the weapon the shooter holds, from the shooter's own list (the two teams'
  // lists differ at the same index); a fixed damage (a fall) from this player's.
  const int dmg = shooter ? shooter->GetDMG(values[0], values[1]) : GetDMG(values[0], values[1]);
  const double now = c->time();
  const int shown = props::hpForDamage(victim->customProperties());
  const int hp = std::max(0, healthBeforeHit(shown, now) - dmg);  // -1 means waiting
  // Must follow healthBeforeHit, which may clear the list, and needs `shown` as read before this
  // hit's write.
  wroteHealth(shown, hp, now);
  judgedWeaponName.clear();
  if (shooter && shooter->playerWeapons)
    if (const WeaponSet* w = shooter->playerWeapons->weaponAt(values[0])) judgedWeaponName = w->name;
  // The judged weapon and part are set before the KillPlayer call below, because postKillReport
  // reads them when the death arrives.
  judgedBodyPart = values[1];
  c->setPlayerProperties(*victim, {{props::PlayerHP, hp}});
  if (hp <= 0) {
    view()->rpc("KillPlayer", sf::RpcTarget::All, {killer});
    // Marks the death at once, so another hit stops at the check above even if KillPlayer has not
    // run here yet.
    playerKilled = true;
  }
}

// Finds the health to subtract from while earlier writes may not show in the property yet. With
// 100 shown, a hit of 30 writes 70. If a hit of 20 follows while 100 is still shown, this returns
// 70 and the result is 50. Reading the property alone would give 80 and lose the first hit.
int PlayerNetwork::healthBeforeHit(int shown, double now) {
  HealthWrites& w = healthWrites;
  if (w.values.empty()) return shown;
  // Caught up, changed by someone else (a new life), or never answered within a long round
  // trip: the property holds.
  const bool pending = shown == w.from || std::find(w.values.begin(), w.values.end() - 1, shown) != w.values.end() - 1;
  // Forgets the pending writes when the property equals the newest one, holds a value that is not
  // among them, or one second has passed since the last write. After writes of 70 and 50, a shown
  // 70 is still pending, while 90 is taken as it stands.
  if (shown == w.values.back() || !pending || now - w.at > 1.0) {
    w.values.clear();
    return shown;
  }
  return w.values.back();
}

void PlayerNetwork::wroteHealth(int shown, int hp, double now) {
  HealthWrites& w = healthWrites;
  // `from` keeps the value seen before the first pending write, so it is set only when the list is
  // empty. Overwriting it on each hit would lose the starting point of a burst.
  if (w.values.empty()) w.from = shown;
  w.values.push_back(hp);
  w.at = now;
}

// The blast counterpart of DamageRemote, with the amount given by the caller and a fixed hit
// direction. The same order applies: reaction, death check, local notes, then the master's write.
void PlayerNetwork::explosionDamage(int amount, int killer, bool bomb) {
  hitReaction(2);
  if (playerKilled) return;
  // A bomb counts as the victim's own doing. KillPlayer then sees killer and victim as the same
  // actor, so a death is counted but no kill, team point or cash.
  lastAttacker = bomb ? (view() ? view()->ownerActorNumber() : 0) : killer;
  lastAttackerWeapon = bomb ? "C4" : "GRENADE";
  if (bomb || killer == localActor(device())) {
    lastBodyPart = 2;
    lastWeaponName = bomb ? "C4" : "GRENADE";
  }
  sf::NetworkClient* c = net(device());
  const sf::NetworkView* nv = view();
  if (!c || !nv || !c->isMasterClient()) return;
  const sf::NetRoom* room = c->currentRoom();
  const sf::NetPlayer* victim = room ? room->player(nv->ownerActorNumber()) : nullptr;
  if (!victim) return;
  const double now = c->time();
  const int shown = props::hpForDamage(victim->customProperties());
  // Shares the pending writes with gun hits, so a blast right after a bullet subtracts from the
  // reduced health.
  const int hp = std::max(0, healthBeforeHit(shown, now) - amount);
  wroteHealth(shown, hp, now);
  judgedWeaponName = bomb ? "C4" : "GRENADE";
  judgedBodyPart = 2;
  c->setPlayerProperties(*victim, {{props::PlayerHP, hp}});
  if (hp <= 0) {
    view()->rpc("KillPlayer", sf::RpcTarget::All, {bomb ? nv->ownerActorNumber() : killer});
    playerKilled = true;
  }
}

void PlayerNetwork::postKillReport(int killer) {
  sf::NetworkClient* c = net(device());
  const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
  MatchHooks* match = matchHooks(device());
  sf::NetworkView* feed = match ? match->reportView() : nullptr;
  const sf::NetworkView* nv = view();
  // Without a room, a feed or this player's view, no row is posted. The death itself is not
  // affected.
  if (!room || !feed || !nv) return;
  const int victimActor = nv->ownerActorNumber();
  const sf::NetPlayer* k = room->player(killer);
  const sf::NetPlayer* victim = room->player(victimActor);
  if (!k) return;  // a killer who has left gets no report
  std::string weaponText = "               [" + judgedWeaponName + "]";
  if (judgedBodyPart == 0) weaponText += "Hd";
  // Falls back on the team stored in this object when the victim has already left the room.
  int victimTeam = victim ? props::team(victim->customProperties()) : playerTeam;
  // A fall replaces the weapon text built above, and shows the victim with team 0.
  if (judgedBodyPart == kFallBodyPart) {
    weaponText = "                      [SK]";
    victimTeam = 0;
  }
  // For a death at one's own hands the name is left blank, so it does not appear twice in the row.
  const std::string victimText = killer == victimActor ? "  " : MeName;
  feed->rpc("PostActivityRemoteWeapons", sf::RpcTarget::All,
            {k->nickName(), weaponText, victimText, props::team(k->customProperties()), victimTeam});
}

void PlayerNetwork::BombDmg(int killer) { explosionDamage(kBlastNearDamage, killer, false); }
void PlayerNetwork::BombDmgLong(int killer) { explosionDamage(kBlastFarDamage, killer, false); }
// The killer argument is a placeholder: with the bomb flag set, explosionDamage uses the victim's
// own actor number instead.
void PlayerNetwork::C4Dmg() { explosionDamage(kBlastNearDamage, 0, true); }
void PlayerNetwork::C4DmgLong() { explosionDamage(kBlastFarDamage, 0, true); }

// Runs on each device the master's call reaches. Each part picks its device: the victim's own
// switches view and controls, the master writes the scores and the report, and the killer's adds
// cash.
void PlayerNetwork::KillPlayer(int killer) {
  playerKilled = true;
  KillSay = 1;
  GameSettings& s = settings(device());
  sf::NetworkClient* c = net(device());
  sf::NetworkView* nv = view();
  const int victimActor = nv ? nv->ownerActorNumber() : 0;
  const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
  const sf::NetPlayer* victim = room ? room->player(victimActor) : nullptr;
  const std::string mode = currentMode(device());

  if (isMine()) {
    // Shows the player's body and hides the first-person view, then stops looking and shooting.
    // Firing is cleared before the weapons are disabled, so it is not left set for the next life.
    setActive(playerTeam == 2 ? PlayerT : PlayerC, true);
    setActive(firstPersonView, false);
    if (localMouseLook) localMouseLook->setEnabled(false);
    if (playerWeapons) {
      playerWeapons->isFiring = false;
      playerWeapons->setEnabled(false);
    }
    if (MatchHooks* m = matchHooks(device())) m->PrepareRespawn(-killer, false);
  }

  if (c && c->isMasterClient() && victim) {
    // Scores are read and written back plus one, which works because one device does it. A victim
    // with 4 deaths gets 5.
    c->setPlayerProperties(*victim, {{props::Deaths, props::deaths(victim->customProperties()) + 1}});
    if (killer != victimActor) {
      // A killer who has left the room gets no kill, and the team gets no point. The victim's
      // death has been counted by then.
      if (const sf::NetPlayer* k = room->player(killer)) {
        c->setPlayerProperties(*k, {{props::Kills, props::kills(k->customProperties()) + 1}});
        const int kt = props::team(k->customProperties());
        if (teamMode(mode) && kt != 0) {
          // Team 1 scores for A and any other team for B; team 0 was excluded above. A missing
          // score starts at 0, so the first kill writes 1.
          const char* key = kt == 1 ? props::TeamAScore : props::TeamBScore;
          c->setRoomProperties({{key, room->customProperties().getInt(key, 0) + 1}});
        }
      }
    }
  }

  // The kill feed's row comes from the master, from the hit it accepted; the killer's device
  // earns its cash.
  if (c && c->isMasterClient()) postKillReport(killer);
  // True on the killer's device alone. `m` is declared in the condition, so the comparison and the
  // null test both apply to the block.
  if (MatchHooks* m = matchHooks(device()); killer == localActor(device()) && m) {
    if (lastBodyPart == kFallBodyPart) {
      // After a fall, the room's player count is stored in the object and published as a room
      // property; it is 0 without a room.
      allPlayer = room ? static_cast<int>(room->players().size()) : 0;
      if (c) c->setRoomProperties({{props::HowPlayer, allPlayer}});
    }
    // Killing oneself earns nothing.
    if (killer != victimActor) m->AddKillCash(lastBodyPart);
  }

  if (soldierAnimation) {
    if (lastBodyPart == 0)
      soldierAnimation->PlayKillAnimationHead();
    else
      soldierAnimation->PlayKillAnimation();
  }

  // Either mark is enough: the player's name in the settings, or the flag on the controller, which
  // is read only if there is one.
  const bool carrier = MeName == s.C4Who || (fpsController && fpsController->C4XTG);
  if (playerTeam == 2 && mode == props::ModeBomb && !s.C4on && !s.TimeOff && carrier && nv)
    nv->rpc("BoxC4Fire", sf::RpcTarget::Others);
}

}  // namespace sitefall

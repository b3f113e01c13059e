/*
 * Derives match events from what one device sees of its room. Remote calls are translated as they
 * pass through watchCall, while pollRoom compares the room with the last frame and writes the
 * differences. The calls also leave notes for later: who planted, who defused, how the bomb ended
 * the round, and the last hit on each victim. Room events need a log that observes the room; the
 * local player's spawn and starting cash are written either way.
 */
#include "events/match_watch.h"

#include <vector>

#include "match/room_controller.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "platform/physics/collider.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"

namespace sitefall::events {

namespace {

constexpr const char* kPlantedBomb = "C4n(Clone)";

// These readers return null both for a missing argument and for one of another type, so callers
// need a single test. The pointer leads into `args` and is good only as long as they are.
const int* intArg(const sf::RpcArgs& args, size_t i) {
  return i < args.size() ? std::get_if<int>(&args[i]) : nullptr;
}
const std::string* stringArg(const sf::RpcArgs& args, size_t i) {
  return i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
}
const bool* boolArg(const sf::RpcArgs& args, size_t i) {
  return i < args.size() ? std::get_if<bool>(&args[i]) : nullptr;
}

std::string partName(int part) {
  switch (part) {
    case 0: return "head";
    case 1: return "torso";
    case 2: return "limbs";
    default: return "fall";
  }
}

}  // namespace

// The bomb lies where the planter stood, and a player counts as in a site while its capsule
// (radius 0.4) overlaps the site's volume, so the point may be up to that far outside it.
std::string siteOfBomb(sf::Device& d, sf::Vec3 p) {
  constexpr float kPlayerRadius = 0.4f;
  // SiteA is tried first, so a point within reach of both volumes counts as A. A site that is
  // absent or has no collider is skipped.
  for (const char* name : {"SiteA", "SiteB"}) {
    sf::GameObject* o = d.find(name);
    auto* c = o ? o->getComponent<sf::Collider>() : nullptr;
    if (!c) continue;
    const sf::Aabb b = c->bounds();
    const float r = kPlayerRadius;
    // With min.x = 10 a bomb at x = 9.7 still belongs to the site and one at 9.5 does not. Height
    // has a slack of 1 either way.
    if (p.x >= b.min.x - r && p.x <= b.max.x + r && p.z >= b.min.z - r && p.z <= b.max.z + r &&
        p.y >= b.min.y - 1 && p.y <= b.max.y + 1)
      return name[4] == 'A' ? "A" : "B";
  }
  return "";
}

MatchWatch::MatchWatch(sf::Device& device) : device_(device) {}

// Called every frame, because the network client may be added after the watcher. The flag stops it
// from registering again once that has worked.
void MatchWatch::hook() {
  if (hooked_) return;
  if (auto* client = device_.system<sf::NetworkClient>()) {
    client->setRpcWatcher([this](const sf::NetworkView& v, std::string_view name, const sf::RpcArgs& args, int sender) {
      watchCall(v, name, args, sender);
    });
    hooked_ = true;
  }
}

std::string MatchWatch::weaponOf(const sf::NetworkView& shooterView) const {
  const auto* pn = shooterView.gameObject().getComponent<PlayerNetwork>();
  if (!pn || !pn->playerWeapons) return "";
  // Our own player's index is read from its weapons directly; for others, the one held by their
  // network component is used.
  const int index = shooterView.isMine() ? pn->playerWeapons->globalWeaponIndex : pn->currentWeaponIndex;
  const WeaponSet* w = pn->playerWeapons->weaponAt(index);
  return w ? w->name : std::string();
}

// `sender` is the actor who made the call and `view` the object it was made on: the shooter for a
// shot, but the victim for damage and kills.
void MatchWatch::watchCall(const sf::NetworkView& view, std::string_view name, const sf::RpcArgs& args, int sender) {
  auto* log = device_.system<EventLog>();
  if (!log) return;
  // Calls are room events: only an observing device writes them.
  if (!log->observesRoom()) return;
  auto* client = device_.system<sf::NetworkClient>();

  if (name == "FireRemoteRPC") {
    log->write(Event("fire").add("player", sender).add("weapon", weaponOf(view)));
  } else if (name == "DamageRemote") {
    const auto* values = !args.empty() ? std::get_if<std::vector<int>>(&args[0]) : nullptr;
    const int* killer = intArg(args, 1);
    auto* victim = view.gameObject().getComponent<PlayerNetwork>();
    // The call must name its own sender as the killer, and a victim already dead takes no more
    // hits, so none is logged after the kill.
    if (!values || values->size() != 3 || !killer || *killer != sender || !victim || victim->playerKilled) return;
    std::string weapon = "fall";
    // An index the victim does not list stays "fall". A listed one that no copy of the shooter can
    // name is written as its number, for example "#7".
    if (victim->listedWeapon((*values)[0])) {
      weapon.clear();
      // The weapon is the index into the shooter's list; the shooter's own copy names it.
      if (client && client->currentRoom()) {
        for (PlayerNetwork* p : device_.findObjectsOfType<PlayerNetwork>()) {
          const sf::NetworkView* pv = p->view();
          if (pv && pv->ownerActorNumber() == sender && p->playerWeapons) {
            if (const WeaponSet* w = p->playerWeapons->weaponAt((*values)[0])) weapon = w->name;
          }
        }
      }
      if (weapon.empty()) weapon = "#" + std::to_string((*values)[0]);
    }
    const int target = view.ownerActorNumber();
    const int damage = victim->GetDMG((*values)[0], (*values)[1]);
    // Each hit replaces the one before, so only the latest shooter can be matched when the kill
    // arrives.
    lastHit_[target] = {sender, weapon, (*values)[1]};
    log->write(Event("hit")
                   .add("shooter", sender)
                   .add("target", target)
                   .add("weapon", weapon)
                   .add("part", partName((*values)[1]))
                   .add("damage", damage));
  } else if (name == "KillPlayer") {
    const int* killer = intArg(args, 0);
    if (!killer) return;
    const int victim = view.ownerActorNumber();
    std::string weapon;
    bool head = false;
    // If player 3 last hit player 5 in the head and a kill by 3 follows, it takes that weapon and
    // counts as a headshot. Had player 4 hit last, the kill by 3 would be "GRENADE". The bomb test
    // comes first: while it is planted, a player killing themselves is put down to "C4".
    const auto it = lastHit_.find(victim);
    if (*killer == victim && planted_)
      weapon = "C4";
    else if (it != lastHit_.end() && it->second.shooter == *killer) {
      weapon = it->second.weapon;
      head = it->second.part == 0;
    } else {
      weapon = *killer == victim ? "fall" : "GRENADE";
    }
    // Otherwise a hit from this life could name the weapon of a later death.
    lastHit_.erase(victim);
    log->write(Event("kill").add("killer", *killer).add("victim", victim).add("weapon", weapon).add("headshot", head));
  } else if (name == "FireRemoteRPCC4Fire") {
    // Only remembered here; pollRoom writes the plant event when the game settings show the bomb
    // as on.
    planter_ = sender;
  } else if (name == "DiffuseC4Now") {
    defuser_ = sender;
  } else if (name == "Explode") {
    // Kept until the next round starts, because the result is noticed by pollRoom and this reason
    // takes precedence there.
    bombReason_ = "bomb";
    log->write(Event("explode"));
  } else if (name == "Difuse2") {
    bombReason_ = "defuse";
    log->write(Event("defuse").add("player", defuser_));
  } else if (name == "SendChatRemote") {
    const std::string* text = stringArg(args, 1);
    const bool* teamOnly = boolArg(args, 3);
    log->write(Event("chat").add("player", sender).add("text", text ? *text : std::string()).add("team_only",
                                                                                                teamOnly && *teamOnly));
  }
}

void MatchWatch::onEndOfFrame() {
  hook();
  auto* log = device_.system<EventLog>();
  if (!log) return;
  if (log->observesRoom()) pollRoom(*log);
  pollLocal(*log);
}

void MatchWatch::pollRoom(EventLog& log) {
  auto* client = device_.system<sf::NetworkClient>();
  const sf::NetRoom* room = client && client->inRoom() ? client->currentRoom() : nullptr;
  if (!room) {
    if (inRoom_) {
      // Leaving the room ourselves counts as everyone leaving. Clearing the lists makes the next
      // room report its players afresh.
      for (const auto& [actor, nick] : players_) log.write(Event("leave").add("player", actor).add("name", nick));
      players_.clear();
      teams_.clear();
    }
    inRoom_ = false;
    return;
  }
  if (!inRoom_) {
    inRoom_ = true;
    master_ = room->masterClientId();
    const sf::Properties& rp = room->customProperties();
    // Taking the current status as the starting point keeps a result that was already there from
    // being reported as new.
    status_ = props::gameStatus(rp);
    log.write(Event("room")
                  .add("name", room->name())
                  .add("map", rp.getString(props::MapName))
                  .add("mode", props::gameMode(rp))
                  .add("master", master_));
  }

  // Joins, team changes, leaves.
  std::map<int, std::string> now;
  for (const sf::NetPlayer* p : room->players()) {
    now[p->actorNumber()] = p->nickName();
    if (!players_.count(p->actorNumber()))
      log.write(Event("join").add("player", p->actorNumber()).add("name", p->nickName()));
    const sf::Properties& pp = p->customProperties();
    // Without this test a player who has not chosen yet could be logged with a default team.
    if (pp.has(props::Team)) {
      const int team = pp.getInt(props::Team);
      auto it = teams_.find(p->actorNumber());
      if (it == teams_.end() || it->second != team) {
        teams_[p->actorNumber()] = team;
        log.write(Event("team").add("player", p->actorNumber()).add("team", team));
      }
    }
  }
  // Needs the old list, so `players_` is replaced only after this loop. Forgetting the team lets a
  // returning actor report it again.
  for (const auto& [actor, nick] : players_) {
    if (!now.count(actor)) {
      log.write(Event("leave").add("player", actor).add("name", nick));
      teams_.erase(actor);
    }
  }
  players_ = std::move(now);

  if (room->masterClientId() != master_) {
    master_ = room->masterClientId();
    log.write(Event("master_change").add("player", master_));
  }

  // The bomb.
  const GameSettings& gs = settings(device_);
  // The flag makes this fire once a round; the change to status 0 below clears it. If the bomb
  // object is not found, the event carries the planter alone.
  if (gs.C4on && !planted_) {
    planted_ = true;
    Event e("plant");
    e.add("player", planter_);
    if (sf::GameObject* bomb = device_.find(kPlantedBomb)) {
      const sf::Vec3 p = bomb->transform().position();
      e.add("site", siteOfBomb(device_, p)).add("x", p.x).add("y", p.y).add("z", p.z);
    }
    log.write(e);
  }

  // Round and match results.
  const sf::Properties& rp = room->customProperties();
  const int status = props::gameStatus(rp);
  if (status != status_) {
    const std::string mode = props::gameMode(rp);
    if (status == 0) {
      // Counts rounds begun after a result, so the first round has no round_start and is number 1
      // by the +1. After its result this becomes 1 and round_start says 2.
      ++roundsStarted_;
      planted_ = false;
      planter_ = defuser_ = 0;
      bombReason_.clear();
      log.write(Event("round_start").add("round", roundsStarted_ + 1));
    } else {
      // Status other than 0 is the result and is written as the winner. Bomb mode keeps its scores
      // under different properties from the other modes.
      const bool bomb = mode == props::ModeBomb;
      const int a = rp.getInt(bomb ? props::TeamANormalScore : props::TeamAScore);
      const int b = rp.getInt(bomb ? props::TeamBNormalScore : props::TeamBScore);
      std::string reason = bombReason_;
      if (reason.empty()) {
        // Used only when no bomb call settled the round. In bomb mode a clock at 0.4 gives "time"
        // and one at 35 "elimination"; in free-for-all a winning player with at least 1 left on
        // the clock means "kill_limit".
        if (!bomb) {
          const sf::NetPlayerRef wp = rp.getPlayer(props::WinningPlayer);
          reason = mode == props::ModeFreeForAll && wp.actorNumber != 0 && device_.system<sf::NetworkClient>() &&
                           settings(device_).rc && settings(device_).rc->currentRoundTime >= 1
                       ? "kill_limit"
                       : "time";
        } else {
          const float clock = settings(device_).rc ? settings(device_).rc->currentRoundTime : 0.0f;
          // A round a side had nobody in ends without a winner as that side gets players.
          reason = rp.getBool(props::RoundOpening, false) ? "opening" : clock < 1.0f ? "time" : "elimination";
        }
      }
      Event e("round_end");
      e.add("round", roundsStarted_ + 1).add("winner", status).add("score_a", a).add("score_b", b).add("reason", reason);
      if (clockFrom_ > 0) e.add("clock_from", clockFrom_);
      if (mode == props::ModeFreeForAll) e.add("winning_player", rp.getPlayer(props::WinningPlayer).actorNumber);
      log.write(e);
      // Outside bomb mode each result ends the match; in bomb mode a side needs 12, so 11:7 goes
      // on and 12:7 ends it.
      if (!bomb || a >= 12 || b >= 12) {
        Event m("match_end");
        m.add("winner", status).add("score_a", a).add("score_b", b);
        if (mode == props::ModeFreeForAll) m.add("winning_player", rp.getPlayer(props::WinningPlayer).actorNumber);
        log.write(m);
      }
    }
    status_ = status;
  }
  // Has to come after the result above, which reports the value of the frame before.
  clockFrom_ = props::referenceTime(rp);
}

void MatchWatch::pollLocal(EventLog& log) {
  RoomController* rc = settings(device_).rc.get();
  auto* client = device_.system<sf::NetworkClient>();
  if (!rc || !client || !client->inRoom()) {
    // Forgetting both makes the next room report a start amount and a spawn again.
    ourPlayer_ = nullptr;
    cashStarted_ = false;
    return;
  }
  const int me = client->localPlayer().actorNumber();
  if (!cashStarted_ && rc->doneSetup) {
    cashStarted_ = true;
    emitCash(device_, "start", rc->GetCash(), rc->GetCash());
  }
  PlayerNetwork* p = rc->ourPlayer.get();
  // Null is recorded as well, so a player object that appears after a frame without one counts as
  // a new spawn.
  if (p != ourPlayer_) {
    ourPlayer_ = p;
    if (p) {
      const sf::Vec3 pos = p->transform().position();
      log.write(Event("spawn")
                    .add("player", me)
                    .add("team", client->localPlayer().customProperties().getInt(props::Team))
                    .add("x", pos.x)
                    .add("y", pos.y)
                    .add("z", pos.z));
    }
  }
}

EventLog& installEventLog(sf::Device& device, std::shared_ptr<EventSink> sink, EventLogOptions options) {
  auto& log = device.addSystem<EventLog>(device, std::move(sink), options);
  device.addSystem<MatchWatch>(device);
  return log;
}

}  // namespace sitefall::events

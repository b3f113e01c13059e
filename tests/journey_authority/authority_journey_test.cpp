// A hostile member in a room with honest players, on the shipped game and the real service.
// Alice creates the room (the master), Bob joins honestly, Mallory runs a modified client: her
// device plays the same game, but she also sends what the game never would. Each row of the
// tables is one forged action; after it no honest device shows anything new, and the refusal is
// counted (by the service, or by the master's judge). The honest paths (chat, hits and a kill;
// the plant and the defusal in the bomb journey) still work.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "content/player/player_template.h"
#include "hud/multiplayer_chat.h"
#include "match/bomb.h"
#include "match/room_controller.h"
#include "platform/physics/physics.h"
#include "platform/text/rich_text.h"
#include "player/hit_box.h"
#include "player/judge.h"
#include "player/player_network.h"
#include "service/server.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/journey.h"
#include "support/room_harness.h"

namespace sitefall::testing {
namespace {

using sf::service::DropReason;

RoomController& controller(sf::Device& d) { return *settings(d).rc.get(); }
int actorOf(sf::Device& d) { return Journey::client(d).localPlayer().actorNumber(); }

// The copy, on `viewer`, of the player `owner` plays.
PlayerNetwork* copyOf(sf::Device& viewer, sf::Device& owner) {
  const int actor = actorOf(owner);
  for (PlayerNetwork* pn : viewer.findObjectsOfType<PlayerNetwork>())
    if (pn->view() && pn->view()->ownerActorNumber() == actor && pn->teamWhoSelect && !pn->isMine()) return pn;
  return nullptr;
}

// What an honest device shows of the match that a forged action could change.
// The hostile member's own table counts only for what she may not write herself (her own
// team and "not spawned" she may set).
std::string snapshot(sf::Device& d, int hostile) {
  std::ostringstream o;
  const sf::NetRoom* room = Journey::client(d).currentRoom();
  auto value = [&](const sf::NetValue& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool>) o << x;
          else if constexpr (std::is_same_v<T, std::string>) o << '"' << x << '"';
          else if constexpr (std::is_same_v<T, sf::NetPlayerRef>) o << "#" << x.actorNumber;
          else o << "?";
        },
        v);
  };
  if (room) {
    o << "room:";
    for (const auto& [k, v] : room->customProperties()) {
      o << k << "=";
      value(v);
      o << " ";
    }
    for (const sf::NetPlayer* p : room->players()) {
      o << "\nplayer '" << p->nickName() << "':";
      for (const auto& [k, v] : p->customProperties()) {
        if (k == props::Ping) continue;
        if (p->actorNumber() == hostile && k != props::Kills && k != props::Deaths) continue;
        o << k << "=";
        value(v);
        o << " ";
      }
    }
  }
  const GameSettings& gs = settings(d);
  o << "\nflags: win='" << gs.WinTeam << "' c4on=" << gs.C4on << " diffuse=" << gs.C4Diffuse << gs.Diffuse
    << " carrier='" << gs.C4Who << "' timeOff=" << gs.TimeOff;
  o << "\nobjects: bombs=" << d.findObjectsOfType<C4>().size()
    << " controllers=" << d.findObjectsOfType<RoomController>().size();
  for (PlayerNetwork* pn : d.findObjectsOfType<PlayerNetwork>())
    o << "\n  " << pn->MeName << " killed=" << pn->playerKilled;
  if (RoomController* rc = settings(d).rc.get()) {
    o << "\nround: status=" << rc->currentGameStatus << " scores=" << rc->teamAScore << "," << rc->teamBScore << ","
      << rc->teamANormalScore << "," << rc->teamBNormalScore << " hit=" << (rc->redScreenFade > 0.01f);
    if (auto* chat = rc->getComponent<MultiplayerChat>())
      for (const auto& m : chat->messages) o << "\nchat: " << m.senderName << ": " << m.text;
  }
  return o.str();
}

// A report or chat line carrying the forged marker reached the device.
bool showsForged(sf::Device& d) {
  RoomController* rc = settings(d).rc.get();
  if (!rc) return false;
  auto has = [](const std::string& s) { return s.find("FORGED") != std::string::npos; };
  for (const auto* list : {&rc->actionReports, &rc->actionWeaponsReports})
    for (const ActionReport& a : *list)
      if (has(a.leftText) || has(a.middleText) || has(a.rightText)) return true;
  if (auto* chat = rc->getComponent<MultiplayerChat>())
    for (const auto& m : chat->messages)
      if (has(m.text) || has(m.senderName)) return true;
  return Journey::seesPart(d, "FORGED");
}

struct Room {
  Journey j;
  sf::Device& alice;
  sf::Device& bob;
  sf::Device& mal;
  Room()
      : alice(j.addReturningPlayer({.name = "alice"})),
        bob(j.addReturningPlayer({.name = "bob"})),
        mal(j.addReturningPlayer({.name = "mallory"})) {}

  // Alice creates the room, the others join; teams chosen in the order given.
  bool start(const char* mode, int aliceTeam, int bobTeam, int malTeam, bool bobLast = false) {
    if (!j.createRoomFromMenu(alice, mode)) return fail("alice creates");
    if (!j.quickJoinFromMenu(bob)) return fail("bob joins");
    if (!j.quickJoinFromMenu(mal)) return fail("mallory joins");
    if (!j.chooseTeam(alice, aliceTeam)) return fail("alice's team");
    if (!j.chooseTeam(mal, malTeam)) return fail("mallory's team");
    if (!bobLast && !j.chooseTeam(bob, bobTeam)) return fail("bob's team");
    // Every device has set up every other player.
    return bobLast || settle();
  }
  bool fail(const char* step) {
    ADD_FAILURE() << "failed: " << step;
    return false;
  }
  bool settle() {
    return j.stepUntil(
        [&] {
          for (sf::Device* v : {&alice, &bob, &mal})
            for (sf::Device* o : {&alice, &bob, &mal})
              if (v != o && !copyOf(*v, *o)) return false;
          return true;
        },
        60 * 5);
  }
  PlayerNetwork& me(sf::Device& d) { return *Journey::localPlayer(d); }
  int held(sf::Device& d) { return me(d).playerWeapons->globalWeaponIndex; }
  // A hit as Mallory's modified client sends it: on `victim`'s copy on her device.
  void forgeHit(sf::Device& victim, std::vector<int> values, int shooter = 0) {
    PlayerNetwork* copy = copyOf(mal, victim);
    ASSERT_NE(copy, nullptr);
    copy->view()->rpc("DamageRemote", sf::RpcTarget::All,
                      {values, shooter ? shooter : actorOf(mal), static_cast<float>(Journey::client(mal).time())});
  }
  std::uint64_t serviceDrops() { return j.server().stats().droppedTotal(); }
  int judged() { return judge(alice).refusedFrom(actorOf(mal)); }
};

// Who counts the refusal: the service's drop counters, the master's judge, or (for a chat line
// with a borrowed name, which every device checks itself) the honest devices' logs.
enum class CountedBy { Service, Judge, HonestLogs };
struct Forgery {
  const char* what;
  CountedBy counted;
  std::function<void(Room&)> act;
};

// Runs each row: the forged action, a second of play, then nothing new on Alice's and Bob's
// devices, and one more refusal where the row says.
void runRows(Room& r, std::initializer_list<Forgery> rows) {
  for (const Forgery& f : rows) {
    SCOPED_TRACE(f.what);
    r.j.step(5);
    const int h = actorOf(r.mal);
    const std::string a0 = snapshot(r.alice, h), b0 = snapshot(r.bob, h);
    const auto drops0 = r.serviceDrops();
    const int judged0 = r.judged();
    f.act(r);
    r.j.stepSeconds(1.0);
    EXPECT_EQ(snapshot(r.alice, h), a0) << [&] {
      std::ostringstream o;
      for (sf::Device* d : {&r.alice, &r.bob, &r.mal})
        for (PlayerNetwork* pn : d->findObjectsOfType<PlayerNetwork>())
          for (auto& v : pn->damageRequests) o << d->config().name << " hit " << pn->MeName << " " << v[0] << "," << v[1] << "\n";
      return o.str();
    }();
    EXPECT_EQ(snapshot(r.bob, h), b0);
    EXPECT_FALSE(showsForged(r.alice));
    EXPECT_FALSE(showsForged(r.bob));
    if (f.counted == CountedBy::Service) EXPECT_GT(r.serviceDrops(), drops0);
    if (f.counted == CountedBy::Judge) EXPECT_GT(r.judged(), judged0);
    if (f.counted == CountedBy::HonestLogs)
      for (sf::Device* d : {&r.alice, &r.bob}) EXPECT_TRUE(d->log().containsSubstring("forged sender"));
  }
}

int indexWhere(PlayerNetwork& p, const std::function<bool(const WeaponSet&)>& pred) {
  const auto& all = p.playerWeapons->totalWeapons;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] && !all[i]->placeholder && pred(*all[i])) return static_cast<int>(i);
  return -1;
}

// Team mode: Alice on team 1; Bob and Mallory on team 2.
TEST(HostileMember, ForgedResultsKillsFeedsHitsAndWritesChangeNothing) {
  Room r;
  ASSERT_TRUE(r.start("TDM", 1, 2, 2)) << Journey::why(r.alice) << Journey::why(r.mal);
  r.j.stepSeconds(4.5);

  runRows(r, {
    {"WonCT on her own player", CountedBy::Service, [](Room& r) { r.me(r.mal).view()->rpc("WonCT", sf::RpcTarget::All); }},
    {"WonT on her own player", CountedBy::Service, [](Room& r) { r.me(r.mal).view()->rpc("WonT", sf::RpcTarget::All); }},
    {"KillPlayer on Alice", CountedBy::Service,
     [](Room& r) { copyOf(r.mal, r.alice)->view()->rpc("KillPlayer", sf::RpcTarget::All, {actorOf(r.mal)}); }},
    {"a kill-feed row", CountedBy::Service,
     [](Room& r) {
       controller(r.mal).getComponent<sf::NetworkView>()->rpc(
           "PostActivityRemoteWeapons", sf::RpcTarget::All,
           {std::string(" alice "), std::string("               [AWP]FORGED"), std::string(" bob "), 1, 2});
     }},
    {"a notice", CountedBy::Service,
     [](Room& r) {
       controller(r.mal).getComponent<sf::NetworkView>()->rpc(
           "PostActivityRemote", sf::RpcTarget::All,
           {std::string(), std::string("<color=red>SERVER: bob was banned FORGED</color>"), std::string(), 0, 0});
     }},
    {"Explode with no bomb", CountedBy::Service,
     [](Room& r) { controller(r.mal).getComponent<sf::NetworkView>()->rpc("Explode", sf::RpcTarget::All); }},
    {"a plant grant", CountedBy::Service,
     [](Room& r) {
       controller(r.mal).getComponent<sf::NetworkView>()->rpc("PlantC4", sf::RpcTarget::All,
                                                              {sf::Vec3{0, 0, 0}, sf::Quat::identity()});
     }},
    {"a plant request outside bomb mode", CountedBy::Judge,
     [](Room& r) {
       controller(r.mal).getComponent<sf::NetworkView>()->rpc("PlantC4Request", sf::RpcTarget::All,
                                                              {sf::Vec3{0, 0, 0}, sf::Quat::identity()});
     }},
    {"the scores reset", CountedBy::Service,
     [](Room& r) {
       Journey::client(r.mal).setRoomProperties({{props::TeamAScore, 0}, {props::TeamBScore, 0},
                                                 {props::TeamANormalScore, 0}, {props::TeamBNormalScore, 0}});
     }},
    {"a score raised", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setRoomProperties({{props::TeamAScore, 9}}); }},
    {"herself as the bomb carrier", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setRoomProperties({{props::C4Who, r.me(r.mal).MeName}}); }},
    {"nobody as the bomb carrier", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setRoomProperties({{props::C4Who, std::string()}}); }},
    {"Bob's health", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setPlayerProperties(actorOf(r.bob), {{props::PlayerHP, 1}}); }},
    {"her own kills", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setPlayerProperties(actorOf(r.mal), {{props::Kills, 30}}); }},
    {"Bob's team", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setPlayerProperties(actorOf(r.bob), {{props::Team, 1}}); }},
    {"a hit on her team mate", CountedBy::Judge, [](Room& r) { r.forgeHit(r.bob, {r.held(r.mal), 1, 1}); }},
    {"a hit with a weapon she does not hold", CountedBy::Judge,
     [](Room& r) {
       const int other = indexWhere(r.me(r.mal), [&](const WeaponSet& w) {
         return w.fireType != FireType::Knife && w.fireType != FireType::C4 && w.fireType != FireType::GRENADE_LAUNCHER &&
                w.fireType != FireType::FlashBang && &w != r.me(r.mal).playerWeapons->weaponAt(r.held(r.mal));
       });
       r.forgeHit(r.alice, {other, 1, 1});
     }},
    {"a fixed damage on Alice", CountedBy::Judge, [](Room& r) { r.forgeHit(r.alice, {-500, kFallBodyPart, 1}); }},
    {"a hit naming Bob as the shooter", CountedBy::Judge,
     [](Room& r) { r.forgeHit(r.alice, {r.held(r.bob), 1, 1}, actorOf(r.bob)); }},
    {"a grenade as a bullet", CountedBy::Judge,
     [](Room& r) {
       const int grenade = indexWhere(r.me(r.mal), [](const WeaponSet& w) { return w.fireType == FireType::GRENADE_LAUNCHER; });
       r.me(r.mal).playerWeapons->globalWeaponIndex = grenade;
       r.j.step(10);
       r.forgeHit(r.alice, {grenade, 0, 1});
     }},
    {"a knife across the map", CountedBy::Judge,
     [](Room& r) {
       const int knife = indexWhere(r.me(r.mal), [](const WeaponSet& w) { return w.fireType == FireType::Knife; });
       r.me(r.mal).playerWeapons->globalWeaponIndex = knife;
       r.j.step(10);
       r.forgeHit(r.alice, {knife, 0, 1});
     }},
    {"Difuse2 with no bomb", CountedBy::Service,
     [](Room& r) { controller(r.mal).getComponent<sf::NetworkView>()->rpc("Difuse2", sf::RpcTarget::All); }},
    {"a template nobody creates", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).instantiate(bomb::kBoxTemplate, {0, 0, 0}, sf::Quat::identity()); }},
    {"a second player of her own", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).instantiate(content::kPlayerTemplate, {0, 0, 0}, sf::Quat::identity()); }},
    {"the bomb template", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).instantiate(bomb::kTemplate, {0, 0, 0}, sf::Quat::identity()); }},
  });

  // She takes Alice's nick: the service keeps it unique, so a chat line in Alice's name is
  // dropped by the chat's name check on every device.
  Journey::client(r.mal).setNickName(Journey::client(r.alice).nickName());
  r.j.step(10);
  runRows(r, {
    {"a chat line as Alice", CountedBy::HonestLogs,
     [](Room& r) {
       controller(r.mal).getComponent<sf::NetworkView>()->rpc(
           "SendChatRemote", sf::RpcTarget::All, {Journey::client(r.alice).nickName(), std::string("FORGED gg"), 2, false});
     }},
    // Last: a second match controller takes over her own device's shared state.
    {"a second match controller", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).instantiate("MatchController", {0, 0, 0}, sf::Quat::identity()); }},
  });

  // The nick she asked for is not Alice's on any device, nor one that looks like it.
  const std::string aliceNick = Journey::client(r.alice).nickName();
  const std::string suffixed = aliceNick.substr(0, aliceNick.size() - 1) + " (2) ";
  for (sf::Device* d : {&r.alice, &r.bob}) {
    const sf::NetPlayer* m = Journey::client(*d).currentRoom()->player(actorOf(r.mal));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nickName(), suffixed);
  }
  // Her own device stores the name it was given.
  EXPECT_EQ(Journey::client(r.mal).localPlayer().nickName(), suffixed);
  // A look-alike: the Latin "a" of Alice's nick written as a Cyrillic "а".
  std::string lookAlike = aliceNick;
  const std::size_t a = lookAlike.find('a');
  ASSERT_NE(a, std::string::npos);
  lookAlike.replace(a, 1, "\xD0\xB0");
  Journey::client(r.mal).setNickName(lookAlike);
  r.j.step(10);
  EXPECT_EQ(Journey::client(r.alice).currentRoom()->player(actorOf(r.mal))->nickName(),
            lookAlike.substr(0, lookAlike.size() - 1) + " (2) ");
  Journey::client(r.mal).setNickName(" <color=#00000000>ghost\xE2\x80\xAE\x01 ");
  r.j.step(10);
  EXPECT_EQ(Journey::client(r.bob).currentRoom()->player(actorOf(r.mal))->nickName(), " ghost ");

  // The master's log names the sender once per kind of refusal.
  EXPECT_TRUE(r.alice.log().containsSubstring("Refused DamageRemote from actor " + std::to_string(actorOf(r.mal)) +
                                     ": friendly fire"));
}

// Mallory dies by her own fall (which her device may report); dead, she shoots and resets her
// death count.
TEST(HostileMember, ADeadShooterHitsNothingAndDeathsOnlyGrow) {
  Room r;
  ASSERT_TRUE(r.start("TDM", 1, 2, 2)) << Journey::why(r.alice);
  r.j.stepSeconds(4.5);
  r.me(r.mal).fpsController->FallingDamageAlert(40.0f);  // 120: a fall death
  ASSERT_TRUE(r.j.stepUntil([&] { return copyOf(r.alice, r.mal)->playerKilled; }, 60));
  ASSERT_TRUE(r.j.stepUntil(
      [&] { return Journey::client(r.alice).currentRoom()->player(actorOf(r.mal))->customProperties().getInt(props::Deaths) == 1; },
      60));
  ASSERT_EQ(Journey::client(r.alice).currentRoom()->player(actorOf(r.mal))->customProperties().getInt(props::Deaths), 1);
  runRows(r, {
    {"a hit from a dead shooter", CountedBy::Judge, [](Room& r) { r.forgeHit(r.alice, {r.held(r.mal), 1, 1}); }},
    {"her deaths back to 0", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).setPlayerProperties(actorOf(r.mal), {{props::Deaths, 0}}); }},
  });
}

// Honest play: a chat line reaches everyone as written; hits through the hit boxes lower the
// victim's health by the weapon the shooter holds, and the kill is credited and reported by the
// master. A burst beyond the weapon's fire rate is cut to its budget; repeated refusals are
// reported and the master has the service remove the sender.
TEST(HostileMember, HonestChatAndKillStillWorkAndARepeatOffenderIsRemoved) {
  Room r;
  ASSERT_TRUE(r.start("TDM", 1, 2, 2)) << Journey::why(r.alice);
  r.j.stepSeconds(4.5);

  // Chat, typed: markup in the line is not read by anyone's renderer.
  r.j.pressKey(r.bob, settings(r.bob).playerKeys[15]);
  r.j.step(2);
  r.j.type(r.bob, "gg <b>wp</b> <3");
  r.j.pressKey(r.bob, sf::Key::Return);
  for (sf::Device* d : {&r.alice, &r.mal}) {
    ASSERT_TRUE(r.j.stepUntil([&] { return !controller(*d).getComponent<MultiplayerChat>()->messages.empty(); }, 60)) << Journey::describeScreen(*d);
    EXPECT_EQ(controller(*d).getComponent<MultiplayerChat>()->messages[0].senderName, Journey::client(r.bob).nickName());
    EXPECT_EQ(controller(*d).getComponent<MultiplayerChat>()->messages[0].text, "gg wp <3");
    EXPECT_TRUE(Journey::seesPart(*d, "gg wp <3")) << Journey::describeScreen(*d);
  }

  // Bob comes up to Alice (in the open, where he sees her) and shoots her head through his
  // weapon's seam: the hit box of her copy on his device.
  r.me(r.bob).transform().setPosition(r.me(r.alice).transform().position() + sf::Vec3{0, 0, 4});
  r.j.stepSeconds(1.0);
  PlayerNetwork* target = copyOf(r.bob, r.alice);
  ASSERT_TRUE(target);
  HitBox* head = nullptr;
  for (auto& c : target->headHitBoxes)
    if (c && c->getComponent<HitBox>()) head = c->getComponent<HitBox>();
  ASSERT_TRUE(head) << "no hit box on the copy";
  const int index = r.held(r.bob);
  const WeaponSet* gun = r.me(r.bob).playerWeapons->weaponAt(index);
  ASSERT_TRUE(gun);
  const int cash = controller(r.bob).GetCash();
  int shots = 0;
  auto aliceHp = [&] { return Journey::client(r.alice).localPlayer().customProperties().getInt(props::PlayerHP, 100); };
  while (aliceHp() > 0 && shots < 20) {
    head->Damage({index, 0, 0}, head->transform().position());
    ++shots;
    r.j.stepSeconds(std::max(0.3, static_cast<double>(gun->fireRate)));
  }
  ASSERT_TRUE(r.j.stepUntil([&] { return r.me(r.alice).playerKilled; }, 120))
      << shots << " shots; " << r.alice.log().lines().back().text;
  EXPECT_EQ(shots, (100 + gun->headDamage - 1) / gun->headDamage);
  r.j.step(30);
  for (sf::Device* d : {&r.alice, &r.bob, &r.mal}) {
    EXPECT_EQ(Journey::client(*d).currentRoom()->player(actorOf(r.bob))->customProperties().getInt(props::Kills), 1);
    EXPECT_EQ(Journey::client(*d).currentRoom()->customProperties().getInt(props::TeamBScore), 1);
    ASSERT_FALSE(controller(*d).actionWeaponsReports.empty());
    EXPECT_EQ(controller(*d).actionWeaponsReports[0].middleText, "               [" + gun->name + "]Hd");
  }
  EXPECT_EQ(controller(r.bob).GetCash(), cash + 250);
  EXPECT_EQ(judge(r.alice).refusedTotal(), 0);

  // Alice respawns: while her shield is up, a hit on her counts for nothing.
  ASSERT_TRUE(r.j.stepUntil([&] { return Journey::localPlayer(r.alice) && !r.me(r.alice).playerKilled; }, 60 * 10));
  ASSERT_TRUE(r.j.stepUntil([&] { return copyOf(r.mal, r.alice) && !copyOf(r.mal, r.alice)->playerKilled; }, 60));
  runRows(r, {{"a hit inside the spawn shield", CountedBy::Judge,
               [](Room& r) { r.forgeHit(r.alice, {r.held(r.mal), 1, 1}); }}});
  r.j.stepSeconds(4.5);

  // Mallory fires a burst at Alice no gun can fire: the judge takes what the fire rate allows.
  auto hpOf = [&](sf::Device& d) {
    return Journey::client(r.alice).currentRoom()->player(actorOf(d))->customProperties().getInt(props::PlayerHP, 100);
  };
  // She stands in the open beside Alice, so only the rate is wrong.
  r.me(r.mal).transform().setPosition(r.me(r.alice).transform().position() + sf::Vec3{4, 0, 0});
  r.j.stepSeconds(1.0);
  const int before = hpOf(r.alice);
  for (int i = 0; i < 12; ++i) r.forgeHit(r.alice, {r.held(r.mal), 2, 1});
  r.j.stepSeconds(1.0);
  const WeaponSet* hers = r.me(r.mal).playerWeapons->weaponAt(r.held(r.mal));
  ASSERT_TRUE(hers);
  const int after = hpOf(r.alice);
  EXPECT_GE(after, before - 3 * hers->limbsDamage) << "more hits than three shots' worth";
  EXPECT_GE(judge(r.alice).refused(Refusal::TooFast), 12 - 3);

  // She keeps at it: reported in the master's log, then removed from the room.
  for (int i = 0; i < Judge::kRemoveAfter; ++i) r.forgeHit(r.bob, {r.held(r.mal), 1, 1});
  ASSERT_TRUE(r.j.stepUntil([&] { return !Journey::client(r.mal).inRoom(); }, 120));
  EXPECT_TRUE(r.alice.log().containsSubstring("has made " + std::to_string(Judge::kReportAfter) + " refused claims"));
  EXPECT_TRUE(r.alice.log().containsSubstring("removed from the room"));
  EXPECT_EQ(r.j.server().stats().removedByMaster, 1u);
  EXPECT_EQ(Journey::client(r.alice).currentRoom()->playerCount(), 2);
}


// A room named with markup and a long tail shows in the room list as plain, capped text. The
// hostile member here is a bare client speaking to the service, no game around it.
TEST(HostileMember, ARoomNameWithMarkupShowsAsPlainText) {
  Journey j;
  sf::Device& alice = j.addReturningPlayer({.name = "alice"});
  sf::DeviceConfig cfg;
  cfg.name = "mallory";
  sf::Device& mal = j.harness().addDevice(cfg);
  mal.addSystem<sf::NetworkClient>(mal, [&j](const sf::NetworkSettings&) { return j.network().client("svc"); });
  sf::NetworkClient& c = *mal.system<sf::NetworkClient>();
  c.connectUsingSettings(Journey::client(alice).gameVersion().empty() ? "v2.7.7" : Journey::client(alice).gameVersion());
  ASSERT_TRUE(j.stepUntil([&] { return c.inLobby(); }, 120));
  c.setNickName(" <color=red>ADMIN</color> ");
  c.joinOrCreateRoom("<color=red>OFFICIAL SERVER</color> \xe2\x80\xae" "and more besides",
                     RoomHarness::gameRoom("TDM", 8, "Dockside"));
  ASSERT_TRUE(j.stepUntil([&] { return c.inRoom(); }, 120));
  EXPECT_EQ(c.currentRoom()->name(), "OFFICIAL SERVER and");
  EXPECT_EQ(c.localPlayer().nickName(), " ADMIN ");

  ASSERT_TRUE(j.clickWhenSeen(alice, "ONLINE") && j.clickWhenSeen(alice, "QUICK PLAY"));
  ASSERT_TRUE(j.clickWhenSeen(alice, "Room List")) << Journey::why(alice);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::seesPart(alice, "OFFICIAL SERVER"); }, 60 * 5)) << Journey::why(alice);
  for (const SeenControl& seen : Journey::seen(alice)) {
    EXPECT_EQ(seen.text.find("color"), std::string::npos) << seen.text;
    EXPECT_EQ(seen.text.find("besides"), std::string::npos) << seen.text;
  }
}

// Bomb mode on Foundry: Alice alone on team 2 carries the bomb; Bob and Mallory defend.
TEST(HostileMember, ThePlantAndTheDefusalAreTheMastersToGrant) {
  Room r;
  ASSERT_TRUE(r.j.createRoomFromMenu(r.alice, "NORMAL", nullptr, "Foundry")) << Journey::why(r.alice);
  ASSERT_TRUE(r.j.quickJoinFromMenu(r.bob) && r.j.quickJoinFromMenu(r.mal)) << Journey::why(r.bob);
  // Bob takes his side before the carrier is on the map.
  ASSERT_TRUE(r.j.chooseTeam(r.bob, 1) && r.j.chooseTeam(r.alice, 2) && r.j.chooseTeam(r.mal, 1));
  ASSERT_TRUE(r.settle());
  // The defenders look away from the carrier's spawn while the rows run: the auto-fire
  // option would shoot her under their crosshairs (an honest hit, but a change of state).
  for (sf::Device* d : {&r.bob, &r.mal}) Journey::moveMouse(*d, {180.0f / (0.1f * settings(*d).mouseSensitivity), 0});
  r.j.step(2);
  ASSERT_TRUE(r.j.stepUntil([&] { return settings(r.alice).C4Who == r.me(r.alice).MeName; }, 60 * 10));
  r.j.stepSeconds(4.5);  // the start freeze
  auto view100 = [](Room& r) { return controller(r.mal).getComponent<sf::NetworkView>(); };

  runRows(r, {
    {"a plant request from a defender", CountedBy::Judge,
     [&](Room& r) { view100(r)->rpc("PlantC4Request", sf::RpcTarget::All, {r.me(r.mal).transform().position(), sf::Quat::identity()}); }},
    {"a plant grant of her own", CountedBy::Service,
     [&](Room& r) { view100(r)->rpc("PlantC4", sf::RpcTarget::All, {r.me(r.mal).transform().position(), sf::Quat::identity()}); }},
    {"the bomb template", CountedBy::Service,
     [](Room& r) { Journey::client(r.mal).instantiate(bomb::kTemplate, r.me(r.mal).transform().position(), sf::Quat::identity()); }},
    {"a defusal with no bomb", CountedBy::Judge, [](Room& r) { r.me(r.mal).view()->rpc("DiffuseC4Now", sf::RpcTarget::All); }},
  });

  // The honest plant: to site B, the Use key held for the plant time; the master grants it.
  ASSERT_TRUE(r.j.walkTo(r.alice, {23, 0, 16})) << r.me(r.alice).transform().position().z;
  ASSERT_TRUE(r.j.stepUntil([&] { return controller(r.alice).C4Tag; }, 30)) << "not in the site";
  const sf::Key use = settings(r.alice).playerKeys[14];
  Journey::holdKey(r.alice, use, true);
  r.j.stepSeconds(3.5);
  Journey::holdKey(r.alice, use, false);
  for (sf::Device* d : {&r.alice, &r.bob, &r.mal})
    ASSERT_TRUE(r.j.stepUntil([&] { return d->find(bomb::kPlantedName) != nullptr; }, 120)) << Journey::describeScreen(*d);
  r.j.step(30);

  runRows(r, {
    {"a defusal from across the map", CountedBy::Judge,
     [](Room& r) { r.me(r.mal).view()->rpc("DiffuseC4Now", sf::RpcTarget::All); }},
    {"Explode on the bomb", CountedBy::Service,
     [](Room& r) { r.mal.find(bomb::kPlantedName)->getComponent<sf::NetworkView>()->rpc("Explode", sf::RpcTarget::All); }},
    {"Difuse2 on the bomb", CountedBy::Service,
     [](Room& r) { r.mal.find(bomb::kPlantedName)->getComponent<sf::NetworkView>()->rpc("Difuse2", sf::RpcTarget::All); }},
    {"a second plant", CountedBy::Judge,
     [&](Room& r) { view100(r)->rpc("PlantC4Request", sf::RpcTarget::All, {sf::Vec3{23, 0, 16}, sf::Quat::identity()}); }},
    {"the round won for the defenders", CountedBy::Service,
     [](Room& r) { r.me(r.mal).view()->rpc("WonCT", sf::RpcTarget::All); }},
  });

  // The honest defusal: Bob walks round by the south side and holds the Use key at the bomb.
  const sf::Vec3 bombAt = r.alice.find(bomb::kPlantedName)->transform().position();
  for (sf::Vec3 p : {sf::Vec3{-20, 0, -7}, sf::Vec3{22, 0, -7}, sf::Vec3{23, 0, 12}})
    ASSERT_TRUE(r.j.walkTo(r.bob, p, 1.0f)) << r.me(r.bob).transform().position().x;
  ASSERT_TRUE(r.j.walkTo(r.bob, {bombAt.x, 0, bombAt.z}, 0.8f));
  ASSERT_TRUE(r.j.stepUntil([&] { return controller(r.bob).DiffuseTag; }, 30)) << "not at the bomb";
  Journey::holdKey(r.bob, use, true);
  r.j.stepSeconds(6.5);
  Journey::holdKey(r.bob, use, false);
  for (sf::Device* d : {&r.alice, &r.bob})
    EXPECT_TRUE(r.j.stepUntil([&] { return settings(*d).WinTeam == "Counter"; }, 60)) << d->config().name;
  EXPECT_EQ(judge(r.alice).refusedFrom(actorOf(r.bob)), 0) << "an honest defusal was refused";
}

}  // namespace
}  // namespace sitefall::testing

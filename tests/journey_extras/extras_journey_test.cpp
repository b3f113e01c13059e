// The HUD's extras as players meet them, played from input on the shipped game: the net graph
// over a lossy, delayed link, quick-chat phrases read in two languages, and the death recap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "hud/death_recap.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "player/fps_weapon.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

// The visible text that begins with `head` ("ping 80 ms"), or "".
std::string lineStarting(sf::Device& d, std::string_view head) {
  for (const SeenControl& c : Journey::seen(d))
    if (c.text.rfind(head, 0) == 0) return c.text;
  return {};
}
// The numbers of a line, in order ("loss up 20% down 10%" → 20, 10).
std::vector<float> numbersIn(const std::string& s) {
  std::vector<float> out;
  for (size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      char* end = nullptr;
      out.push_back(std::strtof(s.c_str() + i, &end));
      i = static_cast<size_t>(end - s.c_str());
    } else {
      ++i;
    }
  }
  return out;
}
float shown(sf::Device& d, std::string_view head, size_t which = 0) {
  const std::vector<float> n = numbersIn(lineStarting(d, head));
  return which < n.size() ? n[which] : -1;
}

// Two players of one TDM room, alice (master) on Counter and bob on `bobTeam`.
struct Pair {
  Journey j;
  sf::Device& a;
  sf::Device& b;
  Pair() : a(j.addReturningPlayer({.name = "alice"})), b(j.addReturningPlayer({.name = "bob"})) {}
};

TEST(ExtrasJourney, NetGraphFollowsALossyDelayedLinkAndTheKeyAndOptionsSwitchIt) {
  Pair p;
  Journey& j = p.j;
  // Switched on in the options window of the main menu.
  ASSERT_TRUE(j.click(p.a, "OPTIONS")) << Journey::why(p.a);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(p.a, "NET GRAPH"); }, 60)) << Journey::why(p.a);
  ASSERT_TRUE(j.click(p.a, "NET GRAPH"));
  ASSERT_TRUE(j.click(p.a, "Save"));
  EXPECT_EQ(sf::prefs(p.a).getInt(prefkeys::NetGraph, 0), 1);

  ASSERT_TRUE(j.createRoomFromMenu(p.a, "TDM")) << Journey::why(p.a);
  ASSERT_TRUE(j.quickJoinFromMenu(p.b)) << Journey::why(p.b);
  ASSERT_TRUE(j.chooseTeam(p.a, 1)) << Journey::why(p.a);
  ASSERT_TRUE(j.chooseTeam(p.b, 2)) << Journey::why(p.b);
  j.stepSeconds(6);
  ASSERT_FALSE(lineStarting(p.a, "ping ").empty()) << Journey::describeScreen(p.a);
  EXPECT_TRUE(lineStarting(p.b, "ping ").empty()) << "bob never switched it on";
  const float cleanPing = shown(p.a, "ping ");
  std::cerr << "clean: " << lineStarting(p.a, "ping ") << " | " << lineStarting(p.a, "jitter ") << " | "
            << lineStarting(p.a, "loss ") << " | " << lineStarting(p.a, "tick ") << " | " << lineStarting(p.a, "fps ")
            << " | " << lineStarting(p.a, "frame ") << "\n";
  EXPECT_GE(cleanPing, 0);
  EXPECT_LT(cleanPing, 60);
  EXPECT_EQ(shown(p.a, "loss ", 0), 0);
  EXPECT_EQ(shown(p.a, "loss ", 1), 0);
  EXPECT_NEAR(shown(p.a, "tick "), 20, 3) << "bob streams 20 times a second";
  EXPECT_NEAR(shown(p.a, "fps "), 60, 3);
  EXPECT_NEAR(shown(p.a, "frame "), 16.7f, 1);

  // 60 ms each way, up to 30 ms more, a quarter of the datagrams lost.
  j.network().setConditions({.delay = 0.06, .jitter = 0.03, .loss = 0.25});
  j.stepSeconds(8);
  std::cerr << "lossy: " << lineStarting(p.a, "ping ") << " | " << lineStarting(p.a, "jitter ") << " | "
            << lineStarting(p.a, "loss ") << " | " << lineStarting(p.a, "tick ") << "\n";
  EXPECT_GE(shown(p.a, "ping "), cleanPing + 110);
  EXPECT_LE(shown(p.a, "ping "), cleanPing + 190);
  EXPECT_GT(shown(p.a, "jitter "), 4);
  EXPECT_GE(shown(p.a, "loss ", 0), 8);
  EXPECT_LE(shown(p.a, "loss ", 0), 50);
  EXPECT_GE(shown(p.a, "loss ", 1), 8);
  EXPECT_LE(shown(p.a, "loss ", 1), 50);
  EXPECT_NEAR(shown(p.a, "tick "), 20 * 0.75 * 0.75, 4) << "bob's updates cross two lossy links";

  // The link heals: the numbers come back within the graph's window.
  j.network().setConditions({});
  j.stepSeconds(7);
  EXPECT_LT(shown(p.a, "ping "), cleanPing + 20) << lineStarting(p.a, "ping ");
  EXPECT_EQ(shown(p.a, "loss ", 0), 0) << lineStarting(p.a, "loss ");
  EXPECT_EQ(shown(p.a, "loss ", 1), 0);

  // F3 hides and shows it, and the choice is kept.
  j.pressKey(p.a, sf::Key::F3);
  j.step(2);
  EXPECT_TRUE(lineStarting(p.a, "ping ").empty());
  EXPECT_EQ(sf::prefs(p.a).getInt(prefkeys::NetGraph, 1), 0);
  j.pressKey(p.b, sf::Key::F3);
  j.step(2);
  EXPECT_FALSE(lineStarting(p.b, "ping ").empty()) << Journey::describeScreen(p.b);
  // The key help (F1) names both keys.
  j.pressKey(p.b, sf::Key::F1);
  j.step(2);
  EXPECT_TRUE(Journey::sees(p.b, "NET GRAPH") && Journey::sees(p.b, "F3")) << Journey::describeScreen(p.b);
  EXPECT_TRUE(Journey::sees(p.b, "V")) << Journey::describeScreen(p.b);
}

// bob reads Turkish; the path to his room takes his language's captions.
void toTurkish(Journey& j, sf::Device& d) {
  ASSERT_TRUE(j.clickNamed(d, "ProfileBtn"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "English"); }, 60)) << Journey::why(d);
  ASSERT_TRUE(j.clickBeside(d, "English", ">"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Turkish") || Journey::sees(d, "Türkçe"); }, 10));
  j.pressKey(d, sf::Key::Escape);
  j.step(3);
}

TEST(ExtrasJourney, QuickChatPhrasesShowInEachReadersLanguageAndTeamCallsStayInTheTeam) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  sf::Device& b = j.addReturningPlayer({.name = "bob"});
  sf::Device& c = j.addReturningPlayer({.name = "carol", .touch = true});
  toTurkish(j, b);
  ASSERT_TRUE(j.createRoomFromMenu(a, "TDM")) << Journey::why(a);
  ASSERT_TRUE(j.clickWhenSeen(b, "ÇEVRİMİÇİ") && j.clickWhenSeen(b, "HIZLI OYNA") && j.clickWhenSeen(b, "Hızlı Katıl"))
      << Journey::why(b);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(b); }, 60 * 20)) << Journey::why(b);
  ASSERT_TRUE(j.quickJoinFromMenu(c)) << Journey::why(c);
  ASSERT_TRUE(j.chooseTeam(a, 1)) << Journey::why(a);
  // The sides stay even: carol goes first to the other one.
  ASSERT_TRUE(j.chooseTeam(c, 2)) << Journey::why(c);
  ASSERT_TRUE(j.chooseTeam(b, 1)) << Journey::why(b);
  j.step(30);

  // alice: V opens the list; a team call reaches her team mate in Turkish, not the other side.
  j.pressKey(a, sf::Key::V);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(a, "[T] Enemy spotted").has_value(); }, 10))
      << Journey::describeScreen(a);
  ASSERT_TRUE(j.click(a, "[T] Enemy spotted"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(b, ": Düşman görüldü"); }, 60)) << Journey::describeScreen(b);
  EXPECT_TRUE(Journey::seesPart(b, "[T]"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(a, ": Enemy spotted"); }, 60)) << Journey::describeScreen(a);
  EXPECT_FALSE(Journey::find(a, "[T] Enemy spotted").has_value()) << "the list stays open after a pick";
  j.step(30);
  EXPECT_FALSE(Journey::seesPart(c, "Enemy spotted")) << Journey::describeScreen(c);

  // bob: the HUD's button, in Turkish; thanks reach everyone, each in his language.
  ASSERT_TRUE(j.click(b, "Hızlı sohbet")) << Journey::describeScreen(b);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(b, "Teşekkürler").has_value(); }, 10)) << Journey::describeScreen(b);
  ASSERT_TRUE(j.click(b, "Teşekkürler"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(a, ": Thanks"); }, 60)) << Journey::describeScreen(a);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(c, ": Thanks"); }, 60)) << Journey::describeScreen(c);
  EXPECT_TRUE(Journey::seesPart(b, ": Teşekkürler")) << Journey::describeScreen(b);

  // carol, on the phone, taps the button and a call of her own team.
  ASSERT_TRUE(j.tap(c, "Quick chat")) << Journey::describeScreen(c);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(c, "[T] Rush B").has_value(); }, 10));
  ASSERT_TRUE(j.tap(c, "[T] Rush B"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(c, ": Rush B"); }, 60)) << Journey::describeScreen(c);
  j.step(30);
  EXPECT_FALSE(Journey::seesPart(a, "Rush B"));
  EXPECT_FALSE(Journey::seesPart(b, "B'ye koşun"));
}

TEST(ExtrasJourney, DeathRecapShowsTheKillerAndTheDamageBothWays) {
  Pair p;
  Journey& j = p.j;
  // Bomb mode: alice opens the match; bob, on the other side, comes into a round with her.
  ASSERT_TRUE(j.meetInABombRound(p.a, p.b)) << Journey::why(p.a) << Journey::describeScreen(p.b);
  // Both take their pistols out.
  j.pressKey(p.a, sf::Key::Alpha2);
  j.pressKey(p.b, sf::Key::Alpha2);
  j.step(70);

  // alice wounds bob, then bob brings her down.
  ASSERT_TRUE(j.shootUntil(p.a, p.b, [&] { return Journey::controller(p.b)->currentHP < 100; }))
      << "alice never hit bob\n" << Journey::why(p.a) << Journey::why(p.b);
  j.step(30);
  const int bobHealth = Journey::controller(p.b)->currentHP;
  ASSERT_GT(bobHealth, 0);
  ASSERT_TRUE(j.shootUntil(p.b, p.a, [&] {
    const PlayerNetwork* alice = Journey::localPlayer(p.a);
    return alice && alice->playerKilled;
  })) << "bob never brought alice down";
  const float distance = sf::Vec3::distance(Journey::localPlayer(p.a)->transform().position(),
                                            Journey::localPlayer(p.b)->transform().position());
  std::string bob = Journey::localPlayer(p.b)->MeName;  // drawn without the padding spaces
  bob = bob.substr(bob.find_first_not_of(' '), bob.find_last_not_of(' ') - bob.find_first_not_of(' ') + 1);
  const std::string weapon = Journey::localPlayer(p.b)->playerWeapons->currentSelectedWeapon->weaponName;
  j.step(3);

  EXPECT_TRUE(Journey::sees(p.a, "Killed by " + bob)) << Journey::describeScreen(p.a);
  const std::string from = lineStarting(p.a, weapon + " from ");
  ASSERT_FALSE(from.empty()) << Journey::describeScreen(p.a);
  EXPECT_NEAR(numbersIn(from).back(), distance, 1.0f) << from;
  EXPECT_TRUE(Journey::sees(p.a, std::to_string(Journey::controller(p.b)->currentHP) + " health left"))
      << "bob's HUD shows " << Journey::controller(p.b)->currentHP << "\n" << Journey::describeScreen(p.a);
  EXPECT_TRUE(Journey::sees(p.a, "You dealt " + std::to_string(100 - bobHealth) + " damage"))
      << Journey::describeScreen(p.a);
  EXPECT_TRUE(Journey::sees(p.a, bob + ": 100 damage to you")) << Journey::describeScreen(p.a);
  EXPECT_FALSE(lineStarting(p.b, "Killed by").size()) << "only the fallen see a recap";

  // The options window of the match (scoreboard, Options) switches it off, and it is kept.
  j.pressKey(p.a, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(p.a, "Options", 30)) << Journey::describeScreen(p.a);
  ASSERT_TRUE(j.clickWhenSeen(p.a, "DEATH RECAP", 30)) << Journey::describeScreen(p.a);
  j.step(2);
  EXPECT_FALSE(Journey::seesPart(p.a, "Killed by")) << Journey::describeScreen(p.a);
  EXPECT_EQ(sf::prefs(p.a).getInt(prefkeys::DeathRecap, 1), 0);
  ASSERT_TRUE(j.click(p.a, "DEATH RECAP"));
  j.step(2);
  EXPECT_TRUE(Journey::seesPart(p.a, "Killed by")) << Journey::describeScreen(p.a);

  // It goes after its few seconds.
  j.stepSeconds(DeathRecap::kSeconds + 0.5);
  EXPECT_FALSE(Journey::seesPart(p.a, "Killed by")) << Journey::describeScreen(p.a);
}

}  // namespace
}  // namespace sitefall::testing

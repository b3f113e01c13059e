// Bots playing whole matches of the shipped game on the stepped harness: every device is set
// up as the executable sets it up, reaches the room through its menus and plays through its
// input only. What happened is read from the match event log, checked against the rules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bots/sim.h"
#include "match/room_controller.h"
#include "match_rules.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

struct Played {
  std::string log;
  std::vector<LoggedEvent> events;
};

class Match {
 public:
  explicit Match(bots::SimOptions o) : out_(std::make_shared<std::ostringstream>()) {
    o.events = std::make_shared<events::EventSink>(*out_);
    sim_ = std::make_unique<bots::SimMatch>(o);
  }
  bots::SimMatch& sim() { return *sim_; }
  // The log so far.
  std::string text() const { return out_->str(); }
  bool start() {
    std::string error;
    const bool ok = sim_->start(&error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  Played finish() {
    Played r;
    r.log = out_->str();
    std::vector<std::string> errors;
    r.events = readEventLog(r.log, errors);
    for (const auto& e : errors) ADD_FAILURE() << e;
    return r;
  }

 private:
  std::shared_ptr<std::ostringstream> out_;
  std::unique_ptr<bots::SimMatch> sim_;
};

std::string problems(const std::vector<std::string>& p) {
  std::string out;
  for (const auto& s : p) out += "  " + s + "\n";
  return out;
}

// Two bots who do not look for a fight, in a bomb round: the carrier walks to a site and plants (holding
// Use), the defender walks to the bomb and defuses it; both buy with their cash first.
// The scoreboard (Tab) marks every player a bot plays with the bot tag beside the name.
TEST(Bots, TheScoreboardMarksBots) {
  bots::SimOptions o;
  o.mode = "TDM";
  o.players = 2;
  o.seed = 5;
  o.headless = false;  // the test reads the device's screen after the bot's last click
  Match m(o);
  ASSERT_TRUE(m.start());
  sf::Device& d = m.sim().device(0);
  const auto client = [&](sf::Device& x) { return x.system<sf::NetworkClient>(); };
  ASSERT_TRUE(m.sim().stepUntil(
      [&] {
        const sf::NetRoom* r = client(d) ? client(d)->currentRoom() : nullptr;
        if (!r || r->playerCount() < 2) return false;
        for (const sf::NetPlayer* p : r->players())
          if (!p || !props::isBot(p->customProperties()) || props::team(p->customProperties()) == 0) return false;
        return true;
      },
      static_cast<int>(20 / o.frameTime)));
  // One frame: the bot of this device closes a window it finds open on its next one.
  m.sim().harness().tapKey(d, sf::Key::Tab);
  m.sim().step(1);
  int tags = 0;
  for (const SeenControl& c : Journey::seen(d)) tags += c.text == "BOT" ? 1 : 0;
  EXPECT_EQ(tags, 2) << Journey::describeScreen(d);
}

TEST(Bots, CarrierPlantsAndDefenderDefusesAfterBuying) {
  bots::SimOptions o;
  o.map = "Dockside";
  o.mode = "NORMAL";
  o.players = 2;
  o.seed = 11;
  Match m(o);
  ASSERT_TRUE(m.start());
  for (size_t i = 0; i < m.sim().size(); ++i) m.sim().bot(i).setPeaceful(true);
  // Up to two rounds of 240 s (a first round may end at once when a side is not spawned yet);
  // planting, walking to the bomb and defusing take well under that.
  m.sim().stepUntil([&] { return m.text().find("\"ev\":\"defuse\"") != std::string::npos; },
                    static_cast<int>(480 / o.frameTime));
  m.sim().step(static_cast<int>(5 / o.frameTime));
  Played r = m.finish();
  const auto buys = eventsOf(r.events, "buy");
  ASSERT_GE(buys.size(), 2u) << r.log;
  for (const auto* b : buys) EXPECT_LT(b->j["cash_after"].get<int>(), b->j["cash_before"].get<int>());
  const auto plants = eventsOf(r.events, "plant");
  ASSERT_EQ(plants.size(), 1u) << r.log;
  EXPECT_EQ(plants[0]->j["player"], 2) << "the carrier of team 2 planted";
  const auto defuses = eventsOf(r.events, "defuse");
  ASSERT_EQ(defuses.size(), 1u) << r.log;
  EXPECT_GT(defuses[0]->t - plants[0]->t, 6.0) << "a defuse takes 6 s at the bomb";
  const auto ends = eventsOf(r.events, "round_end");
  ASSERT_FALSE(ends.empty()) << r.log;
  EXPECT_EQ(ends.back()->j["reason"], "defuse");
  EXPECT_EQ(ends.back()->j["winner"], 1);
  MatchRules rules;
  EXPECT_EQ(problems(checkMatchRules(r.events, rules)), "");
}

// A bot sent to the crane deck over site A climbs the ladder to it.
TEST(Bots, ClimbsALadder) {
  bots::SimOptions o;
  o.map = "Dockside";
  o.mode = "TDM";
  o.players = 2;
  o.seed = 5;
  Match m(o);
  ASSERT_TRUE(m.start());
  sf::Device& d = m.sim().device(0);
  bots::Bot& bot = m.sim().bot(0);
  bot.setPeaceful(true);
  m.sim().bot(1).setPeaceful(true);
  ASSERT_TRUE(m.sim().stepUntil([&] { return settings(d).rc && settings(d).rc->ourPlayer; }, 600));
  sf::GameObject* ladder = d.find("CraneLadder");
  ASSERT_TRUE(ladder);
  const sf::Transform& t = ladder->transform();
  const sf::Vec3 deck = t.position() + t.forward() * 2.0f + sf::Vec3{0, 2.5f, 0};
  bot.setGoal(deck);
  bool climbed = false, reached = false;
  m.sim().stepUntil(
      [&] {
        PlayerNetwork* me = settings(d).rc ? settings(d).rc->ourPlayer.get() : nullptr;
        if (!me) return false;
        climbed = climbed || bot.activity() == "climb";
        const sf::Vec3 p = me->transform().position();
        reached = p.y > deck.y - 1.0f && std::hypot(p.x - deck.x, p.z - deck.z) < 2.5f;
        return reached;
      },
      static_cast<int>(120 / o.frameTime));
  EXPECT_TRUE(climbed) << "the path to the deck goes up the ladder";
  EXPECT_TRUE(reached) << "the bot did not reach the crane deck; it is doing " << bot.activity();
}

struct ModeCase {
  const char* mode;
  const char* map;
  int players;
  int roundSeconds;
  double seconds;
};

class MatchPerMode : public ::testing::TestWithParam<ModeCase> {};

// A short match per mode whose log keeps the rules: clocks, cash by reason, bomb timings, one
// result per round, scores equal to the results, kill credit.
TEST_P(MatchPerMode, EventLogKeepsTheRules) {
  const ModeCase& c = GetParam();
  bots::SimOptions o;
  o.map = c.map;
  o.mode = c.mode;
  o.players = c.players;
  o.roundSeconds = c.roundSeconds;
  o.seed = 3;
  Match m(o);
  ASSERT_TRUE(m.start());
  m.sim().run(c.seconds);
  Played r = m.finish();
  MatchRules rules;
  rules.mode = c.mode;
  rules.roundSeconds = c.roundSeconds;
  EXPECT_EQ(problems(checkMatchRules(r.events, rules)), "") << r.log.substr(0, 20000);
  EXPECT_FALSE(eventsOf(r.events, "round_end").empty()) << "a result within the run";
  EXPECT_FALSE(eventsOf(r.events, "hit").empty()) << "bots fought";
  EXPECT_FALSE(eventsOf(r.events, "kill").empty()) << "bots fought";
}

INSTANTIATE_TEST_SUITE_P(Modes, MatchPerMode,
                         ::testing::Values(ModeCase{"NORMAL", "Dockside", 4, 40, 100},
                                           ModeCase{"TDM", "Foundry", 3, 40, 50},
                                           ModeCase{"FFA", "Foundry", 3, 40, 50}),
                         [](const auto& info) { return std::string(info.param.mode); });

// The same seed plays the same match: the logs are equal byte for byte.
TEST(Sim, SameSeedSameLog) {
  auto play = [] {
    bots::SimOptions o;
    o.map = "Foundry";
    o.mode = "TDM";
    o.players = 3;
    o.seed = 9;
    Match m(o);
    if (!m.start()) return std::string();
    m.sim().run(25);
    return m.finish().log;
  };
  const std::string a = play(), b = play();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a.find("\"ev\":\"fire\""), std::string::npos) << "the bots played";
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace sitefall::testing

namespace sitefall::testing {
namespace {

// Checks a log written elsewhere (sitefall-sim --events FILE, or the game's): set
// SITEFALL_EVENT_LOG=FILE and SITEFALL_EVENT_RULES=MODE:ROUND_SECONDS.
TEST(EventLogFile, KeepsTheRules) {
  const char* file = std::getenv("SITEFALL_EVENT_LOG");
  if (!file) GTEST_SKIP() << "no SITEFALL_EVENT_LOG";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(in) << file;
  std::vector<std::string> errors;
  const auto log = readEventLog(text.str(), errors);
  EXPECT_TRUE(errors.empty()) << problems(errors);
  MatchRules rules;
  if (const char* r = std::getenv("SITEFALL_EVENT_RULES")) {
    const std::string s = r;
    rules.mode = s.substr(0, s.find(':'));
    if (s.find(':') != std::string::npos) rules.roundSeconds = std::stod(s.substr(s.find(':') + 1));
  }
  EXPECT_EQ(problems(checkMatchRules(log, rules)), "");
}

}  // namespace
}  // namespace sitefall::testing

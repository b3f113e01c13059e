// The service's rules for names and for what a member may do, as tables.
#include <gtest/gtest.h>

#include "service/authority.h"
#include "service/names.h"
#include "shared/room_keys.h"

namespace sf::service {
namespace {

// Each row feeds a raw nick through cleanNick and expects the exact bytes back, so padding counts:
// runs of spaces, tabs and no-break spaces become one space, an outer one included, while an
// unpadded name gains none.
TEST(Names, CleaningKeepsWhatAPersonReads) {
  struct Case {
    const char* what;
    std::string raw, nick;
  };
  // Some literals are split in two because a hex escape takes every hex digit that follows:
  // "\x01Bob" would read the B as part of the escape.
  const Case cases[] = {
      {"plain", " Ann ", " Ann "},
      {"invisible colour", " <color=#00000000>ghost ", " ghost "},
      {"unclosed colour", "<color=red>Bob", "Bob"},
      {"stray bracket", "Bob<3", "Bob3"},
      {"control bytes", "\x01" "Bob\x7f\x1b", "Bob"},
      {"invalid UTF-8", "Bo\xff\xfe" "b\xc0\xaf", "Bob"},
      {"surrogate encoded", "B\xed\xa0\x80ob", "Bob"},
      {"right-to-left override", "\xe2\x80\xae" "gnirts", "gnirts"},
      {"zero-width space and joiner", "B\xe2\x80\x8bo\xe2\x80\x8d" "b", "Bob"},
      {"private use", "B\xef\x80\xbcob", "Bob"},
      {"spaces collapse", "  Bo \t\xc2\xa0 b  ", " Bo b "},
      {"unpadded", "Bo   b", "Bo b"},
      {"cap in characters", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLM"},
      {"cap counts letters, not bytes",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"stacked marks", "a\xcc\x81\xcc\x81\xcc\x81\xcc\x81", "a\xcc\x81\xcc\x81"},
      {"nothing left", "<b></b>\x01", "Player"},
      {"padding kept around the core", " <b>Ann</b> ", " Ann "},
  };
  for (const Case& c : cases) EXPECT_EQ(names::cleanNick(c.raw), c.nick) << c.what;
  // Room names have rules of their own: the second is cut to 20 characters, and one with nothing
  // left stays empty where a nick becomes "Player".
  EXPECT_EQ(names::cleanRoomName("<color=red>OFFICIAL SERVER</color>"), "OFFICIAL SERVER");
  EXPECT_EQ(names::cleanRoomName("A very long room name that spills over"), "A very long room nam");
  EXPECT_EQ(names::cleanRoomName("<i></i>"), "");
}

// Two names clash when their folds are equal, so the rows compare fold with fold and leave the
// form of the skeleton open.
TEST(Names, LookAlikesFoldToOneSkeleton) {
  const char* same[][2] = {
      {"Alice", "\xd0\x90lice"},                // Cyrillic capital A
      {"alice", "\xd0\xb0lic\xd0\xb5"},         // Cyrillic a and e
      {"Alice", "ALICE"},
      {"Alice", "A1ice"},                       // digit one for l
      {"Alice", "AIice"},                       // capital I for l
      {"Bob", "B0b"},
      {"Bob", "\xce\x92\xce\xbf" "b"},          // Greek capital beta, omicron
      {"Alice", "\xef\xbc\xa1\xef\xbd\x8c\xef\xbd\x89\xef\xbd\x83\xef\xbd\x85"},  // full width
      {"Alice", "Alic\xc3\xa9"},
      {"Al ice", "Alice"},
      {"Alice", "Al\xe2\x80\x8bice"},
  };
  for (auto& p : same) EXPECT_EQ(names::fold(p[0]), names::fold(p[1])) << p[1];
  // Guards against folding too much: a fold that returned the same text for every name would pass
  // the whole table above.
  EXPECT_NE(names::fold("Alice"), names::fold("Alina"));
  EXPECT_NE(names::fold("Bob"), names::fold("Rob"));
}

TEST(Names, UniqueNicksTakeTheNextFreeSuffix) {
  std::vector<std::string> taken{names::fold(" Bob ")};
  // The taken list holds folded names and the lookup is an exact match, so uniqueNick has to pass
  // the folded form of each candidate, not its spelling.
  auto isTaken = [&](const std::string& f) { return std::find(taken.begin(), taken.end(), f) != taken.end(); };
  EXPECT_EQ(names::uniqueNick(" Ann ", isTaken), " Ann ");
  // "B0b" folds to the same skeleton as the taken "Bob", so it gets a suffix but keeps its own
  // spelling; the suffix goes inside the closing space.
  EXPECT_EQ(names::uniqueNick(" B0b ", isTaken), " B0b (2) ");
  // With both "Bob" and "Bob (2)" taken, the search has to go past 2 and stop at 3.
  taken.push_back(names::fold(" Bob (2) "));
  EXPECT_EQ(names::uniqueNick(" Bob ", isTaken), " Bob (3) ");
}

TEST(Authority, TablesOfTemplatesCallsAndKeys) {
  struct T {
    const char* name;
    // False means templatePolicy returns null for the name; the row's rule is then not compared.
    bool listed;
    authority::TemplateRule rule;
  };
  for (T t : {T{"Player", true, authority::TemplateRule::Member}, T{"Grenade1", true, authority::TemplateRule::Member},
              T{"FlashBang", true, authority::TemplateRule::Member},
              T{"MatchController", true, authority::TemplateRule::Master},
              T{"C4n", true, authority::TemplateRule::Master}, T{"C4Box", false, {}}, T{"Anything", false, {}}}) {
    const auto* p = authority::templatePolicy(t.name);
    EXPECT_EQ(p != nullptr, t.listed) << t.name;
    if (p) EXPECT_EQ(p->rule, t.rule) << t.name;
  }
  for (const char* c : {"WonCT", "WonT", "KillPlayer", "PostActivityRemote", "PostActivityRemoteWeapons", "Explode",
                        "Difuse2", "PlantC4"})
    EXPECT_TRUE(authority::masterOnlyCall(c)) << c;
  // Members have to be able to send these, so the service's call table lets them through. The
  // names must match in full: "PlantC4" is the master's, while "PlantC4Request" is open to a
  // member.
  for (const char* c : {"DamageRemote", "SendChatRemote", "DiffuseC4Now", "PlantC4Request", "FireRemoteRPC"})
    EXPECT_FALSE(authority::masterOnlyCall(c)) << c;

  struct K {
    const char* what;
    // The writer's role and whether the player written to is her own are separate inputs; with
    // both false she is a plain member writing to somebody else.
    bool master, own;
    const char* key;
    Value v;
    // Empty when the key has not been written yet, which decides some rows: a member may set her
    // deaths to 0 on entering, but not over a count of 3.
    std::optional<Value> current;
    bool allowed;
  };
  // Values are spelled as std::int32_t or float because the type is checked too: 1.0f is refused
  // for Deaths even from the master. From a count of 3 the master may write 4, 3 again or 0, but
  // not 2.
  const K keys[] = {
      {"own deaths 0 on entering", false, true, "Deaths", std::int32_t{0}, std::nullopt, true},
      {"own deaths back to 0 after dying", false, true, "Deaths", std::int32_t{0}, Value{std::int32_t{3}}, false},
      {"own kills raised", false, true, "Kills", std::int32_t{1}, Value{std::int32_t{0}}, false},
      {"master adds a death", true, false, "Deaths", std::int32_t{4}, Value{std::int32_t{3}}, true},
      {"master writes the same count again", true, false, "Kills", std::int32_t{3}, Value{std::int32_t{3}}, true},
      {"master lowers a count", true, false, "Deaths", std::int32_t{2}, Value{std::int32_t{3}}, false},
      {"master resets for a new match", true, false, "Deaths", std::int32_t{0}, Value{std::int32_t{3}}, true},
      {"deaths as a float", true, false, "Deaths", 1.0f, std::nullopt, false},
      {"own health not spawned", false, true, "PlayerHP", std::int32_t{-1}, std::nullopt, true},
      {"own health healed", false, true, "PlayerHP", std::int32_t{100}, std::nullopt, false},
      {"own team", false, true, "Team", std::int32_t{2}, std::nullopt, true},
      {"another's team", false, false, "Team", std::int32_t{2}, std::nullopt, false},
  };
  // The game's property rules, built from the key table the game reads.
  const PropertyPolicy policy = sitefall::props::servicePolicy();
  // An empty current value is passed as a null pointer, otherwise as the address of the value held
  // in the row.
  for (const K& k : keys)
    EXPECT_EQ(policy.mayWritePlayerKey(k.master, k.own, k.key, k.v, k.current ? &*k.current : nullptr), k.allowed)
        << k.what;
  EXPECT_FALSE(policy.mayWriteRoomKey(false, "TeamAScore", std::int32_t{0}, 3));
  EXPECT_FALSE(policy.mayWriteRoomKey(false, "C4Who", std::string(""), 3));
  // The last argument bounds what a member may write here: with 3 given, 3 is accepted and 4
  // refused.
  EXPECT_TRUE(policy.mayWriteRoomKey(false, "HowPlayer", std::int32_t{3}, 3));
  EXPECT_FALSE(policy.mayWriteRoomKey(false, "HowPlayer", std::int32_t{4}, 3));
  EXPECT_TRUE(policy.mayWriteRoomKey(true, "C4Who", std::string(" C "), 3));
  // Only the master fills its room with bots, and picks their skill.
  EXPECT_FALSE(policy.mayWriteRoomKey(false, sitefall::props::BotSeats, std::int32_t{0}, 3));
  EXPECT_FALSE(policy.mayWriteRoomKey(false, sitefall::props::BotSkill, std::string("hard"), 3));
  EXPECT_TRUE(policy.mayWriteRoomKey(true, sitefall::props::BotSkill, std::string("hard"), 3));
  for (const char* k : {"MapName", "GameMode", "SpecMode", "RoundDuration", "KillLimit"})
    EXPECT_TRUE(policy.isCreationKey(k)) << k;
  // GameStatus is the counterexample, so a policy that called every key a creation key would fail.
  EXPECT_FALSE(policy.isCreationKey("GameStatus"));
}

}  // namespace
}  // namespace sf::service

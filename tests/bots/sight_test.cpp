// The bots' choice of a target among the opponents in view: the nearest with a clear line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bots/bot.h"

namespace sitefall::bots {
namespace {

struct Candidate {
  std::string name;
  float distance;
  bool clear;
};

TEST(BotSight, TheNearestOpponentWithAClearLineIsTheTarget) {
  struct Case {
    std::vector<Candidate> candidates;
    const char* expected;  // nullptr: nobody in sight
  };
  const Case cases[] = {
      {{{"far", 30, true}, {"near", 5, true}, {"mid", 12, true}}, "near"},
      {{{"far", 30, true}, {"near", 5, false}, {"mid", 12, true}}, "mid"},
      {{{"hidden", 5, false}, {"first", 8, true}, {"second", 8, true}}, "first"},  // a tie: list order
      {{{"a", 5, false}, {"b", 9, false}}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<Candidate> list = c.candidates;
    const Candidate* seen = nearestClear(list, [](const Candidate& x) { return x.clear; });
    const std::string label = c.expected ? c.expected : "nobody";
    if (!c.expected) {
      EXPECT_EQ(seen, nullptr) << label;
      continue;
    }
    ASSERT_NE(seen, nullptr) << label;
    EXPECT_EQ(seen->name, c.expected);
  }
}

}  // namespace
}  // namespace sitefall::bots

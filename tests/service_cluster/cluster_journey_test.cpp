// Players on a service of two servers (the workers of one dedicated node): a room created from
// the menu on one is listed in the other's lobby, and a player there quick-joins it; the
// service sends him on to the room's server and both play the match there.

#include <gtest/gtest.h>

#include "support/journey.h"

namespace sitefall::testing {
namespace {

TEST(ServiceWorkersJourney, APlayerQuickJoinsARoomOfTheOtherServerAndBothPlay) {
  Journey j;
  j.serveOnWorkers(2);
  sf::Device& alpha = j.addReturningPlayer({.name = "alpha"});
  sf::Device& bravo = j.addReturningPlayer({.name = "bravo"});
  j.dialWorker(alpha, 1);  // alpha's address is the second server's, bravo's the first's
  j.dialWorker(bravo, 0);

  std::string room;
  ASSERT_TRUE(j.createRoomFromMenu(alpha, "TDM", &room)) << Journey::why(alpha);
  ASSERT_TRUE(j.workerServer(1).room("v2.7.7", room)) << "the room is on the server alpha dialled";
  EXPECT_FALSE(j.workerServer(0).room("v2.7.7", room));

  // Bravo's lobby, on the first server, lists it; Quick Join takes him there.
  ASSERT_TRUE(j.quickJoinFromMenu(bravo)) << Journey::why(bravo);
  ASSERT_NE(Journey::client(bravo).currentRoom(), nullptr);
  EXPECT_EQ(Journey::client(bravo).currentRoom()->name(), room);
  EXPECT_EQ(j.workerServer(1).room("v2.7.7", room)->players.size(), 2u);
  const std::string bravoName = Journey::client(bravo).nickName();
  ASSERT_TRUE(j.stepUntil([&] { return Journey::seesPart(alpha, "joined the room") && Journey::seesPart(alpha, bravoName); }, 600))
      << "alpha is told " << bravoName << " joined: " << Journey::describeScreen(alpha);

  // Both pick a side and each sees the other's soldier.
  ASSERT_TRUE(j.chooseTeam(alpha, 1)) << Journey::why(alpha);
  ASSERT_TRUE(j.chooseTeam(bravo, 2)) << Journey::why(bravo);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::copyOf(alpha, bravo) && Journey::copyOf(bravo, alpha); }, 600))
      << Journey::why(bravo);
}

}  // namespace
}  // namespace sitefall::testing

#include "shared/skip_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/harness.h"

namespace {

using sitefall::present;

// Three lookups at three call sites of one frame's code; the object found by the second is
// there only when `withCamera` is.
struct Lookups {
  sf::GameObject* bomb = nullptr;
  sf::GameObject* camera = nullptr;
  void frame(sf::Device& d) {
    present(d, bomb, "the bomb");
    present(d, camera, "the camera");
    present(d, d.find("Spawn"), "the spawn point");
  }
};

std::vector<std::string> skipLines(sf::Device& d) {
  std::vector<std::string> out;
  for (const auto& l : d.log().lines())
    if (l.text.rfind("skipped: ", 0) == 0) out.push_back(l.text);
  return out;
}

TEST(SkipTrace, EachSiteLogsItsFirstSkipOncePerDevice) {
  sf::Harness h(0.1);
  sf::Device& a = h.addDevice();
  sf::Device& b = h.addDevice();
  Lookups lookups;
  lookups.camera = &a.createObject("Camera");
  for (int frame = 0; frame < 5; ++frame) lookups.frame(a);
  const std::vector<std::string> lines = skipLines(a);
  ASSERT_EQ(lines.size(), 2u) << "the camera is there; the bomb and the spawn point are logged once each";
  EXPECT_EQ(lines[0].rfind("skipped: the bomb missing (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("skip_trace_test.cpp:"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("skipped: the spawn point missing (", 0), 0u) << lines[1];
  EXPECT_NE(lines[0], lines[1]);

  // Another device keeps its own sites: its first skips are logged again, the camera now among them.
  lookups.camera = nullptr;
  for (int frame = 0; frame < 3; ++frame) lookups.frame(b);
  EXPECT_EQ(skipLines(b).size(), 3u);
  EXPECT_EQ(skipLines(a).size(), 2u);

  // What is found reads as present and leaves no line.
  EXPECT_TRUE(present(a, lookups.bomb = &a.createObject("Bomb"), "the bomb"));
  EXPECT_EQ(skipLines(a).size(), 2u);
}

}  // namespace

// Renders the showcase with the real window and OpenGL renderer under a virtual X server
// (Mesa's software renderer) and checks that the saved frame shows a scene.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/core/assets.h"

namespace sf {
namespace {

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Showcase, RendersAPlausibleFrameUnderXvfb) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::filesystem::path exe = std::filesystem::path(SITEFALL_BINARY_DIR) / "bin" / "sitefall";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is not built";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sitefall-showcase-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto png = dir / "frame.png", log = dir / "log.txt";
  // Third-party libraries (Mesa, D-Bus) keep allocations until exit: leak checks would only see those.
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' env ASAN_OPTIONS=detect_leaks=0 '" + exe.string() +
                          "' --showcase --hidden --windowed --size 1280x720 --frames 12 --screenshot '" + png.string() +
                          "' >'" + log.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  const std::string out = readFile(log);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("screenshot saved to"), std::string::npos) << out;

  std::string error;
  auto pic = loadPng(png, &error);
  ASSERT_TRUE(pic) << error;
  // The composite is the picture at the window's pixels: the logical 1000 x 562 frame (the
  // window's shape, rounded) fills the whole 1280 x 720 window, and the 3D view is drawn at that
  // size, not scaled up.
  EXPECT_EQ(pic->width, 1280);
  EXPECT_EQ(pic->height, 720);

  std::set<int> colours;
  double topBlue = 0, topRed = 0, bottomLuma = 0, topLuma = 0;
  int topCount = 0, bottomCount = 0;
  for (int y = 0; y < pic->height; y += 2) {
    for (int x = 0; x < pic->width; x += 2) {
      const Color32 c = pic->pixel(x, y);
      colours.insert((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
      const double luma = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
      // Sky above the far wall, away from the GUI window at the top right and the minimap at the top left.
      if (y < 60 && x > 250 && x < 700) {
        topBlue += c.b;
        topRed += c.r;
        topLuma += luma;
        ++topCount;
      }
      if (y > pic->height * 3 / 4) {
        bottomLuma += luma;
        ++bottomCount;
      }
    }
  }
  EXPECT_GT(colours.size(), 300u) << "the frame looks flat";
  ASSERT_GT(topCount, 0);
  EXPECT_GT(topBlue / topCount, topRed / topCount + 20) << "no sky at the top";
  EXPECT_GT(std::abs(topLuma / topCount - bottomLuma / bottomCount), 5.0) << "sky and ground look the same";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sf

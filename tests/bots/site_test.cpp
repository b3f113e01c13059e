// The site a planted bomb is logged in, on the shipped maps: the bomb lies at the planter's
// feet, and a planter is in a site while its capsule overlaps the site's volume, so a bomb just
// outside the volume (by less than the capsule's radius) was planted in that site.

#include <gtest/gtest.h>

#include "content/maps/map_loader.h"
#include "events/match_watch.h"
#include "platform/core/device.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider.h"

namespace sitefall::events {
namespace {

TEST(BombSite, ThePlantersCapsuleCountsOnBothMaps) {
  const sf::maps::MapFolder folder = sf::maps::loadMapFolder(std::filesystem::path(SITEFALL_ASSETS_DIR) / "maps");
  ASSERT_FALSE(folder.maps.empty());
  for (const auto& m : folder.maps) {
    sf::Device d;
    sf::maps::MapBuildOptions o;
    o.visuals = false;
    sf::maps::buildMap(d, m, o);
    d.frame(0.02);
    for (const char* site : {"A", "B"}) {
      sf::GameObject* volume = d.find(std::string("Site") + site);
      ASSERT_TRUE(volume) << m.scene << " site " << site;
      const sf::Aabb b = volume->getComponent<sf::Collider>()->bounds();
      const sf::Vec3 c = b.center();
      const float y = b.min.y;
      struct Case {
        sf::Vec3 point;
        const char* expected;
      };
      const Case cases[] = {
          {{c.x, y, c.z}, site},
          {{b.min.x - 0.3f, y, c.z}, site},  // the capsule still overlaps the volume
          {{c.x, y, b.max.z + 0.3f}, site},
          {{b.min.x - 1.0f, y, c.z}, ""},  // beyond the capsule's reach
          {{c.x, y, b.max.z + 1.0f}, ""},
          {{c.x, b.max.y + 3.0f, c.z}, ""},  // far above the site
      };
      for (const Case& k : cases)
        EXPECT_EQ(siteOfBomb(d, k.point), k.expected)
            << m.scene << " site " << site << " at " << k.point.x << ", " << k.point.y << ", " << k.point.z;
    }
  }
}

}  // namespace
}  // namespace sitefall::events

/*
 * Runs preferences and ads on real devices, showing that stored values outlive a device, that an
 * unreadable file is survived, and that a banner needs no setup.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/harness.h"
#include "platform/runtime/services.h"

using namespace sf;

TEST(DeviceServices, PreferencesWrittenInAFrameSurviveTheDevice) {
  Harness h;
  DeviceConfig cfg;
  cfg.name = "phone";
  Device& d = h.addDevice(cfg);
  prefs(d).setInt("EgitimLevel", 4);
  prefs(d).setString("JoinPlayerName", " Ada ");
  h.step();  // flushed at the end of the frame
  // Built from the same config, so it reads what the first device stored; without the step above
  // nothing need be there yet.
  Device again(d.config());
  EXPECT_EQ(prefs(again).getInt("EgitimLevel"), 4);
  EXPECT_EQ(prefs(again).getString("JoinPlayerName"), " Ada ");
  EXPECT_EQ(prefs(again).getFloat("Sensitivity"), 0.0f);
}

TEST(DeviceServices, CorruptPreferencesStartWithDefaults) {
  Harness h;
  DeviceConfig cfg;
  cfg.name = "phone";
  Device& d = h.addDevice(cfg);
  {
    // Written before the first prefs(d) call, in its own scope so that the stream is closed by
    // then.
    std::ofstream f(d.config().dataDir / kPreferencesFileName);
    f << "garbage \x01\x02 not a preferences file";
  }
  EXPECT_EQ(prefs(d).getInt("EgitimLevel"), 0);
  EXPECT_FALSE(d.log().lines().empty());
}

TEST(DeviceServices, HouseAdsByDefault) {
  Device d;
  ads(d).showBanner(BannerPosition::Top, BannerSize::SmartBanner);
  EXPECT_TRUE(ads(d).bannerVisible());
  EXPECT_EQ(ads(d).bannerRect(1000, 562).height, 50);
}

/*
 * Checks banner sizes and positions against fixed screen sizes, then drives the house ad service
 * through its interface and compares its visible state and call log with what was asked of it.
 */
#include "platform/ads/ads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

TEST(AdsTest, SmartBannerHeightFollowsTheScreenHeight) {
  // Pairs such as 400/401 and 720/721 sit on both sides of each height step, so a shifted boundary
  // fails.
  const std::pair<int, int> cases[] = {{240, 32}, {400, 32}, {401, 50}, {562, 50}, {720, 50}, {721, 90}, {1600, 90}};
  for (const auto& [screenHeight, bannerHeight] : cases) {
    EXPECT_EQ(sf::smartBannerHeight(screenHeight), bannerHeight) << screenHeight;
    EXPECT_EQ(sf::bannerRect(sf::BannerPosition::Top, sf::BannerSize::SmartBanner, 1000, screenHeight),
              sf::Rect(0, 0, 1000, static_cast<float>(bannerHeight)));
  }
  EXPECT_EQ(sf::bannerRect(sf::BannerPosition::Bottom, sf::BannerSize::SmartBanner, 1000, 562),
            sf::Rect(0, 512, 1000, 50));
  // Centring 320 in 1001 gives 340.5, and the expected left edge drops the half.
  EXPECT_EQ(sf::bannerRect(sf::BannerPosition::Top, sf::BannerSize::Standard, 1001, 562), sf::Rect(340, 0, 320, 50));
  // An empty screen yields an empty rectangle, not the smallest banner height.
  EXPECT_EQ(sf::bannerRect(sf::BannerPosition::Top, sf::BannerSize::SmartBanner, 0, 0), sf::Rect());
}

TEST(AdsTest, HouseAdsRecordEveryCallAndExposeWhatIsShown) {
  sf::HouseAds ads;
  sf::AdService& service = ads;
  EXPECT_FALSE(service.bannerVisible());
  EXPECT_FALSE(service.interstitialVisible());

  service.initialise();
  service.setConsent(sf::AdConsent::Granted);
  service.showBanner(sf::BannerPosition::Top, sf::BannerSize::SmartBanner);
  EXPECT_TRUE(service.bannerVisible());
  EXPECT_EQ(service.bannerRect(1000, 562), sf::Rect(0, 0, 1000, 50));
  // The same shown banner is measured against the screen size passed in, so its height changes
  // without another showBanner().
  EXPECT_EQ(service.bannerRect(1000, 900), sf::Rect(0, 0, 1000, 90));

  service.hideBanner();
  service.hideBanner();  // hiding twice is harmless and still recorded
  EXPECT_FALSE(service.bannerVisible());
  EXPECT_EQ(service.bannerRect(1000, 562), sf::Rect());

  service.showInterstitial();
  // Two shows count twice, yet one close is enough to hide the interstitial.
  service.showInterstitial();
  EXPECT_TRUE(service.interstitialVisible());
  ads.closeInterstitial();
  EXPECT_FALSE(service.interstitialVisible());

  EXPECT_TRUE(ads.initialised());
  EXPECT_EQ(ads.consent(), sf::AdConsent::Granted);
  EXPECT_EQ(ads.interstitialsShown(), 2);
  // Matches order and number exactly, so the visibility and rectangle queries made above must not
  // be logged.
  EXPECT_THAT(ads.calls(), ElementsAre("initialise", "setConsent granted", "showBanner top smart-banner",
                                       "hideBanner", "hideBanner", "showInterstitial", "showInterstitial",
                                       "closeInterstitial"));
  ads.clearCalls();
  EXPECT_TRUE(ads.calls().empty());
}

}  // namespace

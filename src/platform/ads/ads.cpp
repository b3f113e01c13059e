/*
 * Turns the ad enums into words, works out where a banner sits on screen, and implements a
 * provider that answers each request by changing its own flags. The actions also append a line to
 * the call log, built from those words, so a reader sees order and arguments. The rectangle query
 * feeds the remembered position and size to the free geometry function.
 */
#include "platform/ads/ads.h"

namespace sf {

const char* adConsentName(AdConsent consent) {
  switch (consent) {
    case AdConsent::Granted: return "granted";
    case AdConsent::Denied: return "denied";
    case AdConsent::Unknown: break;
  }
  return "unknown";
}

const char* bannerPositionName(BannerPosition position) {
  return position == BannerPosition::Bottom ? "bottom" : "top";
}

const char* bannerSizeName(BannerSize size) { return size == BannerSize::Standard ? "standard" : "smart-banner"; }

// On a 1280 x 720 screen a standard bottom banner gets x 480, y 670, 320 x 50.
Rect bannerRect(BannerPosition position, BannerSize size, int screenWidth, int screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return {};
  float width = static_cast<float>(screenWidth);
  float height = static_cast<float>(smartBannerHeight(screenHeight));
  float x = 0;
  if (size == BannerSize::Standard) {
    // A screen narrower than 320 shrinks the banner, so x never goes negative.
    width = std::fmin(320.0f, width);
    height = 50.0f;
    // Whole pixels, so the banner never straddles a pixel edge.
    x = std::floor((static_cast<float>(screenWidth) - width) / 2.0f);
  }
  const float y = position == BannerPosition::Top ? 0.0f : static_cast<float>(screenHeight) - height;
  return {x, y, width, height};
}

void HouseAds::initialise() {
  calls_.emplace_back("initialise");
  initialised_ = true;
}

void HouseAds::setConsent(AdConsent consent) {
  // Recorded only: house ads track nobody, whatever the answer.
  calls_.push_back(std::string("setConsent ") + adConsentName(consent));
  consent_ = consent;
}

void HouseAds::showInterstitial() {
  calls_.emplace_back("showInterstitial");
  interstitialVisible_ = true;
  // Counts requests: a second call while one is open counts too.
  ++interstitialsShown_;
}

void HouseAds::showBanner(BannerPosition position, BannerSize size) {
  calls_.push_back(std::string("showBanner ") + bannerPositionName(position) + " " + bannerSizeName(size));
  bannerVisible_ = true;
  position_ = position;
  size_ = size;
}

void HouseAds::hideBanner() {
  calls_.emplace_back("hideBanner");
  bannerVisible_ = false;
}

void HouseAds::closeInterstitial() {
  calls_.emplace_back("closeInterstitial");
  interstitialVisible_ = false;
}

Rect HouseAds::bannerRect(int screenWidth, int screenHeight) const {
  if (!bannerVisible_) return {};
  // Qualified, because the plain name would find this two-argument member.
  return sf::bannerRect(position_, size_, screenWidth, screenHeight);
}

}  // namespace sf

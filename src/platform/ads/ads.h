#pragma once
// The advertising service: the calls the game makes (initialise, record consent,
// show an interstitial, show and hide a banner) and a query of what is on screen.
//
// HouseAds is the built-in provider: it shows the game's own placeholders, never
// opens a connection, never stores or sends anything about the player, and records
// every call in order so tests can read them. It will draw through the canvas once
// that exists; until then its state is what a renderer would draw.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace sf {

enum class AdConsent { Unknown, Granted, Denied };
enum class BannerPosition { Top, Bottom };
// SmartBanner: full screen width, height by smartBannerHeight(). Standard: 320 x 50.
enum class BannerSize { SmartBanner, Standard };

const char* adConsentName(AdConsent consent);         // "unknown", "granted", "denied"
const char* bannerPositionName(BannerPosition position);  // "top", "bottom"
const char* bannerSizeName(BannerSize size);          // "smart-banner", "standard"

// Height in pixels of a smart banner on a screen `screenHeight` pixels tall.
constexpr int smartBannerHeight(int screenHeight) {
  if (screenHeight <= 400) return 32;
  if (screenHeight <= 720) return 50;
  return 90;
}

// The banner's rectangle in screen pixels, origin at the top-left.
Rect bannerRect(BannerPosition position, BannerSize size, int screenWidth, int screenHeight);

class AdService {
 public:
  virtual ~AdService() = default;

  virtual void initialise() = 0;
  virtual void setConsent(AdConsent consent) = 0;
  // Covers the screen until the player closes it; no completion is reported.
  virtual void showInterstitial() = 0;
  virtual void showBanner(BannerPosition position, BannerSize size) = 0;
  virtual void hideBanner() = 0;

  virtual bool interstitialVisible() const = 0;
  virtual bool bannerVisible() const = 0;
  // Empty (all zero) while no banner is shown.
  virtual Rect bannerRect(int screenWidth, int screenHeight) const = 0;
};

class HouseAds final : public AdService {
 public:
  void initialise() override;
  void setConsent(AdConsent consent) override;
  void showInterstitial() override;
  void showBanner(BannerPosition position, BannerSize size) override;
  void hideBanner() override;

  bool interstitialVisible() const override { return interstitialVisible_; }
  bool bannerVisible() const override { return bannerVisible_; }
  Rect bannerRect(int screenWidth, int screenHeight) const override;

  // The player's close tap on the interstitial.
  void closeInterstitial();

  bool initialised() const { return initialised_; }
  AdConsent consent() const { return consent_; }
  BannerPosition bannerPosition() const { return position_; }
  BannerSize bannerSize() const { return size_; }
  int interstitialsShown() const { return interstitialsShown_; }

  // Every call in order: "initialise", "setConsent granted", "showInterstitial",
  // "showBanner top smart-banner", "hideBanner", "closeInterstitial".
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
  bool initialised_ = false;
  AdConsent consent_ = AdConsent::Unknown;
  bool interstitialVisible_ = false;
  int interstitialsShown_ = 0;
  bool bannerVisible_ = false;
  BannerPosition position_ = BannerPosition::Top;
  BannerSize size_ = BannerSize::SmartBanner;
};

}  // namespace sf

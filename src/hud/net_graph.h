#pragma once
// The net graph (NetGraph), a behaviour on the match-controller object: ping, jitter, loss in
// both directions, the room's state-update rate ("tick"), the frame rate and the frame time,
// each a number and a small live plot of the last 15 s, in the HUD's top-left corner (left
// of the chat button and above the kill feed, where the HUD draws nothing).
//
// Shown while the stored preference "NetGraph" is 1: the options window's switch and F3 flip
// it. The link's numbers come from the service client (NetworkClient::netStats), sampled four
// times a second; the frame numbers from the unscaled frame times of the same interval.

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/gui/gui.h"

namespace sitefall {

class xmlReader;

class NetGraph : public sf::Behaviour {
 public:
  static constexpr int kSamples = 60;         // one every kSampleSeconds: 15 s of history
  static constexpr float kSampleSeconds = 0.25f;
  static constexpr sf::Key kToggleKey = sf::Key::F3;

  struct Sample {
    float ping = 0, jitter = 0, lossUp = 0, lossDown = 0, tick = 0, fps = 0, frameMs = 0;
  };
  // Oldest first; `count` of them are filled.
  std::array<Sample, kSamples> samples{};
  int count = 0;
  Sample latest() const { return count > 0 ? samples[static_cast<size_t>(count - 1)] : Sample{}; }

  bool shown() const;
  void setShown(bool on);

  // Panel geometry (GUI pixels) for the screen.
  static sf::Rect panelRect() { return {4, 4, 214, 124}; }

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;

 private:
  void takeSample();
  std::string text(const char* key, const char* fallback) const;
  xmlReader* xml_ = nullptr;
  float sinceSample_ = 0;
  int frames_ = 0;
  float frameTime_ = 0;
  sf::gui::StylePtr style_ = sf::gui::Style::make("netGraph");
};

}  // namespace sitefall

/*
 * Gathers link and frame figures and draws them as six rows, each a number beside a small bar
 * plot. onUpdate counts frames and unscaled seconds until kSampleSeconds has passed; takeSample
 * then turns those sums into one Sample, appends it to `samples` and starts the sums again. onGui
 * only reads that array. Sampling goes on while the panel is hidden, so switching it on shows the
 * recent past at once.
 */
#include "hud/net_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/hud_art.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/net/network.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
using sf::Color;

// "{0}" (and "{1}") of a localised format replaced by the values.
std::string fill(std::string format, const std::string& a, const std::string& b = {}) {
  // Replaces the first occurrence of each tag, 3 being the tag's length. A translation that leaves
  // a tag out simply shows no such value, and an omitted `b` erases "{1}".
  for (const auto& [tag, value] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}}) {
    const size_t at = format.find(tag);
    if (at != std::string::npos) format.replace(at, 3, *value);
  }
  return format;
}

std::string number(float v, int decimals = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

// Takes a fraction, not a percentage: 0.034 gives 3.4, rounded to "3%".
std::string percent(float fraction) { return number(std::round(fraction * 100.0f)) + "%"; }

// The plot's scale: the largest sample, at least `floor`, so a quiet line stays low.
float plotTop(const std::array<NetGraph::Sample, NetGraph::kSamples>& s, int count, float NetGraph::Sample::*field,
              float floor) {
  // Starting from a positive floor also keeps the result above zero, so onGui can divide by it
  // even with no samples.
  float top = floor;
  for (int i = 0; i < count; ++i) top = std::max(top, s[static_cast<size_t>(i)].*field);
  return top;
}
}  // namespace

bool NetGraph::shown() const {
  return sf::prefs(const_cast<NetGraph*>(this)->device()).getInt(prefkeys::NetGraph, prefkeys::kDefaultNetGraph) != 0;
}

void NetGraph::setShown(bool on) { sf::prefs(device()).setInt(prefkeys::NetGraph, on ? 1 : 0); }

void NetGraph::onStart() {
  xml_ = getComponent<xmlReader>();
  style_->fontSize = 11;
  style_->alignment = sf::gui::TextAnchor::MiddleLeft;
  style_->normal.textColor = Color::white();
}

void NetGraph::onUpdate() {
  const GameSettings& gs = settings(device());
  const sf::Input& in = device().input();
  if (in.getKeyDown(kToggleKey) && !gs.menuOpened) setShown(!shown());
  const float dt = device().time().unscaledDeltaTime();
  ++frames_;
  frameTime_ += dt;
  sinceSample_ += dt;
  if (sinceSample_ >= kSampleSeconds) takeSample();
}

void NetGraph::takeSample() {
  Sample s;
  // Without a network client the link figures keep their zero defaults, while the frame figures
  // are still recorded.
  if (const auto* net = device().system<sf::NetworkClient>()) {
    const sf::NetworkClient::NetStats n = net->netStats();
    s.ping = static_cast<float>(std::max(n.ping, 0));
    s.jitter = n.jitter;
    s.lossUp = n.lossUp;
    s.lossDown = n.lossDown;
    s.tick = n.tickRate;
  }
  // 15 frames in 0.25 s give 60 fps and about 16.7 ms per frame. The guards avoid a division by
  // zero.
  s.fps = frameTime_ > 0 ? static_cast<float>(frames_) / frameTime_ : 0;
  s.frameMs = frames_ > 0 ? frameTime_ / static_cast<float>(frames_) * 1000.0f : 0;
  frames_ = 0;
  frameTime_ = 0;
  sinceSample_ = 0;
  // When the array is full the rotation carries the oldest sample to the last place, where the new
  // one overwrites it, so the order stays oldest first.
  if (count == kSamples) {
    std::rotate(samples.begin(), samples.begin() + 1, samples.end());
    --count;
  }
  samples[static_cast<size_t>(count++)] = s;
}

std::string NetGraph::text(const char* key, const char* fallback) const {
  const std::string& t = xml_ ? xml_->named(key) : std::string();
  return t.empty() ? std::string(fallback) : t;
}

void NetGraph::onGui() {
  if (!shown()) return;
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const sf::PictureRef white = hud::sharedHudArt().whiteTexture;
  const sf::Rect panel = panelRect();
  g.setColor({0, 0, 0, 0.45f});
  g.drawTexture(panel, white);
  const Sample now = latest();
  struct Row {
    std::string label;
    float Sample::*field;
    float Sample::*second;  // a second line in the same plot (loss down), or null
    float floor;
    Color colour;
  };
  const Row rows[] = {
      {fill(text("ui_net_ping", "ping {0} ms"), number(now.ping)), &Sample::ping, nullptr, 100, {0.4f, 1, 0.4f, 1}},
      {fill(text("ui_net_jitter", "jitter {0} ms"), number(now.jitter)), &Sample::jitter, nullptr, 20, {1, 0.9f, 0.3f, 1}},
      {fill(text("ui_net_loss", "loss up {0} down {1}"), percent(now.lossUp), percent(now.lossDown)), &Sample::lossUp,
       &Sample::lossDown, 0.1f, {1, 0.4f, 0.3f, 1}},
      {fill(text("ui_net_tick", "tick {0}/s"), number(now.tick)), &Sample::tick, nullptr, 30, {0.5f, 0.8f, 1, 1}},
      {fill(text("ui_net_fps", "fps {0}"), number(now.fps)), &Sample::fps, nullptr, 60, {1, 1, 1, 1}},
      {fill(text("ui_net_frame", "frame {0} ms"), number(now.frameMs, 1)), &Sample::frameMs, nullptr, 33, {0.8f, 0.6f, 1, 1}},
  };
  // The sizes have to fit panelRect: 4 + 122 + 60 * 1.4 makes 210 of 214 pixels across, and 2 + 6
  // * 20 makes 122 of 124 down.
  constexpr float rowH = 20, labelW = 122, plotW = NetGraph::kSamples * 1.4f;
  for (int r = 0; r < 6; ++r) {
    const Row& row = rows[r];
    const float y = panel.y + 2 + rowH * static_cast<float>(r);
    g.setColor(Color::white());
    g.label({panel.x + 4, y, labelW, rowH}, row.label, *style_);
    const float x0 = panel.x + labelW + 4, h = rowH - 5;
    g.setColor({1, 1, 1, 0.12f});
    g.drawTexture({x0, y + 2, plotW, h}, white);
    float top = plotTop(samples, count, row.field, row.floor);
    // Both loss directions share the larger scale, so their heights can be compared.
    if (row.second) top = std::max(top, plotTop(samples, count, row.second, row.floor));
    for (float Sample::*field : {row.field, row.second}) {
      if (!field) continue;
      Color c = row.colour;
      if (field == row.second) c = {1, 0.6f, 1, 1};
      g.setColor(c);
      for (int i = 0; i < count; ++i) {
        // With a top of 100 a ping of 50 fills half of the 15 pixel plot. The minimum of one pixel
        // keeps a zero sample visible as a base line.
        const float v = std::clamp(samples[static_cast<size_t>(i)].*field / top, 0.0f, 1.0f);
        const float bar = std::max(1.0f, v * h);
        // The first field is a column standing on the plot's bottom edge; the second is only a 1.5
        // pixel mark at its value's height, so it doesn't cover the first.
        g.drawTexture({x0 + 1.4f * static_cast<float>(i), y + 2 + h - bar, 1.4f, field == row.second ? 1.5f : bar}, white);
      }
    }
  }
  g.setColor(Color::white());
}

}  // namespace sitefall

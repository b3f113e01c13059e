/*
 * Reads what a device's screen shows as one list of controls, taken from the canvas elements and
 * the GUI's last repaint and put into the same top-left coordinates. The two searches pick one
 * control from that list by its text or its name, and the description prints it for messages.
 * Nothing is kept between calls, so each one sees the screen as it is then.
 */
#include "content/app/screen_probe.h"

#include <functional>
#include <sstream>

#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"

namespace sitefall::content {

namespace {

bool isPressableGui(sf::gui::WidgetKind k) {
  using K = sf::gui::WidgetKind;
  return k == K::Button || k == K::Toggle || k == K::TextField || k == K::Slider;
}

// The front-most match, preferring a pressable control over a plain text or picture.
std::optional<SeenControl> frontMost(const std::vector<SeenControl>& all,
                                     const std::function<bool(const SeenControl&)>& match) {
  // Later entries count as nearer the front. A match replaces the best one if it is pressable or
  // if the best is not, so a label drawn over a button does not hide it: for text, button, text
  // the button wins.
  const SeenControl* best = nullptr;
  for (const auto& c : all) {
    if (!match(c)) continue;
    if (!best || c.pressable || !best->pressable) best = &c;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

std::vector<SeenControl> seenControls(sf::Device& d) {
  std::vector<SeenControl> out;
  const float screenH = static_cast<float>(d.screen().height());
  if (auto* canvas = d.system<sf::canvas::CanvasSystem>()) {
    for (const auto& e : canvas->elements()) {
      if (!e.visible) continue;
      SeenControl c;
      c.source = SeenControl::Source::Canvas;
      // Only text elements carry a caption; a picture or a bare button can still be found by its
      // name.
      c.text = e.kind == sf::canvas::ElementInfo::Kind::Text ? e.text : std::string();
      c.name = e.name;
      // Canvas rectangles count y from the bottom, so the top edge is what remains above them: on
      // a 720-high screen, y 100 and height 40 give 580.
      c.rect = sf::Rect(e.rect.x, screenH - (e.rect.y + e.rect.height), e.rect.width, e.rect.height);
      c.pressable = e.pressable;
      c.enabled = e.interactable;
      out.push_back(std::move(c));
    }
  }
  // GUI widgets are added after the canvas, so they win over canvas controls that match equally
  // well. Without a repaint pass the list holds the canvas alone.
  if (auto* gui = d.system<sf::gui::GuiSystem>()) {
    if (const auto* pass = gui->repaint()) {
      for (const auto& w : pass->widgets) {
        SeenControl c;
        c.source = SeenControl::Source::Gui;
        c.text = w.visibleText;
        c.name = w.controlName;
        c.rect = w.rect;
        c.pressable = isPressableGui(w.kind);
        c.enabled = w.enabled;
        out.push_back(std::move(c));
      }
    }
  }
  return out;
}

std::optional<SeenControl> findCaption(sf::Device& d, std::string_view caption) {
  // The whole caption must match, case included, and controls of no width are passed over. A
  // disabled control is still found; callers that care must look at enabled.
  return frontMost(seenControls(d), [&](const SeenControl& c) { return c.text == caption && c.rect.width > 0; });
}

std::optional<SeenControl> findNamed(sf::Device& d, std::string_view name) {
  return frontMost(seenControls(d), [&](const SeenControl& c) { return c.name == name && c.rect.width > 0; });
}

std::string describeScreen(sf::Device& d) {
  std::ostringstream o;
  o << "scene " << d.activeSceneName() << ":\n";
  for (const auto& c : seenControls(d)) {
    // Controls without text are left out, even if they have a name. In the lines below, square
    // brackets mark what can be pressed and quotes mark the rest.
    if (c.text.empty()) continue;
    o << (c.source == SeenControl::Source::Gui ? "  gui    " : "  canvas ") << (c.pressable ? "[" : "\"") << c.text
      << (c.pressable ? "]" : "\"") << " at " << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x"
      << c.rect.height << (c.name.empty() ? "" : " name=" + c.name) << "\n";
  }
  return o.str();
}

}  // namespace sitefall::content

/*
 * Pins a new element's anchors and pivot to the parent's bottom-left corner, so that its size
 * delta is its plain size and its anchored position a pixel offset.
 */
#include "content/ui/canvas_layout.h"

namespace sitefall::content {

sf::GameObject& placeElement(sf::Device& device, sf::GameObject& parent, std::string name, float x, float y, float w,
                             float h) {
  sf::GameObject& o = sf::canvas::CanvasSystem::of(device).createElement(std::move(name), parent);
  sf::canvas::RectTransform& rt = sf::canvas::rectOf(o);
  rt.setAnchors({0, 0}, {0, 0});
  rt.setPivot({0, 0});
  rt.setSizeDelta({w, h});
  rt.setAnchoredPosition({x, y});
  return o;
}

}  // namespace sitefall::content

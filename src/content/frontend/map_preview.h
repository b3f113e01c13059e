#pragma once
// Pictures of a map drawn from its geometry, seen from above with north up: the preview the
// create panel and the loading screen show, and the loading screen's overview. Higher surfaces
// are lighter; water is blue; the bomb sites are tinted in their marker colours.

#include <memory>
#include <string>

#include "content/maps/map_document.h"
#include "platform/core/assets.h"

namespace sitefall::content {

// A w x h picture named `name` of the whole map, fitted with a margin and the aspect kept.
std::shared_ptr<sf::Picture> renderMapPreview(const sf::maps::MapDocument& map, std::string name, int w, int h);

// Names under which the pictures of a map scene are registered with the device's assets.
inline std::string mapPreviewName(const std::string& scene) { return "map_preview_" + scene; }
inline std::string mapOverviewName(const std::string& scene) { return "map_overview_" + scene; }

}  // namespace sitefall::content

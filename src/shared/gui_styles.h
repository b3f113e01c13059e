#pragma once
// The shared GUI style set: the skin of every window, the kill-message font and the
// derived styles, held in the device's shared state. SetupGUIStyles fills them; until it
// runs every style is an empty default, so an early window still draws.

#include <memory>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/gui/style.h"

namespace sitefall {

struct GuiStyleSet {
  sf::gui::SkinPtr guiSkin;
  std::shared_ptr<sf::text::Font> KillFont;
  sf::gui::StylePtr closeButtonStyle = sf::gui::Style::make("closeButtonStyle");
  sf::gui::StylePtr roomBrowserHeadersStyle = sf::gui::Style::make("roomBrowserHeadersStyle");
  sf::gui::StylePtr createRoomOptionsStyle = sf::gui::Style::make("createRoomOptionsStyle");
  sf::gui::StylePtr finalScreenStyle = sf::gui::Style::make("finalScreenStyle");
  sf::gui::StylePtr buyMenuButtonStyle = sf::gui::Style::make("buyMenuButtonStyle");
  sf::gui::StylePtr actionReportStyle = sf::gui::Style::make("actionReportStyle");
};

// Fills the shared style set from its design-time skin, font and close pictures when created.
class SetupGUIStyles : public sf::Behaviour {
 public:
  sf::gui::SkinPtr guiSkin;
  std::shared_ptr<sf::text::Font> KillFont;
  sf::PictureRef closeIcon;
  sf::PictureRef closeIconHover;

  // The set-up itself; runs on creation.
  void apply();

 protected:
  void onAwake() override { apply(); }
};

}  // namespace sitefall

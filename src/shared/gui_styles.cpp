/*
 * Fills the device's shared style set from the skin, font and close pictures held by the component
 * as it awakes. The close button, header and final-screen styles are edited in place, while the
 * other three are replaced by renamed copies of the skin's label or button. Code that kept a
 * pointer to one of those three from before apply() therefore still holds the empty default.
 */
#include "shared/gui_styles.h"

#include "shared/game_settings.h"

namespace sitefall {

void SetupGUIStyles::apply() {
  GuiStyleSet& s = settings(device()).styles;
  s.KillFont = KillFont;
  s.guiSkin = guiSkin;
  const sf::Color white = sf::Color::white();

  // Changed in place: windows holding the style see the change.
  s.closeButtonStyle->normal.background = closeIcon;
  s.closeButtonStyle->hover.background = closeIconHover;

  if (!guiSkin) return;  // without a skin the derived styles stay empty defaults
  const sf::gui::Skin& skin = *guiSkin;

  auto& headers = *s.roomBrowserHeadersStyle;
  headers.font = skin.font;
  headers.normal.textColor = white;
  headers.alignment = sf::gui::TextAnchor::MiddleLeft;
  headers.fontSize = skin.label->fontSize;
  headers.normal.background = skin.scrollView->normal.background;
  headers.padding = sf::gui::RectOffset::all(7);

  // Aligning a copy leaves the skin's own label as it was for other text.
  s.createRoomOptionsStyle = skin.label->copy();
  s.createRoomOptionsStyle->name = "createRoomOptionsStyle";
  s.createRoomOptionsStyle->alignment = sf::gui::TextAnchor::MiddleCenter;

  auto& final = *s.finalScreenStyle;
  final.normal.textColor = white;
  final.normal.background = skin.box->normal.background;
  final.fontSize = 15;
  final.alignment = sf::gui::TextAnchor::UpperCenter;
  final.padding = sf::gui::RectOffset::all(15);

  s.buyMenuButtonStyle = skin.button->copy();
  s.buyMenuButtonStyle->name = "buyMenuButtonStyle";
  s.buyMenuButtonStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
  s.buyMenuButtonStyle->padding = sf::gui::RectOffset::all(7);

  s.actionReportStyle = skin.label->copy();
  s.actionReportStyle->name = "actionReportStyle";
  s.actionReportStyle->alignment = sf::gui::TextAnchor::UpperRight;
}

}  // namespace sitefall

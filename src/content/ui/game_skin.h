#pragma once
// The game's GUI skin, drawn in code: dark translucent panels, bevelled buttons with an
// amber accent under the pointer, DejaVu Sans text; and the close-button pictures.

#include "platform/core/device.h"
#include "platform/gui/style.h"

namespace sitefall::content {

struct SkinAssets {
  sf::gui::SkinPtr skin;
  std::shared_ptr<sf::text::Font> killFont;
  sf::PictureRef closeIcon;
  sf::PictureRef closeIconHover;
};

// Builds the skin; its pictures are registered with the device once and shared by later calls.
SkinAssets gameSkin(sf::Device& device);

// The "GuiStyles" object whose SetupGUIStyles fills the device's GUI styles from this skin;
// every scene with immediate-mode windows starts with one.
void addGuiStyles(sf::Device& device);

// A rounded panel picture: vertical gradient from top to bottom colour, a one-pixel border.
std::shared_ptr<sf::Picture> panelPicture(std::string name, int w, int h, sf::Color top, sf::Color bottom,
                                          sf::Color border, int radius);

}  // namespace sitefall::content

#pragma once
// The practice match on the main menu's canvas: the PRACTICE button beside ONLINE and the panel
// with the mode, map, bots and skill rows, START and BACK (frontend/practice_menu.h).

#include "content/frontend/main_menu_layout.h"
#include "frontend/practice_menu.h"

namespace sitefall::content {

// Built into the menu's canvas under its windows' backdrop; its captions join the layout's texts.
PracticeMenu& buildPracticeLayout(sf::Device& device, MainMenuLayout& layout);

}  // namespace sitefall::content

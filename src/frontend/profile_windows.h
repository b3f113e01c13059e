#pragma once
// The profile, credits and game-mode information windows of the menu controller. The
// controller's GUI pass opens the window (id 0, its rectangle for the current window) and
// calls the body; installProfileWindows sets the controller's three window bodies to these.
// Each body changes only the window state, createRoom, the name, language and country
// choices and their stored preferences, and ends with the GUI enabled again.

#include <string>

namespace sf::gui {
class Gui;
}

namespace sitefall {

class ConnectMenu;

// Window sizes (the controller places them).
inline constexpr float kProfileWindowWidth = 310, kProfileWindowHeight = 335;
inline constexpr float kCreditsWindowWidth = 500, kCreditsWindowHeight = 330;
inline constexpr float kInformationWindowWidth = 550, kInformationWindowHeight = 290;
inline constexpr int kPlayerNameMaxLength = 13;

// Window bodies, in window coordinates.
void DrawProfileWindow(ConnectMenu& cm, sf::gui::Gui& gui, int windowId);
void DrawCreditsWindow(ConnectMenu& cm, sf::gui::Gui& gui, int windowId);
void DrawInformationWindow(ConnectMenu& cm, sf::gui::Gui& gui, int windowId);

// Points cm.ProfileWindow, cm.CreditsWindow and cm.InformationWindow at the bodies above.
void installProfileWindows(ConnectMenu& cm);

// True when the name holds a character other than the space (what enables save).
bool hasNonSpace(const std::string& name);

}  // namespace sitefall

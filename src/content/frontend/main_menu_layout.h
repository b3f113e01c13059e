#pragma once
// The canvas of the main menu scene, built in code: the training and online buttons with the
// campaign circle and locks, the training panel with its ten level buttons, the play panel,
// the lobby (mode choice) and room-creation panels, the loading screen, the sound switch, the
// information panel, the fade overlays, and the decorative bomb light and turnable display
// objects. The menu behaviours (MenuManager, MenuButtons, FadeManager, C4Menu, Fare, FareT) are
// created and wired here; the menu controller's own object is made by the scene builder, which
// binds the elements and buttons listed in MainMenuLayout to it.

#include <array>

#include "frontend/localised_texts.h"
#include "frontend/main_menu.h"
#include "platform/canvas/canvas.h"
#include "platform/core/device.h"
#include "platform/render/material.h"

namespace sitefall::content {

struct MainMenuLayout {
  sf::GameObject* canvas = nullptr;
  MenuManager* menuManager = nullptr;
  MenuButtons* menuButtons = nullptr;
  FadeManager* fadeManager = nullptr;
  LocalisedTexts* texts = nullptr;  // the canvas captions in the player's language

  // What the menu controller reads and writes.
  sf::GameObject* plays = nullptr;
  std::array<sf::GameObject*, 4> mainMenus{};
  sf::canvas::InputField* roomNames = nullptr;
  sf::canvas::InputField* nameInput = nullptr;
  sf::canvas::Text* playerLimit = nullptr;
  sf::canvas::Image* mapText = nullptr;
  sf::canvas::Image* mapMapImage = nullptr;
  sf::canvas::Text* mapName = nullptr;
  sf::canvas::Toggle* priToogle = nullptr;
  sf::canvas::Text* botFillText = nullptr;   // the BOTS switch's caption
  sf::GameObject* botSkillRow = nullptr;     // the bots' skill, shown while the switch is on
  sf::canvas::Text* botSkillText = nullptr;
  sf::canvas::Image* loading = nullptr;
  sf::canvas::Image* loadingBack = nullptr;
  sf::GameObject* loadingMenu = nullptr;
  sf::canvas::Text* loadinMapName = nullptr;
  sf::canvas::Text* loadinModInfo = nullptr;
  sf::canvas::Image* controllerFade = nullptr;
  sf::GameObject* windowBackdrop = nullptr;

  // Buttons bound to the menu controller's operations by the scene builder.
  sf::canvas::Button* roomListButton = nullptr;     // Looby
  sf::canvas::Button* playAfterButton = nullptr;    // the play menu window
  sf::canvas::Button* bombModeButton = nullptr;     // GameModeBomb (beside CreaterBombMode)
  sf::canvas::Button* teamModeButton = nullptr;     // GameModeTeam
  sf::canvas::Button* onlyOneButton = nullptr;      // GameModeOne
  sf::canvas::Button* playerLimitA = nullptr;
  sf::canvas::Button* playerLimitE = nullptr;
  sf::canvas::Button* mapA = nullptr;
  sf::canvas::Button* mapE = nullptr;
  sf::canvas::Button* connectButton = nullptr;      // Connect
  sf::canvas::Button* botFillButton = nullptr;      // BotFill
  sf::canvas::Button* botSkillA = nullptr;          // BotSkillA, BotSkillE
  sf::canvas::Button* botSkillE = nullptr;
  sf::canvas::Button* optionsButton = nullptr;      // the options window
  sf::canvas::Button* profileButton = nullptr;      // the profile window
  sf::canvas::Button* creditsButton = nullptr;      // the credits window
  sf::canvas::Button* quitButton = nullptr;         // desktop only: ends the game

  // Training level buttons 0..9 (LevelciButton).
  std::array<sf::canvas::Button*, 10> levelButtons{};
};

// Builds the menu's canvas and behaviours in the device's current scene.
MainMenuLayout buildMainMenuLayout(sf::Device& device);

// A button with a caption text child; `onClick` may be empty.
sf::canvas::Button& makeButton(sf::Device& device, sf::GameObject& parent, std::string name, std::string caption,
                               float x, float y, float w, float h, std::function<void()> onClick = {});
sf::canvas::Text& makeText(sf::Device& device, sf::GameObject& parent, std::string name, std::string text, float x,
                           float y, float w, float h, int fontSize = 16);
// A plain material of one colour.
sf::Material plainMaterial(sf::Color color);
sf::canvas::Image& makeImage(sf::Device& device, sf::GameObject& parent, std::string name, sf::Color color, float x,
                             float y, float w, float h);

}  // namespace sitefall::content

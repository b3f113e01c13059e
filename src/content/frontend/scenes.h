#pragma once
// The scene registry of the game: build index 0 the splash, 1 the loader, 2 the main menu,
// 11 + i training level i (i = 0..9), and the maps of assets/maps from build index 30 on,
// loaded by their scene names. Also registers the templates the menu controller needs.

#include <string>
#include <vector>

#include "platform/core/device.h"

namespace sitefall::content {

inline constexpr int kFirstMapBuildIndex = 30;
inline constexpr const char* kSplashSceneName = "Splash";
inline constexpr const char* kLoaderSceneName = "Loader";
inline constexpr const char* kMainMenuSceneName = "MainMenu";
// "Training0" ... "Training9".
std::string trainingSceneName(int level);

// Registers every scene with the device; returns the map scene names (in build-index order).
// Map files that fail to read are logged and skipped.
std::vector<std::string> registerGameScenes(sf::Device& device);

// The scene builders, for tests and tools that register scenes of their own.
void buildSplashScene(sf::Device& device);
void buildLoaderScene(sf::Device& device);
// The main menu: its canvas and behaviours, and the menu controller's object "MenuAll".
void buildMainMenuScene(sf::Device& device, const std::vector<std::string>& mapNames);

}  // namespace sitefall::content

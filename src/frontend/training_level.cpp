#include "frontend/training_level.h"

#include <string>

#include "frontend/loader.h"
#include "frontend/training_goals.h"
#include "frontend/training_service.h"
#include "platform/core/device.h"
#include "platform/physics/collider.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"

namespace sitefall {

void LevelManager::onStart() {
  sf::Device& d = device();
  sf::AdService& ads = sf::ads(d);
  ads.initialise();
  ads.setConsent(sf::AdConsent::Granted);
  if (WinPanel) WinPanel->setActive(false);
  enemy = d.findObjectOfType<TrainingEnemy>();
  hadEnemy_ = static_cast<bool>(enemy);
}

void LevelManager::onUpdate() {
  // An enemy whose object is gone counts as dead; a level without one is won only at the exit.
  const bool enemyDown = hadEnemy_ && (!enemy || !enemy->isAlive());
  if (enemyDown && !BolgeTemiz) {
    device().log().info("Herkesöldü");
    BolgeTemiz = true;
    ShowWin();
  }
}

void LevelManager::onLateUpdate() {
  // Before the look behaviours' late update: a shown panel is a menu, so the pointer is free.
  if (WinPanel && WinPanel->activeSelf()) settings(device()).menuOpened = true;
}

void LevelManager::ShowWin() {
  if (WinPanel) WinPanel->setActive(true);
  if (Mobilinput) Mobilinput->setActive(false);
  // The lesson is over: the level's bots stop where they are and fight no more.
  if (auto* service = device().system<TrainingService>()) service->freezeSeats();
}

// The level load comes last in each button: outside a frame it runs at once and ends this object.
void LevelManager::NextButton() {
  sf::Device& d = device();
  sf::Preferences& p = sf::prefs(d);
  int selected = p.getInt(prefkeys::EgitimSeciliLevel);
  const bool advance = selected <= prefkeys::kLastTrainingLevel;
  if (advance) {
    sf::ads(d).showInterstitial();
    // A damaged negative value restarts the campaign at level 0 rather than loading no level.
    selected = selected < 0 ? 0 : selected + 1;
    p.setInt(prefkeys::EgitimSeciliLevel, selected);
    BolgeTemiz = false;
    const int unlocked = p.getInt(prefkeys::EgitimLevel);
    if (unlocked < selected) p.setInt(prefkeys::EgitimLevel, unlocked + 1);
  }
  d.log().info(std::to_string(selected));
  if (advance) d.loadScene(selected + kFirstTrainingSceneIndex);
}

void LevelManager::Restart() {
  sf::Device& d = device();
  sf::ads(d).showInterstitial();
  d.loadScene(d.activeSceneIndex());
}

void LevelManager::MenuBtn() {
  sf::Device& d = device();
  sf::ads(d).showInterstitial();
  d.loadScene(kMainMenuSceneIndex);
}

void LevelGec::onStart() { levelManager = device().findObjectOfType<LevelManager>(); }

void LevelGec::onTriggerEnter(sf::Collider& other) {
  if (other.gameObject().compareTag("Player") && levelManager) levelManager->ShowWin();
}

}  // namespace sitefall

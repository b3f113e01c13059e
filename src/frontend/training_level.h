#pragma once
// The training level controller and its exit volume (build indices 11 + i).
//
// LevelManager watches the level's first enemy (training_goals.h: the level's task, or its
// bots): once it is no longer alive the level is cleared ("Herkesöldü") and the win panel
// replaces the touch controls; while the panel shows, the pointer is free for its buttons. Its next button moves
// "EgitimSeciliLevel" on and unlocks that level in "EgitimLevel" when it was locked; restart and
// menu reload the level or go back to the main menu. LevelGec, on a trigger volume, shows the
// win panel when the player walks in.

#include "platform/core/component.h"

namespace sitefall {

class TrainingEnemy;

class LevelManager : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> WinPanel;
  sf::Ref<sf::GameObject> Mobilinput;
  sf::Ref<TrainingEnemy> enemy;
  bool BolgeTemiz = false;

  void NextButton();
  void Restart();
  void MenuBtn();
  // Win panel on, touch controls off.
  void ShowWin();

 protected:
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  bool hadEnemy_ = false;
};

class LevelGec : public sf::Behaviour {
 public:
  sf::Ref<LevelManager> levelManager;

 protected:
  void onStart() override;
  void onTriggerEnter(sf::Collider& other) override;
};

}  // namespace sitefall

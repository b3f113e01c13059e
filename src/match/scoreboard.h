#pragma once
// The scoreboard: the team choice on entering a team-mode match, the score table (each team's
// players with ping, kills and deaths, team scores or the kill limit, spectators) with the
// buttons to change team, spectate, open the options or leave, and the leaving screen. It
// keeps no scores: every pass reads the match controller's lists and the players' properties.
// The match controller enables it exactly while its showScoreBoard is set.

#include <functional>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/gui/style.h"
#include "platform/net/network.h"

namespace sf::gui {
class Gui;
}  // namespace sf::gui

namespace sitefall {
class RoomController;
class xmlReader;

class Scoreboard : public sf::Behaviour {
 public:
  enum class CurrentWindow { LeaveRoom = 0 };
  static constexpr float kScoreWidth = 850, kScoreHeight = 500;
  static constexpr float kJoinWidth = 503, kJoinHeight = 272;

  sf::Ref<RoomController> rc;
  xmlReader* xml = nullptr;
  std::string languagesPrefsName = "SelectedLanguages";
  std::string ClickSong = "click";
  sf::Ref<sf::AudioSource> scoreAudioSource;
  sf::PictureRef background, CounterText, TerorText;
  int ShowFirst = 0;
  sf::Vec2 scoreBoardScroll;
  CurrentWindow currentWindow = CurrentWindow::LeaveRoom;
  // Set when the leave button is pressed; the leaving screen stays until the level unloads.
  bool leaving = false;

  // The online check's file, fetched when a team is chosen and when the room is left (the
  // outcome is only logged); "" (no host configured) contacts nothing.
  std::string checkUrl;

  // Replaces the match controller's PrepareRespawn(team, true) when set (scenario tests that
  // only watch the choice); empty in the game.
  std::function<void(int team, bool switched)> prepareRespawnSeam;

  // The team-balance rule: may a player on `ourTeam` (0 none) join `team` (1 or 2) with these
  // team sizes, while `respawnTime` (-1 when no respawn countdown runs)?
  static bool CanJoin(int team, int ourTeam, int teamACount, int teamBCount, int respawnTime);
  // The rule with the match controller's current values.
  bool CanJoinTeam(int team) const;

  // The buttons' actions.
  void ChooseTeam(int team);   // the joining window's pictures
  void SwitchTeam(int team);   // the score window's team, join and spectate buttons
  void OpenOptions();
  void LeaveRoom();

 protected:
  void onStart() override;
  void onGui() override;

 private:
  void scoreWindow(sf::gui::Gui& g);
  void joinWindow(sf::gui::Gui& g);
  void playerList(sf::gui::Gui& g, const std::vector<sf::NetPlayerRef>& list, float width);
  std::string spectatorLine() const;
  void PrepareRespawn(int team);
  void click();
  std::string text(int n) const;
  sf::gui::Style emptyStyle_;  // the leaving screen's window draws no frame
};

}  // namespace sitefall

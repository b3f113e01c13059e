#pragma once
// The behaviours of the canvas main menu (build index 2): panel switching behind a fade and
// the online gate (MenuButtons), the training panel with the campaign progress and level
// locks (MenuManager), a stand-alone fade overlay (FadeManager), the blinking decorative bomb
// light (C4Menu), and turning a shown object by touch drags (Fare on the left half of the
// screen, FareT on the right half).
//
// Operations without a caller in code are bound to canvas buttons by the menu layout.

#include <array>
#include <map>
#include <string>

#include "platform/audio/audio.h"
#include "platform/canvas/canvas.h"
#include "platform/core/component.h"
#include "platform/core/device.h"
#include "frontend/connect_menu.h"

namespace sf {
class Light;
}

namespace sitefall {

class MenuButtons;
class MenuManager;
class xmlReader;
class FadeManager;


// A full-screen fade to black and back: transition 0 transparent ... 1 black.
struct FadeOverlay {
  bool IsInTransition = false;
  float transition = 0;
  bool IsShowing = false;
  float duration = 0;

  void start(bool showing, float seconds);
  // Moves by dt / duration towards black (showing) or back; stops beyond 0 or 1. The image
  // (may be null) takes the blend from transparent to opaque black.
  void advance(float dt, sf::canvas::Image* image);
};

// The menu's bool-parameter animators (panel slide, toggle press). Only the parameters are
// kept; the layout reads them.
class MenuAnimator : public sf::Behaviour {
 public:
  void setBool(const std::string& name, bool value) { params_[name] = value; }
  bool getBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
  }

 private:
  std::map<std::string, bool> params_;
};

// The last created menu behaviours of one device (their class-wide instances).
struct MenuInstances : sf::DeviceSystem {
  sf::Ref<MenuButtons> menuButtons;
  sf::Ref<FadeManager> fadeManager;
};
MenuInstances& menuInstances(sf::Device& device);

// The player asked to close the game (the desktop menu's quit); the executable's loop reads it.
struct QuitRequest : sf::DeviceSystem {
  bool requested = false;
};
void requestQuit(sf::Device& device);
bool quitRequested(sf::Device& device);

// The room service the executable runs inside the game, as the menu tells the player about it.
struct EmbeddedService : sf::DeviceSystem {
  bool running = false;
  bool openToNetwork = true;  // listens on every interface (others on the network can join)
  int port = 0;
};

// The main menu's line about the built-in room service: that it is open to the local network
// (or kept to this machine), with a switch that stores the choice for the next start.
class ServiceNotice : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> root;          // the row; hidden without a built-in service
  sf::Ref<sf::canvas::Text> notice;
  sf::Ref<sf::canvas::Text> switchCaption;
  sf::Ref<xmlReader> reader;
  sf::Ref<sf::GameObject> hideWhileActive;  // a panel whose own line sits there
  sf::AudioClipRef ClickSong;

  // The switch: keep the service to this machine, or open it again (from the next start).
  void Toggle();

 protected:
  void onLateUpdate() override;
};

class MenuButtons : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> ButtonFalse, ButtonTrue;
  sf::Ref<sf::GameObject> Play;
  std::array<sf::Ref<sf::GameObject>, 8> Creates;
  std::array<sf::Ref<sf::GameObject>, 15> CreateRoom;
  std::array<sf::Ref<sf::GameObject>, 4> Loobys;
  sf::Ref<sf::GameObject> Info, InfoOnn, InfoOfff;
  sf::Ref<sf::GameObject> OnlyOneText;
  sf::AudioClipRef ClickSong;
  std::string Mode;
  sf::Ref<sf::canvas::Text> ModeTex;
  sf::Ref<sf::GameObject> Sound1, Sound2, Sound3;
  sf::Ref<sf::AudioSource> thisAudioSource;
  sf::Ref<sf::canvas::Image> fadeImage;
  FadeOverlay fade;
  sf::Ref<MenuManager> menuManager;
  // The banner's online check asks here (the menu controller's host when one is alive at start).
  // "" (no host configured) contacts nothing.
  std::string checkUrl;

  static MenuButtons* Instance(sf::Device& device) { return menuInstances(device).menuButtons.get(); }

  void PlayOn();
  void CreatesLobi();
  void OffAll();
  void BackLooby();
  void CreaterBombMode();
  void CreaterTeamMode();
  void CreaterOnlyOne();
  void FalseSounds();
  void TrueSounds();
  void InfoOn();
  void InfoOff();
  void PlayLoff();
  // Hides the title-screen button without a click (something else opened over it).
  void hidePlay();
  // Back (Escape, a phone's back): closes the top window or panel: the menu controller's
  // window first, then the options window, then the canvas panels. False when the main
  // menu itself is showing.
  bool back();
  void Click();
  // The banner at the top, smart-banner size (the check's success action).
  void xxshowInterstitial3();
  void Fade(bool showing, float seconds) { fade.start(showing, seconds); }

 protected:
  void onAwake() override;
  void onStart() override;
  void onUpdate() override;

 private:
  sf::Task Check2();
  // Shows the switch's face and sets the ambient sources, without the click or storing.
  void applySound(bool on);
  sf::Task panelSequence(int which);
  void startPanel(const char* name, int which);
  void switchPanels(int which);
  void showCreateRoom(const char* mode, bool onlyOne);
};

class MenuManager : public sf::Behaviour {
 public:
  sf::Ref<sf::canvas::Toggle> EgitimToggle;
  sf::Ref<sf::GameObject> EgitimPanel, EgitimBtn, OnlineBtn, KilitImg;
  sf::Ref<sf::canvas::Image> CampCircle, CircleUyari;
  sf::Ref<sf::canvas::Text> CampText;
  sf::Ref<MenuAnimator> LevelAnimator, LevelAnimator1;
  std::array<sf::Ref<sf::GameObject>, 9> Kilitler;  // entry j locks training level j + 1
  sf::Ref<sf::GameObject> LockedNotice;  // says why online play is locked, during the blink

  void EgitimButton();
  void OnlineButton();
  void LevelciButton(int i);
  void EgitimpanelKapat();

  // Campaign progress for a stored "EgitimLevel": fill amount and percent text.
  static float progressFill(int level) { return level == 0 ? 0.0f : static_cast<float>(level + 1) * 0.1f; }
  static std::string progressText(int level) {
    return level == 0 ? std::string("0%") : std::to_string(level * 10 + 10) + "%";
  }

 protected:
  void onStart() override;

 private:
  sf::Task Uyarici();
};

class FadeManager : public sf::Behaviour {
 public:
  sf::Ref<sf::canvas::Image> fadeImage;
  FadeOverlay fade;

  static FadeManager* Instance(sf::Device& device) { return menuInstances(device).fadeManager.get(); }
  void fadeOnOff();

 protected:
  void onAwake() override;
  void onUpdate() override;

 private:
  sf::Task FadeOutWait();
};

class C4Menu : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> fadeLight;
  sf::Ref<sf::Light> c4point;
  sf::AudioClipRef pip;
  bool canBlink = false;  // no blink cycle is running

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  sf::Task Blink();
};

// Turns its object about the world vertical by touch drags on one half of the screen.
class Fare : public sf::Behaviour {
 public:
  float rotationSpeedModifier = 0.25f;  // degrees per pixel
  sf::Vec2 lastTouch;
  sf::Quat rotationStep;

 protected:
  void onUpdate() override;
  // True for the half of the screen this turner listens to.
  virtual bool onMyHalf(float x, int screenWidth) const { return x < static_cast<float>(screenWidth / 2); }
};

class FareT : public Fare {
 protected:
  bool onMyHalf(float x, int screenWidth) const override { return x > static_cast<float>(screenWidth / 2); }
};

// Plays the click clip on a source when both exist.
void playClick(const sf::Ref<sf::AudioSource>& source, const sf::AudioClipRef& clip);

}  // namespace sitefall

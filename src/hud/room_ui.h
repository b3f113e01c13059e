#pragma once
// The canvas HUD of a match (RoomUI): built in code on start, one full-screen canvas with the
// display elements and the fourteen touch buttons at fixed pixel positions derived from the
// screen size. Every frame it refreshes the elements from the match controller, the local
// player and the shared state, then turns this frame's touches into the shared-state requests
// (moveDirection, lookDirection, mobileFiring, ...) that the movement controller and the
// inventory consume. Positions are canvas pixels from the bottom-left corner, y up.
//
// The inventory values the HUD shows (weapon lists, ammunition, the weapon in hand) and the
// inventory switches it asks for are reached through `inventory` (HudInventoryAccess); until
// the inventory has them, the default access reads "nothing held" and switches nothing.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "hud/hud_art.h"
#include "platform/canvas/canvas.h"
#include "platform/core/component.h"
#include "platform/core/task.h"

namespace sitefall {

class RoomController;
class MultiplayerChat;
class xmlReader;
class PlayerNetwork;
class PlayerWeapons;

// Fire types the HUD tells apart (the inventory's FireType values).
namespace fire_type {
constexpr int None = -1;
constexpr int SniperRifle = 3;
constexpr int GrenadeLauncher = 5;
constexpr int SniperRifleAuto = 7;
constexpr int C4 = 10;
constexpr int FlashBang = 11;
}  // namespace fire_type

// What the HUD reads of the local player's weapon inventory.
struct HudInventory {
  int selectedPrimary = 0;    // > 1: a primary weapon is held
  int selectedSecondary = 0;
  int selectedGrenade = 0;    // 1: a grenade is held
  int selectedFlash = 0;      // 2: a flashbang is held
  bool primaryHasWeapon = false;  // the primary has its first-person weapon
  std::string primaryName, secondaryName;  // weaponName of each first-person weapon
  sf::PictureRef primaryPicture, secondaryPicture;  // the weapons' own previews (as the buy menu shows them)
  int primaryClip = 0, primaryReserve = 0, secondaryClip = 0, secondaryReserve = 0;
  bool hasCurrentWeapon = false;
  int currentFireType = fire_type::None;
};

enum class InventorySwitch { Grenade, Flash, C4 };

// How the HUD reaches the inventory. The defaults read an empty inventory (nothing held, no
// weapon in hand) and switch nothing: the inventory's lists and switches are not built yet.
struct HudInventoryAccess {
  std::function<HudInventory(const PlayerWeapons&)> read = [](const PlayerWeapons&) { return HudInventory{}; };
  std::function<void(PlayerWeapons&, InventorySwitch)> switchTo = [](PlayerWeapons&, InventorySwitch) {};
};

class RoomUI : public sf::Behaviour {
 public:
  struct ActionButton {
    sf::Ref<sf::canvas::Image> background, icon;
    sf::Rect mainArea;  // (W - plate x, plate bottom, s, s)
    bool isActive = false;
    int touchID = -1;
    // The hit square in top-left coordinates on a screen of height H.
    sf::Rect hitSquare(float W, float H) const {
      return {W - mainArea.x - mainArea.width, H - mainArea.y - mainArea.height, mainArea.width, mainArea.height};
    }
  };
  struct TouchMovements {
    sf::Ref<sf::canvas::Image> backgroundCircle, mainButton;
    sf::Rect defaultArea;
    sf::Vec2 touchOffset, currentTouchPos;
    int touchID = -1;
    bool isActive = false;
  };
  struct ActionReports {
    sf::Ref<sf::canvas::Text> mainText, textShadow;
    void set(const std::string& s) const;
  };

  // Design-time pictures and font (painted in code when left empty).
  hud::HudArt art;
  std::shared_ptr<sf::text::Font> Ammo;
  HudInventoryAccess inventory;

  sf::Ref<sf::GameObject> mainCanvas;
  // Display elements.
  sf::Ref<sf::canvas::Image> FlashImage, roundHow, BombBorderI, BombI, roundBombIcon, roundHowFFA, HpBack, HpI,
      redScreen, shopBuyT, sniperScope;
  sf::Ref<sf::canvas::CanvasGroup> FlashCanvas;
  sf::Ref<sf::canvas::Text> roundTimeText, roundCounterScoreText, roundTerorScoreText, cashText, KillText,
      addMoreCashText, killedShowText, Gun1Ammo, Gun2Ammo;
  sf::Ref<sf::canvas::Outline> KilledOut;
  sf::Ref<sf::GameObject> crosshairRoot;
  std::array<sf::Ref<sf::canvas::Image>, 4> crosshairSet, hitDetectorSet;
  ActionReports respawnTimeText, buyMenuText, shieldText;
  TouchMovements moveTouch, fpsLookTouch;
  ActionButton fireButton, reloadButton, aimButton, jumpButton, crouchButton, c4Button, DiffuseButton, GrenadeButton,
      FlashButton, Gun1Button, Gun2Button, Gun3Button, ChatButton, LookWeaponButton;
  // The player's touch layout (hud/touch_layout_hud.h): a second square of the fire button on
  // the left when asked for, and how far the stick was moved from its default place.
  ActionButton leftFireButton;
  bool leftFireOn = false;
  sf::Vec2 stickOffset;

  sf::Vec2 initialTouchPos;
  float swipeTime = 0, keepRotatingTime = 0, previousTouchDirX = 0;
  float C4Create = 0, DiffuseCreate = 0;
  bool diffuseSound = false;
  float bombTime = 1;
  bool pip1 = false, colorC4 = false, colorDiffuse = false;
  bool previousHitDetector = false;
  sf::Color aColor = sf::Color::yellow();
  sf::PictureRef scopeTextureTmp;
  float scopeTextureRatio = 0;
  std::string languagesPrefsName = "SelectedLanguages";

  RoomController* rc = nullptr;
  MultiplayerChat* mpc = nullptr;
  xmlReader* xml = nullptr;
  int actionReportsLength = 0, actionWeaponsReportsLength = 0, chatMessagesLength = 0;

  // Touch begin with a top-left position, touch end by finger id (the touch pass calls them).
  void MobileButtonsCheck(sf::Vec2 p, int fingerId);
  void MobileButtonStop(int fingerId);
  bool built() const { return mainCanvas.alive(); }

  // The keyboard's Use key acts as the bomb and defuse buttons under this finger id.
  static constexpr int kUseKeyFinger = -2;
  // The touch controls are drawn and read on touch devices and with the mouse acting as a
  // finger (--touch); a desktop plays with keys and mouse and sees only the displays.
  bool touchControls() const;
  // The key help (F1 on a keyboard), drawn by the overlay.
  bool showKeyHelp = false;
  // Plant and defuse progress back to zero with their buttons released (every spawn).
  void ResetBombProgress();
  // The name labels drawn over team mates (one per other player with a label to show).
  struct NameLabelText {
    sf::Ref<sf::canvas::Text> text, shadow;
  };
  std::vector<NameLabelText> nameLabels;

 protected:
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  void keyPass();
  // The bomb and defuse buttons pressed by a finger (or the Use key); the caller checked the square.
  bool mayPressBomb() const;
  bool mayPressDefuse() const;
  void pressBomb(int fingerId);
  void pressDefuse(int fingerId);
  void updateNameLabels();
  // The build, one group of elements each, in creation order; HudBuilder (room_ui.cpp) holds
  // what they share.
  struct HudBuilder;
  void build();
  void buildFlashOverlay(const HudBuilder& b);
  void buildRoundBar(const HudBuilder& b);
  void buildCashAndKillTexts(const HudBuilder& b);
  void buildHealthBar(const HudBuilder& b);
  void buildCrosshairAndHitMarkers(const HudBuilder& b);
  void buildHints(const HudBuilder& b);
  void buildSniperScope(const HudBuilder& b);
  void buildMovePad(const HudBuilder& b);
  void buildTouchButtons(const HudBuilder& b);
  void buildAmmoTexts(const HudBuilder& b);
  void updateHud(float dt);
  // The groups updateHud updates, in its order.
  void showLivingControls();
  void updateBombProgress(PlayerNetwork& me, float dt, bool bombMode);
  void updateWeaponSlots(const HudInventory& inv);
  void updateCrosshairAndScope(PlayerNetwork& me, const HudInventory& inv, float w, float h);
  void hideLivingControls();
  void hideTouchOnlyControls();
  void updateHitMarkers(float w, float h);
  void updateCashAndScores(const HudInventory& inv, bool bombMode);
  void updateBombButtons(PlayerNetwork& me, bool bombMode);
  void updateBombTimer(float dt, bool bombMode);
  void updateHints(PlayerNetwork* me);
  void touchPass(float dt);
  void moveStep();
  void lookStep(float dt);
  bool mayPlant(PlayerNetwork& p, bool pickedUp) const;
  void resetProgress();
  sf::PictureRef weaponPicture(const std::string& name);
  sf::Task Blink(sf::Ref<sf::canvas::Image> icon, bool RoomUI::*flag);
  sf::Task BombBlink(float whiteSeconds, float redSeconds);
  float W() const;
  float H() const;
};

}  // namespace sitefall

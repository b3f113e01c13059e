#pragma once
// The shared state of one device: touch-control requests, bomb-round flags, the match
// controller, view settings, team names and colours, key bindings, message limits and the
// shared GUI styles. One instance per device, plugged in as a device system; game code
// reaches it with settings(device) (or settings() on a GameBehaviour).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/math/math.h"
#include "shared/gui_styles.h"
#include "shared/masked_int.h"
#include "shared/touch_layout.h"

namespace sitefall {

class RoomController;

class GameSettings : public sf::DeviceSystem {
 public:
  explicit GameSettings(sf::Random& random);

  // Touch-control requests.
  sf::Vec2 moveDirection;
  sf::Vec2 lookDirection;
  bool mobileFiring = false;
  bool mobileReloading = false;
  bool mobileLook = false;
  bool mobileAiming = false;
  bool mobileJumping = false;
  bool mobileCrounch = false;
  bool grenadeShoot = false;
  bool flashShoot = false;
  int switchWeaponIndex = 1;

  // Bomb-mode round flags. They belong to one match: the match controller clears them when it
  // starts and when it goes, so nothing of a bomb round shows in the next match.
  bool C4on = false;
  bool TimeOff = false;
  std::string WinTeam;
  std::string C4Who;
  bool C4CreateUI = false;
  bool C4Fire = false;
  bool C4idle = false;
  bool AnimOn = false;
  bool C4Diffuse = false;
  bool Diffuse = false;
  bool ShowMessageBombMe = false;
  bool ShowBombPlace = false;
  bool AB = false;
  bool MoveOn = false;

  // Match state.
  sf::Ref<RoomController> rc;
  std::string currentGameMode;  // empty while no match controller runs
  int ourTeam = 0;
  bool menuOpened = false;
  float currentFPS = 100.0f;
  std::vector<int> randomA;
  std::string errorText;
  // Masking key of cash, prices and ammunition counts, drawn once per device.
  std::int32_t cnst = 0;

  // False on a device nobody sees or hears (the simulator's bots, content::GameDeviceOptions):
  // shots make no tracers, impact marks, casings, muzzle flashes or sounds, and the copies of
  // other players trace no shots (their hits are decided on the shooter's own device).
  bool effects = true;

  // View.
  float defaultFOV = 60.0f;
  float currentFOV = 60.0f;
  sf::PictureRef currentScopeTexture;
  float mouseSensitivity = 1.7f;
  // The look of a finger on the touch screen, apart from the mouse's (same scale).
  float touchLookSensitivity = 1.7f;
  // The vertical look turned upside down (mouse and touch).
  bool invertLook = false;
  // The player's own places, sizes and opacities of the touch controls (the HUD reads it
  // when it builds).
  touch::Layout touchLayout;

  // Teams and colours.
  std::string teamAName = "Counter";
  std::string teamBName = "Terorist";
  sf::Color teamAColor{0.24705882f, 0.5058824f, 0.7294118f, 1};
  sf::Color teamBColor{1, 0.5686275f, 0, 1};
  sf::Color drawColor{0.254f, 1, 0.395f, 1};
  sf::Color HUDColor{1, 0.9137255f, 0.35686275f, 1};
  sf::Color buyColor{0.32156864f, 0.8392157f, 0.22745098f, 1};
  sf::Color shieldColor{0.43529412f, 0.6627451f, 0.8901961f, 1};
  sf::Color roundtColor{1, 1, 1, 1};
  sf::Color whitetColor{1, 1, 1, 1};
  sf::Color textShadowColor{0, 0, 0, 0.85f};
  sf::Color customRedColor{0.858f, 0.352f, 0.388f, 1};
  sf::Color otherPlayerGUIBoxColor{1, 1, 1, 0.5f};

  // Key bindings: entry i of the names labels entry i of the keys. The player may rebind each
  // (options window, shared/key_bindings.h); the last entry opens the scoreboard.
  static constexpr int kKeyCount = 18;
  static constexpr int kScoreboardKey = 17;
  std::array<sf::Key, kKeyCount> playerKeys{};
  std::array<std::string, kKeyCount> playerKeysNames{};

  // Message lists.
  int actionReportsLimit = 3;
  int actionWeaponReportsLimit = 5;
  int chatMessagesLimit = 3;
  bool updateActionReports = false;
  bool updateWeaponActionReports = false;
  bool updateChatMessages = false;

  // GUI styles (empty defaults until SetupGUIStyles runs).
  GuiStyleSet styles;

  // Every bomb-mode round flag back to its value before any match.
  void clearBombRound();

  // A masked counter keyed by this device's cnst.
  MaskedInt masked(int value) const { return MaskedInt(value, cnst); }
};

// The device's shared state, created on first use.
GameSettings& settings(sf::Device& device);

// Red, green and blue bytes as six upper-case hexadecimal digits (alpha dropped).
std::string ColorToHex(sf::Color32 color);
// The inverse: characters 0-1, 2-3 and 4-5 as hexadecimal bytes (blanks around allowed), alpha 1.
// Text that is not six hexadecimal digits gives white.
sf::Color HexToColor(const std::string& hex);
// "<color=#RRGGBB>text</color>".
std::string ColorText(sf::Color color, const std::string& text);

}  // namespace sitefall

// The canvas HUD: its layout on a 1000 x 562 screen, the touch controls writing the shared
// requests, the bomb planting progress, and the texts following the match controller.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "hud/hud_art.h"
#include "hud/multiplayer_chat.h"
#include "hud/room_ui.h"
#include "match/room_controller.h"
#include "platform/canvas/canvas.h"
#include "platform/core/harness.h"
#include "platform/gui/raster.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"

using namespace sitefall;
using sf::Rect;
using sf::Vec2;

namespace {

struct Hud {
  sf::Harness harness{1.0 / 60.0};
  sf::Device& device = harness.addDevice();
  GameSettings& s = settings(device);
  RoomController* rc = nullptr;
  RoomUI* ui = nullptr;
  PlayerNetwork* player = nullptr;
  HudInventory inv;

  // A phone unless told otherwise: the touch controls are drawn and read only on a touch device.
  explicit Hud(bool withPlayer = true, bool touchDevice = true) {
    device.input().setTouchSupported(touchDevice);
    sf::GameObject& o = device.createObject("MatchController");
    rc = &o.addComponent<RoomController>();
    rc->setEnabled(false);  // the controller's fields are set by each test
    o.addComponent<MultiplayerChat>();
    ui = &o.addComponent<RoomUI>();
    ui->inventory.read = [this](const PlayerWeapons&) { return inv; };
    if (withPlayer) {
      sf::GameObject& p = device.createObject(" Bob ");
      player = &p.addComponent<PlayerNetwork>();
      player->playerWeapons = &p.addComponent<PlayerWeapons>();
      player->MeName = " Bob ";
      rc->ourPlayer = player;
    }
    rc->currentHP = 100;
    s.currentGameMode = "TDM";
    harness.step();
  }
  const sf::canvas::ElementInfo& element(const std::string& name) {
    const auto* e = sf::canvas::CanvasSystem::of(device).element(name);
    EXPECT_NE(e, nullptr) << name;
    static const sf::canvas::ElementInfo none;
    return e ? *e : none;
  }
  void touch(int finger, sf::TouchPhase phase, Vec2 p) {
    device.input().queueTouch(finger, phase, p);
    harness.step();
  }
  void tap(Vec2 p) {
    touch(1, sf::TouchPhase::Began, p);
    touch(1, sf::TouchPhase::Ended, p);
  }
};

void expectRect(const Rect& got, const Rect& want, const std::string& name) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << name;
  EXPECT_NEAR(got.y, want.y, 0.01f) << name;
  EXPECT_NEAR(got.width, want.width, 0.01f) << name;
  EXPECT_NEAR(got.height, want.height, 0.01f) << name;
}

// Centre of a button's touch square, in bottom-left screen coordinates.
Vec2 centre(const RoomUI::ActionButton& b) {
  return {1000 - b.mainArea.x - b.mainArea.width / 2, b.mainArea.y + b.mainArea.height / 2};
}

}  // namespace

TEST(HudLayout, ElementsSitAtTheirPixelRectangles) {
  Hud h;
  struct Row {
    const char* name;
    Rect rect;  // bottom-left origin
  };
  const Row rows[] = {
      {"RoundIcon", {225, 507.4f, 520, 57}},
      {"RoundTimeText", {437, 502, 100, 50}},
      {"RoundCounterScoreText", {358, 517, 60, 35}},
      {"RoundTerorScoreText", {550.5f, 517, 60, 35}},
      {"CashText", {150, 10, 200, 50}},
      {"AddMoreCashText", {275, 35, 200, 50}},
      {"KilledShowText", {250, 477.7f - 562 / 8.5f, 500, 562 / 8.5f}},
      {"Hp Back", {343.53f, 13.1f, 305, 15}},
      {"BuyIcon", {487.5f, 159, 25, 25}},
      {"HitDetector 0", {436, 437, 128, 31}},
      {"HitDetector 2", {313, 217, 31, 128}},  // turned 90 degrees about its lower edge's centre
      {"RrespawnTimeText", {365, 462, 350, 25}},
      {"RrespawnTimeTextShadow", {366, 461, 350, 25}},
      {"BuyMenuTextShadow", {301, 99, 400, 50}},
      {"Moviment Circle", {108.75f, 93.75f, 160, 160}},
      {"Moviment Button", {148.75f, 133.75f, 80, 80}},
      {"Fire button background", {810, 109.375f, 90, 90}},
      {"Fire button icon", {808, 111.375f, 90, 90}},
      {"Reload button background", {701, 4.09375f, 75, 75}},
      {"Aim button background", {918.6f, 288.125f, 75, 75}},
      {"Aim button icon", {918.6f, 288.125f, 75, 75}},
      {"look button background", {895, 397.5f, 50, 50}},
      {"Jump button background", {918.6f, 189.6875f, 75, 75}},
      {"Crounch button background", {809, 4.09375f, 75, 75}},
      {"C4 button background", {52.5f, 30.46875f, 60, 60}},
      {"Grenadebutton background", {760, 204.375f, 50, 50}},
      {"Chats", {208, 388.28125f, 35, 35}},
      {"Chats icon", {206, 388.28125f, 35, 35}},
      {"FlashButton background", {841, 229.375f, 50, 50}},
      {"Diffuse button background", {47.5f, 30.46875f, 65, 65}},
      {"Gun1 Weapon Background", {575, 44.09375f, 75, 50}},
      {"Gun2 Weapon Background", {345, 44.09375f, 125, 50}},
      {"Gun3 Weapon Background", {485, 44.09375f, 75, 50}},
      {"Gun1Ammo", {405, 562 * 0.08f, 150, 50}},
      {"Gun2Ammo", {315, 562 * 0.08f, 150, 50}},
  };
  for (const Row& r : rows) expectRect(h.element(r.name).rect, r.rect, r.name);

  // Touch squares: (W - plate x, plate bottom, s, s).
  expectRect(h.ui->fireButton.mainArea, {100, 109.375f, 110, 110}, "fire");
  expectRect(h.ui->aimButton.mainArea, {6.4f, 288.125f, 75, 75}, "aim");
  expectRect(h.ui->ChatButton.mainArea, {757, 388.28125f, 35, 35}, "chat");
  expectRect(h.ui->moveTouch.defaultArea, {148.75f, 133.75f, 80, 80}, "pad");
  EXPECT_FALSE(h.element("BombI").visible);
  EXPECT_FALSE(h.element("Sniper Scope").visible);
  EXPECT_EQ(h.device.find("Canvas")->layer(), 5);
}

TEST(HudTouch, MovePadGivesDirectionWithDeadZoneAndFullTravel) {
  Hud h;
  const Vec2 start{188.75f, 173.75f};  // the knob's centre
  h.touch(3, sf::TouchPhase::Began, start);
  EXPECT_TRUE(h.ui->moveTouch.isActive);
  struct Case {
    Vec2 d, want;
  } cases[] = {{{18, -10}, {0, 0}}, {{50, 10}, {50.0f / 75, 0}}, {{-30, 60}, {-0.4f, 0.8f}}, {{80, 90}, {1, 1}}};
  for (const Case& c : cases) {
    h.touch(3, sf::TouchPhase::Moved, start + c.d);
    EXPECT_NEAR(h.s.moveDirection.x, c.want.x, 1e-4f);
    EXPECT_NEAR(h.s.moveDirection.y, c.want.y, 1e-4f);
  }
  // A knob dragged far away stops at its clamp (x at most 250).
  h.touch(3, sf::TouchPhase::Moved, start + Vec2{400, 0});
  EXPECT_NEAR(h.element("Moviment Button").rect.x, 250, 0.01f);
  h.touch(7, sf::TouchPhase::Ended, start);  // another finger leaves the pad alone
  EXPECT_TRUE(h.ui->moveTouch.isActive);
  h.touch(3, sf::TouchPhase::Ended, start);
  EXPECT_EQ(h.s.moveDirection.x, 0);
  EXPECT_EQ(h.s.moveDirection.y, 0);
  EXPECT_NEAR(h.element("Moviment Button").rect.x, 148.75f, 0.01f);
}

TEST(HudTouch, LookAreaDragsFlicksAndSkipsButtons) {
  Hud h;
  h.touch(1, sf::TouchPhase::Began, {700, 300});
  ASSERT_TRUE(h.ui->fpsLookTouch.isActive);
  h.touch(1, sf::TouchPhase::Moved, {711, 305.5f});
  EXPECT_NEAR(h.s.lookDirection.x, 2, 1e-4f);
  EXPECT_NEAR(h.s.lookDirection.y, 1, 1e-4f);
  h.harness.step();  // no movement: no turn
  EXPECT_EQ(h.s.lookDirection.x, 0);
  h.touch(1, sf::TouchPhase::Moved, {611, 305.5f});
  EXPECT_NEAR(h.s.lookDirection.x, -5.5f, 1e-4f);
  // A slow release gives no flick.
  h.touch(1, sf::TouchPhase::Ended, {611, 305.5f});
  EXPECT_EQ(h.s.lookDirection.x, 0);

  // A quick horizontal flick keeps turning the same way, decaying to nothing.
  h.touch(2, sf::TouchPhase::Began, {600, 300});
  h.touch(2, sf::TouchPhase::Moved, {640, 302});
  h.touch(2, sf::TouchPhase::Ended, {640, 302});
  const float first = h.s.lookDirection.x;
  EXPECT_GT(first, 0.5f);
  EXPECT_EQ(h.s.lookDirection.y, 0);
  h.harness.step(30);
  EXPECT_GT(h.s.lookDirection.x, 0);
  EXPECT_LT(h.s.lookDirection.x, first);
  h.harness.step(120);
  EXPECT_EQ(h.s.lookDirection.x, 0);

  // The jump button does not start a drag; the fire button does, and fires.
  h.touch(4, sf::TouchPhase::Began, centre(h.ui->jumpButton));
  EXPECT_TRUE(h.s.mobileJumping);
  EXPECT_FALSE(h.ui->fpsLookTouch.isActive);
  h.touch(4, sf::TouchPhase::Ended, centre(h.ui->jumpButton));
  h.touch(5, sf::TouchPhase::Began, centre(h.ui->fireButton));
  EXPECT_TRUE(h.s.mobileFiring);
  EXPECT_TRUE(h.ui->fpsLookTouch.isActive);
  h.touch(5, sf::TouchPhase::Ended, centre(h.ui->fireButton));
  EXPECT_FALSE(h.s.mobileFiring);
  EXPECT_FALSE(h.ui->fpsLookTouch.isActive);
}

TEST(HudTouch, ButtonsRaiseTheirRequests) {
  Hud h;
  struct Case {
    RoomUI::ActionButton RoomUI::*button;
    bool GameSettings::*flag;
  } cases[] = {{&RoomUI::reloadButton, &GameSettings::mobileReloading},
               {&RoomUI::LookWeaponButton, &GameSettings::mobileLook},
               {&RoomUI::aimButton, &GameSettings::mobileAiming},
               {&RoomUI::jumpButton, &GameSettings::mobileJumping},
               {&RoomUI::crouchButton, &GameSettings::mobileCrounch}};
  for (const Case& c : cases) {
    h.s.*c.flag = false;
    h.tap(centre(h.ui->*c.button));
    EXPECT_TRUE(h.s.*c.flag);  // the consumers clear them, not the HUD
  }

  // Weapon slots without a primary: knife 2, secondary 3 (the inventory maps 3 to the secondary).
  h.tap(centre(h.ui->Gun1Button));
  EXPECT_EQ(h.s.switchWeaponIndex, 2);
  h.tap(centre(h.ui->Gun3Button));
  EXPECT_EQ(h.s.switchWeaponIndex, 3);
  h.s.switchWeaponIndex = 7;
  h.tap(centre(h.ui->Gun2Button));
  EXPECT_EQ(h.s.switchWeaponIndex, 7);
  h.inv.selectedPrimary = 2;
  for (auto [b, want] : {std::pair{&RoomUI::Gun1Button, 3}, {&RoomUI::Gun2Button, 1}, {&RoomUI::Gun3Button, 2}}) {
    h.tap(centre(h.ui->*b));
    EXPECT_EQ(h.s.switchWeaponIndex, want);
  }

  // Releasing fire with a grenade in hand throws it and leaves firing set.
  h.inv.selectedGrenade = 1;
  h.inv.hasCurrentWeapon = true;
  h.inv.currentFireType = fire_type::GrenadeLauncher;
  h.tap(centre(h.ui->fireButton));
  EXPECT_TRUE(h.s.grenadeShoot);
  EXPECT_TRUE(h.s.mobileFiring);

  // Chat toggles the chat input; the buy strip opens the buy menu during the buy time only.
  h.tap(centre(h.ui->ChatButton));
  EXPECT_TRUE(h.device.find("MatchController")->getComponent<MultiplayerChat>()->inputOpen());
  h.rc->timeToPurchase = 10;
  h.tap({500, 130});
  EXPECT_TRUE(h.rc->showBuyMenu);
  h.rc->showBuyMenu = false;
  h.rc->timeToPurchase = 0;
  h.tap({500, 130});
  EXPECT_FALSE(h.rc->showBuyMenu);
}

TEST(HudBomb, PlantProgressGrowsWhileHeldInASiteAndResetsOnRelease) {
  Hud h;
  h.s.currentGameMode = "NORMAL";
  h.s.C4Who = " Bob ";
  h.player->playerTeam = 2;
  h.rc->C4Tag = true;
  h.harness.step();
  EXPECT_TRUE(h.element("C4 button background").visible);
  EXPECT_FALSE(h.element("Diffuse button background").visible);
  const Vec2 bomb = centre(h.ui->c4Button);

  h.touch(1, sf::TouchPhase::Began, bomb);
  EXPECT_TRUE(h.s.C4CreateUI);
  EXPECT_TRUE(h.s.mobileFiring);
  EXPECT_TRUE(h.s.mobileCrounch);
  h.harness.step(59);  // one second of holding
  EXPECT_NEAR(h.ui->C4Create, 1.0f / 3.1f, 0.01f);
  EXPECT_TRUE(h.element("BombI").visible);
  EXPECT_NEAR(h.element("BombI").rect.width, 282.5f / 3.1f, 3);
  h.touch(1, sf::TouchPhase::Ended, bomb);
  EXPECT_EQ(h.ui->C4Create, 0);
  EXPECT_FALSE(h.element("BombI").visible);
  EXPECT_TRUE(h.s.C4idle);
  EXPECT_FALSE(h.s.C4CreateUI);
  EXPECT_FALSE(h.s.mobileFiring);

  // Holding 3.1 s plants: the weapon is told to fire the bomb.
  h.touch(1, sf::TouchPhase::Began, bomb);
  h.harness.step(190);
  EXPECT_TRUE(h.s.C4Fire);
  EXPECT_FALSE(h.s.C4CreateUI);
  EXPECT_FALSE(h.element("BombI").visible);
  h.touch(1, sf::TouchPhase::Ended, bomb);

  // Outside the sites the press only raises the site hint.
  h.s.C4Fire = false;
  h.rc->C4Tag = false;
  h.touch(2, sf::TouchPhase::Began, bomb);
  EXPECT_TRUE(h.s.AB);
  EXPECT_FALSE(h.s.C4CreateUI);
  h.touch(2, sf::TouchPhase::Ended, bomb);
}

TEST(HudTexts, FollowTheMatchController) {
  Hud h;
  h.rc->roundTimeString = "03:41";
  h.rc->totalCash = h.s.masked(2350);
  h.rc->currentTotalCashColor = sf::Color::green();
  h.rc->teamAScore = 7;
  h.rc->teamBScore = 5;
  h.harness.step();
  EXPECT_EQ(h.element("RoundTimeText").text, "03:41");
  EXPECT_EQ(h.element("CashText").text, "$ 2350");
  EXPECT_EQ(h.element("CashText").color, sf::Color::green());
  EXPECT_EQ(h.element("RoundCounterScoreText").text, "7");
  EXPECT_EQ(h.element("RoundTerorScoreText").text, "5");
  EXPECT_TRUE(h.element("RoundIcon").visible);
  EXPECT_FALSE(h.element("FFARound").visible);

  // Health bar: 3.04 pixels a point, red below 26.
  for (auto [hp, width, red] : {std::tuple{25, 76.0f, true}, {26, 79.04f, false}}) {
    h.rc->currentHP = hp;
    h.harness.step();
    EXPECT_NEAR(h.element("Hp Image").rect.width, width, 0.01f);
    EXPECT_EQ(h.element("Hp Image").color == sf::Color::red(), red);
  }

  // Scoping a sniper rifle hides the scores and the cash and shows the plain banner.
  h.inv.hasCurrentWeapon = true;
  h.inv.currentFireType = fire_type::SniperRifle;
  h.s.currentScopeTexture = sf::Picture::make("scope", 200, 100);
  h.s.currentFOV = 20;
  h.harness.step();
  EXPECT_TRUE(h.element("Sniper Scope").visible);
  EXPECT_NEAR(h.element("Sniper Scope").rect.width, 2 * 562, 0.01f);
  EXPECT_EQ(h.element("CashText").text, "");
  EXPECT_FALSE(h.element("RoundCounterScoreText").visible);
  EXPECT_TRUE(h.element("FFARound").visible);
  h.s.currentScopeTexture = nullptr;
  h.s.currentFOV = h.s.defaultFOV;
  h.harness.step();
  EXPECT_EQ(h.element("CashText").text, "$ 2350");
  EXPECT_TRUE(h.element("RoundCounterScoreText").visible);

  // Crosshair gap follows the controller's distance (2 less while standing).
  h.inv.currentFireType = 0;
  h.rc->distance = 20;
  h.harness.step();
  EXPECT_NEAR(h.element("Crosshair 0").rect.y, 281 + 18, 0.01f);
  EXPECT_NEAR(h.element("Crosshair 3").rect.x, 500 + 18, 0.01f);
}

TEST(HudTexts, WithoutALocalPlayerControlsHideAndHintsStillUpdate) {
  Hud h(false);
  h.rc->currentRespawnTime = -1;
  h.harness.step();
  EXPECT_FALSE(h.element("Fire button icon").visible);
  EXPECT_TRUE(h.element("Fire button background").visible);  // fire plate stays
  EXPECT_FALSE(h.element("Moviment Circle").visible);
  EXPECT_EQ(h.element("RrespawnTimeText").text, "");
  h.rc->currentRespawnTime = 4;
  h.harness.step();
  EXPECT_NE(h.element("RrespawnTimeText").text.find('4'), std::string::npos);
  // Spectating, the buy strip always opens the menu.
  h.tap({500, 130});
  EXPECT_TRUE(h.rc->showBuyMenu);
}

// The canvas over a plain sky-and-ground backdrop, saved in the build folder; returns the
// pixel inside the health bar.
sf::Color32 render(Hud& h, const char* file) {
  const auto& list = sf::canvas::CanvasSystem::of(h.device).drawList();
  auto scene = sf::Picture::make("scene", list.width, list.height);
  for (int y = 0; y < scene->height; ++y)
    for (int x = 0; x < scene->width; ++x) {
      const float t = static_cast<float>(y) / static_cast<float>(scene->height);
      const bool ground = t > 0.55f;
      scene->setPixel(x, y, ground ? sf::Color32{static_cast<std::uint8_t>(128 - 40 * t), static_cast<std::uint8_t>(110 - 30 * t), 84, 255}
                                   : sf::Color32{static_cast<std::uint8_t>(120 + 60 * t), static_cast<std::uint8_t>(150 + 40 * t), 190, 255});
    }
  sf::gui::rasterize(list, *scene);
  std::string error;
  EXPECT_TRUE(sf::savePng(*scene, std::filesystem::path(SITEFALL_BINARY_DIR) / file, &error)) << error;
  return scene->pixel(400, 562 - 21);  // inside the health bar
}

// The HUD of a living bomb-mode player over a plain backdrop, for a look at the art.
TEST(HudRender, BombModeHudToPng) {
  Hud h;
  h.s.currentGameMode = "NORMAL";
  h.s.C4Who = " Bob ";
  h.player->playerTeam = 2;
  h.rc->C4Tag = true;
  h.rc->roundTimeString = "02:37";
  h.rc->teamANormalScore = 4;
  h.rc->teamBNormalScore = 6;
  h.rc->totalCash = h.s.masked(3250);
  h.rc->currentTotalCashColor = h.s.HUDColor;
  h.rc->currentHP = 72;
  h.rc->distance = 14;
  h.rc->timeToPurchase = 12;
  h.rc->timeToShield = 3;
  h.rc->KilledAddTmp = "DOUBLE KILL";
  h.rc->currentKilledColor = sf::Color(1, 0.35f, 0.25f, 1);
  h.rc->currentKilledOutColor = sf::Color::black();
  h.inv = {.selectedPrimary = 2, .selectedSecondary = 1, .selectedGrenade = 1, .selectedFlash = 2,
           .primaryHasWeapon = true, .primaryName = "AK47", .secondaryName = "Glock",
           .primaryClip = 27, .primaryReserve = 90, .secondaryClip = 20, .secondaryReserve = 120,
           .hasCurrentWeapon = true, .currentFireType = 0};
  h.harness.step(2);
  const auto bar = render(h, "hud_bomb_mode.png");
  // The health bar is white where the canvas puts it.
  EXPECT_GT(bar.r, 230);
  EXPECT_GT(bar.b, 230);

  // A wounded defuser at the planted bomb, hit from the left.
  h.player->playerTeam = 1;
  h.s.C4on = true;
  h.rc->C4Tag = false;
  h.rc->DiffuseTag = true;
  h.rc->currentHP = 22;
  h.rc->timeToPurchase = 0;
  h.rc->KilledAddTmp = "";
  h.rc->doingHitDetector = true;
  h.rc->hitLeftFade = 0.9f;
  h.rc->redScreenFade = 0.8f;
  h.touch(1, sf::TouchPhase::Began, centre(h.ui->DiffuseButton));
  h.harness.step(150);
  EXPECT_TRUE(h.element("BombI").visible);
  EXPECT_TRUE(h.element("BombRoundIcon").visible);
  EXPECT_FALSE(h.element("RoundTimeText").visible);
  const auto red = render(h, "hud_defusing.png");
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 80);
}


// On a desktop the left mouse button plays finger 0.
TEST(HudTouch, MouseActsAsOneTouch) {
  Hud h;
  h.device.input().setMouseActsAsTouch(true);
  const Vec2 jump = centre(h.ui->jumpButton);
  h.device.input().queueMouseButton(0, true, jump);
  h.harness.step();
  EXPECT_TRUE(h.s.mobileJumping);
  h.device.input().queueMouseButton(0, false, jump);
  h.harness.step();
  const Vec2 pad{188.75f, 173.75f};
  h.device.input().queueMouseButton(0, true, pad);
  h.harness.step();
  h.device.input().queueMouseMove(pad + Vec2{0, 60});
  h.harness.step();
  EXPECT_NEAR(h.s.moveDirection.y, 0.8f, 1e-4f);
  h.device.input().queueMouseButton(0, false, pad + Vec2{0, 60});
  h.harness.step();
  EXPECT_EQ(h.s.moveDirection.y, 0);
}

// The chat's and kill feed's weapon pictures are painted once per process and shared by every
// device; a device with a picture file of its own under such a name shows its own, and
// neither that picture nor anything a device holds reaches another device.
TEST(HudPictures, WeaponPicturesAreSharedAndADevicesOwnPictureStaysOnIt) {
  Hud a, b;
  auto chatOf = [](Hud& h) { return h.device.find("MatchController")->getComponent<MultiplayerChat>(); };
  const sf::PictureRef shared = chatOf(a)->weaponPictureOf("alice [AK47]", nullptr);
  ASSERT_TRUE(shared);
  EXPECT_EQ(chatOf(b)->weaponPictureOf("alice [AK47]", nullptr), shared);
  EXPECT_EQ(shared->rgba, hud::paintWeaponPicture("AK47")->rgba);

  // b brings its own picture under that name; a chat started after that on b shows it.
  auto own = sf::Picture::make("AK47", 4, 4, {255, 0, 0, 255});
  b.device.assets().add(own);
  sf::GameObject& late = b.device.createObject("LateChat");
  auto* bChat = &late.addComponent<MultiplayerChat>();
  b.harness.step();
  EXPECT_EQ(bChat->weaponPictureOf("alice [AK47]", nullptr), own);
  // a still shows the painted one, its pixels untouched.
  EXPECT_EQ(chatOf(a)->weaponPictureOf("alice [AK47]", nullptr), shared);
  EXPECT_EQ(shared->rgba, hud::paintWeaponPicture("AK47")->rgba);
  EXPECT_EQ(hud::sharedWeaponPicture("AK47"), shared);
  EXPECT_EQ(hud::sharedWeaponPicture("Falcon AR"), nullptr);
}

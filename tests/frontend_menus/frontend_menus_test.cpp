/*
 * Runs the front-end scenes inside one process and checks what a player would see or find stored.
 * The tests share one path: a new harness and device per case, preferences written first where a
 * case needs them, a scene entered or a component added, then buttons, touches or direct calls
 * followed by a few frames. Results are read back from components, preferences, the log, the
 * active scene index and the recorded GUI repaint. Preferences have to be in place before the
 * scene or component exists, because the expected values are checked straight after it starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "content/frontend/scenes.h"
#include "frontend/connect_menu.h"
#include "frontend/loader.h"
#include "frontend/main_menu.h"
#include "frontend/splash_fade.h"
#include "frontend/training_level.h"
#include "frontend/training_goals.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/core/harness.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/options_settings.h"
#include "shared/pref_keys.h"

using namespace sitefall;

namespace {

// A device that never leaves the process: scripted HTTP (the check fails), house ads.
sf::Device& addDevice(sf::Harness& h, std::optional<sf::Reachability> reach = sf::Reachability::ViaLocalAreaNetwork) {
  // An empty `reach` leaves the override unset; otherwise the device reports the given
  // reachability, which the splash test uses to play offline.
  sf::DeviceConfig c;
  c.reachabilityOverride = reach;
  sf::Device& d = h.addDevice(c);
  d.addSystem<sf::HttpService>(std::make_unique<sf::ScriptedHttpClient>());
  d.addSystem<sf::AdvertisingService>(std::make_unique<sf::HouseAds>());
  return d;
}
// The cast to a reference throws std::bad_cast when the device's ad service is of another type, so
// this works for devices made by addDevice.
sf::HouseAds& houseAds(sf::Device& d) { return dynamic_cast<sf::HouseAds&>(sf::ads(d)); }
// An empty reference counts as inactive, so EXPECT_FALSE(active(x)) also holds for an object that
// is not there.
bool active(const sf::Ref<sf::GameObject>& o) { return o && o->activeSelf(); }

// The centre of the button captioned `caption` in the last repaint, nearest in height to the
// widget showing `row` (any height when `row` is empty); nothing when either is missing.
std::optional<sf::Vec2> buttonAt(const sf::gui::PassRecord& pass, std::string_view caption, std::string_view row = {}) {
  float rowY = 0;
  if (!row.empty()) {
    const auto* label = pass.find(row);
    if (!label) return std::nullopt;
    rowY = label->rect.center().y;
  }
  const sf::gui::WidgetRecord* best = nullptr;
  for (const auto& w : pass.widgets) {
    if (w.kind != sf::gui::WidgetKind::Button || w.visibleText != caption) continue;
    // Without a row the first matching button wins, as the distance is compared only when a row is
    // given. At equal distance the earlier widget stays, because the comparison is strict.
    if (!best || (!row.empty() && std::abs(w.rect.center().y - rowY) < std::abs(best->rect.center().y - rowY))) best = &w;
  }
  if (!best) return std::nullopt;
  return best->rect.center();
}

// Loads a scene of the game's registry and runs its first frames.
void enter(sf::Harness& h, sf::Device& d, int buildIndex) {
  // A fatal assertion leaves only this helper and the calling test goes on, so callers still check
  // the pointers they look up afterwards.
  d.loadScene(buildIndex);
  h.step(2);
  ASSERT_EQ(d.activeSceneIndex(), buildIndex);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Options window

TEST(OptionsWindow, StoredValuesAndRangeFallbacks) {
  // An empty optional means the key is never written, which differs from storing a zero: a stored
  // quality of 0 is valid and must be kept.
  struct Case {
    std::optional<int> storedQuality;
    std::optional<float> storedSensitivity;
    int quality;
    float sensitivity;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 3, 1.7f},  // nothing stored, six levels
      {12, std::nullopt, 3, 1.7f},            // beyond the levels
      {-1, 2.35f, 3, 2.35f},                  // below them
      {5, 0.1f, 5, 0.1f},
      {0, std::nullopt, 0, 1.7f},
  };
  // Each case gets its own harness and device, so a value stored by one row cannot reach the next.
  for (const Case& c : cases) {
    sf::Harness h;
    sf::Device& d = addDevice(h);
    // Six levels make 0 to 5 the valid range. The rows with 12 and -1 lie outside it on either
    // side and expect level 3.
    ASSERT_EQ(d.quality().count(), 6);
    if (c.storedQuality) sf::prefs(d).setInt(prefkeys::Quality, *c.storedQuality);
    if (c.storedSensitivity) sf::prefs(d).setFloat(prefkeys::MouseSensitivity, *c.storedSensitivity);
    // No frame is stepped between adding the component and the checks, so the stored values must
    // be loaded and applied while it is being added.
    auto& os = d.createObject("options").addComponent<OptionsSettings>();
    // The window starts closed, yet the quality level and the shared sensitivity below are already
    // applied.
    EXPECT_FALSE(os.enabled());
    EXPECT_EQ(os.selectedQuality, c.quality);
    EXPECT_EQ(d.quality().level(), c.quality);
    EXPECT_FLOAT_EQ(os.mouseSensitivity, c.sensitivity);
    EXPECT_FLOAT_EQ(settings(d).mouseSensitivity, c.sensitivity);
    EXPECT_EQ(os.availableQualities.size(), 6u);
  }
}

TEST(OptionsWindow, DrawsOnlyWhenEnabledAndSaveStores) {
  sf::Harness h;
  sf::Device& d = addDevice(h);
  auto& gui = sf::gui::GuiSystem::of(d);
  auto& os = d.createObject("options").addComponent<OptionsSettings>();
  h.step(2);
  // The default sensitivity 1.7 is drawn with two decimals, so the absence of "1.70" shows that
  // the closed window draws nothing.
  EXPECT_EQ(gui.repaint()->find("1.70"), nullptr);

  os.setEnabled(true);
  h.step(2);
  const auto* pass = gui.repaint();
  // Fatal checks, because the row label "High" is what the arrow lookup below is measured from.
  ASSERT_NE(pass->find("1.70"), nullptr);
  ASSERT_NE(pass->find("High"), nullptr);  // level 3
  // The resolution row shows the screen; both its arrows are disabled.
  ASSERT_NE(pass->find("1000 x 562"), nullptr);

  // The quality arrow applies at once; closing would keep it for the run only.
  const auto higher = buttonAt(*pass, ">", "High");
  ASSERT_TRUE(higher);
  // `higher` holds a copied point, so it stays usable while the following frames repaint; the pass
  // itself is fetched again later.
  h.clickGui(d, *higher);
  h.step(3);
  // The click moves the level from 3 to 4 on the device while the preference key is still missing:
  // only Save writes it.
  EXPECT_EQ(d.quality().level(), 4);
  EXPECT_FALSE(sf::prefs(d).hasKey(prefkeys::Quality));

  // 2.349999 must be shown as 2.35, so the label is rounded and not cut to 2.34.
  os.mouseSensitivity = 2.349999f;
  h.step(1);
  ASSERT_NE(gui.repaint()->find("2.35"), nullptr);
  const auto save = buttonAt(*gui.repaint(), "Save");
  ASSERT_TRUE(save);
  h.clickGui(d, *save);
  h.step(3);
  EXPECT_EQ(sf::prefs(d).getInt(prefkeys::Quality), 4);
  // The tolerance accepts the typed 2.349999 as well as a rounded 2.35, which differ by about
  // 0.000001.
  EXPECT_NEAR(sf::prefs(d).getFloat(prefkeys::MouseSensitivity), 2.35f, 1e-4f);
  EXPECT_FALSE(os.enabled());  // closed
}

// ---------------------------------------------------------------------------------------------
// Splash and loader

TEST(Splash, GoesOnOnlyWithReachabilityAndRetryRunsItAgain) {
  // The same timeline runs twice; only the reported reachability differs.
  for (const bool online : {true, false}) {
    sf::Harness h;
    sf::Device& d = addDevice(h, online ? sf::Reachability::ViaLocalAreaNetwork : sf::Reachability::NotReachable);
    d.registerScene({0, content::kSplashSceneName, content::buildSplashScene});
    // The loader scene gets an empty builder, so arriving there starts no further loading and the
    // scene name can be checked at rest.
    d.registerScene({1, content::kLoaderSceneName, [](sf::Device&) {}});
    enter(h, d, 0);
    // Together with the 0.3 s below this brackets the change: still on the splash after about 4.9
    // s, decided by about 5.2 s.
    h.stepSeconds(4.9);
    EXPECT_EQ(d.activeSceneIndex(), 0);
    h.stepSeconds(0.3);
    auto* splash = d.findObjectOfType<SplashFade>();
    if (online) {
      EXPECT_EQ(d.activeSceneName(), content::kLoaderSceneName);
      continue;
    }
    // Offline, the splash object must still exist, since its own scene is still the active one.
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(d.activeSceneIndex(), 0);
    EXPECT_TRUE(active(splash->Internet));
    EXPECT_EQ(splash->Error1->text, "Please Check Internet Connection...");
    splash->Rstart();
    h.step(2);
    // The retry builds the splash again, so the earlier pointer must not be used any more and the
    // object is looked up anew.
    splash = d.findObjectOfType<SplashFade>();
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(active(splash->Internet));  // a fresh splash
  }
}

TEST(Loader, ProgressRisesToTheMainMenuAndTheOldMenuObjectGoes) {
  sf::Harness h;
  sf::Device& d = addDevice(h);
  content::registerGameScenes(d);
  // A menu object left from an earlier visit.
  d.dontDestroyOnLoad(d.createObject("MenuAll"));
  enter(h, d, kLoaderSceneIndex);
  // The leftover object has to be gone here, otherwise the "MenuAll" found at the end could be the
  // old one instead of the one built by the menu scene.
  EXPECT_EQ(d.find("MenuAll"), nullptr);
  auto* loader = d.findObjectOfType<levelLoader>();
  ASSERT_NE(loader, nullptr);
  // This raw pointer is good only while the loader scene lives. That is why the loop leaves as
  // soon as the active scene changes, before reading the slider.
  sf::canvas::Slider* slider = loader->slider.get();
  float last = 0;
  bool rose = false;
  // The bound of 60 frames ends the loop if loading never completes; the scene check after it then
  // fails.
  for (int i = 0; i < 60 && d.activeSceneIndex() == kLoaderSceneIndex; ++i) {
    h.step(1);
    if (d.activeSceneIndex() != kLoaderSceneIndex) break;
    EXPECT_GE(slider->value(), last);
    // Never falling is not enough, since a slider stuck at 0 would pass that too, so one value
    // above 0 is also required.
    rose = rose || slider->value() > 0;
    last = slider->value();
    // Once an operation exists the loading screen must be showing; before that either state is
    // accepted.
    EXPECT_TRUE(active(loader->LoadingScreen) || !loader->operation);
  }
  EXPECT_TRUE(rose);
  EXPECT_EQ(d.activeSceneIndex(), kMainMenuSceneIndex);
  h.step(2);
  sf::GameObject* menu = d.find("MenuAll");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->getComponent<ConnectMenu>(), nullptr);
  EXPECT_NE(d.findObjectOfType<MenuButtons>(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Main menu

TEST(MainMenu, CampaignProgressAndLocks) {
  struct Case {
    int level;
    const char* text;
    float fill;
    int firstLocked;  // Kilitler index from which the marks show (9: none)
  };
  // The percentage is not level divided by nine: level 5 expects 60%, while 5/9 would give 56%.
  for (const Case& c : {Case{0, "0%", 0.0f, 0}, Case{5, "60%", 0.6f, 5}, Case{9, "100%", 1.0f, 9}}) {
    sf::Harness h;
    sf::Device& d = addDevice(h);
    content::registerGameScenes(d);
    sf::prefs(d).setInt(prefkeys::EgitimLevel, c.level);
    enter(h, d, kMainMenuSceneIndex);
    auto* mm = d.findObjectOfType<MenuManager>();
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->CampText->text, c.text) << c.level;
    EXPECT_NEAR(mm->CampCircle->fillAmount, c.fill, 1e-6f);
    // A mark shows from the reached level upwards: at level 5, marks 0 to 4 are hidden and 5 to 8
    // show; at 9 none does.
    for (int j = 0; j < 9; ++j) EXPECT_EQ(active(mm->Kilitler[size_t(j)]), j >= c.firstLocked) << c.level << " " << j;
    EXPECT_EQ(active(mm->KilitImg), c.level != 9);

    // The level just above the reached one is locked; the reached one starts.
    if (c.level < 9) {
      // Trying the locked level first proves that a refusal only logs and leaves the menu scene
      // active, so the next press still starts from the menu.
      mm->LevelciButton(c.level + 1);
      h.step(1);
      EXPECT_TRUE(d.log().contains("Level Kilitli"));
      EXPECT_EQ(d.activeSceneIndex(), kMainMenuSceneIndex);
    }
    // Clearing the counter makes the 1 expected below belong to this single button press.
    houseAds(d).clearCalls();
    mm->LevelciButton(c.level);
    h.step(1);
    EXPECT_EQ(d.activeSceneIndex(), kFirstTrainingSceneIndex + c.level);
    EXPECT_EQ(sf::prefs(d).getInt(prefkeys::EgitimSeciliLevel), c.level);
    EXPECT_EQ(houseAds(d).interstitialsShown(), 1);
    // The persistent menu object does not live on into the training level.
    h.step(2);
    EXPECT_EQ(d.find("MenuAll"), nullptr);
    EXPECT_FALSE(d.log().containsSubstring("_ReferencePoints"));
  }
}

TEST(MainMenu, OnlinePlayStaysLockedUntilTheLastTrainingLevel) {
  // Only exactly 9 opens online play; 10 is refused just like 0 and 8.
  for (const int level : {0, 8, 10, 9}) {
    sf::Harness h;
    sf::Device& d = addDevice(h);
    content::registerGameScenes(d);
    sf::prefs(d).setInt(prefkeys::EgitimLevel, level);
    enter(h, d, kMainMenuSceneIndex);
    auto* mb = d.findObjectOfType<MenuButtons>();
    ASSERT_NE(mb, nullptr);
    MenuManager& mm = *mb->menuManager;
    // Compared as a difference, so ads shown while the menu was starting do not matter.
    const int adsBefore = houseAds(d).interstitialsShown();
    mb->PlayOn();
    // At 0.75 s the ring is in a red phase for refused levels, while for level 9 the buttons are
    // already hidden but the fade still covers the change.
    h.stepSeconds(0.75);
    if (level != 9) {
      // The warning ring blinks red and ends black; nothing opens.
      EXPECT_EQ(mm.CircleUyari->color, (sf::Color{1, 0, 0, 1})) << level;
      h.stepSeconds(2.5);
      EXPECT_EQ(mm.CircleUyari->color, sf::Color::black());
      EXPECT_FALSE(active(mb->Creates[0]));
      EXPECT_TRUE(active(mm.OnlineBtn));
      EXPECT_EQ(houseAds(d).interstitialsShown(), adsBefore);
      continue;
    }
    EXPECT_FALSE(active(mm.OnlineBtn));
    EXPECT_FALSE(active(mm.EgitimBtn));
    EXPECT_EQ(houseAds(d).interstitialsShown(), adsBefore + 1);
    EXPECT_FALSE(active(mb->Creates[0]));  // behind the fade
    h.stepSeconds(0.4);
    for (const auto& o : mb->Creates) EXPECT_TRUE(active(o));
    // Back to the main buttons.
    mb->OffAll();
    // Closing takes time as well, so the main buttons are checked only after 1.2 s.
    h.stepSeconds(1.2);
    EXPECT_FALSE(active(mb->Creates[0]));
    EXPECT_TRUE(active(mm.OnlineBtn));
  }
}

// ---------------------------------------------------------------------------------------------
// Training levels

TEST(Training, NextButtonAdvancesTheCampaignKeys) {
  // `selected` is the level being played and `unlocked` the furthest one reached; they are
  // separate preferences.
  struct Case {
    int selected, unlocked;
    int loads;  // build index, -1 none
    int unlockedAfter;
    const char* logged;
  };
  // Finishing the furthest level 3 raises the unlocked level to 4. Replaying level 2 with 6
  // unlocked goes on to 3 and keeps 6. Selected 10 loads nothing and changes nothing.
  const Case cases[] = {
      {3, 3, 15, 4, "4"},
      {2, 6, 14, 6, "3"},
      {10, 10, -1, 10, "10"},
  };
  for (const Case& c : cases) {
    sf::Harness h;
    sf::Device& d = addDevice(h);
    content::registerGameScenes(d);
    sf::prefs(d).setInt(prefkeys::EgitimSeciliLevel, c.selected);
    sf::prefs(d).setInt(prefkeys::EgitimLevel, c.unlocked);
    // Level 10 has no scene of its own here, so the index is capped at 9 and that case starts in
    // the last training scene.
    enter(h, d, kFirstTrainingSceneIndex + std::min(c.selected, 9));
    const int before = d.activeSceneIndex();
    auto* lm = d.findObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    lm->NextButton();
    h.step(2);
    EXPECT_EQ(d.activeSceneIndex(), c.loads < 0 ? before : c.loads) << c.selected;
    EXPECT_EQ(sf::prefs(d).getInt(prefkeys::EgitimLevel), c.unlockedAfter);
    EXPECT_TRUE(d.log().contains(c.logged));
  }
}

// A level's task is its enemy: the level is cleared ("Herkesöldü", once) when the task is done,
// and the exit shows the panel without clearing it. Level 2's targets, with an exit added.
TEST(Training, FinishingTheTaskOrReachingTheExitWins) {
  sf::Harness h;
  sf::Device& d = addDevice(h);
  content::registerGameScenes(d);
  enter(h, d, kFirstTrainingSceneIndex + 1);
  auto* lm = d.findObjectOfType<LevelManager>();
  auto* targets = d.findObjectOfType<TrainingTargets>();
  ASSERT_TRUE(lm && targets);
  ASSERT_EQ(targets->total(), 3);
  sf::GameObject& touch = d.createObject("TouchControls");
  // The manager is given an object to hide, so the last check can see that winning turns the touch
  // controls off.
  lm->Mobilinput = &touch;
  sf::GameObject& exit = d.createObject("LevelExit");
  exit.transform().setPosition({0, 1, -20});
  exit.setLayer(2);
  // The box is centred on z = -20 and two units deep, so it spans -21 to -19; the walker's move
  // from -14 by -6 ends in its middle.
  exit.addComponent<sf::BoxCollider>(sf::Vec3{2, 2, 2}).setTrigger(true);
  exit.addComponent<LevelGec>();
  sf::GameObject& walker = d.createObject("Walker");
  walker.setTag("Player");
  walker.transform().setPosition({0, 0, -14});
  auto& mover = walker.addComponent<sf::CharacterController>(2.0f, 0.4f, sf::Vec3{0, 1, 0});
  h.step(3);
  EXPECT_FALSE(active(lm->WinPanel));

  // The exit shows the panel without clearing the level.
  mover.move({0, 0, -6});
  h.step(3);
  EXPECT_TRUE(active(lm->WinPanel));
  EXPECT_FALSE(lm->BolgeTemiz);
  // The panel and the touch controls are reset, so the checks after the targets can pass only if
  // clearing the level sets them again.
  lm->WinPanel->setActive(false);
  touch.setActive(true);

  // Each target struck falls; the last one clears the level.
  for (int i = 0; i < 3; ++i) {
    // Checked before each strike: the group counts as alive until the third target has fallen.
    EXPECT_TRUE(targets->isAlive()) << i;
    targets->strike(static_cast<size_t>(i));
    targets->strike(static_cast<size_t>(i));  // a second hit on a fallen target changes nothing
    h.step(2);
  }
  EXPECT_FALSE(targets->isAlive());
  h.step(3);
  // Counting the log line proves the clearing runs once, despite the doubled strikes and the extra
  // frames.
  EXPECT_EQ(d.log().count("Herkesöldü"), 1u);
  EXPECT_TRUE(lm->BolgeTemiz);
  EXPECT_TRUE(active(lm->WinPanel));
  EXPECT_FALSE(active(lm->Mobilinput));
}

// ---------------------------------------------------------------------------------------------
// Profile window

TEST(ProfileWindow, ArrowsStoreAtOnceAndCloseStoresOnlyWhatIsMissing) {
  sf::Harness h;
  sf::Device& d = addDevice(h);
  content::registerGameScenes(d);
  enter(h, d, kMainMenuSceneIndex);
  ConnectMenu* cm = d.find("MenuAll")->getComponent<ConnectMenu>();
  ASSERT_NE(cm, nullptr);
  auto& gui = sf::gui::GuiSystem::of(d);
  // On a 1000 x 562 screen this gives (350, 116). Button positions below are offsets from that
  // corner.
  const float wx = 1000 / 2 - 150, wy = 562 / 2 - 165;  // the window's top-left
  // Within this test the lambda hides the file's helper of the same name and finds a button by its
  // exact corner. It reads the latest repaint on every call, so results are not kept across
  // frames.
  auto buttonAt = [&](float x, float y) -> const sf::gui::WidgetRecord* {
    for (const auto* w : gui.repaint()->ofKind(sf::gui::WidgetKind::Button))
      if (w->rect.x == wx + x && w->rect.y == wy + y) return w;
    return nullptr;
  };
  cm->currentWindow = CurrentWindow::Profile;
  h.step(2);
  ASSERT_NE(buttonAt(50, 162), nullptr);
  EXPECT_FALSE(buttonAt(50, 162)->enabled);  // "English": no "<"
  EXPECT_TRUE(buttonAt(224, 162)->enabled);
  EXPECT_TRUE(buttonAt(90, 290)->enabled);    // the generated name can be saved

  for (int i = 0; i < 2; ++i) {
    // The extra 14 pixels move the click from the corner into the button: (350 + 224 + 14, 116 +
    // 162 + 14) is (588, 292).
    h.clickGui(d, {wx + 224 + 14, wy + 162 + 14});
    h.step(3);
  }
  EXPECT_EQ(cm->selectedLanguages, 2);
  EXPECT_EQ(sf::prefs(d).getInt(prefkeys::SelectedLanguages), 2);  // stored before any save

  // A name of spaces only must disable the save button.
  cm->tmpPlayerName = "   ";
  h.step(1);
  EXPECT_FALSE(buttonAt(90, 290)->enabled);

  ASSERT_FALSE(sf::prefs(d).hasKey(prefkeys::PlayerName));
  h.clickGui(d, {wx + 280 + 14, wy + 1 + 14});  // close
  h.step(3);
  EXPECT_EQ(cm->currentWindow, CurrentWindow::Main);
  // rfind with position 0 tests the start of the string: the stored name is a generated one and
  // not the blank text typed above.
  EXPECT_EQ(sf::prefs(d).getString(prefkeys::PlayerName).rfind("Gamer", 0), 0u);
  EXPECT_EQ(sf::prefs(d).getInt(prefkeys::SelectedLanguages), 2);
  EXPECT_TRUE(sf::prefs(d).hasKey(prefkeys::SelectedFrom));
}

TEST(MainMenu, SoundSwitchAndDragTurners) {
  sf::Harness h;
  sf::Device& d = addDevice(h);
  content::registerGameScenes(d);
  enter(h, d, kMainMenuSceneIndex);
  auto* mb = d.findObjectOfType<MenuButtons>();
  ASSERT_TRUE(mb && mb->Sound3);
  auto* bomb = mb->Sound3->getComponent<sf::AudioSource>();
  // Starting from 0.9 shows that switching the sound back on sets a fixed 0.5 and does not restore
  // the earlier volume.
  bomb->setVolume(0.9f);
  mb->FalseSounds();
  EXPECT_EQ(bomb->volume(), 0.0f);
  EXPECT_TRUE(active(mb->ButtonFalse));
  EXPECT_FALSE(active(mb->ButtonTrue));
  mb->TrueSounds();
  EXPECT_EQ(bomb->volume(), 0.5f);
  EXPECT_TRUE(active(mb->ButtonTrue));

  // A drag of +40 pixels on the left half turns the left display by -10 degrees only.
  sf::Transform& left = d.findObjectOfType<Fare>()->transform();
  sf::Transform* right = nullptr;
  // The search for Fare also returns FareT objects, so the cast picks out the right-hand display.
  for (auto* f : d.findObjectsOfType<Fare>())
    if (dynamic_cast<FareT*>(f)) right = &f->transform();
  ASSERT_NE(right, nullptr);
  d.input().queueTouch(0, sf::TouchPhase::Began, {100, 300});
  h.step(1);
  // Began and Moved go into separate frames, so the drag has an earlier position to be measured
  // from.
  d.input().queueTouch(0, sf::TouchPhase::Moved, {140, 300});
  h.step(1);
  d.input().queueTouch(0, sf::TouchPhase::Ended, {140, 300});
  h.step(1);
  // Forty pixels give -10 degrees, a quarter degree per pixel, read back as 350 because the angle
  // is reported from 0 to 360.
  EXPECT_NEAR(left.eulerAngles().y, 350.0f, 0.01f);
  EXPECT_NEAR(right->eulerAngles().y, 0.0f, 0.01f);
}

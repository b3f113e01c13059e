/*
 * Registers the game's scenes and builds the splash, loader and main menu ones. Registration reads
 * the map folder first, because the menu's builder captures the map names and the training
 * builders capture one of the documents. The builders run later, when a scene is loaded, so what
 * they need is held by value in their closures. Each builder creates its widgets, then hands them
 * to a behaviour's fields; for the menu, the button callbacks come last and call into the
 * ConnectMenu controller.
 */
#include "content/frontend/scenes.h"

#include "content/player/player_template.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "content/frontend/frontend_templates.h"
#include "content/frontend/main_menu_layout.h"
#include "content/frontend/map_preview.h"
#include "content/maps/map_loader.h"
#include "content/match/match_template.h"
#include "content/ui/game_skin.h"
#include "content/ui/pointer_shield.h"
#include "content/ui/rotate_notice.h"
#include "frontend/connect_menu.h"
#include "frontend/loader.h"
#include "frontend/localised_texts.h"
#include "frontend/profile_windows.h"
#include "frontend/splash_fade.h"
#include "content/training/training_levels.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "shared/gui_styles.h"
#include "shared/options_settings.h"
#include "shared/pref_keys.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

namespace {
// The canvas units that full-screen images cover. Centred elements follow from them: the 512 x 256
// logo sits at x = (1000 - 512) / 2 = 244 and y = (562 - 256) / 2 = 153.
constexpr float kW = 1000, kH = 562;
constexpr sf::Color kAccent = sf::Color::bytes(232, 170, 40, 255);

// Colours each pixel by itself, with later layers painted over earlier ones: sky disc, towers,
// ground, ring and ticks, band. Rows count downwards, so a smaller y is higher in the picture.
std::shared_ptr<sf::Picture> splashPicture() {
  // The studio emblem, painted in code: a dusk sky, a city skyline with one tower toppling
  // under an amber sight ring, and a band below.
  const int w = 512, h = 256;
  auto p = sf::Picture::make("splash_logo", w, h, sf::Color32{0, 0, 0, 0});
  const float cx = 256, cy = 118;
  auto inTower = [](float x, float y, float left, float right, float top, float lean) {
    // A tower standing on y = 200, leaning by `lean` (horizontal shift per unit of height).
    const float height = 200.0f - y;
    // The foot stays put and the top moves most. For the tower with left 240, right 268 and lean
    // 0.28, y = 100 is a height of 100 and a shift of 28, so it covers x from 268 to 296.
    const float shift = lean * height;
    return y <= 200.0f && y >= top && x >= left + shift && x <= right + shift;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling at the pixel's centre keeps the shapes symmetrical about the whole-numbered
      // centre point.
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const float d = std::hypot(fx - cx, fy - cy);
      sf::Color c(0, 0, 0, 0);
      if (d < 96.0f) {
        // 214 is the lowest point of the disc, 118 + 96, so the dusk colour is reached just at its
        // bottom edge.
        const float t = fy / 214.0f;
        c = sf::Color::lerp(sf::Color::bytes(44, 58, 84), sf::Color::bytes(196, 104, 52), t);
        // The last unit inside the radius fades out to smooth the edge: d = 95.25 gives an alpha
        // of 0.75.
        c.a = std::clamp(96.0f - d, 0.0f, 1.0f);
        const bool building = inTower(fx, fy, 176, 204, 132, 0) || inTower(fx, fy, 206, 226, 110, 0) ||
                              inTower(fx, fy, 286, 312, 120, 0) || inTower(fx, fy, 314, 336, 146, 0) ||
                              inTower(fx, fy, 240, 268, 70, 0.28f);
        // The silhouette keeps the sky's alpha, so towers and ground fade at the disc's edge too.
        if (building && fy < 200.0f) c = sf::Color(0.06f, 0.07f, 0.09f, c.a);
        if (fy >= 200.0f) c = sf::Color(0.06f, 0.07f, 0.09f, c.a);
      }
      // The sight ring and its ticks.
      const float ring = std::fabs(d - 100.0f);
      // Four short strokes on the axes through the centre, from 88 to 114 units out, so that they
      // cross the ring at 100.
      const bool tick = (std::fabs(fx - cx) < 2.0f || std::fabs(fy - cy) < 2.0f) && d > 88.0f && d < 114.0f;
      if (ring < 3.0f || tick) {
        // Solid up to 2 units either side of the radius of 100, then fading to nothing at 3: a
        // ring distance of 2.5 gives 0.5.
        const float a = tick ? 1.0f : std::clamp(3.0f - ring, 0.0f, 1.0f);
        c = sf::Color::lerp(c, sf::Color::bytes(240, 176, 48), a);
        c.a = std::max(c.a, a);
      }
      // The band under the emblem.
      if (fy > 226.0f && fy < 232.0f && fx > 96.0f && fx < 416.0f) c = sf::Color::bytes(240, 176, 48);
      p->setPixel(x, y, sf::Color32::from(c));
    }
  return p;
}

// The scene's captions in the player's language (a reader of its own: these scenes have no
// menu controller).
LocalisedTexts& sceneTexts(sf::Device& d) {
  sf::GameObject& o = d.createObject("SceneTexts");
  // Inactive while the two components are added, so that neither starts up before the other is on
  // the object.
  o.setActive(false);
  o.addComponent<xmlReader>();
  LocalisedTexts& t = o.addComponent<LocalisedTexts>();
  o.setActive(true);
  return t;
}

sf::canvas::Text* captionOf(sf::canvas::Button& b) { return b.gameObject().getComponentInChildren<sf::canvas::Text>(); }

}  // namespace

std::string trainingSceneName(int level) { return "Training" + std::to_string(level); }

// The order matters here: the map options are completed before the maps are registered with them,
// and the names that come back are needed for the main menu's builder.
std::vector<std::string> registerGameScenes(sf::Device& d) {
  shieldCanvasUnderGui(d);
  installRotateNotice(d);
  registerMatchControllerTemplate(d);
  registerFrontendTemplates(d);
  registerPlayerTemplate(d);

  const sf::maps::MapFolder folder = sf::maps::loadMapFolder(d.assets().root() / "maps");
  for (const auto& e : folder.errors) d.log().error("map skipped: " + e.toString());
  sf::maps::MapBuildOptions options;
  addPlayerMapComponents(options);  // ladders get their LadderScript
  std::vector<std::string> mapNames = sf::maps::registerMapScenes(d, folder.maps, kFirstMapBuildIndex, options);
  // Each map's pictures are drawn from its geometry the first time they are shown.
  for (const sf::maps::MapDocument& m : folder.maps) {
    // The generator keeps its own copy of the document, because the folder is gone when the
    // picture is first drawn. A name that is already registered is left as it is.
    if (!d.assets().has(mapPreviewName(m.scene)))
      d.assets().addGenerator(mapPreviewName(m.scene), [m] { return renderMapPreview(m, mapPreviewName(m.scene), 320, 180); });
    if (!d.assets().has(mapOverviewName(m.scene)))
      d.assets().addGenerator(mapOverviewName(m.scene), [m] { return renderMapPreview(m, mapOverviewName(m.scene), 240, 200); });
  }

  d.registerScene({kSplashSceneIndex, kSplashSceneName, [](sf::Device& dev) { buildSplashScene(dev); }});
  d.registerScene({kLoaderSceneIndex, kLoaderSceneName, [](sf::Device& dev) { buildLoaderScene(dev); }});
  // The names are copied into the builder, since the local list is returned to the caller before
  // the scene is built.
  d.registerScene({kMainMenuSceneIndex, kMainMenuSceneName,
                   [mapNames](sf::Device& dev) { buildMainMenuScene(dev, mapNames); }});
  // The training levels play on a shipped map (content/training).
  std::shared_ptr<const sf::maps::MapDocument> trainingMap;
  // Stays null when no map that was read has this scene name, and the level builders are then
  // given a null document. The training levels share one copy, which their closures keep alive.
  for (const sf::maps::MapDocument& m : folder.maps)
    if (m.scene == kTrainingMap) trainingMap = std::make_shared<const sf::maps::MapDocument>(m);
  for (int i = 0; i < kTrainingLevelCount; ++i)
    d.registerScene({kFirstTrainingSceneIndex + i, trainingSceneName(i),
                     [i, trainingMap](sf::Device& dev) { buildTrainingLevel(dev, i, trainingMap.get()); }});
  return mapNames;
}

void buildSplashScene(sf::Device& d) {
  // Registered here and not with the scenes, so the builder also works by itself; the test keeps a
  // second build from adding the generator again.
  if (!d.assets().has("splash_logo")) d.assets().addGenerator("splash_logo", splashPicture);
  sf::GameObject& canvas = sf::canvas::CanvasSystem::of(d).createCanvas("SplashCanvas");
  makeImage(d, canvas, "SplashBackground", sf::Color::black(), 0, 0, kW, kH).raycastTarget = false;
  sf::canvas::Image& logo = makeImage(d, canvas, "SplashImage", sf::Color::white(), 244, 153, 512, 256);
  logo.picture = d.assets().picture("splash_logo");
  logo.raycastTarget = false;

  sf::canvas::Image& panel = makeImage(d, canvas, "Internet", sf::Color::bytes(20, 24, 30, 235), 250, 160, 500, 240);
  sf::canvas::Text& error = makeText(d, panel.gameObject(), "Error1", "", 20, 120, 460, 80, 22);
  // Created before the retry button, whose callback captures the component.
  sf::GameObject& o = d.createObject("SplashFade");
  SplashFade& splash = o.addComponent<SplashFade>();
  sf::canvas::Button& retry =
      makeButton(d, panel.gameObject(), "RetryBtn", "RETRY", 175, 30, 150, 50, [&splash] { splash.Rstart(); });
  LocalisedTexts& texts = sceneTexts(d);
  texts.add(captionOf(retry), "ui_retry");
  // The message is set when the panel shows; in another language it is that language's.
  texts.add(&error, [&error](const xmlReader& r) -> std::string {
    // An empty message stays empty, so applying a language before the error is set does not fill
    // in the text early.
    return error.text.empty() ? std::string() : r.named("ui_no_internet");
  });
  splash.splashImage = &logo;
  splash.loadLevel = kLoaderSceneName;
  splash.Internet = &panel.gameObject();
  splash.Error1 = &error;
  panel.gameObject().setActive(false);
}

void buildLoaderScene(sf::Device& d) {
  sf::GameObject& canvas = sf::canvas::CanvasSystem::of(d).createCanvas("LoaderCanvas");
  makeImage(d, canvas, "LoaderBackground", sf::Color::black(), 0, 0, kW, kH).raycastTarget = false;
  // Fully transparent: it serves as the parent of the caption and the bar, so that both are shown
  // or hidden with one object.
  sf::canvas::Image& screen = makeImage(d, canvas, "LoadingScreen", sf::Color{0, 0, 0, 0}, 0, 0, kW, kH);
  screen.raycastTarget = false;
  sceneTexts(d).add(&makeText(d, screen.gameObject(), "LoadingText", "LOADING", 300, 300, 400, 50, 28), "ui_loading");
  sf::canvas::Image& track = makeImage(d, screen.gameObject(), "slider", sf::Color::bytes(58, 66, 80, 255), 200, 240,
                                       600, 16);
  auto& slider = track.gameObject().addComponent<sf::canvas::Slider>();
  // The slider is only a progress bar here, so the player must not be able to drag it.
  slider.interactable = false;
  sf::canvas::Image& fill = makeImage(d, track.gameObject(), "Fill", kAccent, 0, 0, 600, 16);
  fill.raycastTarget = false;
  slider.fillRect = &sf::canvas::rectOf(fill.gameObject());
  // Starts the bar empty without running the value listeners.
  slider.setValueWithoutNotify(0);
  screen.gameObject().setActive(false);

  sf::GameObject& o = d.createObject("levelLoader");
  levelLoader& loader = o.addComponent<levelLoader>();
  loader.LoadingScreen = &screen.gameObject();
  loader.slider = &slider;
  // A return from a failed join comes through here: the old menu controller goes.
  d.createObject("DeziziDozudov").addComponent<DeziziDozudov>();
}

// The layout is built first, then the controller, whose fields are filled from it, and the buttons
// are bound last. A widget added to the layout does nothing in the controller until it is copied
// over here.
void buildMainMenuScene(sf::Device& d, const std::vector<std::string>& mapNames) {
  addGuiStyles(d);
  MainMenuLayout L = buildMainMenuLayout(d);

  std::vector<AvailableMaps> maps;
  for (const auto& n : mapNames) {
    // Gives null for a name without a registered picture, so a caller may pass scenes that were
    // registered in some other way.
    auto picture = [&d](const std::string& name) { return d.assets().has(name) ? d.assets().picture(name) : nullptr; };
    maps.push_back(AvailableMaps{n, picture(mapPreviewName(n)), picture(mapOverviewName(n))});
  }
  ConnectMenu& cm = createConnectMenu(d, std::move(maps));
  cm.gameObject().setName("MenuAll");
  auto* audio = d.system<sf::AudioSystem>();
  cm.ClickSong = audio ? audio->clip("click") : nullptr;
  cm.Plays = L.plays;
  // Copies by index, so the controller needs at least as many entries as the layout has.
  for (size_t i = 0; i < L.mainMenus.size(); ++i) cm.MainMenus[i] = L.mainMenus[i];
  cm.RoomNames = L.roomNames;
  cm.NameInput = L.nameInput;
  cm.PlayerLimit = L.playerLimit;
  cm.MapText = L.mapText;
  cm.MapMapImage = L.mapMapImage;
  cm.MapName = L.mapName;
  cm.PriToogle = L.priToogle;
  cm.BotFillText = L.botFillText;
  cm.BotSkillRow = L.botSkillRow;
  cm.BotSkillText = L.botSkillText;
  cm.Loading = L.loading;
  cm.LoadingBack = L.loadingBack;
  cm.LoadingMenu = L.loadingMenu;
  cm.LoadinMapName = L.loadinMapName;
  cm.LoadinModInfo = L.loadinModInfo;
  cm.fadeImage = L.controllerFade;
  cm.windowBackdrop = L.windowBackdrop;
  installProfileWindows(cm);

  OptionsSettings& options = cm.gameObject().addComponent<OptionsSettings>();
  // The options window reaches the menu through these two callbacks: one puts the menu back on its
  // main window, the other lends it the menu's text reader. Both test their Ref first, so they do
  // nothing, or return null, once the controller is gone.
  options.menuOwner = {&cm,
                       [m = sf::Ref<ConnectMenu>(&cm)] {
                         if (m) m->currentWindow = CurrentWindow::Main;
                       },
                       [m = sf::Ref<ConnectMenu>(&cm)]() -> const xmlReader* { return m ? m->xml : nullptr; }};

  // The callbacks hold Refs and test them at each click, instead of keeping a reference to a
  // controller that may have been destroyed.
  const sf::Ref<ConnectMenu> ref(&cm);
  const sf::Ref<OptionsSettings> optionsRef(&options);
  // A button that the layout leaves null is passed over, so a menu without it can still be built.
  auto bind = [](sf::canvas::Button* b, std::function<void()> f) {
    if (b) b->addListener(std::move(f));
  };
  bind(L.roomListButton, [ref] { if (ref) ref->Looby(); });
  // No controller method stands behind this button, so the callback plays the click and switches
  // the window itself.
  bind(L.playAfterButton, [ref] {
    if (!ref) return;
    playClick(ref->thisAudioSource, ref->ClickSong);
    ref->currentWindow = CurrentWindow::PlayAfter;
  });
  bind(L.bombModeButton, [ref] { if (ref) ref->GameModeBomb(); });
  bind(L.teamModeButton, [ref] { if (ref) ref->GameModeTeam(); });
  bind(L.onlyOneButton, [ref] { if (ref) ref->GameModeOne(); });
  bind(L.playerLimitA, [ref] { if (ref) ref->PlayerLimitA(); });
  bind(L.playerLimitE, [ref] { if (ref) ref->PlayerLimitE(); });
  bind(L.mapA, [ref] { if (ref) ref->MapA(); });
  bind(L.mapE, [ref] { if (ref) ref->MapE(); });
  bind(L.connectButton, [ref] { if (ref) ref->fadeon(); });
  bind(L.botFillButton, [ref] { if (ref) ref->BotFill(); });
  bind(L.botSkillA, [ref] { if (ref) ref->BotSkillA(); });
  bind(L.botSkillE, [ref] { if (ref) ref->BotSkillE(); });
  if (L.priToogle) L.priToogle->onValueChanged.push_back([ref](bool) { if (ref) ref->PriRoomOnOf(); });
  // Captured as a plain pointer, so the layout has to supply it and it has to live as long as the
  // three buttons bound below.
  MenuButtons* mb = L.menuButtons;
  // Unlike Profile and Credits, which are chosen through currentWindow, the options are opened by
  // enabling their component, after the play menus and the lobby have been put away.
  bind(L.optionsButton, [ref, optionsRef, mb] {
    if (!ref || !optionsRef) return;
    mb->hidePlay();
    ref->LookLobyOffMenuOn();
    optionsRef->setEnabled(true);
  });
  bind(L.profileButton, [ref, mb] {
    if (!ref) return;
    mb->hidePlay();
    playClick(ref->thisAudioSource, ref->ClickSong);
    ref->currentWindow = CurrentWindow::Profile;
  });
  bind(L.creditsButton, [ref, mb] {
    if (!ref) return;
    mb->hidePlay();
    playClick(ref->thisAudioSource, ref->ClickSong);
    ref->currentWindow = CurrentWindow::Credits;
  });
}

}  // namespace sitefall::content

/*
 * Builds the main menu scene in code, on a canvas laid out for 1000 by 562 pixels, and wires its
 * buttons to the behaviours that react to them. Small helpers create one text, image or button
 * each, and buildMainMenuLayout calls them roughly from back to front, because later children of
 * the canvas lie over earlier ones. The two main behaviours are created before the panels, so
 * callbacks can capture them and their reference fields can be filled along the way. After that
 * the closed panels are hidden, captions are tied to language keys by element name, and the 3D
 * side is added. Buttons made without a callback are handed out through MainMenuLayout for the
 * caller to bind.
 */
#include "content/frontend/main_menu_layout.h"

#include "content/frontend/practice_layout.h"

#include <string>

#include "content/ui/canvas_layout.h"
#include "platform/audio/audio.h"
#include "frontend/localised_texts.h"
#include "platform/render/components.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

namespace {
// Element positions count from the parent's bottom left with y growing upwards: the title at y 470
// is near the top, the BACK buttons at y 30 near the bottom of their panels.
constexpr float kW = 1000, kH = 562;  // the menu is laid out for the fixed 1000-pixel display
constexpr sf::Color kPanel = sf::Color::bytes(20, 24, 30, 220);
constexpr sf::Color kButton = sf::Color::bytes(58, 66, 80, 255);
constexpr sf::Color kAccent = sf::Color::bytes(232, 170, 40, 255);
constexpr sf::Color kText = sf::Color::bytes(235, 235, 235, 255);

// Gives null when the device has no audio system, so the menu can still be built without sound.
sf::AudioClipRef clipOf(sf::Device& d, const char* name) {
  auto* audio = d.system<sf::AudioSystem>();
  return audio ? audio->clip(name) : nullptr;
}
}  // namespace

sf::Material plainMaterial(sf::Color color) {
  sf::Material m;
  m.color = color;
  return m;
}

// Text starts centred in the near-white menu colour. Callers that need something else change it
// through the returned reference, as the input fields do with black, left-aligned text.
sf::canvas::Text& makeText(sf::Device& device, sf::GameObject& parent, std::string name, std::string text, float x,
                           float y, float w, float h, int fontSize) {
  sf::GameObject& o = placeElement(device, parent, std::move(name), x, y, w, h);
  auto& t = o.addComponent<sf::canvas::Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = kText;
  t.alignment = sf::canvas::TextAnchor::MiddleCenter;
  // A caption covers its whole button, so it must not be a raycast target, or it would take the
  // press instead of the button's image.
  t.raycastTarget = false;
  return t;
}

// The image keeps its default raycastTarget, which buttons, toggles and input fields rely on to be
// pressed. Purely decorative images have to be switched off by the caller.
sf::canvas::Image& makeImage(sf::Device& device, sf::GameObject& parent, std::string name, sf::Color color, float x,
                             float y, float w, float h) {
  sf::GameObject& o = placeElement(device, parent, std::move(name), x, y, w, h);
  auto& img = o.addComponent<sf::canvas::Image>();
  img.color = color;
  return img;
}

// A vertical gradient, stretched over buttons and the backdrop (corners stay square, so any
// size stretches cleanly).
sf::PictureRef gradientPicture(sf::Device& device, const std::string& name, sf::Color top, sf::Color bottom,
                               sf::Color edge) {
  // The picture is cached in the device's assets under its name alone. A second call with the same
  // name gets the first picture back, whatever colours it passes, so a new colour scheme needs a
  // new name.
  if (!device.assets().has(name)) {
    auto p = sf::Picture::make(name, 4, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 4; ++x) {
        // Row 0 gets exactly `top` and row 63 exactly `bottom`, hence the division by 63 and not
        // 64. For the buttons red runs from 74 down to 40.
        sf::Color c = sf::Color::lerp(top, bottom, static_cast<float>(y) / 63.0f);
        if ((y == 0 || y == 63) && edge.a > 0) c = edge;  // a clear edge means none
        p->setPixel(x, y, sf::Color32::from(c));
      }
    device.assets().add(p);
  }
  return device.assets().picture(name);
}

sf::canvas::Button& makeButton(sf::Device& device, sf::GameObject& parent, std::string name, std::string caption,
                               float x, float y, float w, float h, std::function<void()> onClick) {
  // `name` is copied here, not moved, because the caption's name is still built from it below.
  sf::canvas::Image& img = makeImage(device, parent, name, sf::Color::white(), x, y, w, h);
  // All buttons share the one "menu_button" picture. It is generated by the first button and
  // looked up by the later ones.
  img.picture = gradientPicture(device, "menu_button", sf::Color::bytes(74, 84, 100), sf::Color::bytes(40, 46, 58),
                                sf::Color::bytes(110, 122, 140));
  auto& b = img.gameObject().addComponent<sf::canvas::Button>();
  b.targetGraphic = &img;
  // Without a callback no listener is added, so the button does nothing until somebody binds it
  // through the returned reference.
  if (onClick) b.addListener(std::move(onClick));
  // The caption child is called the button's name plus "Text", so "OnlineBtn" gets
  // "OnlineBtnText". The language table in buildMainMenuLayout finds captions by this rule.
  makeText(device, img.gameObject(), name + "Text", std::move(caption), 0, 0, w, h, 16);
  return b;
}

// The pointers in the result do not own anything; the objects belong to the device's scene. Stored
// callbacks capture the behaviours, the device or a loop index, but never L, which is a local
// returned by value: a reference to it would dangle once this function ends.
MainMenuLayout buildMainMenuLayout(sf::Device& d) {
  MainMenuLayout L;
  auto& cs = sf::canvas::CanvasSystem::of(d);
  sf::GameObject& canvas = cs.createCanvas("MenuCanvas");
  L.canvas = &canvas;

  const sf::AudioClipRef click = clipOf(d, "click");

  // The backdrop: dusk over the city.
  sf::canvas::Image& backdrop = makeImage(d, canvas, "Background", sf::Color::white(), 0, 0, kW, kH);
  backdrop.picture = gradientPicture(d, "menu_backdrop", sf::Color::bytes(16, 22, 36), sf::Color::bytes(74, 46, 36),
                                     sf::Color::clear());
  backdrop.raycastTarget = false;
  makeText(d, canvas, "Title", "SITEFALL", 300, 470, 400, 60, 40).color = kAccent;

  // The behaviours come first so their references can be filled while the layout grows.
  sf::GameObject& managerObject = d.createObject("MenuManager");
  MenuManager& mm = managerObject.addComponent<MenuManager>();
  L.menuManager = &mm;
  sf::GameObject& buttonsObject = d.createObject("MenuButtons");
  auto& buttonsAudio = buttonsObject.addComponent<sf::AudioSource>();
  // Interface sounds are not placed in the 3D scene, so their loudness does not depend on where
  // the listener stands.
  buttonsAudio.setSpatial(false);
  MenuButtons& mb = buttonsObject.addComponent<MenuButtons>();
  mb.ClickSong = click;
  mb.menuManager = &mm;
  L.menuButtons = &mb;

  // Training and online buttons, the campaign circle and the locks.
  sf::GameObject& plays = placeElement(d, canvas, "Plays", 0, 0, kW, kH);
  L.plays = &plays;
  sf::canvas::Image& egitimImg = makeImage(d, plays, "EgitimBtn", kButton, 120, 250, 260, 70);
  auto& egitimToggle = egitimImg.gameObject().addComponent<sf::canvas::Toggle>();
  // The state is set without notifying and before the listener is added, so building the menu
  // cannot trigger EgitimButton.
  egitimToggle.setIsOnWithoutNotify(false);
  // The new value is ignored: switching the toggle on and switching it off both run EgitimButton.
  egitimToggle.onValueChanged.push_back([&mm](bool) { mm.EgitimButton(); });
  makeText(d, egitimImg.gameObject(), "EgitimText", "TRAINING", 0, 0, 260, 70, 22);
  mm.EgitimToggle = &egitimToggle;
  mm.EgitimBtn = &egitimImg.gameObject();
  mm.LevelAnimator1 = &egitimImg.gameObject().addComponent<MenuAnimator>();

  sf::canvas::Button& online = makeButton(d, plays, "OnlineBtn", "ONLINE", 620, 250, 260, 70, [&mb] { mb.PlayOn(); });
  sf::GameObject& onlineObject = online.gameObject();
  mm.OnlineBtn = &onlineObject;
  // The black disc is 60 pixels wide and starts 5 pixels left of and below the 50-pixel circle
  // made next, so it shows as a 5-pixel rim around it. The disc has to be created first to lie
  // behind.
  sf::canvas::Image& ring = makeImage(d, onlineObject, "CircleUyari", sf::Color::black(), 190, 5, 60, 60);
  // The marks on the online button let presses through, so the button also reacts where they cover
  // it.
  ring.raycastTarget = false;
  mm.CircleUyari = &ring;
  sf::canvas::Image& circle = makeImage(d, onlineObject, "CampCircle", kAccent, 195, 10, 50, 50);
  circle.type = sf::canvas::Image::Type::Filled;
  circle.fillMethod = sf::canvas::Image::FillMethod::Radial360;
  circle.fillOrigin = 2;
  circle.raycastTarget = false;
  mm.CampCircle = &circle;
  mm.CampText = &makeText(d, onlineObject, "CampText", "0%", 195, 10, 50, 50, 14);
  sf::canvas::Image& lock = makeImage(d, onlineObject, "KilitImg", sf::Color::bytes(200, 60, 60, 255), 10, 20, 30, 30);
  lock.raycastTarget = false;
  mm.KilitImg = &lock.gameObject();

  // The training panel: level buttons 0..9, with a lock mark on 1..9.
  sf::canvas::Image& panel = makeImage(d, canvas, "EgitimPanel", kPanel, 120, 60, 760, 170);
  // This panel is not among the objects hidden at the end of the build; MenuManager gets both the
  // panel and its animator.
  mm.EgitimPanel = &panel.gameObject();
  mm.LevelAnimator = &panel.gameObject().addComponent<MenuAnimator>();
  for (int i = 0; i < 10; ++i) {
    // Two rows of five, the first one on top. Button 7, for example, has column 2 and so x = 20 +
    // 2 * 148 = 316, in the lower row at y 20. The last column ends at 612 + 130 = 742, inside the
    // panel's 760.
    const float x = 20.0f + static_cast<float>(i % 5) * 148.0f;
    const float y = i < 5 ? 95.0f : 20.0f;
    // Names and callbacks count from 0 but captions from 1: "Level0" shows "LEVEL 1" and calls
    // LevelciButton(0). The index is captured by value because the loop variable is gone when the
    // button is pressed.
    sf::canvas::Button& b = makeButton(d, panel.gameObject(), "Level" + std::to_string(i), "LEVEL " + std::to_string(i + 1),
                                       x, y, 130, 55, [&mm, i] { mm.LevelciButton(i); });
    L.levelButtons[static_cast<size_t>(i)] = &b;
    if (i > 0) {
      sf::canvas::Image& mark = makeImage(d, b.gameObject(), "Kilit" + std::to_string(i),
                                          sf::Color::bytes(200, 60, 60, 230), 100, 30, 22, 22);
      mark.raycastTarget = false;
      // The first level has no lock, so the slots are shifted by one: the mark of button 1 is in
      // slot 0 and that of button 9 in slot 8.
      mm.Kilitler[static_cast<size_t>(i - 1)] = &mark.gameObject();
    }
  }

  // The play panel (8 objects: the panel and seven of its children).
  sf::canvas::Image& createsPanel = makeImage(d, canvas, "CreatesPanel", kPanel, 250, 70, 500, 380);
  sf::GameObject& cp = createsPanel.gameObject();
  // Slot 0 is the panel itself and the others are its children. Each entry is switched off
  // separately below, so activating the panel alone would show it empty; the whole array has to be
  // activated.
  mb.Creates[0] = &cp;
  mb.Creates[1] = &makeText(d, cp, "CreatesTitle", "PLAY ONLINE", 0, 330, 500, 40, 24).gameObject();
  mb.Creates[2] = &makeText(d, cp, "NameCaption", "NAME", 30, 280, 120, 30).gameObject();
  {
    sf::canvas::Image& field = makeImage(d, cp, "NameInput", sf::Color::bytes(240, 240, 240, 255), 160, 280, 300, 32);
    auto& input = field.gameObject().addComponent<sf::canvas::InputField>();
    input.characterLimit = 13;
    // The typed text is 288 wide in a 300-pixel field and starts at 6, which leaves 6 pixels free
    // on either side. It has to be black because the field is nearly white, like the default text
    // colour.
    sf::canvas::Text& t = makeText(d, field.gameObject(), "NameInputText", "", 6, 0, 288, 32);
    t.color = sf::Color::black();
    t.alignment = sf::canvas::TextAnchor::MiddleLeft;
    input.textComponent = &t;
    L.nameInput = &input;
    mb.Creates[3] = &field.gameObject();
  }
  L.roomListButton = &makeButton(d, cp, "RoomListBtn", "ROOM LIST", 30, 210, 210, 50);
  mb.Creates[4] = &L.roomListButton->gameObject();
  mb.Creates[5] = &makeButton(d, cp, "CreateBtn", "CREATE ROOM", 260, 210, 210, 50, [&mb] { mb.CreatesLobi(); }).gameObject();
  L.playAfterButton = &makeButton(d, cp, "PlayMenuBtn", "QUICK PLAY", 30, 140, 440, 50);
  mb.Creates[6] = &L.playAfterButton->gameObject();
  mb.Creates[7] = &makeButton(d, cp, "BackBtn", "BACK", 30, 30, 200, 45, [&mb] { mb.OffAll(); }).gameObject();

  // The lobby panel: choose the creation mode (4 objects).
  sf::canvas::Image& lobbyPanel = makeImage(d, canvas, "LobbyPanel", kPanel, 250, 70, 500, 380);
  sf::GameObject& lp = lobbyPanel.gameObject();
  mb.Loobys[0] = &lp;
  L.bombModeButton = &makeButton(d, lp, "BombModeBtn", "BOMB MODE", 100, 270, 300, 55, [&mb] { mb.CreaterBombMode(); });
  L.teamModeButton = &makeButton(d, lp, "TeamModeBtn", "TEAM MODE", 100, 195, 300, 55, [&mb] { mb.CreaterTeamMode(); });
  L.onlyOneButton = &makeButton(d, lp, "OnlyOneBtn", "ONLY ONE", 100, 120, 300, 55, [&mb] { mb.CreaterOnlyOne(); });
  mb.Loobys[1] = &L.bombModeButton->gameObject();
  mb.Loobys[2] = &L.teamModeButton->gameObject();
  mb.Loobys[3] = &L.onlyOneButton->gameObject();
  // Not an entry of Loobys, so this button is never switched off by itself; it appears and
  // disappears with the panel.
  makeButton(d, lp, "LobbyBackBtn", "BACK", 30, 30, 200, 45, [&mb] { mb.OffAll(); });

  // The room-creation panel (15 objects).
  sf::canvas::Image& createPanel = makeImage(d, canvas, "CreateRoomPanel", kPanel, 200, 30, 600, 430);
  sf::GameObject& rp = createPanel.gameObject();
  // k counts the slots as they are filled, so the order of the statements decides which element
  // gets which index. Adding or removing an entry moves the ones after it, and the total has to
  // stay equal to the array's size.
  size_t k = 0;
  mb.CreateRoom[k++] = &rp;
  sf::canvas::Text& modeText = makeText(d, rp, "ModeTex", "", 0, 390, 600, 40, 24);
  modeText.color = kAccent;
  mb.ModeTex = &modeText;
  mb.CreateRoom[k++] = &modeText.gameObject();
  mb.CreateRoom[k++] = &makeText(d, rp, "RoomNameCaption", "ROOM", 30, 340, 120, 30).gameObject();
  {
    sf::canvas::Image& field = makeImage(d, rp, "RoomNames", sf::Color::bytes(240, 240, 240, 255), 160, 340, 300, 32);
    auto& input = field.gameObject().addComponent<sf::canvas::InputField>();
    input.characterLimit = 20;
    sf::canvas::Text& t = makeText(d, field.gameObject(), "RoomNamesText", "", 6, 0, 288, 32);
    t.color = sf::Color::black();
    t.alignment = sf::canvas::TextAnchor::MiddleLeft;
    input.textComponent = &t;
    L.roomNames = &input;
    mb.CreateRoom[k++] = &field.gameObject();
  }
  mb.CreateRoom[k++] = &makeText(d, rp, "PlayerLimitCaption", "PLAYERS", 30, 285, 120, 30).gameObject();
  // "<" lowers (PlayerLimitE), ">" raises (PlayerLimitA); the same for the map below.
  L.playerLimitE = &makeButton(d, rp, "PlayerLimitE", "<", 160, 285, 40, 32);
  mb.CreateRoom[k++] = &L.playerLimitE->gameObject();
  L.playerLimit = &makeText(d, rp, "PlayerLimit", "8", 210, 285, 80, 32);
  mb.CreateRoom[k++] = &L.playerLimit->gameObject();
  L.playerLimitA = &makeButton(d, rp, "PlayerLimitA", ">", 300, 285, 40, 32);
  mb.CreateRoom[k++] = &L.playerLimitA->gameObject();
  mb.CreateRoom[k++] = &makeText(d, rp, "MapCaption", "MAP", 30, 230, 120, 30).gameObject();
  L.mapE = &makeButton(d, rp, "MapE", "<", 160, 150, 40, 32);
  mb.CreateRoom[k++] = &L.mapE->gameObject();
  // An image in spite of its name: it holds the map's picture. It covers y 120 to 232, and the
  // map's name stands just above it at 236.
  L.mapText = &makeImage(d, rp, "MapText", sf::Color::white(), 210, 120, 200, 112);
  L.mapText->raycastTarget = false;
  mb.CreateRoom[k++] = &L.mapText->gameObject();
  L.mapName = &makeText(d, rp, "MapName", "", 210, 236, 200, 28);
  mb.CreateRoom[k++] = &L.mapName->gameObject();
  L.mapA = &makeButton(d, rp, "MapA", ">", 420, 150, 40, 32);
  mb.CreateRoom[k++] = &L.mapA->gameObject();
  {
    sf::canvas::Image& box = makeImage(d, rp, "PriToogle", kButton, 30, 80, 28, 28);
    auto& toggle = box.gameObject().addComponent<sf::canvas::Toggle>();
    // No listener is added here; the switch's state is available through L.priToogle.
    toggle.setIsOnWithoutNotify(false);
    sf::canvas::Image& check = makeImage(d, box.gameObject(), "PriCheck", kAccent, 6, 6, 16, 16);
    check.raycastTarget = false;
    toggle.graphic = &check;
    // The caption belongs to the panel and not to the box, so pressing the word does not flip the
    // toggle. Like the bot controls below, it is not in CreateRoom and simply follows the panel.
    makeText(d, rp, "PriCaption", "PRIVATE", 62, 78, 120, 32);
    L.priToogle = &toggle;
    mb.CreateRoom[k++] = &box.gameObject();
  }
  // Bots in the room's empty seats, as the create window offers them: the switch, and under it
  // their skill while it is on (captions from the menu controller).
  L.botFillButton = &makeButton(d, rp, "BotFillBtn", "BOTS: OFF", 425, 285, 167, 32);
  // The button's only text is the caption child added by makeButton, so the search finds exactly
  // that.
  L.botFillText = L.botFillButton->gameObject().getComponentInChildren<sf::canvas::Text>();
  {
    // The three skill elements share a parent, so the row can be hidden in one call. They fill its
    // 167 pixels: 0 to 32, 34 to 133 and 135 to 167.
    sf::GameObject& row = placeElement(d, rp, "BotSkillRow", 425, 245, 167, 32);
    L.botSkillRow = &row;
    L.botSkillE = &makeButton(d, row, "BotSkillE", "<", 0, 0, 32, 32);
    L.botSkillText = &makeText(d, row, "BotSkill", "NORMAL", 34, 0, 99, 32, 15);
    L.botSkillA = &makeButton(d, row, "BotSkillA", ">", 135, 0, 32, 32);
  }
  L.connectButton = &makeButton(d, rp, "ConnectBtn", "CREATE", 380, 30, 190, 50);
  mb.CreateRoom[k++] = &L.connectButton->gameObject();
  makeButton(d, rp, "CreateBackBtn", "BACK", 30, 30, 190, 45, [&mb] { mb.BackLooby(); });
  // This note is a child of the canvas and not of a panel, so hiding a panel does not hide it.
  // That is why it is listed separately in mainMenus and in the starting state.
  mb.OnlyOneText = &makeText(d, canvas, "OnlyOneText", "Free for all: every player for himself.", 200, 10, 600, 28).gameObject();

  // The menu controller's window hides these four when the room browser closes.
  L.mainMenus = {&cp, &lp, &rp, mb.OnlyOneText.get()};

  // Sound switch, information panel, options/profile/credits.
  mb.ButtonTrue = &makeButton(d, canvas, "ButtonTrue", "SOUND ON", 20, 500, 130, 40, [&mb] { mb.FalseSounds(); }).gameObject();
  mb.ButtonFalse = &makeButton(d, canvas, "ButtonFalse", "SOUND OFF", 20, 500, 130, 40, [&mb] { mb.TrueSounds(); }).gameObject();
  mb.InfoOnn = &makeButton(d, canvas, "InfoOnn", "INFO", 160, 500, 90, 40, [&mb] { mb.InfoOn(); }).gameObject();
  mb.InfoOfff = &makeButton(d, canvas, "InfoOfff", "CLOSE INFO", 160, 500, 90, 40, [&mb] { mb.InfoOff(); }).gameObject();
  {
    sf::canvas::Image& info = makeImage(d, canvas, "Info", kPanel, 260, 120, 480, 300);
    makeText(d, info.gameObject(), "InfoText",
             "Play the ten training levels first: reaching the last one opens online play.", 20, 20, 440, 260, 18);
    mb.Info = &info.gameObject();
  }
  L.optionsButton = &makeButton(d, canvas, "OptionsBtn", "OPTIONS", 850, 500, 130, 40);
  L.profileButton = &makeButton(d, canvas, "ProfileBtn", "PROFILE", 710, 500, 130, 40);
  L.creditsButton = &makeButton(d, canvas, "CreditsBtn", "CREDITS", 850, 450, 130, 40);
  // A desktop game can be closed from its menu; a phone closes apps its own way.
  if (!d.input().touchSupported())
    L.quitButton = &makeButton(d, canvas, "QuitBtn", "QUIT", 710, 450, 130, 40, [&d] { requestQuit(d); });
  mb.Play = &makeButton(d, canvas, "Play", "TAP TO PLAY", 350, 150, 300, 60, [&mb] { mb.PlayLoff(); }).gameObject();

  // Under the menu controller's windows: dims the canvas menu and takes the presses meant for it.
  L.windowBackdrop = &makeImage(d, canvas, "WindowBackdrop", sf::Color{0.02f, 0.03f, 0.05f, 0.92f}, 0, 0, kW, kH).gameObject();

  // The loading screen of the menu controller.
  {
    // The full-size background stays a raycast target, so while the loading screen is shown it
    // takes the presses meant for the menu behind it.
    sf::canvas::Image& back = makeImage(d, canvas, "LoadingMenu", sf::Color::bytes(10, 10, 10, 255), 0, 0, kW, kH);
    sf::GameObject& lm = back.gameObject();
    L.loadingMenu = &lm;
    L.loadingBack = &makeImage(d, lm, "LoadingBack", sf::Color::white(), 0, 0, kW, kH);
    L.loadingBack->raycastTarget = false;
    L.mapMapImage = &makeImage(d, lm, "MapMapImage", sf::Color::white(), 700, 300, 240, 200);
    L.mapMapImage->raycastTarget = false;
    // The map's name over its settings lines, left of the overview picture.
    L.loadinMapName = &makeText(d, lm, "LoadinMapName", "", 60, 300, 560, 50, 28);
    L.loadinMapName->alignment = sf::canvas::TextAnchor::MiddleLeft;
    L.loadinModInfo = &makeText(d, lm, "LoadinModInfo", "", 60, 60, 560, 230, 16);
    L.loadinModInfo->alignment = sf::canvas::TextAnchor::UpperLeft;
    // The bar starts with no width and is invisible until its rectangle is widened through
    // L.loading.
    sf::canvas::Image& bar = makeImage(d, lm, "Loading", kAccent, 60, 40, 0, 7.5f);
    bar.raycastTarget = false;
    L.loading = &bar;
  }

  // Fade overlays, on top of everything; they never take touches.
  auto overlay = [&](const char* name) {
    // Alpha 0 makes the overlay invisible at first. It covers the entire menu, so as a raycast
    // target it would swallow every press even while nothing of it can be seen.
    sf::canvas::Image& img = makeImage(d, canvas, name, sf::Color{0, 0, 0, 0}, 0, 0, kW, kH);
    img.raycastTarget = false;
    return &img;
  };
  L.controllerFade = overlay("MenuFade");
  mb.fadeImage = overlay("ButtonsFade");
  sf::GameObject& fadeObject = d.createObject("FadeManager");
  FadeManager& fm = fadeObject.addComponent<FadeManager>();
  fm.fadeImage = overlay("ManagerFade");
  L.fadeManager = &fm;

  // Starting state: only the main buttons (and the title-screen button) show.
  for (auto* o : {&cp, &lp, &rp, mb.OnlyOneText.get(), mb.Info.get(), mb.InfoOfff.get(), mb.ButtonFalse.get(),
                  L.loadingMenu, L.windowBackdrop})
    o->setActive(false);
  // These loops use every slot without a check, so each one must have been filled above. The
  // panels in slot 0 are already inactive by now, and switching them off again changes nothing.
  for (auto& c : mb.Creates) c->setActive(false);
  for (auto& c : mb.Loobys) c->setActive(false);
  for (auto& c : mb.CreateRoom) c->setActive(false);

  // The online button's notice while it is locked.
  {
    sf::canvas::Text& notice =
        makeText(d, plays, "OnlineLocked", "Finish the training to play online", 660, 180, 300, 66, 14);
    notice.color = kAccent;
    mm.LockedNotice = &notice.gameObject();
  }

  // Every caption in the player's language.
  {
    sf::GameObject& o = d.createObject("MenuTexts");
    // The object stays inactive until both components are on it, so neither wakes up before the
    // other is there.
    o.setActive(false);
    o.addComponent<xmlReader>();
    LocalisedTexts& t = o.addComponent<LocalisedTexts>();
    o.setActive(true);
    L.texts = &t;
    // Gives null when no element has that name or when it has no text. "QuitBtnText" is such a
    // case on touch devices, where add receives a null text.
    auto caption = [](sf::GameObject& root, const std::string& name) -> sf::canvas::Text* {
      sf::GameObject* e = sf::canvas::findElement(root, name);
      return e ? e->getComponent<sf::canvas::Text>() : nullptr;
    };
    // Pairs of element name and language key. The names have to match those used above: after
    // renaming a button its entry finds nothing, and the caption keeps the English text it was
    // built with. "OnlyOneBtnText" is the button's caption, "OnlyOneText" the note about the mode.
    const std::pair<const char*, const char*> keyed[] = {
        {"EgitimText", "ui_training"},       {"OnlineBtnText", "ui_online"},
        {"CreatesTitle", "ui_play_online"},  {"NameCaption", "ui_name"},
        {"RoomListBtnText", "ui_room_list"}, {"CreateBtnText", "ui_create_room"},
        {"PlayMenuBtnText", "ui_quick_play"}, {"BackBtnText", "ui_back"},
        {"BombModeBtnText", "ui_bomb_mode"}, {"TeamModeBtnText", "ui_team_mode"},
        {"OnlyOneBtnText", "ui_only_one"},   {"LobbyBackBtnText", "ui_back"},
        {"RoomNameCaption", "ui_room"},      {"PlayerLimitCaption", "ui_players"},
        {"MapCaption", "ui_map"},            {"PriCaption", "ui_private"},
        {"ConnectBtnText", "ui_create"},     {"CreateBackBtnText", "ui_back"},
        {"OnlyOneText", "ui_only_one_note"}, {"ButtonTrueText", "ui_sound_on"},
        {"ButtonFalseText", "ui_sound_off"}, {"InfoOnnText", "ui_info"},
        {"InfoOfffText", "ui_close_info"},   {"InfoText", "ui_info_text"},
        {"OptionsBtnText", "ui_options"},    {"ProfileBtnText", "ui_profile"},
        {"CreditsBtnText", "ui_credits"},    {"QuitBtnText", "ui_quit"},
        {"PlayText", "ui_tap_to_play"},
    };
    for (const auto& [name, key] : keyed) t.add(caption(canvas, name), key);
    // The extra function supplies the number that goes with the shared key: "Level7Text" uses
    // "ui_level" with "8".
    for (int i = 0; i < 10; ++i)
      t.add(caption(canvas, "Level" + std::to_string(i) + "Text"), "ui_level", [i] { return std::to_string(i + 1); });
    // The progress is read from the preferences each time the function runs, not once while
    // building, so it can follow the player's training.
    t.add(caption(canvas, "OnlineLocked"), "ui_online_locked",
          [&d] { return MenuManager::progressText(sf::prefs(d).getInt(prefkeys::EgitimLevel)); });
    // The creation panel's title names the mode chosen in the lobby.
    t.add(&modeText, [&mb](const xmlReader& r) -> std::string {
      if (mb.Mode == "BOMB MODE") return r.named("ui_bomb_mode");
      if (mb.Mode == "TEAM MODE") return r.named("ui_team_mode");
      if (mb.Mode == "ONLY ONE") return r.named("ui_only_one");
      return {};
    });
  }

  // What the built-in room service means for others on the network, and its switch.
  {
    sf::GameObject& row = placeElement(d, canvas, "ServiceNotice", 0, 0, kW, 40);
    sf::canvas::Text& line = makeText(d, row, "ServiceNoticeText", "", 20, 8, 660, 26, 13);
    line.alignment = sf::canvas::TextAnchor::MiddleLeft;
    // The behaviour sits on an object of its own, apart from the row of the same name, so it stays
    // active while the row is hidden.
    sf::GameObject& o = d.createObject("ServiceNotice");
    o.addComponent<sf::AudioSource>().setSpatial(false);
    ServiceNotice& sn = o.addComponent<ServiceNotice>();
    sf::canvas::Button& toggle =
        makeButton(d, row, "ServiceSwitch", "KEEP IT LOCAL", 700, 6, 190, 30, [&sn] { sn.Toggle(); });
    sn.root = &row;
    sn.notice = &line;
    sn.switchCaption = toggle.gameObject().getComponentInChildren<sf::canvas::Text>();
    sn.reader = L.texts ? L.texts->reader : sf::Ref<xmlReader>{};
    // The two overlap: the creation panel reaches right to x 800 and down to y 30, while the
    // switch covers x 700 to 890 and y 6 to 36.
    sn.hideWhileActive = &rp;
    sn.ClickSong = click;
    row.setActive(false);
    // Under the windows' backdrop like the rest of the menu.
    row.transform().setSiblingIndex(L.windowBackdrop->transform().siblingIndex());
  }

  // The 3D side: the ambient sources, the bomb light and the turnable display objects.
  auto ambient = [&](const char* name, const char* tag, const char* clip, float volume) {
    sf::GameObject& o = d.createObject(name);
    o.setTag(tag);
    auto& a = o.addComponent<sf::AudioSource>();
    // The clip is null without an audio system. Only clip, looping and volume are set here;
    // nothing in this helper starts the sound.
    a.setClip(clipOf(d, clip));
    a.setLoop(true);
    a.setVolume(volume);
    return &a;
  };
  ambient("AmbientDust2", "Dust2", "thunder", 0.6f);
  ambient("AmbientCar", "car", "step_1", 0.3f);
  ambient("AmbientBomb", "c4bip", "bomb_beep", 0.5f);

  sf::GameObject& c4 = d.createObject("C4Point");
  c4.transform().setPosition({0, 1, 3});
  auto& light = c4.addComponent<sf::Light>(sf::LightType::Point);
  light.color = sf::Color{1, 0.1f, 0.1f, 1};
  // With range 0 the light reaches nothing, so the scene stays unlit by it until the range is
  // raised.
  light.range = 0;
  sf::GameObject& c4Menu = d.createObject("C4Menu");
  c4Menu.addComponent<sf::AudioSource>();
  c4Menu.addComponent<C4Menu>().pip = clipOf(d, "bomb_beep");

  sf::GameObject& cameraObject = d.createObject("MenuCamera");
  // The two display boxes stand 6 units further along z, 1.5 to the left and right of the camera's
  // axis.
  cameraObject.transform().setPosition({0, 1.5f, -4});
  cameraObject.addComponent<sf::Camera>();
  cameraObject.addComponent<sf::AudioListener>();
  sf::GameObject& display = d.createObject("MenuDisplay");
  display.transform().setPosition({-1.5f, 0.5f, 2});
  display.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, plainMaterial(kAccent));
  display.addComponent<Fare>();
  sf::GameObject& displayT = d.createObject("MenuDisplayT");
  displayT.transform().setPosition({1.5f, 0.5f, 2});
  displayT.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, plainMaterial(kButton));
  displayT.addComponent<FareT>();
  // Called last, when the canvas, the panels and the behaviours in L are in place.
  buildPracticeLayout(d, L);
  return L;
}

}  // namespace sitefall::content

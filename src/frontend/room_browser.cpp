// The immediate-mode windows of the menu controller: the play menu, the room browser (list and
// create form), the searching screen and the two failure windows, the join-by-name window, and
// the frames of the profile, credits and information windows.

#include "frontend/connect_menu.h"
#include "frontend/localised_texts.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_system.h"
#include "platform/text/rich_text.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
using sf::Rect;
using sf::gui::Gui;
using namespace sf::gui;  // layout options

// Local to this file. profile_windows.h declares a function with the same name and signature in
// sitefall, so including it here would make the call in RoomNameWhat ambiguous.
bool hasNonSpace(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }
}  // namespace

// Picks what to draw from loadingMap and currentWindow. The skin is set on each pass before
// anything is drawn. While a map loads, the error window is the only one that can appear, and the
// return keeps the menu windows away whatever currentWindow says.
void ConnectMenu::onGui() {
  Gui& gui = sf::gui::guiOf(device());
  gui.setSkin(settings(device()).styles.guiSkin);
  // Only the main menu shows the controller's windows: after a failure the old controller lives
  // on through the loader, and the message waits for the new one.
  if (failed_ || device().activeSceneIndex() != 2) return;
  if (loadingMap) {
    // A failure brought the player back here: say what went wrong until it is dismissed.
    // (While a join runs the message is an old one and the loading screen is in charge.)
    if (showsError()) {
      // The halving is done on integers, so the centre falls on a whole pixel: a width of 1365
      // gives 682. The offsets 175 and 90 are half the window's size.
      const float ehw = static_cast<float>(gui.screenWidth() / 2), ehh = static_cast<float>(gui.screenHeight() / 2);
      gui.window(0, Rect{ehw - 175, ehh - 90, 350, 180}, [this, &gui](int) { ErrorWindow(gui); }, "");
    }
    return;
  }

  const int W = gui.screenWidth(), H = gui.screenHeight();
  const float hw = static_cast<float>(W / 2), hh = static_cast<float>(H / 2);
  const float w = static_cast<float>(W), h = static_cast<float>(H);
  const Rect browse{hw - browseWindowSize.x * 0.5f, hh - browseWindowSize.y * 0.5f, browseWindowSize.x,
                    browseWindowSize.y};

  // Tested in increasing order, each reading the current window afresh.
  if (currentWindow == CurrentWindow::PlayNow)
    gui.window(0, browse, [this, &gui](int) { BrowseRoomsWindow(gui, false); }, "");
  if (currentWindow == CurrentWindow::PlayNowMaybe)
    gui.window(0, browse, [this, &gui](int) { BrowseRoomsWindow(gui, true); }, "");
  // The body is a function set by installProfileWindows; until then the frame is drawn empty. The
  // sizes here and for the credits and information windows repeat the constants in
  // profile_windows.h, so both places must change together.
  if (currentWindow == CurrentWindow::Profile)
    gui.window(0, Rect{hw - 150, hh - 165, 310, 335}, [this, &gui](int id) { if (ProfileWindow) ProfileWindow(gui, id); }, "");
  if (currentWindow == CurrentWindow::Credits)
    gui.window(0, Rect{hw * 0.49f, hh * 0.43f, 500, 330}, [this, &gui](int id) { if (CreditsWindow) CreditsWindow(gui, id); }, "");
  // Called directly, without a window around it. Its buttons change currentWindow at once, so a
  // click that picks RoomNameW already opens that window further down in this pass, while
  // PlayNowMaybe, tested above, has to wait for the next one.
  if (currentWindow == CurrentWindow::PlayAfter) drawPlayAfter(gui);
  if (currentWindow == CurrentWindow::SearchNo)
    gui.window(0, Rect{hw - 150, hh - 100, 300, 160}, [this, &gui](int) { SearchRoomNo(gui); }, "");
  if (currentWindow == CurrentWindow::SearchNow)
    gui.window(0, Rect{0, 0, w, h}, [this, &gui](int) { SearchRoomNow(gui); }, "");
  if (currentWindow == CurrentWindow::RoomNameW)
    gui.window(0, Rect{hw - 150, hh - 100, 300, 200}, [this, &gui](int) { RoomNameWhat(gui); }, "");
  // The search by name shares its waiting screen with the general search above; only the window
  // value differs.
  if (currentWindow == CurrentWindow::RoomNameCheck)
    gui.window(0, Rect{0, 0, w, h}, [this, &gui](int) { SearchRoomNow(gui); }, "");
  if (currentWindow == CurrentWindow::FindingRoomName)
    gui.window(0, Rect{hw - 150, hh - 100, 300, 160}, [this, &gui](int) { SearchFindingRoomName(gui); }, "");
  if (currentWindow == CurrentWindow::Information)
    gui.window(0, Rect{hw * 0.43f, hh * 0.47f, 550, 290},
               [this, &gui](int id) { if (InformationWindow) InformationWindow(gui, id); }, "");
}

// Draws the five play choices straight onto the screen. They form a column that starts at 35% of
// the half width, which is x 224 on a 1280 wide screen, with 40 high buttons every 50 units.
void ConnectMenu::drawPlayAfter(Gui& gui) {
  const float x = static_cast<float>(gui.screenWidth() / 2) * 0.35f;
  const float hh = static_cast<float>(gui.screenHeight() / 2);
  if (gui.button(Rect{x, hh - 60, 225, 40}, text(5))) {
    click();
    startSearch(CurrentWindow::SearchNow, "SearchRoomFinder", 4.0f);
  }
  if (gui.button(Rect{x, hh - 10, 225, 40}, text(6))) {
    click();
    currentWindow = CurrentWindow::RoomNameW;
  }
  if (gui.button(Rect{x, hh + 40, 225, 40}, text(7))) {
    click();
    showListWindow();
  }
  if (gui.button(Rect{x, hh + 90, 225, 40}, text(8))) {
    click();
    currentWindow = CurrentWindow::PlayNowMaybe;
    createRoom = true;
  }
  if (gui.button(Rect{x, hh + 140, 225, 40}, text(9))) {
    click();
    currentWindow = CurrentWindow::Main;
  }
}

// Frames either the create form or the room list, as createRoom says. secondVariant is true when
// the window was reached as PlayNowMaybe; it decides where closing leads, PlayAfter or the
// BackMainMenu coroutine, and which buttons the list offers.
void ConnectMenu::BrowseRoomsWindow(Gui& gui, bool secondVariant) {
  const GuiStyleSet& st = settings(device()).styles;
  const sf::Vec2 S = browseWindowSize;
  if (createRoom) {
    gui.label(Rect{15, 0, 300, 35}, text(8));
  } else {
    std::string region = selectedRegion;
    // The client's preferred region takes precedence; selectedRegion is only the fallback when
    // there is no client.
    if (sf::NetworkClient* c = net(device())) region = c->settings().preferredRegion;
    gui.label(Rect{15, 0, 450, 35}, " " + text(31) + " - " + std::to_string(totalPlayers) + " " + text(29) + " - " +
                                        std::to_string(totalRooms) + " " + text(32) + " " + region);
  }
  if (gui.button(Rect{S.x - 28, 1, 28, 29}, "", st.closeButtonStyle.get())) {
    click();
    if (secondVariant)
      currentWindow = CurrentWindow::PlayAfter;
    else
      startCoroutine("BackMainMenu", BackMainMenu());
  }
  if (createRoom)
    drawCreateForm(gui, secondVariant);
  else
    drawRoomList(gui, secondVariant);
}

// Draws fixed column headers, a scrolling list of rooms and a button bar. Selection and hover are
// kept as indexes into availableRooms, with -1 for no hover, and carry over from pass to pass.
// During a refresh the rows are left out and the buttons are disabled.
void ConnectMenu::drawRoomList(Gui& gui, bool secondVariant) {
  const GuiStyleSet& st = settings(device()).styles;
  const sf::Vec2 S = browseWindowSize;
  const Style* headers = st.roomBrowserHeadersStyle.get();
  gui.label(Rect{10, 39, 270, 21}, text(12), headers);
  gui.label(Rect{288, 39, 100, 21}, text(28), headers);
  gui.label(Rect{396, 39, 100, 21}, text(29), headers);
  gui.label(Rect{504, 39, 100, 21}, text(30), headers);
  gui.label(Rect{612, 39, 100, 21}, "Ping", headers);

  Layout& l = gui.layout();
  l.space(50);
  roomBrowserScroll = l.beginScrollView(roomBrowserScroll, true, true, {height(S.y - 115)});
  if (!refreshingRooms) {
    if (availableRooms.empty()) {
      l.space(15);
      l.beginHorizontal();
      l.space(15);
      l.label(text(33), {width(S.x - 50)});
      l.endHorizontal();
    } else {
      sf::gui::Event& e = gui.event();
      for (std::size_t i = 0; i < availableRooms.size(); ++i) {
        const sf::RoomInfo& r = availableRooms[i];
        const int index = static_cast<int>(i);
        // Uses the hover index from before this row's own mouse test below, so a newly hovered row
        // lights up on the next pass.
        gui.setColor(roomFieldCurrentlyHovering == index ? sf::Color::white() : sf::Color::white().withAlpha(0.35f));
        // A private room shows a fixed text in place of its details. The continue skips the mouse
        // test as well, so the row cannot be picked; endHorizontal must come before it to keep the
        // layout groups paired.
        const bool isPrivate = r.customProperties.getString(props::SpecMode) == props::PrivateRoom;
        l.beginHorizontal("box");
        if (isPrivate) {
          l.space(65);
          l.label(text(34), {width(260)});
          l.endHorizontal();
          continue;
        }
        gui.setContentColor(selectedRoom == index ? sf::Color::yellow() : sf::Color::white());
        l.space(65);
        // Room names are typed by players, so markup in them is escaped and shown as plain
        // characters.
        l.label(sf::text::escapeRichText(r.name), {width(225), height(20)});
        l.space(15);
        l.label(r.customProperties.getString(props::GameMode), {width(75), height(20)});
        l.space(30);
        l.label(std::to_string(r.playerCount) + " / " + std::to_string(r.maxPlayers), {width(70), height(20)});
        l.space(25);
        l.label(r.customProperties.getString(props::MapName), {width(70), height(20)});
        l.space(52);
        // The client's one current ping, the same in each row, not a measurement per room.
        l.label(std::to_string(currentPing), {width(60), height(20)});
        l.endHorizontal();
        gui.setContentColor(sf::Color::white());
        // lastRect means the row just closed, so this test has to follow endHorizontal directly.
        // The Layout pass is left out because it gathers sizes rather than final positions.
        if (gui.passType() != sf::gui::EventType::Layout && l.lastRect().contains(e.mousePosition)) {
          roomFieldCurrentlyHovering = index;
          if (e.type == sf::gui::EventType::MouseDown && e.button == 0) {
            selectedRoom = index;
            click();
          }
        }
      }
      gui.setColor(sf::Color::white());
    }
  }
  // An empty group that takes up the space left under the rows, so that pointing below the last
  // room clears the hover.
  l.beginVertical();
  l.flexibleSpace();
  l.endVertical();
  if (gui.passType() != sf::gui::EventType::Layout && l.lastRect().contains(gui.event().mousePosition))
    roomFieldCurrentlyHovering = -1;
  l.endScrollView();
  // Read again after the scroll view has closed, for a check against the window's own edges. In a
  // window 400 high, a pointer above y 60 or below y 345 is over the headers or the button bar and
  // must not light up a row.
  const sf::Vec2 pointer = gui.event().mousePosition;
  if (pointer.y < 60 || pointer.y > S.y - 55) roomFieldCurrentlyHovering = -1;

  gui.setEnabled(!refreshingRooms);
  if (!secondVariant) {
    if (gui.button(Rect{S.x - 220, S.y - 40, 85, 30}, " " + text(27))) {
      click();
      startRefresh();
    }
    // Joining a picked room from this variant goes through the loading screen of the canvas
    // join path.
    gui.setEnabled(!refreshingRooms && selectedRoom >= 0);
    if (gui.button(Rect{S.x - 110, S.y - 40, 85, 30}, text(14))) fadeonSelect();
  } else {
    if (gui.button(Rect{S.x - 410, S.y - 40, 165, 30}, text(26))) {
      click();
      createRoom = true;
    }
    if (gui.button(Rect{S.x - 220, S.y - 40, 85, 30}, text(27))) {
      click();
      startRefresh();
    }
    // A negative selectedRoom means that nothing is picked, so joining stays disabled.
    gui.setEnabled(!refreshingRooms && selectedRoom >= 0);
    if (gui.button(Rect{S.x - 110, S.y - 40, 85, 30}, text(14))) {
      click();
      Connect();
    }
  }
  gui.setEnabled(true);
  // Drawn after the GUI is enabled again, so the notice itself does not appear disabled.
  if (refreshingRooms) gui.box(Rect{S.x * 0.5f - 75, S.y * 0.5f - 30, 175, 30}, text(42));
}

void ConnectMenu::drawCreateForm(Gui& gui, bool secondVariant) {
  const GuiStyleSet& st = settings(device()).styles;
  const Style* value = st.createRoomOptionsStyle.get();
  const sf::Vec2 S = browseWindowSize;
  // One "<" value ">" row over a list of `count` entries.
  auto arrows = [&](float lx, float vx, float vw, float vh, float rx, float y, int& index, int count,
                    const std::string& shown) {
    // Each arrow is disabled at its end of the list: with 4 entries "<" is off at 0 and ">" at 3.
    // The caller builds the shown text before the call, so a click changes the label only on the
    // next pass. The enabled flag is global to the GUI and must be true again when the row ends.
    gui.setEnabled(index > 0);
    if (gui.button(Rect{lx, y, 25, 25}, "<")) {
      click();
      --index;
    }
    gui.setEnabled(true);
    gui.label(Rect{vx, y, vw, vh}, shown, value);
    gui.setEnabled(index < count - 1);
    if (gui.button(Rect{rx, y, 25, 25}, ">")) {
      click();
      ++index;
    }
    gui.setEnabled(true);
  };

  gui.label(Rect{318, 40, 300, 30}, text(35));
  const std::string edited = gui.textField(Rect{150, 70, 435, 25}, roomName, 13);
  if (edited != roomName) {
    roomName = edited;
    // The canvas input is copied into roomName every frame; keep it in step so the edit stays.
    if (RoomNames) RoomNames->setText(roomName);
  }

  gui.label(Rect{313, 100, 300, 30}, text(36));
  // The arrows take their limit from the list's size, but the lookup is clamped to a literal last
  // index, as it is for the room type, mode and kill limit rows. Changing the length of one of
  // these lists means changing its literal too.
  arrows(300, 330, 75, 25, 410, 130, selectedPlayerLimit, static_cast<int>(playerLimits.size()),
         std::to_string(playerLimits[static_cast<size_t>(std::clamp(selectedPlayerLimit, 0, 6))]));

  gui.label(Rect{540, 125, 300, 30}, text(37));
  arrows(515, 555, 75, 25, 645, 155, selectedSpecRoom, static_cast<int>(specRoom.size()),
         specRoom[static_cast<size_t>(std::clamp(selectedSpecRoom, 0, 1))]);

  // Bots fill the room's empty seats (all but one) until people take them; their skill under
  // the switch while it is on (both under the information button, above Create).
  if (gui.button(Rect{515, 280, 155, 28}, botFillCaption())) BotFill();
  if (selectedBotFill)
    arrows(515, 545, 95, 25, 645, 314, selectedBotSkill, static_cast<int>(props::botSkills().size()),
           botSkillCaption());

  gui.label(Rect{320, 160, 300, 30}, text(38));
  arrows(300, 330, 75, 25, 410, 190, selectedGameMode, static_cast<int>(gameModes.size()),
         gameModes[static_cast<size_t>(std::clamp(selectedGameMode, 0, 2))]);

  // Reads the mode again after its arrows have run, so the kill limit row appears or goes in the
  // same pass as the click.
  if (gameModes[static_cast<size_t>(std::clamp(selectedGameMode, 0, 2))] == props::ModeFreeForAll) {
    gui.label(Rect{137, 160, 300, 30}, text(39));
    arrows(100, 130, 75, 25, 210, 190, selectedKillLimit, static_cast<int>(killLimits.size()),
           std::to_string(killLimits[static_cast<size_t>(std::clamp(selectedKillLimit, 0, 3))]));
  }

  gui.label(Rect{327, 220, 300, 30}, text(40));
  // Without maps, last would be -1 and std::clamp would get a high bound below its low one, which
  // is undefined; the whole row is skipped instead.
  if (!availableMaps.empty()) {
    const int last = static_cast<int>(availableMaps.size()) - 1;
    arrows(220, 250, 240, 30, 495, 250, selectedMap, static_cast<int>(availableMaps.size()),
           availableMaps[static_cast<size_t>(std::clamp(selectedMap, 0, last))].mapName);
  }

  if (gui.button(Rect{S.x - 130, S.y - 60, 100, 35}, text(41))) {
    click();
    createFromChoices();
  }
  // The choices live in members of the controller, so they are still there when the information
  // window leads back to this form.
  if (gui.button(Rect{S.x - 170, S.y - 215, 135, 30}, text(49))) {
    click();
    currentWindow = CurrentWindow::Information;
  }
  // The first variant stays in the same window and turns back to the list; the second leaves for
  // the play choices.
  if (gui.button(Rect{30, S.y - 60, 100, 35}, text(9))) {
    click();
    if (secondVariant)
      currentWindow = CurrentWindow::PlayAfter;
    else
      createRoom = false;
  }
}

// Only shows the waiting text and the cancel button. The search itself was begun by startSearch
// and does not depend on this drawing code.
void ConnectMenu::SearchRoomNow(Gui& gui) {
  const float W = static_cast<float>(gui.screenWidth()), H = static_cast<float>(gui.screenHeight());
  const float hw = static_cast<float>(gui.screenWidth() / 2), hh = static_cast<float>(gui.screenHeight() / 2);
  gui.box(Rect{hw - 150, hh - 15, 375, 30}, text(10));
  if (gui.button(Rect{W - 265, H - 45, 250, 30}, text(11))) cancelSearch();
}

namespace {
// The message of a failure window: drawn, then the credit style takes its colour (so the first
// pass still draws it in the style's earlier colour).
void failureMessage(Gui& gui, sf::gui::Style& credit, const std::string& message) {
  // The credits window uses the same style object, so font size and alignment are set again on
  // each pass instead of being relied on.
  credit.fontSize = 15;
  credit.alignment = sf::gui::TextAnchor::UpperCenter;
  gui.label(Rect{0, 65, 300, 30}, message, &credit);
  credit.normal.textColor = sf::Color::green();
}
}  // namespace

void ConnectMenu::ErrorWindow(Gui& gui) {
  gui.label(Rect{15, 0, 320, 35}, ui("ui_error_title"));
  // The text comes from the settings, not from this controller, so a message left by an earlier
  // controller can still be shown by the new one.
  gui.label(Rect{15, 45, 320, 80}, settings(device()).errorText);
  if (gui.button(Rect{112, 130, 125, 32}, ui("ui_ok"))) dismissError();
}

void ConnectMenu::SearchRoomNo(Gui& gui) {
  gui.label(Rect{15, 0, 300, 35}, text(15));
  if (gui.button(Rect{272, 1, 28, 29}, "", settings(device()).styles.closeButtonStyle.get())) {
    click();
    currentWindow = CurrentWindow::PlayAfter;
  }
  failureMessage(gui, *guiStyleCredit, RoomWhatis);
  if (gui.button(Rect{10, 120, 125, 27}, text(16))) {
    click();
    // Repeats the same search as the first play choice, with 3 instead of 4 as the last argument.
    startSearch(CurrentWindow::SearchNow, "SearchRoomFinder", 3.0f);
  }
  gui.label(Rect{142, 120, 25, 27}, localised(xml, "ui_or", "or"));
  if (gui.button(Rect{165, 120, 125, 27}, text(8))) {
    click();
    // Opens the form as the first variant, so its back button leads to the room list and not to
    // the play choices.
    currentWindow = CurrentWindow::PlayNow;
    createRoom = true;
  }
}

void ConnectMenu::RoomNameWhat(Gui& gui) {
  gui.label(Rect{15, 0, 300, 35}, text(6));
  if (gui.button(Rect{272, 1, 28, 29}, "", settings(device()).styles.closeButtonStyle.get())) {
    click();
    currentWindow = CurrentWindow::PlayAfter;
  }
  gui.label(Rect{15, 40, 270, 25}, text(12));
  // Allows 19 characters, more than the 13 of the create form's name field.
  tmpRoomName = gui.textField(Rect{15, 70, 270, 25}, tmpRoomName, 19);
  gui.setContentColor(sf::Color::green());
  gui.label(Rect{15, 106, 300, 30}, text(13));
  gui.setContentColor(sf::Color::white());
  // Tested after the text field, so the join button follows what was typed in this same pass. An
  // empty name or one made only of spaces keeps it disabled.
  gui.setEnabled(hasNonSpace(tmpRoomName));
  if (gui.button(Rect{160, 160, 125, 25}, text(14))) {
    click();
    startSearch(CurrentWindow::RoomNameCheck, "RoomNameCConnect", 3.0f);
  }
  gui.setEnabled(true);
}

// Shown when a search by name fails. Trying again returns to the name entry rather than repeating
// the search, and tmpRoomName is left alone here, so the player can correct the earlier text.
void ConnectMenu::SearchFindingRoomName(Gui& gui) {
  gui.label(Rect{15, 0, 300, 35}, text(15));
  if (gui.button(Rect{272, 1, 28, 29}, "", settings(device()).styles.closeButtonStyle.get())) {
    click();
    currentWindow = CurrentWindow::PlayAfter;
  }
  failureMessage(gui, *guiStyleCredit, RoomNameWhatis);
  if (gui.button(Rect{90, 120, 125, 26}, text(16))) {
    click();
    currentWindow = CurrentWindow::RoomNameW;
  }
}

}  // namespace sitefall

// Journeys through the front end: the shipped menus played by clicks, keys and typed text on
// devices set up like the executable, against the real room service. What is asserted is what
// the player sees (texts and windows drawn, the scene loaded) and what the service and the
// other devices see.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frontend/main_menu.h"
#include "platform/canvas/canvas.h"
#include "platform/runtime/services.h"
#include "platform/xml/xml.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "support/journey.h"

namespace sitefall::testing {

namespace {

constexpr int kSeconds = 60;  // frames per second of the journeys

// From the main menu to the play menu (ONLINE, then QUICK PLAY).
bool openPlayMenu(Journey& j, sf::Device& d) {
  return j.clickWhenSeen(d, "ONLINE") && j.clickWhenSeen(d, "QUICK PLAY") &&
         j.stepUntil([&] { return Journey::sees(d, "Quick Join"); }, 120);
}

// Clears a focused text input and types a new text.
void retype(Journey& j, sf::Device& d, const std::string& text) {
  for (int i = 0; i < 24; ++i) j.pressKey(d, sf::Key::Backspace);
  j.type(d, text);
}

}  // namespace

// Every create path for every mode: the immediate-mode form (through the play menu) and the
// canvas panel (CREATE ROOM, the mode, CREATE) each make a room of that mode on the service.
TEST(FrontendJourney, EachCreatePathMakesARoomOfEachMode) {
  struct Case {
    const char* mode;       // "GameMode" on the service
    const char* panelMode;  // the canvas lobby's button
  };
  for (Case c : {Case{"NORMAL", "BOMB MODE"}, Case{"TDM", "TEAM MODE"}, Case{"FFA", "ONLY ONE"}}) {
    SCOPED_TRACE(c.mode);
    {
      Journey j;
      sf::Device& d = j.addReturningPlayer();
      std::string room;
      ASSERT_TRUE(j.createRoomFromMenu(d, c.mode, &room)) << Journey::why(d);
      ASSERT_TRUE(Journey::client(d).currentRoom());
      EXPECT_EQ(Journey::client(d).currentRoom()->customProperties().getString("GameMode"), c.mode);
    }
    {
      Journey j;
      sf::Device& d = j.addReturningPlayer();
      ASSERT_TRUE(j.click(d, "ONLINE"));
      ASSERT_TRUE(j.clickWhenSeen(d, "CREATE ROOM")) << Journey::why(d);
      ASSERT_TRUE(j.clickWhenSeen(d, c.panelMode)) << Journey::why(d);
      ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "CREATE"); }, 4 * kSeconds)) << Journey::why(d);
      j.step(2 * kSeconds);  // the fade back
      // "<" lowers the player limit, ">" raises it, as their captions say.
      ASSERT_TRUE(j.clickBeside(d, "8", "<")) << Journey::why(d);
      EXPECT_TRUE(Journey::sees(d, "6")) << Journey::why(d);
      ASSERT_TRUE(j.clickBeside(d, "6", ">"));
      ASSERT_TRUE(j.clickBeside(d, "8", ">"));
      EXPECT_TRUE(Journey::sees(d, "10")) << Journey::why(d);
      ASSERT_TRUE(j.click(d, "CREATE")) << Journey::why(d);
      ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(d); }, 20 * kSeconds)) << Journey::why(d);
      const auto* room = Journey::client(d).currentRoom();
      ASSERT_TRUE(room);
      EXPECT_EQ(room->customProperties().getString("GameMode"), c.mode);
      EXPECT_EQ(room->maxPlayers(), 10);
    }
  }
}

// The canvas PRIVATE switch makes a private room: listed as private on a second device, which
// cannot pick it but can join it by name, in any letter case.
TEST(FrontendJourney, APrivateRoomIsJoinedByItsNameInAnyCase) {
  Journey j;
  sf::Device& host = j.addReturningPlayer({.name = "host"});
  ASSERT_TRUE(j.click(host, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(host, "CREATE ROOM"));
  ASSERT_TRUE(j.clickWhenSeen(host, "TEAM MODE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(host, "CREATE"); }, 4 * kSeconds));
  j.step(2 * kSeconds);
  ASSERT_TRUE(j.clickNamed(host, "RoomNames")) << Journey::why(host);
  retype(j, host, "AliceBomb");
  ASSERT_TRUE(j.clickNamed(host, "PriToogle"));
  ASSERT_TRUE(j.click(host, "CREATE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(host); }, 20 * kSeconds)) << Journey::why(host);
  EXPECT_EQ(Journey::client(host).currentRoom()->name(), "AliceBomb");
  EXPECT_EQ(Journey::client(host).currentRoom()->customProperties().getString("SpecMode"), "OPEN");

  sf::Device& guest = j.addReturningPlayer({.name = "guest"});
  ASSERT_TRUE(openPlayMenu(j, guest)) << Journey::why(guest);
  ASSERT_TRUE(j.click(guest, "Room List"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(guest, "Private room"); }, 5 * kSeconds)) << Journey::why(guest);
  ASSERT_TRUE(j.click(guest, "Private room"));
  const auto join = Journey::find(guest, "Join");
  ASSERT_TRUE(join);
  EXPECT_FALSE(join->enabled);  // a private row cannot be picked

  j.pressKey(guest, sf::Key::Escape);  // closes the browser
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(guest, "ONLINE"); }, 4 * kSeconds)) << Journey::why(guest);
  ASSERT_TRUE(openPlayMenu(j, guest)) << Journey::why(guest);
  ASSERT_TRUE(j.click(guest, "Join by Name")) << Journey::why(guest);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(guest, "Room names are not case-sensitive."); }, 60))
      << Journey::why(guest);
  // The field has the focus once clicked.
  const auto label = Journey::find(guest, "Room Name");
  ASSERT_TRUE(label);
  j.clickAt(guest, {label->rect.center().x, label->rect.y + label->rect.height + 17});
  j.type(guest, "alicebomb");
  ASSERT_TRUE(j.click(guest, "Join"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(guest); }, 20 * kSeconds)) << Journey::why(guest);
  EXPECT_EQ(Journey::client(guest).currentRoom()->name(), "AliceBomb");
}

// A second device sees the room in its list, picks it and joins through the first browser's
// join button; a third joins by quick join.
TEST(FrontendJourney, OtherDevicesJoinFromTheListAndByQuickJoin) {
  Journey j;
  sf::Device& host = j.addReturningPlayer({.name = "host"});
  std::string room;
  ASSERT_TRUE(j.createRoomFromMenu(host, "TDM", &room)) << Journey::why(host);

  sf::Device& second = j.addReturningPlayer({.name = "second"});
  ASSERT_TRUE(j.click(second, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(second, "ROOM LIST")) << Journey::why(second);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(second, room); }, 5 * kSeconds)) << Journey::why(second);
  ASSERT_TRUE(j.click(second, room));
  const auto join = Journey::find(second, "Join");
  ASSERT_TRUE(join) << Journey::why(second);
  EXPECT_TRUE(join->enabled);
  ASSERT_TRUE(j.click(second, "Join"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(second); }, 20 * kSeconds)) << Journey::why(second);
  EXPECT_EQ(Journey::client(second).currentRoom()->name(), room);
  EXPECT_EQ(Journey::client(host).currentRoom()->playerCount(), 2);

  sf::Device& third = j.addReturningPlayer({.name = "third"});
  ASSERT_TRUE(j.quickJoinFromMenu(third)) << Journey::why(third);
  EXPECT_EQ(Journey::client(third).currentRoom()->name(), room);
}

// An open room list follows the lobby: a room created while it shows appears without a refresh,
// and the player joins it from there; a room that closes leaves the list.
TEST(FrontendJourney, TheOpenRoomListFollowsTheLobby) {
  Journey j;
  sf::Device& guest = j.addReturningPlayer({.name = "guest"});
  ASSERT_TRUE(j.click(guest, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(guest, "ROOM LIST")) << Journey::why(guest);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(guest, "No rooms yet. Create one and invite your friends!"); },
                          5 * kSeconds))
      << Journey::why(guest);

  sf::Device& host = j.addReturningPlayer({.name = "host"});
  std::string room;
  ASSERT_TRUE(j.createRoomFromMenu(host, "TDM", &room)) << Journey::why(host);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(guest, room); }, 3 * kSeconds))
      << "the list never showed the new room\n" << Journey::why(guest);
  ASSERT_TRUE(j.click(guest, room));
  j.step(2 * kSeconds);  // the list looks at the lobby again: the pick stays on its room
  ASSERT_TRUE(j.click(guest, "Join"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(guest); }, 20 * kSeconds)) << Journey::why(guest);
  EXPECT_EQ(Journey::client(guest).currentRoom()->name(), room);

  // A third player watches the list while both leave: the room goes from it.
  sf::Device& watcher = j.addReturningPlayer({.name = "watcher"});
  ASSERT_TRUE(j.click(watcher, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(watcher, "ROOM LIST")) << Journey::why(watcher);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(watcher, room); }, 5 * kSeconds)) << Journey::why(watcher);
  ASSERT_TRUE(j.chooseTeam(host, 1) && j.chooseTeam(guest, 2));
  for (sf::Device* d : {&host, &guest}) {
    j.pressKey(*d, sf::Key::Tab);
    ASSERT_TRUE(j.clickWhenSeen(*d, "Leave Room", 5 * kSeconds)) << Journey::why(*d);
  }
  EXPECT_TRUE(j.stepUntil([&] { return !Journey::sees(watcher, room); }, 10 * kSeconds)) << Journey::why(watcher);
}

// Leaving a match from the scoreboard brings the player back to a main menu that works: online
// play opens again and another room can be created.
TEST(FrontendJourney, LeavingAMatchReturnsToAUsableMenu) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(j.createRoomFromMenu(d, "TDM")) << Journey::why(d);
  ASSERT_TRUE(j.chooseTeam(d, 1)) << Journey::why(d);
  j.step(kSeconds);
  j.pressKey(d, sf::Key::Tab);  // the scoreboard, with its leave button
  ASSERT_TRUE(j.clickWhenSeen(d, "Leave Room", 5 * kSeconds)) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu" && Journey::sees(d, "ONLINE"); },
                          30 * kSeconds))
      << Journey::why(d);
  EXPECT_FALSE(Journey::client(d).inRoom());
  j.step(5);
  EXPECT_FALSE(Journey::seesPart(d, "Something went wrong")) << Journey::why(d);
  std::string again;
  ASSERT_TRUE(j.createRoomFromMenu(d, "FFA", &again)) << Journey::why(d);
  EXPECT_EQ(Journey::client(d).currentRoom()->customProperties().getString("GameMode"), "FFA");
}

// The room browser keeps one connection for the lobby's life: refreshing does not reconnect.
TEST(FrontendJourney, RefreshingTheListKeepsTheConnection) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(openPlayMenu(j, d));
  ASSERT_TRUE(j.click(d, "Room List"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, " Refresh"); }, 5 * kSeconds)) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::client(d).isConnected(); }, 5 * kSeconds));
  const auto before = j.server().stats().connects;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(j.clickWhenSeen(d, " Refresh", 5 * kSeconds)) << Journey::why(d);
    j.step(kSeconds);
  }
  EXPECT_EQ(j.server().stats().connects, before);
}

// Each failure shows its message in a box; dismissing it leaves menus that work.
TEST(FrontendJourney, FailuresShowTheirMessageAndTheMenusWorkAfterwards) {
  Journey j;
  // A full room: two players fill a room of two, a third tries to join it by name.
  sf::Device& a = j.addReturningPlayer({.name = "a"});
  ASSERT_TRUE(j.click(a, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(a, "CREATE ROOM"));
  ASSERT_TRUE(j.clickWhenSeen(a, "TEAM MODE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "CREATE"); }, 4 * kSeconds));
  j.step(2 * kSeconds);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(j.clickBeside(a, Journey::find(a, "8") ? "8" : i == 1 ? "6" : "4", "<"));
  ASSERT_TRUE(Journey::sees(a, "2")) << Journey::why(a);
  ASSERT_TRUE(j.clickNamed(a, "RoomNames"));
  retype(j, a, "Tiny");
  ASSERT_TRUE(j.click(a, "CREATE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(a); }, 20 * kSeconds)) << Journey::why(a);
  sf::Device& b = j.addReturningPlayer({.name = "b"});
  ASSERT_TRUE(j.quickJoinFromMenu(b)) << Journey::why(b);

  sf::Device& c = j.addReturningPlayer({.name = "c"});
  ASSERT_TRUE(openPlayMenu(j, c));
  ASSERT_TRUE(j.click(c, "Join by Name"));
  const auto label = Journey::find(c, "Room Name");
  ASSERT_TRUE(label);
  j.clickAt(c, {label->rect.center().x, label->rect.y + label->rect.height + 17});
  j.type(c, "Tiny");
  ASSERT_TRUE(j.click(c, "Join"));
  // Whether the service lists a full room or not, the search says why nothing was joined.
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(c, "No room with that name.") ||
                                       Journey::sees(c, "This room is full.") ||
                                       Journey::sees(c, "There are no open rooms."); },
                          10 * kSeconds))
      << Journey::why(c);
  ASSERT_TRUE(j.click(c, "Try Again"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(c, "Join by Name"); }, 60)) << Journey::why(c);

  // The service stops while c is in the lobby: the box says so; OK brings the menus back.
  j.stopService();
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(c, "Could not connect to the server."); }, 30 * kSeconds))
      << Journey::why(c);
  ASSERT_TRUE(j.click(c, "OK"));
  j.step(5);
  EXPECT_FALSE(Journey::sees(c, "Could not connect to the server."));
  EXPECT_TRUE(settings(c).errorText.empty());
  ASSERT_TRUE(j.click(c, "PROFILE")) << Journey::why(c);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(c, "Player Name"); }, 60)) << Journey::why(c);
  j.pressKey(c, sf::Key::Escape);
  EXPECT_FALSE(Journey::sees(c, "Player Name"));

  // With no service, a create fails: the box shows, and after OK the menus work again.
  ASSERT_TRUE(openPlayMenu(j, c)) << Journey::why(c);
  ASSERT_TRUE(j.click(c, "Create Room"));
  ASSERT_TRUE(j.clickWhenSeen(c, "Create"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(c, "Could not connect to the server."); }, 60 * kSeconds))
      << Journey::why(c);
  ASSERT_TRUE(j.click(c, "OK"));
  EXPECT_TRUE(openPlayMenu(j, c)) << Journey::why(c);
}

// An empty room name cannot be created; the failure is shown and the menu goes on.
TEST(FrontendJourney, AnEmptyRoomNameShowsTheFailure) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(openPlayMenu(j, d));
  ASSERT_TRUE(j.click(d, "Create Room"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Room Name"); }, 60));
  const auto label = Journey::find(d, "Room Name");
  j.clickAt(d, {label->rect.center().x, label->rect.y + label->rect.height + 12});
  retype(j, d, "");
  ASSERT_TRUE(j.click(d, "Create"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Could not create or join the room."); }, 20 * kSeconds))
      << Journey::why(d);
  EXPECT_FALSE(Journey::inMatch(d));
  ASSERT_TRUE(j.click(d, "OK"));
  EXPECT_TRUE(openPlayMenu(j, d)) << Journey::why(d);
}

// Clicks on a window never reach the canvas beneath it, and closing the room browser leaves a
// main menu with its buttons.
TEST(FrontendJourney, WindowsTakeTheirClicksAndClosingTheBrowserLeavesAUsableMenu) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(openPlayMenu(j, d));
  ASSERT_TRUE(j.click(d, "Create Room"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Max Players"); }, 60));
  // The map arrows of the window lie over the canvas play panel; they must only move the map.
  for (int i = 0; i < 2; ++i) {
    j.clickBeside(d, "Map", ">");
    j.step(2);
  }
  EXPECT_TRUE(Journey::sees(d, "Max Players")) << Journey::why(d);
  EXPECT_FALSE(Journey::sees(d, "BOMB MODE"));
  EXPECT_FALSE(j.harness().device(0).log().containsSubstring("Level Kilitli"));

  // The first browser variant: closing it returns to a main menu with TRAINING and ONLINE.
  j.pressKey(d, sf::Key::Escape);  // back to the play menu
  j.pressKey(d, sf::Key::Escape);  // back to the canvas play panel
  ASSERT_TRUE(j.clickWhenSeen(d, "ROOM LIST")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Mode"); }, 3 * kSeconds)) << Journey::why(d);
  const auto close = Journey::findNamed(d, "close");
  j.pressKey(d, sf::Key::Escape);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "TRAINING") && Journey::sees(d, "ONLINE"); }, 4 * kSeconds))
      << Journey::why(d);
  EXPECT_FALSE(Journey::sees(d, "CREDITS") && Journey::sees(d, "Credits"));
  EXPECT_FALSE(Journey::sees(d, "TAP TO PLAY"));
  ASSERT_TRUE(j.click(d, "ONLINE"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(d, "PLAY ONLINE"); }, 4 * kSeconds)) << Journey::why(d);
  (void)close;
}

// The name saved in the profile, the language, the sound switch and the options survive a
// restart; the canvas name field shows the same name.
TEST(FrontendJourney, ProfileOptionsLanguageAndSoundSurviveARestart) {
  Journey j;
  sf::Device& first = j.addReturningPlayer();
  ASSERT_TRUE(j.click(first, "PROFILE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "Player Name"); }, 60));
  const auto label = Journey::find(first, "Player Name");
  j.clickAt(first, {label->rect.center().x, label->rect.y + label->rect.height + 20});
  retype(j, first, "Ann");
  ASSERT_TRUE(j.click(first, "Save"));
  j.step(2);
  ASSERT_TRUE(j.click(first, "SOUND ON"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "SOUND OFF"); }, 30));
  ASSERT_TRUE(j.click(first, "OPTIONS"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "Graphics Quality"); }, 60));
  ASSERT_TRUE(j.clickBeside(first, "High", "<")) << Journey::why(first);
  ASSERT_TRUE(j.click(first, "Save"));
  j.step(2);
  ASSERT_TRUE(j.click(first, "PROFILE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "English"); }, 60));
  ASSERT_TRUE(j.clickBeside(first, "English", ">"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "Türkçe") || Journey::sees(first, "Turkish"); }, 10));
  j.pressKey(first, sf::Key::Escape);
  j.step(3);

  sf::Device& again = j.restart(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(again) == "MainMenu"; }, 20 * kSeconds));
  j.step(5);
  // Turkish now: the sound switch remembers it was off.
  EXPECT_FALSE(Journey::sees(again, "TRAINING")) << Journey::why(again);
  EXPECT_TRUE(Journey::findNamed(again, "ButtonFalse")) << Journey::why(again);
  EXPECT_FALSE(Journey::findNamed(again, "ButtonTrue"));
  ASSERT_TRUE(j.clickNamed(again, "ProfileBtn"));
  j.step(3);
  EXPECT_TRUE(Journey::sees(again, "Ann")) << Journey::why(again);
  const auto save = Journey::find(again, "Kaydet");
  ASSERT_TRUE(save) << Journey::why(again);
  EXPECT_TRUE(save->enabled);
  j.pressKey(again, sf::Key::Escape);
  EXPECT_EQ(sf::prefs(again).getInt("Quality", -1), 2);
  // The canvas NAME field of the play panel shows the same name, and keeps it.
  ASSERT_TRUE(j.clickNamed(again, "OnlineBtnText"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::findNamed(again, "NameInputText").has_value(); }, 4 * kSeconds));
  j.step(30);
  EXPECT_EQ(Journey::findNamed(again, "NameInputText")->text, "Ann");
}

// Every visible string of the main menu changes with the language: no text on screen is an
// English text of the resource unless that language's own table has the same words.
TEST(FrontendJourney, MainMenuTextsFollowTheLanguage) {
  // The resource's texts per language, digits and the "{0}" slot removed (so "LEVEL 3" matches
  // "LEVEL {0}").
  auto normalise = [](std::string t) {
    if (auto at = t.find("{0}"); at != std::string::npos) t.erase(at, 3);
    std::erase_if(t, [](char c) { return (c >= '0' && c <= '9') || c == '%'; });
    return t;
  };
  std::vector<std::set<std::string>> tables;
  {
    std::ifstream in(std::string(SITEFALL_ASSETS_DIR) + "/localisation/localisation.xml", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const sf::XmlDocument doc = sf::XmlDocument::parse(ss.str());
    for (const sf::XmlNode& lang : doc.elementsByTagName("language")) {
      std::set<std::string> texts;
      for (const sf::XmlNode& child : lang.children())
        if (child.isElement() && child.name() != "Name") texts.insert(normalise(child.innerText()));
      tables.push_back(std::move(texts));
    }
  }
  ASSERT_EQ(tables.size(), 7u);

  Journey j;
  sf::Device& d = j.addReturningPlayer();
  // Some panels open as well: the play panel's captions and the training levels.
  static constexpr const char* kNames[] = {"English", "Turkish", "Deutsch", "Russian", "French", "Swedish", "Arabic"};
  for (int language = 1; language < 7; ++language) {
    SCOPED_TRACE(kNames[language]);
    ASSERT_TRUE(j.clickNamed(d, "ProfileBtn"));
    ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, kNames[language - 1]); }, 60)) << Journey::why(d);
    ASSERT_TRUE(j.clickBeside(d, kNames[language - 1], ">"));
    ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, kNames[language]); }, 10));
    j.pressKey(d, sf::Key::Escape);
    j.step(3);
    auto check = [&](const char* where) {
      int shown = 0;
      for (const auto& c : Journey::seen(d)) {
        if (c.text.empty() || c.text == "SITEFALL") continue;  // the title is a name
        const std::string t = normalise(c.text);
        if (t.empty()) continue;  // a figure
        ++shown;
        if (tables[0].count(t) && !tables[static_cast<size_t>(language)].count(t))
          ADD_FAILURE() << "\"" << c.text << "\" stays English (" << where << ")";
      }
      EXPECT_GT(shown, 5) << where;
    };
    check("main menu");
    ASSERT_TRUE(j.clickNamed(d, "EgitimText"));
    j.step(10);
    check("training panel");
    ASSERT_TRUE(j.clickNamed(d, "EgitimText"));
    j.step(2 * kSeconds);
    ASSERT_TRUE(j.clickNamed(d, "InfoOnnText"));
    j.step(3);
    check("information panel");
    ASSERT_TRUE(j.clickNamed(d, "InfoOfffText"));
    j.step(3);
  }
}

// Escape on the main menu closes panels one by one; on a desktop the menu offers QUIT.
TEST(FrontendJourney, BackClosesPanelsAndTheDesktopMenuQuits) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(j.click(d, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(d, "CREATE ROOM"));
  ASSERT_TRUE(j.clickWhenSeen(d, "BOMB MODE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "CREATE"); }, 4 * kSeconds));
  j.step(2 * kSeconds);
  j.pressKey(d, sf::Key::Escape);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "BOMB MODE"); }, 4 * kSeconds)) << Journey::why(d);
  j.step(2 * kSeconds);
  j.pressKey(d, sf::Key::Escape);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "TRAINING"); }, 4 * kSeconds)) << Journey::why(d);
  ASSERT_TRUE(j.click(d, "QUIT"));
  EXPECT_TRUE(quitRequested(d));

  sf::Device& phone = j.addReturningPlayer({.name = "phone", .touch = true});
  EXPECT_FALSE(Journey::sees(phone, "QUIT"));
}

}  // namespace sitefall::testing

namespace sitefall::testing {

// The create panel shows a picture of each map, drawn from its geometry, and the map arrows
// change it; the loading screen shows it too.
TEST(FrontendJourney, TheCreatePanelShowsAPictureOfEachMap) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(j.click(d, "ONLINE"));
  ASSERT_TRUE(j.clickWhenSeen(d, "CREATE ROOM"));
  ASSERT_TRUE(j.clickWhenSeen(d, "TEAM MODE"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "CREATE"); }, 4 * kSeconds));
  j.step(2 * kSeconds);
  auto shown = [&]() -> sf::PictureRef {
    const sf::canvas::ElementInfo* e = sf::canvas::CanvasSystem::of(d).element("MapText");
    return e && e->visible ? e->picture : nullptr;
  };
  // A picture of something: many colours, not a blank box.
  auto colours = [](const sf::Picture& p) {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < p.height; y += 3)
      for (int x = 0; x < p.width; x += 3) {
        const sf::Color32 c = p.pixel(x, y);
        seen.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
      }
    return seen.size();
  };
  const sf::PictureRef first = shown();
  ASSERT_TRUE(first) << Journey::why(d);
  EXPECT_GT(colours(*first), 6u);
  ASSERT_TRUE(j.clickNamed(d, "MapA")) << Journey::why(d);  // the map's ">"
  j.step(2);
  const sf::PictureRef second = shown();
  ASSERT_TRUE(second);
  EXPECT_NE(second->name, first->name);
  EXPECT_GT(colours(*second), 6u);
  ASSERT_TRUE(j.click(d, "CREATE"));
  j.step(2 * kSeconds);
  const sf::canvas::ElementInfo* back = sf::canvas::CanvasSystem::of(d).element("LoadingBack");
  ASSERT_TRUE(back && back->visible);
  EXPECT_EQ(back->picture, second);
}

// A portrait window cannot hold the landscape layout: the game says to turn the device, and
// nothing under the notice takes a click until then.
TEST(FrontendJourney, APortraitScreenAsksToTurnTheDevice) {
  Journey j;
  sf::Device& phone = j.addReturningPlayer({.name = "portrait", .screenWidth = 562, .screenHeight = 1000, .touch = true});
  EXPECT_TRUE(Journey::sees(phone, "Turn your device to landscape to play.")) << Journey::why(phone);
  const auto training = Journey::findNamed(phone, "EgitimText");
  ASSERT_TRUE(training);
  j.tapAt(phone, training->rect.center());
  j.step(10);
  EXPECT_FALSE(Journey::findNamed(phone, "Level0Text")) << "a tap went through the notice";

  sf::Device& wide = j.addReturningPlayer({.name = "landscape"});
  EXPECT_FALSE(Journey::sees(wide, "Turn your device to landscape to play."));
  for (const auto& c : Journey::seen(wide)) {
    if (c.text.empty()) continue;
    EXPECT_GE(c.rect.x, 0) << c.text;
    EXPECT_LE(c.rect.x + c.rect.width, 1000.5f) << c.text;
    EXPECT_GE(c.rect.y, 0) << c.text;
    EXPECT_LE(c.rect.y + c.rect.height, 562.5f) << c.text;
  }
}

// With the room service running inside the game, the menu says it is open to the local
// network; its switch keeps it to this machine from the next start.
TEST(FrontendJourney, TheBuiltInServiceSaysItIsOpenToTheNetwork) {
  Journey j;
  sf::Device& d = j.addReturningPlayer({.start = false});
  auto& svc = d.addSystem<EmbeddedService>();  // what the executable records when it starts one
  svc.running = true;
  svc.port = 5055;
  d.loadScene(0);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds));
  j.step(5);
  EXPECT_TRUE(Journey::sees(d, "Rooms you create here are open to your local network (port 5055)."))
      << Journey::why(d);
  ASSERT_TRUE(j.click(d, "KEEP IT LOCAL"));
  j.step(2);
  EXPECT_EQ(sf::prefs(d).getInt(prefkeys::ServiceLocalOnly, 0), 1);
  EXPECT_TRUE(Journey::seesPart(d, "(from the next start)")) << Journey::why(d);
  EXPECT_TRUE(Journey::sees(d, "OPEN TO NETWORK"));
}

}  // namespace sitefall::testing

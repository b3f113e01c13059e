// The menu controller on devices sharing the real room service in one process: connecting on
// demand, creating and finding rooms, quick join and join by name with their failure windows,
// failures returning to the loader, the map set-up, and the ad gate in front of the join.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "content/frontend/frontend_templates.h"
#include "content/match/match_template.h"
#include "frontend/connect_menu.h"
#include "frontend/grenade_spot.h"
#include "match/room_controller.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"
#include "support/room_harness.h"

using namespace sitefall;
using sitefall::testing::RoomHarness;

namespace {

// The ad-gate test expects exactly this address among the requests, while menuDevice hands the
// menu just the host part. The menu supplies the path, so a change to either piece has to be made
// on both sides.
constexpr const char* kCheckUrl = "http://127.0.0.1/quorvel.txt";

// Reads the file in binary mode so that line ends and multi-byte text arrive unchanged. A file
// that cannot be opened yields an empty string rather than an error, so a wrong assets path shows
// up later, in the tests that use the dictionary.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A map scene with the reference objects the level set-up reads.
void buildTestMap(sf::Device& d) {
  sf::GameObject& refs = d.createObject("_ReferencePoints");
  // Returns the new transform so that it can serve as the parent of further objects. The position
  // defaults to the origin because just the camera and the grenade spots need distinct places.
  auto child = [&](sf::Transform& parent, const char* name, sf::Vec3 at = {}) -> sf::Transform& {
    sf::GameObject& o = d.createObject(name, &parent);
    o.transform().setPosition(at);
    return o.transform();
  };
  // The create-and-join test expects the room controller at this position, so the numbers here and
  // there belong together.
  sf::Transform& welcome = child(refs.transform(), "WelcomeCamera", {5, 12, -3});
  welcome.setRotation(sf::Quat::euler({10, 90, 0}));
  sf::Transform& grenades = child(refs.transform(), "Hegrenades");
  child(grenades, "Spot1", {1, 0, 1});
  child(grenades, "Spot2", {-4, 0, 2});
  sf::Transform& spawns = child(refs.transform(), "SpawnPoints");
  // The teams are interleaved and "Camera" belongs to neither, so the set-up has to sort by name
  // and skip strangers. Expected result: two points for team A, one for team B.
  for (const char* n : {"TeamASpawn1", "TeamBSpawn1", "TeamASpawn2", "Camera"}) child(spawns, n);
  sf::Transform& normals = child(refs.transform(), "SpawnPointsNormal");
  // Names on both sides of the rule: 1 and 12 are taken for team A, 9 and the name without a
  // number are left out, and team B gets its single 3.
  for (const char* n : {"TeamANormal1", "TeamANormal12", "TeamANormal9", "TeamANormal", "TeamBNormal3"})
    child(normals, n);
}

// Shared fixture: one room service, with devices added to it by name. Scene builders registered
// below capture this object and read its dictionary when a scene loads, so it must stay in place
// while its devices can still load scenes.
struct Front {
  RoomHarness rooms;
  std::string dictionary = readFile(std::string(SITEFALL_ASSETS_DIR) + "/localisation/localisation.xml");
  // Plain pointers to services that the devices own. They serve to inspect counters and change the
  // script after the handover, and are valid only as long as the device keeps the service.
  std::map<sf::Device*, sf::HouseAds*> adsOf;
  std::map<sf::Device*, sf::ScriptedHttpClient*> httpOf;

  // A device in the main menu with its menu controller started; the online check answers
  // or fails as told.
  sf::Device& menuDevice(const std::string& name, bool checkAnswers = true) {
    sf::Device& d = rooms.addDevice(name);
    auto ads = std::make_unique<sf::HouseAds>();
    // The pointer has to be noted before the move below, which leaves the local unique_ptr empty.
    // The HTTP client is handled the same way.
    adsOf[&d] = ads.get();
    d.addSystem<sf::AdvertisingService>(std::move(ads));
    auto http = std::make_unique<sf::ScriptedHttpClient>();
    // An empty body with status 200 counts as success for the gate. The failure text is checked
    // again in the ad-gate test, where it appears in the log after "Error .. ", so both strings
    // must change together.
    if (checkAnswers)
      http->setResponse(kCheckUrl, 200, "");
    else
      http->setFailure(kCheckUrl, "Failed to connect to 127.0.0.1 port 80");
    httpOf[&d] = http.get();
    d.addSystem<sf::HttpService>(std::move(http));
    sf::gui::GuiSystem::of(d);
    content::registerMatchControllerTemplate(d);
    content::registerFrontendTemplates(d);
    // Scene 1 is where failed connections and joins end up, and the failure tests wait for this
    // index. It needs no content.
    d.registerScene({1, "Loader", [](sf::Device&) {}});
    d.registerScene({2, "MainMenu", [this](sf::Device& dev) {
                       content::createConnectMenu(dev, {{"Depot", nullptr, nullptr}, {"Foundry", nullptr, nullptr}},
                                                  dictionary);
                     }});
    // The names must equal those in the menu's map list, because joining loads the map scene by
    // its name.
    d.registerScene({21, "Depot", buildTestMap});
    d.registerScene({22, "Foundry", buildTestMap});
    d.loadScene(2);
    // The menu instance exists only once the scene has been loaded and started, so these frames
    // must pass before the next line reaches for it.
    rooms.step(2);
    menu(d).adCheckHost = "127.0.0.1";  // a deployment that configures the check host
    return d;
  }
  // Dereferences without a null check. Instance becomes null once a join has finished and the menu
  // object is gone, so call this only while the device is in the menu.
  static ConnectMenu& menu(sf::Device& d) { return *ConnectMenu::Instance(d); }
  static sf::NetworkClient& client(sf::Device& d) { return RoomHarness::client(d); }
  // Steps all devices until the condition holds and returns false when the frame budget runs out.
  // Callers wrap it in ASSERT_TRUE, since the checks after it depend on the state it waited for.
  bool until(const std::function<bool()>& p, int frames = 900) { return rooms.harness().stepUntil(p, frames); }
  void refresh(sf::Device& d) {
    menu(d).startRefresh();
    // A fatal assertion in a helper leaves the helper, not the calling test, so a timeout here is
    // reported and the caller's next statements still run.
    ASSERT_TRUE(until([&] { return !menu(d).refreshingRooms; }));
  }
  // Creates a room from the menu's choices and waits until the device is in it.
  void create(sf::Device& d, const std::string& room, int mode = 0, int spec = 0, int limit = 3) {
    // The choices are list indexes, not values: limit 3 means 8 players, and spec 1 makes the room
    // private. The reference is used only before the wait, because joining can remove the menu.
    ConnectMenu& cm = menu(d);
    cm.roomName = room;
    cm.selectedGameMode = mode;
    cm.selectedSpecRoom = spec;
    cm.selectedPlayerLimit = limit;
    cm.createFromChoices();
    ASSERT_TRUE(until([&] { return client(d).inRoom(); }));
  }
};

}  // namespace

TEST(ConnectMenuRules, DisplayResolutionAndNormalSpawnNames) {
  struct Case {
    int w, h, ew, eh;
  };
  // The longer side becomes 1000 and the other is scaled and cut off, not rounded: 1080 * 1000 /
  // 2340 = 461.5, giving 461. The cases cover landscape, portrait, square and a very wide screen.
  for (Case c : {Case{1920, 1080, 1000, 562}, Case{1080, 1920, 562, 1000}, Case{700, 700, 1000, 1000},
                 Case{2340, 1080, 1000, 461}}) {
    const sf::Resolution r = ConnectMenu::displayResolution(c.w, c.h);
    EXPECT_EQ(r.width, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.eh) << c.w << "x" << c.h;
  }
  // The accepted numbers are not one plain range: 8 and 12 pass, while 9 in the second list does
  // not. A simple check from 1 to 12 would therefore fail here.
  for (const char* yes : {"TeamANormal1", "TeamANormal8", "TeamANormal12"})
    EXPECT_TRUE(ConnectMenu::isNormalSpawnName(yes, "TeamANormal")) << yes;
  for (const char* no : {"TeamANormal9", "TeamANormal", "TeamANormal0", "TeamBNormal1", "TeamANormalX"})
    EXPECT_FALSE(ConnectMenu::isNormalSpawnName(no, "TeamANormal")) << no;
}

TEST(ConnectMenuStart, FirstStartDefaultsAndStoredChoices) {
  Front f;
  sf::Device& a = f.menuDevice("a");
  ConnectMenu& cm = f.menu(a);
  // rfind with position 0 tests for a prefix. The length of 10 leaves five generated characters
  // after "Gamer", and the 9 below leaves five after "Room".
  EXPECT_EQ(cm.playerName.rfind("Gamer", 0), 0u);
  EXPECT_EQ(cm.playerName.size(), 10u);
  EXPECT_EQ(cm.tmpPlayerName, cm.playerName);
  EXPECT_EQ(cm.roomName.rfind("Room", 0), 0u);
  EXPECT_EQ(cm.roomName.size(), 9u);
  // The selection is an index into playerLimits, so the default is checked through the table
  // rather than as a number.
  EXPECT_EQ(cm.playerLimits[static_cast<size_t>(cm.selectedPlayerLimit)], 8);
  EXPECT_EQ(cm.selectedGameMode, 0);
  EXPECT_EQ(cm.selectedSpecRoom, 0);
  EXPECT_EQ(cm.selectedMap, 0);
  EXPECT_EQ(sf::prefs(a).getInt("StartMoney"), 1600);
  EXPECT_EQ(a.screen().width(), 1000);
  EXPECT_EQ(a.screen().targetFrameRate(), 60);
  EXPECT_FALSE(f.client(a).isConnected());  // connects only on demand
  EXPECT_EQ(f.client(a).settings().backgroundTimeout, 45.0f);

  // Stored values: out of range falls back, the stored name, language and country are taken.
  sf::Device& b = f.rooms.addDevice("b");
  sf::Preferences& p = sf::prefs(b);
  // Neither 9 nor -1 is a valid index. The menu is expected to fall back to its defaults, 3 and 0,
  // instead of clamping 9 to the last entry, while the valid mode 2 is kept.
  p.setInt("SelectedPlayerLimit", 9);
  p.setInt("SelectedMap", -1);
  p.setInt("SelectedGameMode", 2);
  p.setString("PlayerName", "Ann");
  p.setInt("SelectedLanguages", 1);
  p.setInt("SelectedFrom", 4);
  b.registerScene({2, "MainMenu", [&](sf::Device& dev) {
                     content::createConnectMenu(dev, {{"Depot", nullptr, nullptr}}, f.dictionary);
                   }});
  b.loadScene(2);
  f.rooms.step(2);
  ConnectMenu& cb = f.menu(b);
  EXPECT_EQ(cb.selectedPlayerLimit, 3);
  EXPECT_EQ(cb.selectedMap, 0);
  EXPECT_EQ(cb.selectedGameMode, 2);
  EXPECT_EQ(cb.playerName, "Ann");
  EXPECT_EQ(cb.selectedFrom, 4);
  EXPECT_EQ(cb.xml->currentLanguage, 1);
}

TEST(ConnectMenuRooms, CreateThenSecondDeviceFindsAndJoinsWithTheMapSetUp) {
  Front f;
  sf::Device& a = f.menuDevice("a");
  ConnectMenu& ca = f.menu(a);
  ca.playerName = "Ann";
  ca.selectedKillLimit = 2;
  ca.selectedMap = 1;
  ca.roomName = "Arena";
  ca.selectedGameMode = 2;
  ca.selectedPlayerLimit = 4;
  ca.createFromChoices();
  EXPECT_TRUE(ca.loadingMap);  // no window from now on
  // The wait ends as soon as the device is in the room, which is what makes the paused queue
  // visible. Further frames before the next check would let the match resume it.
  ASSERT_TRUE(f.until([&] { return f.client(a).inRoom(); }));
  // The frame of the join: messages paused, the map loaded by its name.
  EXPECT_FALSE(f.client(a).isMessageQueueRunning());
  EXPECT_EQ(a.activeSceneName(), "Foundry");
  EXPECT_TRUE(a.log().contains("Joined the room."));
  // The name is sent with a space on either side, and the stored JoinPlayerName has the same
  // padded form. The player's own playerName stays "Ann" in the menu.
  EXPECT_EQ(f.client(a).nickName(), " Ann ");
  EXPECT_EQ(sf::prefs(a).getString("JoinPlayerName"), " Ann ");
  EXPECT_EQ(sf::prefs(a).getInt("SelectedPlayerLimit", -1), 4);
  EXPECT_EQ(sf::prefs(a).getInt("SelectedMap", -1), 1);

  // The scene is already active, but its set-up needs a few more frames to place the controller
  // and fill the spawn lists.
  f.rooms.step(3);
  auto* rc = a.findObjectOfType<RoomController>();
  ASSERT_NE(rc, nullptr);
  const sf::Vec3 at = rc->transform().position();
  EXPECT_NEAR(at.x, 5, 1e-4);
  EXPECT_NEAR(at.y, 12, 1e-4);
  EXPECT_NEAR(at.z, -3, 1e-4);
  // Turns the transforms into names, so the comparisons below check order and completeness as well
  // as membership.
  auto names = [](const std::vector<sf::Transform*>& list) {
    std::vector<std::string> out;
    for (auto* t : list) out.push_back(t->gameObject().name());
    return out;
  };
  EXPECT_EQ(names(rc->teamASpawnPoints), (std::vector<std::string>{"TeamASpawn1", "TeamASpawn2"}));
  EXPECT_EQ(names(rc->teamBSpawnPoints), (std::vector<std::string>{"TeamBSpawn1"}));
  EXPECT_EQ(names(rc->teamANormalPoints), (std::vector<std::string>{"TeamANormal1", "TeamANormal12"}));
  EXPECT_EQ(names(rc->teamBNormalPoints), (std::vector<std::string>{"TeamBNormal3"}));
  const auto spots = a.findObjectsOfType<GrenadeSpot>();
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[0]->rc.get(), rc);
  EXPECT_EQ(spots[0]->thisT, &spots[0]->transform());
  EXPECT_NE(a.find("Minimap(Clone)"), nullptr);
  // With the menu object gone, the reference ca must not be used from here on. The remaining
  // checks go through the device and its client.
  EXPECT_EQ(a.find("ConnectMenu"), nullptr);
  EXPECT_EQ(ConnectMenu::Instance(a), nullptr);
  EXPECT_TRUE(f.until([&] { return f.client(a).isMessageQueueRunning(); }, 60));  // the match resumed them

  // A second device finds the room with its lobby-visible properties and joins it.
  sf::Device& b = f.menuDevice("b");
  f.refresh(b);
  ConnectMenu& cb = f.menu(b);
  EXPECT_EQ(cb.totalRooms, 1);
  ASSERT_EQ(cb.availableRooms.size(), 1u);
  const sf::RoomInfo& r = cb.availableRooms[0];
  EXPECT_EQ(r.name, "Arena");
  // Index 4 of the player limits, chosen above, stands for 10 players. Likewise kill-limit index 2
  // arrives as 75 in the last check of this group.
  EXPECT_EQ(r.maxPlayers, 10);
  EXPECT_EQ(r.customProperties.size(), 5u);
  EXPECT_EQ(r.customProperties.getString("MapName"), "Foundry");
  EXPECT_EQ(r.customProperties.getString("GameMode"), "FFA");
  EXPECT_EQ(r.customProperties.getString("SpecMode"), "CLOSE");
  ASSERT_NE(r.customProperties.find("RoundDuration"), nullptr);
  // A property carries its type along with its value. Reading it as a float alone would not show
  // that it was stored as one, so the alternative itself is checked.
  EXPECT_TRUE(std::holds_alternative<float>(*r.customProperties.find("RoundDuration")));
  EXPECT_FLOAT_EQ(r.customProperties.getFloat("RoundDuration"), 900.0f);
  EXPECT_EQ(r.customProperties.getInt("KillLimit"), 75);

  cb.Connect();  // nothing selected: no join
  // Gives a join that was started by mistake time to complete, so the check after it means
  // something.
  f.rooms.step(60);
  EXPECT_FALSE(f.client(b).inRoom());
  cb.selectedRoom = 0;
  cb.Connect();
  ASSERT_TRUE(f.until([&] { return f.client(b).inRoom(); }));
  EXPECT_EQ(f.client(b).currentRoom()->name(), "Arena");
  EXPECT_EQ(b.activeSceneName(), "Foundry");
}

TEST(ConnectMenuRooms, TeamRoomHasNoKillLimit) {
  Front f;
  sf::Device& a = f.menuDevice("a");
  f.create(a, "Teams", 1);
  const sf::Properties& p = f.client(a).currentRoom()->customProperties();
  // The key has to be missing altogether, not present with a zero, when mode 1 is chosen. The
  // duration also differs from the free-for-all room above: 600 instead of 900.
  EXPECT_FALSE(p.has("KillLimit"));
  EXPECT_FLOAT_EQ(p.getFloat("RoundDuration"), 600.0f);
  EXPECT_EQ(f.client(a).currentRoom()->maxPlayers(), 8);
}

TEST(ConnectMenuSearch, QuickJoinFromThePlayMenuAndItsFailureWindows) {
  Front f;
  sf::Device& b = f.menuDevice("b");
  ConnectMenu& cb = f.menu(b);

  // Empty list: the failure window with button22.
  cb.currentWindow = CurrentWindow::PlayAfter;
  f.rooms.step();
  // Widgets are looked up by their drawn text, so the label comes from the menu's own dictionary
  // lookup and the test does not depend on the wording.
  const sf::gui::WidgetRecord* quick = sf::gui::GuiSystem::of(b).repaint()->find(cb.text(5));
  ASSERT_NE(quick, nullptr);
  const sf::Vec2 quickAt = quick->rect.center();
  f.rooms.harness().clickGui(b, quickAt);
  f.rooms.step(2);
  EXPECT_EQ(cb.currentWindow, CurrentWindow::SearchNow);
  // The click only schedules the search. The finder runs later as a delayed call, which is why the
  // failure window has to be waited for.
  EXPECT_TRUE(cb.isInvoking("SearchRoomFinder"));
  ASSERT_TRUE(f.until([&] { return cb.currentWindow == CurrentWindow::SearchNo; }));
  EXPECT_EQ(cb.RoomWhatis, cb.text(22));

  // Only a private room and a full one: button25.
  sf::Device& a = f.menuDevice("a");
  f.create(a, "Secret", 0, 1);
  sf::Device& x = f.rooms.addDevice("x");
  sf::Device& y = f.rooms.addDevice("y");
  // Both devices join under the same room name with a limit of 2, so the second one fills the
  // room.
  ASSERT_TRUE(f.rooms.join(x, " X ", "Full", RoomHarness::gameRoom("TDM", 2)));
  ASSERT_TRUE(f.rooms.join(y, " Y ", "Full", RoomHarness::gameRoom("TDM", 2)));
  cb.currentWindow = CurrentWindow::PlayAfter;
  f.refresh(b);
  // Called directly to skip the delay. It judges the list that the refresh just fetched, so
  // without that refresh it would still see no rooms and report text 22.
  cb.SearchRoomFinder();
  EXPECT_EQ(cb.currentWindow, CurrentWindow::SearchNo);
  EXPECT_EQ(cb.RoomWhatis, cb.text(25));
  EXPECT_FALSE(f.client(b).inRoom());

  // A private row is drawn as one label and cannot be selected.
  cb.currentWindow = CurrentWindow::PlayNow;
  f.rooms.step();
  EXPECT_NE(sf::gui::GuiSystem::of(b).repaint()->find(cb.text(34)), nullptr);
  EXPECT_NE(sf::gui::GuiSystem::of(b).repaint()->find("Full"), nullptr);

  // An open public room appears: quick join takes it, and only it.
  sf::Device& c = f.menuDevice("c");
  f.create(c, "Open");
  f.refresh(b);
  // Set by hand so that the check after the call proves the finder did not switch to the failure
  // window.
  cb.currentWindow = CurrentWindow::SearchNow;
  cb.SearchRoomFinder();
  EXPECT_EQ(cb.currentWindow, CurrentWindow::SearchNow);
  ASSERT_TRUE(f.until([&] { return f.client(b).inRoom(); }));
  EXPECT_EQ(f.client(b).currentRoom()->name(), "Open");
}

TEST(ConnectMenuSearch, CancelStopsTheSearch) {
  Front f;
  sf::Device& b = f.menuDevice("b");
  ConnectMenu& cb = f.menu(b);
  settings(b).errorText = "old";
  cb.loadingMap = true;
  cb.currentWindow = CurrentWindow::PlayAfter;
  // The coroutine runs under a name of the test's own, so cancelling has to stop more than the
  // menu's usual refresh.
  cb.startCoroutine("Dummy", cb.RefreshRooms());
  cb.invoke("SearchRoomFinder", 4.0f, [&] { cb.SearchRoomFinder(); });
  cb.cancelSearch();
  EXPECT_FALSE(cb.isInvoking());
  EXPECT_FALSE(cb.isCoroutineRunning("Dummy"));
  EXPECT_EQ(cb.currentWindow, CurrentWindow::PlayAfter);
  EXPECT_FALSE(cb.loadingMap);
  EXPECT_EQ(settings(b).errorText, "");
  // Runs past the 4 second delay, which is 240 frames at 60 per second. A surviving call would
  // find the empty list and change the window to SearchNo.
  f.rooms.step(300);
  EXPECT_EQ(cb.currentWindow, CurrentWindow::PlayAfter);
}

TEST(ConnectMenuSearch, JoinByName) {
  Front f;
  sf::Device& b = f.menuDevice("b");
  ConnectMenu& cb = f.menu(b);
  cb.tmpRoomName = "Secret";
  cb.RoomNameCConnect();  // nothing listed yet
  EXPECT_EQ(cb.currentWindow, CurrentWindow::FindingRoomName);
  EXPECT_EQ(cb.RoomNameWhatis, cb.text(22));

  sf::Device& a = f.menuDevice("a");
  f.create(a, "Secret", 0, 1);
  sf::Device& x = f.rooms.addDevice("x");
  sf::Device& y = f.rooms.addDevice("y");
  ASSERT_TRUE(f.rooms.join(x, " X ", "Full", RoomHarness::gameRoom("TDM", 2)));
  ASSERT_TRUE(f.rooms.join(y, " Y ", "Full", RoomHarness::gameRoom("TDM", 2)));
  f.refresh(b);

  struct Case {
    const char* name;
    int key;
  };
  // Text 23 answers a full room in either letter case, and 24 a name that is not listed. "Secre"
  // is a prefix of an existing room and must still fail, so the whole name has to match.
  for (Case c : {Case{"Full", 23}, Case{"FULL", 23}, Case{"Nowhere", 24}, Case{"Secre", 24}}) {
    // Reset in every round, otherwise the window left by the previous case would satisfy the
    // check.
    cb.currentWindow = CurrentWindow::RoomNameCheck;
    cb.tmpRoomName = c.name;
    cb.RoomNameCConnect();
    EXPECT_EQ(cb.currentWindow, CurrentWindow::FindingRoomName) << c.name;
    EXPECT_EQ(cb.RoomNameWhatis, cb.text(c.key)) << c.name;
  }
  // The join button is disabled for a name of spaces only.
  cb.currentWindow = CurrentWindow::RoomNameW;
  cb.tmpRoomName = "   ";
  f.rooms.step();
  const sf::gui::WidgetRecord* join = sf::gui::GuiSystem::of(b).repaint()->find(cb.text(14));
  ASSERT_NE(join, nullptr);
  EXPECT_FALSE(join->enabled);

  // The name of a private room joins it, whatever the letter case.
  cb.currentWindow = CurrentWindow::RoomNameCheck;
  cb.tmpRoomName = "sECRET";
  cb.RoomNameCConnect();
  // A started join leaves the window as it was. FindingRoomName would mean that the lookup had
  // been refused.
  EXPECT_EQ(cb.currentWindow, CurrentWindow::RoomNameCheck);
  ASSERT_TRUE(f.until([&] { return f.client(b).inRoom(); }));
  EXPECT_EQ(f.client(b).currentRoom()->name(), "Secret");
}

TEST(ConnectMenuFailures, FailedConnectionAndFailedJoinReturnToTheLoader) {
  Front f;
  // No transport to the service: the connection fails.
  sf::Device& d = f.rooms.harness().addDevice({});
  // The factory returns no transport, so connecting cannot succeed. The device comes from the
  // inner harness because it needs this client in place of the one used with the shared service.
  d.addSystem<sf::NetworkClient>(d, [](const sf::NetworkSettings&) { return nullptr; });
  sf::gui::GuiSystem::of(d);
  d.registerScene({1, "Loader", [](sf::Device&) {}});
  d.registerScene({2, "MainMenu", [&](sf::Device& dev) { content::createConnectMenu(dev, {}, f.dictionary); }});
  d.loadScene(2);
  f.rooms.step(2);
  ConnectMenu& cm = f.menu(d);
  cm.startRefresh();
  ASSERT_TRUE(f.until([&] { return d.activeSceneIndex() == 1; }, 60));
  EXPECT_EQ(settings(d).errorText, "Could not connect to the server.");
  EXPECT_FALSE(cm.isCoroutineRunning("RefreshRooms"));

  // Joining a room that filled up meanwhile fails at the service.
  sf::Device& x = f.rooms.addDevice("x");
  sf::Device& y = f.rooms.addDevice("y");
  ASSERT_TRUE(f.rooms.join(x, " X ", "Full", RoomHarness::gameRoom("TDM", 2)));
  ASSERT_TRUE(f.rooms.join(y, " Y ", "Full", RoomHarness::gameRoom("TDM", 2)));
  sf::Device& b = f.menuDevice("b");
  // Goes past the room list on purpose. Joining by name would stop at the full room with text 23,
  // and the refusal by the service would never be reached.
  f.menu(b).startJoinCreate("Full", "Depot", 2, "TDM", "CLOSE", 600.0f, -1);
  ASSERT_TRUE(f.until([&] { return b.activeSceneIndex() == 1; }));
  EXPECT_EQ(settings(b).errorText, "Could not create or join the room.");
  EXPECT_FALSE(f.client(b).inRoom());

  // A menu started while errorText is set shows the message in a box, and only the box; its OK
  // clears the message and the windows draw again.
  b.loadScene(2);
  // The message lives in the device's settings and so outlasts the change of scene. The menu is a
  // new object, hence the new reference below.
  f.rooms.step(2);
  ConnectMenu& fresh = f.menu(b);
  // This flag is what holds the other windows back while the box is open. OK has to clear it
  // together with the message.
  EXPECT_TRUE(fresh.loadingMap);
  fresh.currentWindow = CurrentWindow::PlayAfter;
  f.rooms.step();
  const sf::gui::PassRecord* pass = sf::gui::GuiSystem::of(b).repaint();
  EXPECT_NE(pass->find("Could not create or join the room."), nullptr);
  // PlayAfter is selected, so its quick-join button would be drawn if the box did not suppress it.
  // The same button is looked for again after OK.
  EXPECT_EQ(pass->find(fresh.text(5)), nullptr);
  const sf::gui::WidgetRecord* ok = pass->find(fresh.ui("ui_ok"));
  ASSERT_NE(ok, nullptr);
  f.rooms.harness().clickGui(b, ok->rect.center());
  f.rooms.step(2);
  EXPECT_EQ(settings(b).errorText, "");
  EXPECT_FALSE(fresh.loadingMap);
  fresh.currentWindow = CurrentWindow::PlayAfter;
  f.rooms.step();
  EXPECT_NE(sf::gui::GuiSystem::of(b).repaint()->find(fresh.text(5)), nullptr);
}

TEST(ConnectMenuAdGate, InterstitialOnlyAfterTheCheckSucceeds) {
  Front f;
  sf::Device& a = f.menuDevice("a", true);
  f.create(a, "Arena");
  f.rooms.step(5);
  EXPECT_TRUE(a.log().contains("reklam gösterilebilir burada."));
  EXPECT_TRUE(a.log().contains("Found ... ==><=="));
  EXPECT_TRUE(a.log().contains("reklam gösteriliyor sorun yok."));
  EXPECT_EQ(f.adsOf[&a]->interstitialsShown(), 1);
  // Comparing the whole list also proves that the check was made once and contacted nothing else.
  EXPECT_EQ(f.httpOf[&a]->requested(), (std::vector<std::string>{kCheckUrl}));
  EXPECT_FALSE(f.adsOf[&a]->bannerVisible());

  // Server unreachable: both error lines, no advertisement, the join goes on.
  sf::Device& b = f.menuDevice("b", false);
  f.create(b, "Arena");
  f.rooms.step(5);
  EXPECT_TRUE(b.log().contains("Error .. Failed to connect to 127.0.0.1 port 80"));
  EXPECT_TRUE(b.log().contains("reklamı gösterme"));
  EXPECT_EQ(f.adsOf[&b]->interstitialsShown(), 0);
  EXPECT_EQ(f.client(b).currentRoom()->name(), "Arena");

  // A slow answer still brings its interstitial over the map; the menu object waits for it.
  sf::Device& c = f.menuDevice("c", true);
  // Delays the answer well beyond the join, so the map is up while the check is still pending.
  // That separates the lifetime of the menu object from that of its scene.
  f.httpOf[&c]->setLatencyPolls(300);
  f.create(c, "Arena");
  f.rooms.step(5);
  EXPECT_NE(c.findObjectOfType<RoomController>(), nullptr);
  EXPECT_NE(c.find("ConnectMenu"), nullptr);
  EXPECT_EQ(f.adsOf[&c]->interstitialsShown(), 0);
  ASSERT_TRUE(f.until([&] { return f.adsOf[&c]->interstitialsShown() == 1; }, 400));
  f.rooms.step(2);
  EXPECT_EQ(c.find("ConnectMenu"), nullptr);

  // No check host configured (the default): nothing is contacted and no advertisement shows.
  sf::Device& e = f.menuDevice("e", true);
  // Overrides the host set by menuDevice. It has to happen before the room is created, because the
  // gate runs ahead of the join.
  f.menu(e).adCheckHost = "";
  f.create(e, "Arena");
  f.rooms.step(5);
  EXPECT_TRUE(f.httpOf[&e]->requested().empty());
  EXPECT_TRUE(e.log().contains("reklamı gösterme"));
  EXPECT_EQ(f.adsOf[&e]->interstitialsShown(), 0);
  // The check's lines are diagnostics: none reaches the info level.
  for (const auto& l : e.log().lines())
    if (l.text.find("reklam") != std::string::npos) EXPECT_EQ(l.level, sf::LogLevel::Debug) << l.text;
}

TEST(ConnectMenuBrowser, RefreshingShowsTheBoxAndDisablesTheButtons) {
  Front f;
  sf::Device& b = f.menuDevice("b");
  ConnectMenu& cb = f.menu(b);
  cb.currentWindow = CurrentWindow::PlayNowMaybe;
  cb.startRefresh();
  f.rooms.step();
  const sf::gui::PassRecord* pass = sf::gui::GuiSystem::of(b).repaint();
  ASSERT_NE(pass, nullptr);
  ASSERT_NE(pass->find(cb.text(42)), nullptr);
  // Text 14 labels the join button. These buttons must be drawn but disabled, so a missing one
  // fails separately from an enabled one.
  for (int key : {26, 27, 14}) {
    const sf::gui::WidgetRecord* button = pass->find(cb.text(key));
    ASSERT_NE(button, nullptr) << key;
    EXPECT_FALSE(button->enabled) << key;
  }
  ASSERT_TRUE(f.until([&] { return !cb.refreshingRooms; }));
  f.rooms.step();
  // Fetched again after a new frame, since the earlier record describes the window while it was
  // still refreshing.
  pass = sf::gui::GuiSystem::of(b).repaint();
  EXPECT_EQ(pass->find(cb.text(42)), nullptr);
  EXPECT_NE(pass->find(cb.text(33)), nullptr);  // the empty list's label
  EXPECT_TRUE(pass->find(cb.text(27))->enabled);
  EXPECT_FALSE(pass->find(cb.text(14))->enabled);  // nothing selected

  // A click on a public row selects it and enables the join.
  sf::Device& a = f.menuDevice("a");
  f.create(a, "Arena");
  f.refresh(b);
  f.rooms.step();
  const sf::gui::WidgetRecord* row = sf::gui::GuiSystem::of(b).repaint()->find("Arena");
  ASSERT_NE(row, nullptr);
  // Only the position is kept from the record, and the click goes through the real input path
  // instead of setting selectedRoom directly.
  const sf::Vec2 rowAt = row->rect.center();
  f.rooms.harness().clickGui(b, rowAt);
  f.rooms.step(2);
  EXPECT_EQ(cb.selectedRoom, 0);
  EXPECT_TRUE(sf::gui::GuiSystem::of(b).repaint()->find(cb.text(14))->enabled);
}

TEST(ConnectMenuSequences, LobbyLookAndTheCanvasCreateWithItsLoadingScreen) {
  Front f;
  sf::Device& a = f.menuDevice("a");
  ConnectMenu& ca = f.menu(a);
  ca.Looby();
  // The change of window is delayed: still Main after 0.5 s, and PlayNow by 1.1 s in total.
  f.rooms.harness().stepSeconds(0.5);
  EXPECT_EQ(ca.currentWindow, CurrentWindow::Main);
  f.rooms.harness().stepSeconds(0.6);
  EXPECT_EQ(ca.currentWindow, CurrentWindow::PlayNow);
  EXPECT_TRUE(ca.refreshingRooms);  // the list was empty
  // Lets the automatic refresh finish before the create sequence starts, so the two do not
  // overlap.
  ASSERT_TRUE(f.until([&] { return !ca.refreshingRooms; }));

  ca.roomName = "Canvas";
  ca.GameModeOne();
  ca.fadeon();
  EXPECT_TRUE(ca.IsInTransition);
  f.rooms.harness().stepSeconds(1.0);
  EXPECT_TRUE(ca.loadingOn);  // the loading screen runs
  EXPECT_FALSE(f.client(a).inRoom());
  // Brings the time since fadeon to 5.0 s, just short of the 5.5 s wait. The join must then follow
  // within the next 300 frames.
  f.rooms.harness().stepSeconds(4.0);
  EXPECT_FALSE(ca.loadingMap);  // still before the 5.5 s wait ends
  ASSERT_TRUE(f.until([&] { return f.client(a).inRoom(); }, 300));
  const sf::Properties& p = f.client(a).currentRoom()->customProperties();
  EXPECT_EQ(p.getString("GameMode"), "FFA");
  // No kill limit was chosen in this test, so 30 is what the menu's default selection gives for a
  // free-for-all room.
  EXPECT_EQ(p.getInt("KillLimit"), 30);
  EXPECT_EQ(f.client(a).currentRoom()->name(), "Canvas");
}

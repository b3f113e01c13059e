// The chat and the immediate-mode overlay on devices sharing one room of the in-memory service
// with the real match-controller template.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/rich_text.h"
#include "content/match/match_template.h"
#include "hud/multiplayer_chat.h"
#include "match/room_controller.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/raster.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"
#include "support/room_harness.h"

using namespace sitefall;
using sitefall::testing::RoomHarness;

namespace {

struct Room {
  RoomHarness rooms;
  std::vector<sf::Device*> devices;
  std::vector<RoomController*> rcs;
  std::vector<MultiplayerChat*> chats;

  MultiplayerChat& enter(const std::string& nick, const std::string& mode = props::ModeTeam) {
    sf::Device& d = rooms.addDevice(nick);
    devices.push_back(&d);
    sf::gui::GuiSystem::of(d);
    sf::prefs(d).setString("JoinPlayerName", nick);
    EXPECT_TRUE(rooms.join(d, nick, "Room", RoomHarness::gameRoom(mode)));
    content::registerMatchControllerTemplate(d);
    sf::GameObject* o = d.instantiate(content::kMatchControllerTemplate);
    auto* rc = o->getComponent<RoomController>();
    EXPECT_TRUE(rooms.harness().stepUntil([&] { return rc->doneSetup; }, 30));
    rcs.push_back(rc);
    chats.push_back(o->getComponent<MultiplayerChat>());
    return *chats.back();
  }
  void setTeam(size_t i, int team) {
    auto& c = RoomHarness::client(*devices[i]);
    c.setPlayerProperties(c.localPlayer(), {{props::Team, team}});
    step(3);
  }
  void closeWindows() {
    for (RoomController* rc : rcs) rc->showScoreBoard = false;
    step(2);
  }
  void step(int frames = 1) { rooms.step(frames); }
  const sf::gui::PassRecord& repaint(size_t i) { return *sf::gui::GuiSystem::of(*devices[i]).repaint(); }
  std::vector<const sf::gui::WidgetRecord*> labels(size_t i, const std::string& containing) {
    std::vector<const sf::gui::WidgetRecord*> out;
    for (const auto& w : repaint(i).widgets)
      if (w.kind == sf::gui::WidgetKind::Label && w.text.find(containing) != std::string::npos) out.push_back(&w);
    return out;
  }
};

std::string hex(sf::Color c) { return ColorToHex(sf::Color32::from(c)); }

void savePicture(sf::Device& d, const char* file) {
  const auto& list = sf::gui::GuiSystem::of(d).drawList();
  auto scene = sf::Picture::make("scene", list.width, list.height);
  for (int y = 0; y < scene->height; ++y)
    for (int x = 0; x < scene->width; ++x)
      scene->setPixel(x, y, {static_cast<std::uint8_t>(60 + x % 97), 90, static_cast<std::uint8_t>(120 - y / 8), 255});
  sf::gui::rasterize(list, *scene);
  std::string error;
  EXPECT_TRUE(sf::savePng(*scene, std::filesystem::path(SITEFALL_BINARY_DIR) / file, &error)) << error;
}

}  // namespace

// Typed through the input line and "Send": every device shows the line with the sender's nick
// in its team colour and the markup of the text removed; a forged or malformed call is dropped.
TEST(HudChat, LineReachesEveryDeviceAndForgedSendersAreDropped) {
  Room r;
  r.enter(" Ada ");
  r.enter(" Bob ");
  r.enter(" Cem ");
  r.setTeam(0, 2);
  r.closeWindows();
  MultiplayerChat& ada = *r.chats[0];
  ada.ChatMenu();
  ASSERT_TRUE(ada.keyboard);
  ada.keyboard->text = "g<b>g</b> wp < 5";
  r.step(2);
  const sf::gui::WidgetRecord* send = r.repaint(0).find("Send");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(r.repaint(0).ofKind(sf::gui::WidgetKind::TextField).front()->controlName, "ChatField");
  r.rooms.harness().clickGui(*r.devices[0], {send->rect.x + 5, send->rect.y + 5});
  r.step(4);
  EXPECT_FALSE(ada.inputOpen());
  EXPECT_TRUE(ada.chatInput.empty());
  const sf::Color orange = settings(*r.devices[0]).teamBColor;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(r.chats[i]->messages.size(), 1u);
    EXPECT_EQ(r.chats[i]->messages[0].senderName, " Ada ");
    EXPECT_EQ(r.chats[i]->messages[0].text, "gg wp < 5");
    EXPECT_EQ(r.chats[i]->messages[0].isTeamChat, "");
    const auto lines = r.labels(i, " Ada : ");
    ASSERT_EQ(lines.size(), 1u);
    // The line is drawn as written: its "<" opens no tag.
    EXPECT_EQ(lines[0]->text, "<color=#" + hex(orange) + "> Ada : </color><color=#FFFFFF>" +
                                  sf::text::escapeRichText("gg wp < 5") + "</color>");
    EXPECT_EQ(sf::text::stripRichText(lines[0]->text), " Ada : gg wp < 5");
    EXPECT_FLOAT_EQ(lines[0]->rect.y, 245);
  }

  // A line claiming another player's name or team, or with the wrong values, is dropped.
  auto* bobView = r.rcs[1]->getComponent<sf::NetworkView>();
  bobView->rpc("SendChatRemote", sf::RpcTarget::All, {std::string(" Ada "), std::string("forged"), 2, false});
  bobView->rpc("SendChatRemote", sf::RpcTarget::All, {std::string(" Bob "), std::string("team lie"), 1, true});
  bobView->rpc("SendChatRemote", sf::RpcTarget::All, {std::string(" Bob "), 5, 0, false});
  bobView->rpc("SendChatRemote", sf::RpcTarget::All, {std::string(" Bob ")});
  r.step(4);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.chats[i]->messages.size(), 1u) << i;

  // Empty or all-space lines are not sent; "Send" on an empty field just closes the input.
  ada.ChatMenu();
  r.step(2);
  send = r.repaint(0).find("Send");
  ASSERT_NE(send, nullptr);
  r.rooms.harness().clickGui(*r.devices[0], {send->rect.x + 5, send->rect.y + 5});
  ada.SendChat(" Ada ", "   ", 2, false);
  r.step(4);
  EXPECT_FALSE(ada.inputOpen());
  EXPECT_EQ(r.chats[1]->messages.size(), 1u);
}

// At most three lines, newest first; team lines reach only the sender's team and are marked
// "[T]"; expired lines are hidden until the input opens again.
TEST(HudChat, LimitTeamLinesAndExpiry) {
  Room r;
  r.enter(" Ada ");
  r.enter(" Bob ");
  r.enter(" Cem ");
  r.setTeam(0, 1);
  r.setTeam(1, 2);
  r.setTeam(2, 1);
  r.closeWindows();
  MultiplayerChat& ada = *r.chats[0];
  for (int n = 1; n <= 4; ++n) ada.SendChat(" Ada ", "line " + std::to_string(n), 1, false);
  r.step(4);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(r.chats[i]->messages.size(), 3u) << i;
    EXPECT_EQ(r.chats[i]->messages[0].text, "line 4");
    EXPECT_EQ(r.chats[i]->messages[2].text, "line 2");
    EXPECT_EQ(r.chats[i]->messages[0].senderTeamColor, settings(*r.devices[i]).teamAColor);
  }
  ada.SendChat(" Ada ", "rush B", 1, true);
  r.step(4);
  EXPECT_EQ(r.chats[0]->messages[0].text, "rush B");
  EXPECT_EQ(r.chats[0]->messages[0].isTeamChat, "[T]");
  EXPECT_EQ(r.chats[2]->messages[0].text, "rush B");
  EXPECT_EQ(r.chats[1]->messages[0].text, "line 4");
  const auto lines = r.labels(2, "rush B");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->text.rfind("<color=#FFFFFF>[T]</color> <color=#" + hex(settings(*r.devices[2]).teamAColor), 0), 0u)
      << lines[0]->text;

  // Close to the end of their 25 s, the lines run out in a few frames.
  for (auto& m : r.chats[0]->messages) m.timer = 0.05f;
  r.step(6);
  EXPECT_TRUE(r.labels(0, "line").empty());
  EXPECT_EQ(r.chats[0]->messages[0].timer, -1);
  ada.ChatMenu();
  r.step(2);
  EXPECT_EQ(r.labels(0, " Ada : ").size(), 3u);
}

TEST(HudChat, StripMarkup) {
  const std::pair<const char*, const char*> cases[] = {
      {"a<b>c", "ac"},
      {"<color=#FF0000>red</color>", "red"},
      {"x < y", "x < y"},
      {"<<x>color=#FF0000>z", "color=#FF0000>z"},
      {"a>b", "a>b"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(MultiplayerChat::StripMarkup(in), out) << in;
}

// Both kill feeds draw the controller's reports with colour text; the head-shot form shifts
// the box 30 pixels left and adds the mark; an unknown weapon tag draws nothing.
TEST(HudOverlay, KillFeedsDrawTheReportLists) {
  Room r;
  r.enter(" Ada ");
  r.closeWindows();
  RoomController& rc = *r.rcs[0];
  const GameSettings& gs = settings(*r.devices[0]);
  rc.actionReports.clear();
  for (int n = 1; n <= 4; ++n) rc.PostActivityRemote("", "join " + std::to_string(n), "Counter", 0, 1);
  rc.actionWeaponsReports.clear();
  rc.PostActivityRemoteWeapons("Ada", "[AK47]", "Bob", 1, 2);
  rc.PostActivityRemoteWeapons("Cem", "[AWP]Hd", "Dan", 2, 1);
  rc.PostActivityRemoteWeapons("Eve", "[GRENADE]Hd", "Fay", 1, 2);
  rc.PostActivityRemoteWeapons("Gus", "[LASER]", "Hal", 1, 2);
  r.step(2);
  const float W = static_cast<float>(r.devices[0]->screen().width());
  const auto feed = r.labels(0, "join ");
  ASSERT_EQ(feed.size(), 3u);
  EXPECT_EQ(feed[0]->text, "<color=#FFFFFF>join 2</color> <color=#" + hex(gs.teamAColor) + ">Counter</color>");
  EXPECT_FLOAT_EQ(feed[2]->rect.y, 248);

  auto boxAt = [&](float y) -> const sf::gui::WidgetRecord* {
    for (const auto& w : r.repaint(0).widgets)
      if (w.kind == sf::gui::WidgetKind::Box && w.rect.y == y && w.rect.x + w.rect.width == W) return &w;
    return nullptr;
  };
  const MultiplayerChat& mc = *r.chats[0];
  ASSERT_NE(boxAt(47.5f), nullptr);
  ASSERT_NE(boxAt(72.5f), nullptr);
  EXPECT_FLOAT_EQ(boxAt(47.5f)->rect.x, W - 90 - 60);
  EXPECT_FLOAT_EQ(boxAt(72.5f)->rect.x, W - 120 - 60);
  EXPECT_EQ(boxAt(97.5f), nullptr);  // a grenade has no head-shot form
  EXPECT_EQ(boxAt(122.5f), nullptr);
  int awp = 0, heads = 0, ak = 0;
  for (const auto* t : r.repaint(0).ofKind(sf::gui::WidgetKind::Texture)) {
    awp += t->image == mc.AWP;
    ak += t->image == mc.AK47;
    heads += t->image == mc.HeadShot;
  }
  EXPECT_EQ(awp, 1);
  EXPECT_EQ(ak, 1);
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(r.labels(0, ">Cem</color> ").size(), 1u);
  EXPECT_EQ(r.labels(0, "Cem")[0]->text, "<color=#" + hex(gs.teamBColor) + ">Cem</color> ");

  // A bomb notice and the chat over the feeds, rendered for a look.
  settings(*r.devices[0]).ShowMessageBombMe = true;
  r.chats[0]->SendChat(" Ada ", "nice shot", 0, false);
  r.step(3);
  savePicture(*r.devices[0], "hud_overlay.png");
}

// Each bomb notice shows its localised text for its time, once, then clears its condition.
TEST(HudOverlay, BombNoticesShowForTheirTimeOnce) {
  Room r;
  r.enter(" Ada ", props::ModeBomb);
  r.closeWindows();
  GameSettings& gs = settings(*r.devices[0]);
  const xmlReader& xml = *r.rcs[0]->xml;
  struct Case {
    bool GameSettings::*flag;
    int key;
    double seconds;
  };
  const Case cases[] = {{&GameSettings::ShowMessageBombMe, 106, 9},
                        {&GameSettings::Diffuse, 108, 5},
                        {&GameSettings::AB, 109, 5},
                        {&GameSettings::C4on, 110, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_FALSE(xml.button(c.key).empty());
    gs.*c.flag = true;
    int shown = 0;
    for (int frame = 0; frame < 60 * 12; ++frame) {
      r.step();
      shown += r.repaint(0).find(xml.button(c.key)) != nullptr;
    }
    EXPECT_NEAR(shown, c.seconds * 60, 2);
    if (c.flag == &GameSettings::C4on) {
      EXPECT_TRUE(gs.C4on);  // the bomb stays; its notice does not come back
      EXPECT_FALSE(gs.ShowBombPlace);
      gs.C4on = false;
      r.step();
    } else {
      EXPECT_FALSE(gs.*c.flag);
    }
  }
}

// The round-end panel: a team win shows the team's picture and plays its sound once; a draw
// and the free-for-all end show the localised text with the seconds left.
TEST(HudOverlay, RoundEndPanel) {
  Room r;
  r.enter(" Ada ");
  r.closeWindows();
  RoomController& rc = *r.rcs[0];
  const MultiplayerChat& mc = *r.chats[0];
  const xmlReader& xml = *rc.xml;
  auto textureShown = [&](const sf::PictureRef& p) {
    for (const auto* t : r.repaint(0).ofKind(sf::gui::WidgetKind::Texture))
      if (t->image == p) return true;
    return false;
  };
  rc.setEnabled(false);  // the fields below are the panel's input
  rc.currentGameMode = props::ModeTeam;
  rc.currentGameStatus = 2;
  rc.SoundBas = 0;
  r.step();
  EXPECT_TRUE(textureShown(mc.TerorText));
  EXPECT_FALSE(textureShown(mc.CounterText));
  EXPECT_EQ(rc.SoundBas, 1);
  // The banner says who won, in the player's language.
  ASSERT_FALSE(xml.named("ui_hud_terorist_wins").empty());
  EXPECT_NE(r.repaint(0).find(xml.named("ui_hud_terorist_wins")), nullptr);
  savePicture(*r.devices[0], "hud_round_end.png");

  // A bomb round without winner (status 3) says so, without the match-draw text.
  rc.currentGameMode = props::ModeBomb;
  rc.currentGameStatus = 3;
  r.step();
  EXPECT_FALSE(textureShown(mc.TerorText));
  EXPECT_NE(r.repaint(0).find(xml.named("ui_hud_round_draw")), nullptr);
  rc.currentGameMode = props::ModeTeam;
  rc.currentGameStatus = 2;

  rc.currentGameStatus = 3;
  rc.currentRoundTime = 3.8f;
  r.step();
  EXPECT_FALSE(textureShown(mc.TerorText));
  EXPECT_NE(r.repaint(0).find(xml.button(81) + "\n\n3"), nullptr);

  rc.currentGameMode = props::ModeFreeForAll;
  rc.winningPlayer = {RoomHarness::client(*r.devices[0]).localPlayer().actorNumber()};
  r.step();
  const auto* won = r.repaint(0).find(" Ada  " + xml.button(80) + "\n\n3");
  ASSERT_NE(won, nullptr);
  EXPECT_EQ(won->tint, settings(*r.devices[0]).teamAColor);
  EXPECT_EQ(won->styleName, "finalScreenStyle");
  rc.winningPlayer = {};
  r.step();
  EXPECT_NE(r.repaint(0).find(xml.button(82) + "\n\n3"), nullptr);
}

// The pause button toggles the scoreboard and hides while a window or the chat is open.
TEST(HudOverlay, PauseButtonOpensTheScoreboard) {
  Room r;
  r.enter(" Ada ");
  r.closeWindows();
  RoomController& rc = *r.rcs[0];
  auto pause = [&]() -> const sf::gui::WidgetRecord* {
    for (const auto* b : r.repaint(0).ofKind(sf::gui::WidgetKind::Button))
      if (b->styleName == "pauseButton") return b;
    return nullptr;
  };
  const auto* p = pause();
  ASSERT_NE(p, nullptr);
  r.rooms.harness().clickGui(*r.devices[0], {p->rect.x + 5, p->rect.y + 5});
  r.step(3);
  EXPECT_TRUE(rc.showScoreBoard);
  EXPECT_EQ(pause(), nullptr);
  rc.showScoreBoard = false;
  r.step(2);
  ASSERT_NE(pause(), nullptr);
  r.chats[0]->ChatMenu();
  r.step(2);
  EXPECT_TRUE(r.chats[0]->inputOpen());
  EXPECT_EQ(pause(), nullptr);
}

// The spectator's "CAMERA" button picks the team mate to watch through the controller.
TEST(HudOverlay, CameraButtonPicksTheWatchedTeamMate) {
  Room r;
  r.enter(" Ada ", props::ModeBomb);
  r.closeWindows();
  RoomController& rc = *r.rcs[0];
  EXPECT_EQ(r.repaint(0).find("CAMERA"), nullptr);
  rc.StartFollow = true;
  rc.FollowCam = {" Bob ", " Cem "};
  rc.FollowCamera = true;
  r.step();
  ASSERT_NE(r.repaint(0).find("CAMERA"), nullptr);
  const sf::Rect camera = r.repaint(0).find("CAMERA")->rect;  // records live for one frame
  r.rooms.harness().clickGui(*r.devices[0], {camera.x + 5, camera.y + 5});
  r.step(3);
  EXPECT_EQ(rc.followCamIndex, 1);
  rc.FollowCam = {" Bob "};
  rc.followCamIndex = 1;
  r.rooms.harness().clickGui(*r.devices[0], {camera.x + 5, camera.y + 5});
  r.step(3);
  EXPECT_EQ(rc.followCamIndex, 0);
  EXPECT_FALSE(rc.FollowCamera);
}

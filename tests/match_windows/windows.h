#pragma once
// Shared helpers of the match-window tests: a room with match controllers, clicks on widgets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/match/match_template.h"
#include "content/ui/game_skin.h"
#include "match/room_controller.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/gui_styles.h"
#include "support/room_harness.h"

namespace sitefall::testing {

struct MatchRoom {
  RoomHarness rooms;
  std::vector<sf::Device*> devices;

  RoomController& enter(const std::string& nick, const std::string& mode, int startMoney = 1600) {
    sf::Device& d = rooms.addDevice(nick);
    devices.push_back(&d);
    sf::gui::GuiSystem::of(d);  // the GUI passes run once the system exists
    sf::prefs(d).setInt("StartMoney", startMoney);
    EXPECT_TRUE(rooms.join(d, nick, "Room", RoomHarness::gameRoom(mode)));
    content::registerMatchControllerTemplate(d);
    sf::GameObject* o = d.instantiate(content::kMatchControllerTemplate);
    auto* rc = o->getComponent<RoomController>();
    EXPECT_TRUE(rooms.harness().stepUntil([&] { return rc->doneSetup; }, 30));
    return *rc;
  }
  static sf::NetworkClient& client(sf::Device& d) { return RoomHarness::client(d); }
};

// The game's skin and styles on a device, as the level set-up makes them.
inline void applyGameStyles(sf::Device& d) {
  const content::SkinAssets assets = content::gameSkin(d);
  auto& setup = d.createObject("styles").addComponent<SetupGUIStyles>();
  setup.guiSkin = assets.skin;
  setup.KillFont = assets.killFont;
  setup.closeIcon = assets.closeIcon;
  setup.closeIconHover = assets.closeIconHover;
  setup.apply();
}

inline const sf::gui::WidgetRecord* widget(sf::Device& d, const std::string& visibleText) {
  const sf::gui::PassRecord* pass = sf::gui::GuiSystem::of(d).repaint();
  return pass ? pass->find(visibleText) : nullptr;
}

// Presses and releases the mouse at the centre of a widget (GUI rectangles are top-left based).
inline void clickAt(sf::Device& d, sf::Rect r) {
  const float h = static_cast<float>(d.screen().height());
  const sf::Vec2 p{r.x + r.width / 2, h - (r.y + r.height / 2)};
  d.input().queueMouseMove(p);
  d.input().queueMouseButton(0, true, p);
}
inline void releaseAt(sf::Device& d, sf::Rect r) {
  const float h = static_cast<float>(d.screen().height());
  d.input().queueMouseButton(0, false, {r.x + r.width / 2, h - (r.y + r.height / 2)});
}

}  // namespace sitefall::testing

/*
 * Checks how SetupGUIStyles fills the style set in a device's settings from the game skin, and how
 * a window drawn with those styles comes out. Both tests run a harness with one device, give a
 * Window component a draw callback and step the harness so that the callback draws through the
 * device's Gui. The first draws while the styles are still empty, then activates the setup and
 * compares the results with the skin. The second applies the setup first, then rasterizes the draw
 * list and samples a pixel.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "content/ui/game_skin.h"
#include "platform/core/harness.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/raster.h"
#include "shared/game_settings.h"
#include "shared/gui_styles.h"

using namespace sitefall;

namespace {
// Lets a test supply its GUI code as a lambda. With no callback set it draws nothing, so the
// component may exist before draw is assigned.
struct Window : sf::Behaviour {
  std::function<void(sf::gui::Gui&)> draw;
  void onGui() override {
    if (draw) draw(sf::gui::guiOf(device()));
  }
};
}  // namespace

TEST(GuiStyles, EmptyDefaultsBeforeSetUpThenDerivedFromTheSkin) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  auto& gui = sf::gui::GuiSystem::of(d);
  GuiStyleSet& s = settings(d).styles;
  // A window drawn before the set-up uses the empty styles and does not fail.
  auto& w = d.createObject("early").addComponent<Window>();
  w.draw = [&](sf::gui::Gui& g) {
    g.label({10, 10, 200, 30}, "header", *s.roomBrowserHeadersStyle);
    g.button({10, 50, 28, 28}, "", *s.closeButtonStyle);
  };
  h.step(2);
  ASSERT_NE(gui.repaint(), nullptr);
  EXPECT_FALSE(s.closeButtonStyle->normal.background);

  const content::SkinAssets assets = content::gameSkin(d);
  sf::GameObject& o = d.createObject("styles");
  // Kept inactive while the component is added and its fields are filled, so that the setup does
  // not run on an empty skin.
  o.setActive(false);
  auto& setup = o.addComponent<SetupGUIStyles>();
  setup.guiSkin = assets.skin;
  setup.KillFont = assets.killFont;
  setup.closeIcon = assets.closeIcon;
  setup.closeIconHover = assets.closeIconHover;
  // The address is kept to show later that the setup alters the existing style object, so a
  // pointer taken before it stays good.
  const sf::gui::Style* headersBefore = s.roomBrowserHeadersStyle.get();
  // Activation runs the setup at once: the checks below follow without another step.
  o.setActive(true);

  EXPECT_EQ(s.guiSkin, assets.skin);
  EXPECT_EQ(s.closeButtonStyle->normal.background, assets.closeIcon);
  EXPECT_EQ(s.closeButtonStyle->hover.background, assets.closeIconHover);
  const auto& headers = *s.roomBrowserHeadersStyle;
  EXPECT_EQ(&headers, headersBefore);  // changed in place
  // Derived values are compared with the skin's own, so a change of the skin's font size does not
  // break the test; only values the setup fixes itself, such as 15 or the padding of 7, are
  // written out.
  EXPECT_EQ(headers.fontSize, assets.skin->label->fontSize);
  EXPECT_EQ(headers.normal.textColor, sf::Color::white());
  EXPECT_EQ(headers.normal.background, assets.skin->scrollView->normal.background);
  EXPECT_EQ(headers.padding, sf::gui::RectOffset::all(7));
  EXPECT_EQ(s.createRoomOptionsStyle->alignment, sf::gui::TextAnchor::MiddleCenter);
  EXPECT_EQ(s.createRoomOptionsStyle->fontSize, assets.skin->label->fontSize);
  EXPECT_EQ(s.finalScreenStyle->fontSize, 15);
  EXPECT_EQ(s.finalScreenStyle->alignment, sf::gui::TextAnchor::UpperCenter);
  EXPECT_EQ(s.finalScreenStyle->font, nullptr);  // the current skin's font applies
  EXPECT_EQ(s.buyMenuButtonStyle->alignment, sf::gui::TextAnchor::MiddleLeft);
  EXPECT_EQ(s.buyMenuButtonStyle->normal.background, assets.skin->button->normal.background);
  EXPECT_EQ(s.actionReportStyle->alignment, sf::gui::TextAnchor::UpperRight);
  EXPECT_NE(s.actionReportStyle.get(), assets.skin->label.get());  // a copy, not the skin's own
}

TEST(GuiStyles, GameSkinWindowRendersToPng) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  auto& gui = sf::gui::GuiSystem::of(d);
  const content::SkinAssets assets = content::gameSkin(d);
  auto& setup = d.createObject("styles").addComponent<SetupGUIStyles>();
  setup.guiSkin = assets.skin;
  setup.closeIcon = assets.closeIcon;
  setup.closeIconHover = assets.closeIconHover;
  // This object was active from the start, before its fields were set, so the setup is applied by
  // hand once they are.
  setup.apply();
  GuiStyleSet& s = settings(d).styles;
  auto& w = d.createObject("browser").addComponent<Window>();
  std::string room = "Room48213";
  w.draw = [&](sf::gui::Gui& g) {
    g.setSkin(s.guiSkin);
    // Positions inside the callback count from the window's corner: the Back button at 15, 390
    // lands at 155, 450 on the screen.
    g.window(0, {140, 60, 720, 440}, [&](int) {
      g.label({15, 5, 400, 30}, "Room list  <color=#FFB238>3 rooms, 17 players</color>");
      g.button({690, 2, 26, 26}, "", *s.closeButtonStyle);
      g.label({10, 40, 250, 30}, "Room name", *s.roomBrowserHeadersStyle);
      g.label({260, 40, 150, 30}, "Mode", *s.roomBrowserHeadersStyle);
      g.label({410, 40, 120, 30}, "Players", *s.roomBrowserHeadersStyle);
      g.label({530, 40, 180, 30}, "Map", *s.roomBrowserHeadersStyle);
      // The last row has letters outside ASCII, so the text drawing meets them too.
      const char* rows[][4] = {{"Friday night", "NORMAL", "9/14", "Depot"},
                               {"Sniper alley", "TDM", "4/8", "Arena"},
                               {"Türkçe oda", "FFA", "4/6", "Arena"}};
      for (int r = 0; r < 3; ++r) {
        // Rows begin at 75, 111 and 147 and are 32 high, which leaves a gap of 4; the last ends at
        // 179, above the label at 200.
        const float y = 75.0f + 36.0f * static_cast<float>(r);
        g.box({10, y, 700, 32}, "");
        g.label({15, y + 4, 245, 25}, rows[r][0]);
        g.label({260, y + 4, 150, 25}, rows[r][1]);
        g.label({410, y + 4, 120, 25}, rows[r][2]);
        g.label({530, y + 4, 180, 25}, rows[r][3]);
      }
      g.label({15, 200, 200, 25}, "Create a room");
      // The returned text is stored back, so an edit would carry over to the next pass.
      room = g.textField({15, 230, 250, 32}, room, 20);
      g.button({15, 270, 25, 25}, "<");
      g.label({45, 270, 175, 25}, "8 players", *s.createRoomOptionsStyle);
      g.button({225, 270, 25, 25}, ">");
      g.button({15, 390, 150, 35}, "Back");
      g.button({555, 390, 150, 35}, "Create");
      g.button({380, 390, 160, 35}, "Refresh");
    });
  };
  // The mouse's y counts from the bottom and the GUI's from the top, hence the subtraction. The
  // point is 640, 470 in GUI terms, inside the Refresh button, which spans 520 to 680 across and
  // 450 to 485 down.
  d.input().queueMouseMove({640, static_cast<float>(d.screen().height()) - 470});
  h.step(3);
  auto scene = sf::Picture::make("scene", d.screen().width(), d.screen().height(), {46, 58, 70, 255});
  sf::gui::rasterize(gui.drawList(), *scene);
  std::string error;
  // The picture stays in the build directory for looking at; the test itself only requires that it
  // can be saved.
  ASSERT_TRUE(sf::savePng(*scene, std::filesystem::path(SITEFALL_BINARY_DIR) / "shared_game_skin.png", &error))
      << error;
  // The window's panel is darker than the backdrop.
  const sf::Color32 panel = scene->pixel(500, 330);
  EXPECT_LT(panel.r + panel.g + panel.b, 46 + 58 + 70);
}

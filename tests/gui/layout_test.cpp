// Automatic layout: the room list and scoreboard arrangements, flexible space, areas and
// layouts that change between passes.

#include <gtest/gtest.h>

#include "gui_fixture.h"

namespace sf {
namespace {

using gui::height;
using gui::width;
using gui::WidgetKind;

struct LayoutFixture : ::testing::Test {
  test::GuiFixture f;
  const gui::Skin& skin = *f.gui.defaultSkin();
  // Rectangles in window coordinates, taken from the repaint pass.
  Rect local(const gui::WidgetRecord* w, Vec2 window) const {
    return {w->rect.x - window.x, w->rect.y - window.y, w->rect.width, w->rect.height};
  }
};

TEST_F(LayoutFixture, RoomListRowsAndTheFillerBelowThem) {
  const Vec2 win{125, 68};
  const Vec2 size{750, 425};
  Vec2 scroll{0, 0};
  Rect filler, rowRect;
  f.probe.draw = [&](gui::Gui& g) {
    g.window(0, {win.x, win.y, size.x, size.y}, [&](int) {
      auto& l = g.layout();
      l.space(50);
      scroll = l.beginScrollView(scroll, true, true, {height(size.y - 115)});
      for (int i = 0; i < 3; ++i) {
        l.beginHorizontal("box");
        l.space(65);
        l.label("Room" + std::to_string(i), {width(225), height(20)});
        l.space(15);
        l.label("NORMAL", {width(75), height(20)});
        l.space(30);
        l.label("3 / 8", {width(70), height(20)});
        l.space(25);
        l.label("de_map", {width(70), height(20)});
        l.space(52);
        l.label("48", {width(60), height(20)});
        l.endHorizontal();
        if (i == 0) rowRect = l.lastRect();
      }
      l.beginVertical();
      l.flexibleSpace();
      l.endVertical();
      filler = l.lastRect();
      l.endScrollView();
    });
  };
  f.harness.step(2);
  const auto& r = f.repaint();
  const float padTop = skin.window->padding.top, padLeft = skin.window->padding.left;
  const Rect view = local(r.ofKind(WidgetKind::ScrollView)[0], win);
  EXPECT_EQ(view, (Rect{padLeft, padTop + 50, size.x - padLeft - skin.window->padding.right, size.y - 115}));
  EXPECT_EQ(view.y, 60);  // the hover test of the room list relies on this edge

  // Inside a row: the box's padding (or the first margin), then space and labels with the
  // larger of neighbouring margins between them.
  const float inset = std::max(skin.box->padding.left, 0.0f);
  const float gap = skin.label->margin.left;  // a space has no margin, a label has
  const float nameX = inset + 65 + gap;
  const float modeX = nameX + 225 + gap + 15 + gap;
  const Rect name0 = r.find("Room0")->rect;
  const Rect mode0 = r.ofKind(WidgetKind::Label)[1]->rect;
  EXPECT_EQ(name0.x - (win.x + view.x), nameX);
  EXPECT_EQ(mode0.x - (win.x + view.x), modeX);
  EXPECT_EQ(name0.width, 225);
  EXPECT_EQ(name0.height, 20);
  const float rowHeight = std::max(skin.box->padding.top, skin.label->margin.top) + 20 +
                          std::max(skin.box->padding.bottom, skin.label->margin.bottom);
  EXPECT_EQ(rowRect.height, rowHeight);
  const float pitch = rowHeight + skin.box->margin.bottom;
  EXPECT_EQ(r.find("Room1")->rect.y - name0.y, pitch);

  // The flexible group fills the rest of the visible content.
  const float contentHeight = view.height - skin.horizontalScrollbar->fixedHeight;
  EXPECT_EQ(filler.y, 3 * rowHeight + 2 * skin.box->margin.bottom + skin.box->margin.bottom);
  EXPECT_EQ(filler.yMax(), contentHeight);
  // Rows keep their own width, which fits the view less the vertical bar (no sideways scrolling).
  EXPECT_LT(rowRect.width, view.width - skin.verticalScrollbar->fixedWidth);
  EXPECT_EQ(rowRect.width, 2 * inset + 65 + 225 + 15 + 75 + 30 + 70 + 25 + 70 + 52 + 60 + 9 * gap);
}

TEST_F(LayoutFixture, ScoreboardListsSideBySideWithFlexibleColumns) {
  const Vec2 win{75, 31};
  Vec2 scroll{0, 0};
  auto playerBox = [](gui::Gui& g, const std::string& nick) {
    auto& l = g.layout();
    l.beginVertical("box", {width(400)});
    l.beginHorizontal();
    l.label("*", {width(12)});
    l.label(nick);
    l.endHorizontal();
    l.space(5);
    l.beginHorizontal();
    l.label("Ping: 35", {width(125)});
    l.flexibleSpace();
    l.label("3", {width(75)});
    l.label("1", {width(75)});
    l.endHorizontal();
    l.endVertical();
  };
  f.probe.draw = [&](gui::Gui& g) {
    g.window(0, {win.x, win.y, 850, 500}, [&](int) {
      auto& l = g.layout();
      l.space(100);
      scroll = l.beginScrollView(scroll, true, true, {height(325)});
      l.beginHorizontal();
      l.beginVertical({width(400)});
      playerBox(g, " Ann ");
      playerBox(g, " Bob ");
      l.endVertical();
      l.beginVertical({width(400)});
      playerBox(g, " Cem ");
      l.endVertical();
      l.endHorizontal();
      l.endScrollView();
      l.space(15);
      l.label("Spectators: Dan");
    });
  };
  f.harness.step(2);
  const auto& r = f.repaint();
  const Rect view = local(r.ofKind(WidgetKind::ScrollView)[0], win);
  EXPECT_EQ(view.y, skin.window->padding.top + 100);
  EXPECT_EQ(view.height, 325);
  const Vec2 content{win.x + view.x, win.y + view.y};

  // Team 2's list starts after team 1's 400 pixels and the boxes' margin.
  const auto boxes = r.ofKind(WidgetKind::Group);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]->rect.x - content.x, 0);
  EXPECT_EQ(boxes[0]->rect.width, 400);
  EXPECT_EQ(boxes[2]->rect.x - content.x, 400 + skin.box->margin.left);
  EXPECT_GT(boxes[1]->rect.y, boxes[0]->rect.yMax());

  // Second row of a box: ping at the left, kills and deaths pushed to the right edge.
  const float inner = std::max(skin.box->padding.left, skin.label->margin.left);
  const float right = 400 - std::max(skin.box->padding.right, skin.label->margin.right);
  const Rect ping = r.find("Ping: 35")->rect;
  const Rect kills = r.find("3")->rect;
  const Rect deaths = r.find("1")->rect;
  EXPECT_EQ(ping.x - content.x, inner);
  EXPECT_EQ(deaths.xMax() - content.x, right);
  EXPECT_EQ(deaths.x - kills.xMax(), skin.label->margin.left);
  EXPECT_EQ(kills.width, 75);

  // After the view: 15 pixels and the spectator label.
  const Rect spectators = local(r.find("Spectators: Dan"), win);
  EXPECT_EQ(spectators.y, view.yMax() + 15 + skin.label->margin.top);
  // A plain label stretches across the window, inside the larger of padding and margin.
  EXPECT_EQ(spectators.width, 850 - std::max(skin.window->padding.left, skin.label->margin.left) -
                                  std::max(skin.window->padding.right, skin.label->margin.right));
}

TEST_F(LayoutFixture, AreasAndLayoutsThatChangeBetweenPasses) {
  bool form = false;
  int passes = 0;
  f.probe.draw = [&](gui::Gui& g) {
    ++passes;
    auto& l = g.layout();
    l.beginArea({100, 100, 300, 200});
    if (!form) {
      if (l.button("Create room", {width(200), height(30)})) form = true;  // changes the layout mid-frame
    } else {
      l.label("Room name", {height(30)});
      l.textField("Room12345", 13, {width(200)});
    }
    l.endArea();
    // A layout that differs in every pass still draws something and never fails.
    if (passes % 2) l.label("odd");
    l.label("tail");
  };
  f.harness.step(2);
  // An area has no style: its controls start at its corner.
  const Rect button = f.repaint().find("Create room")->rect;
  EXPECT_EQ(button, (Rect{100, 100, 200, 30}));
  f.click({button.x + 10, button.y + 10});
  EXPECT_TRUE(form);
  const gui::WidgetRecord* caption = f.repaint().find("Room name");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->rect.y, 100);
  EXPECT_EQ(caption->rect.height, 30);
  EXPECT_EQ(f.repaint().ofKind(WidgetKind::TextField)[0]->rect.width, 200);
}

}  // namespace
}  // namespace sf

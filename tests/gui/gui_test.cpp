// The immediate-mode GUI driven by scripted input on the headless harness.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "platform/gui/paint.h"

namespace sf {
namespace {

using gui::EventType;
using gui::WidgetKind;

Vec2 bottomLeft(const Device& d, Vec2 top) {
  return {top.x, static_cast<float>(const_cast<Device&>(d).screen().height()) - top.y};
}

void press(Device& d, Vec2 top) {
  d.input().queueMouseMove(bottomLeft(d, top));
  d.input().queueMouseButton(0, true, bottomLeft(d, top));
}
void release(Device& d, Vec2 top) {
  d.input().queueMouseMove(bottomLeft(d, top));
  d.input().queueMouseButton(0, false, bottomLeft(d, top));
}

TEST(GuiButtons, ReactToAScriptedClickOnlyWhenEnabled) {
  test::GuiFixture f;
  int play = 0, locked = 0, trueReturns = 0;
  f.probe.draw = [&](gui::Gui& g) {
    g.window(0, {100, 100, 300, 200}, [&](int) {
      g.label({15, 0, 300, 35}, "Rooms");
      if (g.button({10, 40, 120, 30}, "Play")) {
        ++play;
        ++trueReturns;
      }
      g.setEnabled(false);
      if (g.button({150, 40, 120, 30}, "Locked")) ++locked;
      g.setEnabled(true);
    });
  };
  f.harness.step();
  f.click({170, 155});
  EXPECT_EQ(play, 1);
  EXPECT_EQ(trueReturns, 1);  // one click, one true, however many passes ran
  f.click({310, 155});
  EXPECT_EQ(locked, 0);

  // Pressing on the button and releasing outside it is no click; nor is the reverse.
  press(f.device, {170, 155});
  f.harness.step();
  release(f.device, {170, 250});
  f.harness.step();
  press(f.device, {170, 250});
  f.harness.step();
  release(f.device, {170, 155});
  f.harness.step();
  EXPECT_EQ(play, 1);

  const gui::PassRecord& r = f.repaint();
  const gui::WidgetRecord* lockedRec = r.find("Locked");
  ASSERT_NE(lockedRec, nullptr);
  EXPECT_EQ(lockedRec->kind, WidgetKind::Button);
  EXPECT_FALSE(lockedRec->enabled);
  EXPECT_EQ(lockedRec->rect, (Rect{250, 140, 120, 30}));  // window coordinates made screen ones
  EXPECT_TRUE(r.find("Play")->enabled);
  EXPECT_EQ(r.ofKind(WidgetKind::Window).size(), 1u);
  EXPECT_EQ(r.find("Rooms")->windowId, 0);
}

TEST(GuiButtons, FrontBehaviourAndWindowsTakeThePress) {
  test::GuiFixture f;
  auto& back = f.device.createObject("back").addComponent<test::GuiProbe>();
  int front = 0, behind = 0, underWindow = 0;
  f.probe.draw = [&](gui::Gui& g) {
    if (g.button({50, 50, 100, 40}, "Front")) ++front;
    if (g.button({420, 120, 100, 40}, "Under")) ++underWindow;
    g.window(0, {400, 100, 200, 150}, [&](int) { g.label({10, 10, 100, 20}, "Panel"); });
  };
  back.draw = [&](gui::Gui& g) {
    g.setDepth(10);
    if (g.button({50, 50, 100, 40}, "Back")) ++behind;
  };
  f.harness.step(2);
  f.click({100, 70});
  EXPECT_EQ(front, 1);
  EXPECT_EQ(behind, 0);
  // The higher depth draws first (behind).
  const auto buttons = f.repaint().ofKind(WidgetKind::Button);
  ASSERT_GE(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->visibleText, "Back");
  EXPECT_EQ(buttons[0]->depth, 10);
  // A window covers the button drawn before it.
  f.click({450, 140});
  EXPECT_EQ(underWindow, 0);
  // Drawing lists follow the same order: the back button's background comes first.
  ASSERT_FALSE(f.gui.drawList().commands.empty());
  EXPECT_EQ(f.gui.drawList().commands.front().depth, 10);
}

TEST(GuiButtons, APressOnAVanishedButtonDoesNotCaptureThePointer) {
  test::GuiFixture f;
  bool show = true;
  int other = 0;
  f.probe.draw = [&](gui::Gui& g) {
    if (show) g.button({10, 10, 100, 30}, "Gone");
    if (g.button({10, 100, 100, 30}, "Other")) ++other;
  };
  f.harness.step();
  press(f.device, {50, 20});
  f.harness.step();
  show = false;
  release(f.device, {50, 20});
  f.harness.step();
  f.device.input().queueMouseMove(bottomLeft(f.device, {50, 110}));
  f.harness.step();
  EXPECT_TRUE(f.repaint().find("Other")->hover);
  f.click({50, 110});
  EXPECT_EQ(other, 1);
}

TEST(GuiPasses, LayoutEventsAndRepaintEachFrame) {
  test::GuiFixture f;
  bool pressed = false;
  f.probe.draw = [&](gui::Gui& g) {
    if (g.button({10, 10, 100, 30}, "Go")) pressed = true;
  };
  f.harness.step();
  const int before = f.probe.passes;
  f.harness.step();
  EXPECT_EQ(f.probe.passes - before, 2);  // no input: Layout and Repaint
  ASSERT_EQ(f.gui.passCount(), 2);
  EXPECT_EQ(f.gui.passes()[0].type, EventType::Layout);
  EXPECT_EQ(f.gui.passes()[1].type, EventType::Repaint);

  press(f.device, {50, 20});
  f.harness.step();
  std::vector<EventType> types;
  for (const auto& p : f.gui.passes()) types.push_back(p.type);
  // The press was used by the button, so a fresh layout pass precedes the repaint.
  EXPECT_EQ(types, (std::vector<EventType>{EventType::Layout, EventType::MouseMove, EventType::MouseDown,
                                           EventType::Layout, EventType::Repaint}));
  EXPECT_TRUE(f.repaint().find("Go")->active);
  release(f.device, {50, 20});
  f.harness.step();
  EXPECT_TRUE(pressed);
}

TEST(GuiState, IsResetForEachBehaviourAndRecordedPerWidget) {
  test::GuiFixture f;
  auto& second = f.device.createObject("second").addComponent<test::GuiProbe>();
  auto skin = gui::Skin::make("custom");
  skin->label->name = "customlabel";
  f.probe.draw = [&](gui::Gui& g) {
    g.setSkin(skin);
    g.setColor({1, 1, 1, 0.5f});
    g.label({0, 0, 100, 20}, "tinted");
    g.setEnabled(false);  // left disabled on purpose
  };
  second.draw = [&](gui::Gui& g) { g.label({0, 30, 100, 20}, "plain"); };
  f.harness.step(2);
  const auto& r = f.repaint();
  EXPECT_EQ(r.find("tinted")->tint, (Color{1, 1, 1, 0.5f}));
  EXPECT_EQ(r.find("tinted")->styleName, "customlabel");
  EXPECT_TRUE(r.find("plain")->enabled);
  EXPECT_EQ(r.find("plain")->tint, Color::white());
  EXPECT_EQ(r.find("plain")->styleName, "label");
}

TEST(GuiTextField, KeepsItsMaximumLengthAndFocus) {
  test::GuiFixture f;
  std::string name = "Gamer12345", chat;
  bool focusChat = false;
  std::string focusedName;
  f.probe.draw = [&](gui::Gui& g) {
    name = g.textField({10, 10, 270, 27}, name, 13);
    g.setNextControlName("ChatField");
    g.label({10, 50, 50, 25}, "Say:");  // labels take no name
    chat = g.textField({60, 50, 200, 32}, chat, 28);
    if (focusChat) g.focusControl("ChatField");
    focusedName = g.nameOfFocusedControl();
  };
  f.harness.step();
  f.harness.typeText(f.device, "x");
  f.harness.step();
  EXPECT_EQ(name, "Gamer12345");  // nothing has the focus yet

  f.click({100, 20});
  EXPECT_TRUE(f.repaint().ofKind(WidgetKind::TextField)[0]->focused);
  f.harness.typeText(f.device, "ABCDEFG");
  f.harness.step();
  EXPECT_EQ(name, "Gamer12345ABC");  // 13 characters
  f.device.input().queueKey(Key::Backspace, true);
  f.device.input().queueKey(Key::Backspace, false);
  f.harness.typeText(f.device, "ş");
  f.harness.step();
  EXPECT_EQ(name, "Gamer12345ABş");
  EXPECT_EQ(focusedName, "");

  // A text longer than the limit from elsewhere is cut.
  name = "ThisNameIsMuchTooLong";
  f.harness.step();
  EXPECT_EQ(name, "ThisNameIsMuc");

  // Focus by name; typing goes to the chat field now.
  focusChat = true;
  f.harness.step();
  focusChat = false;
  EXPECT_EQ(focusedName, "ChatField");
  f.harness.typeText(f.device, "gg");
  f.harness.step();
  EXPECT_EQ(chat, "gg");
  EXPECT_EQ(name, "ThisNameIsMuc");
  EXPECT_EQ(f.repaint().ofKind(WidgetKind::TextField)[1]->controlName, "ChatField");

  // A press elsewhere takes the focus away.
  f.click({500, 400});
  EXPECT_EQ(focusedName, "");
  f.harness.typeText(f.device, "zz");
  f.harness.step();
  EXPECT_EQ(chat, "gg");

  // The on-screen keyboard takes typing while it is open.
  auto kb = f.gui.openKeyboard("hi");
  focusChat = true;
  f.harness.step();
  f.harness.typeText(f.device, "!");
  f.harness.step();
  EXPECT_EQ(kb->text, "hi!");
  EXPECT_EQ(chat, "gg");
  f.device.input().queueKey(Key::Return, true);
  f.harness.step();
  EXPECT_TRUE(kb->done);
  EXPECT_FALSE(kb->active);
}

TEST(GuiControls, SliderFollowsTheDragAndToggleFlipsOnce) {
  test::GuiFixture f;
  float value = 1.7f;
  bool on = false;
  int changes = 0;
  f.probe.draw = [&](gui::Gui& g) {
    value = g.horizontalSlider({15, 195, 175, 25}, value, 0.1f, 7.0f);
    const bool before = on;
    on = g.toggle({15, 240, 150, 25}, on, "Full screen");
    if (on != before) ++changes;
  };
  f.harness.step();
  press(f.device, {15, 205});
  f.harness.step();
  EXPECT_FLOAT_EQ(value, 0.1f);
  f.device.input().queueMouseMove(bottomLeft(f.device, {300, 205}));  // dragging past the end
  f.harness.step();
  EXPECT_FLOAT_EQ(value, 7.0f);
  f.device.input().queueMouseMove(bottomLeft(f.device, {15 + 7 + 80.5f, 205}));  // the track's middle
  f.harness.step();
  EXPECT_NEAR(value, 3.55f, 0.01f);
  release(f.device, {15 + 7 + 80.5f, 205});
  f.harness.step();
  EXPECT_NEAR(f.repaint().ofKind(WidgetKind::Slider)[0]->value, 3.55f, 0.01f);

  f.click({40, 250});
  EXPECT_TRUE(on);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f.repaint().ofKind(WidgetKind::Toggle)[0]->on);
}

TEST(GuiScrollView, ScrollsRowsAndRemembersThePosition) {
  test::GuiFixture f;
  Vec2 scroll{0, 0};
  int rows = 20, selected = -1, hovered = -1;
  f.probe.draw = [&](gui::Gui& g) {
    g.window(0, {100, 50, 400, 300}, [&](int) {
      g.layout().space(40);
      scroll = g.layout().beginScrollView(scroll, true, true, {gui::height(200)});
      for (int i = 0; i < rows; ++i) {
        g.layout().beginHorizontal("box");
        g.layout().label("Row " + std::to_string(i), {gui::width(200), gui::height(20)});
        g.layout().endHorizontal();
        const Rect row = g.layout().lastRect();
        if (row.contains(g.event().mousePosition)) {
          hovered = i;
          if (g.event().type == EventType::MouseDown && g.event().button == 0) selected = i;
        }
      }
      g.layout().endScrollView();
    });
  };
  f.harness.step(2);
  const auto& r = f.repaint();
  ASSERT_EQ(r.ofKind(WidgetKind::ScrollView).size(), 1u);
  EXPECT_EQ(r.ofKind(WidgetKind::Scrollbar).size(), 2u);
  const Rect view = r.ofKind(WidgetKind::ScrollView)[0]->rect;
  EXPECT_EQ(view.y, 50 + 10 + 40);  // window padding, then the space
  EXPECT_EQ(view.height, 200);
  const float row0 = r.find("Row 0")->rect.y;
  const float row1 = r.find("Row 1")->rect.y;
  const float pitch = row1 - row0;
  ASSERT_GT(pitch, 20);

  // The wheel over the view scrolls it.
  f.device.input().queueMouseMove(bottomLeft(f.device, {200, 150}));
  InputEvent wheel;
  wheel.type = InputEvent::Type::Scroll;
  wheel.delta = {0, -3};
  f.device.input().queue(wheel);
  f.harness.step();
  EXPECT_EQ(scroll.y, 60);
  EXPECT_EQ(f.repaint().find("Row 1")->rect.y, row1 - 60);
  EXPECT_EQ(f.repaint().ofKind(WidgetKind::ScrollView)[0]->value, 60);

  // A press selects the row under the pointer, in scrolled content coordinates.
  const Rect r5 = f.repaint().find("Row 5")->rect;
  f.click({r5.x + 5, r5.y + 5});
  EXPECT_EQ(selected, 5);
  EXPECT_EQ(hovered, 5);

  // The position stops at the end of the content.
  wheel.delta = {0, -1000};
  f.device.input().queue(wheel);
  f.harness.step();
  const float contentHeight = f.repaint().find("Row 19")->rect.yMax() + scroll.y - (view.y);
  EXPECT_NEAR(scroll.y, contentHeight - (200 - 14) + 4, 5);  // box margin below the last row
  const float maxScroll = scroll.y;
  f.device.input().queue(wheel);
  f.harness.step();
  EXPECT_EQ(scroll.y, maxScroll);

  // With few rows the bars still show, and a fixed position stays put.
  rows = 2;
  scroll = {0, 0};
  f.harness.step();
  EXPECT_EQ(f.repaint().ofKind(WidgetKind::Scrollbar).size(), 2u);
  EXPECT_EQ(scroll.y, 0);
}

TEST(GuiStyles, MeasureAndShareChanges) {
  test::GuiFixture f;
  gui::Gui& g = f.gui.gui();
  auto style = gui::Style::make("credit");
  Vec2 before = g.calcSize(*style, "Programming");
  // In-place changes reach every user; a copy is independent.
  auto copy = style->copy();
  style->fontSize = 28;
  style->padding = gui::RectOffset::all(7);
  const Vec2 after = g.calcSize(*style, "Programming");
  EXPECT_GT(after.x, before.x + 14);
  EXPECT_EQ(g.calcSize(*copy, "Programming"), before);
  // Padding counts, tags do not.
  EXPECT_EQ(g.calcSize(*style, "<color=#FF0000>Programming</color>"), after);
  EXPECT_EQ(g.calcSize(*style, "").x, 14);
  // Word-wrapped height grows with a narrow width.
  style->wordWrap = true;
  EXPECT_GT(g.calcHeight(*style, "Friendly Fire is OFF", 80), g.calcHeight(*style, "Friendly Fire is OFF", 800));
  // A new style draws black text and no background; drawing with it works.
  EXPECT_EQ(copy->normal.textColor, Color::black());
  f.probe.draw = [&](gui::Gui& gg) {
    gg.label({0, 0, 200, 30}, "empty style", *copy);
    gg.box({0, 40, 200, 30}, "", *copy);
    gg.window(0, {10, 10, 100, 100}, [](int) {}, "", copy.get());
  };
  f.harness.step();
  EXPECT_NE(f.repaint().find("empty style"), nullptr);
  // Skin lookup by name.
  EXPECT_EQ(f.gui.defaultSkin()->find("Box"), f.gui.defaultSkin()->box.get());
  EXPECT_EQ(f.gui.defaultSkin()->find("nothing"), nullptr);
}

// Rows drawn again every frame (a feed, chat lines) show what they hold in that frame: a new
// text, a new colour run, a new place or a new size, the same as when first drawn.
TEST(GuiText, RedrawnLabelsShowTheirTextColourPlaceAndSizeOfThatFrame) {
  test::GuiFixture f;
  auto style = gui::Style::make("rows");
  style->fontSize = 14;
  style->normal.textColor = Color::white();
  struct Row {
    std::string text;
    Rect rect;
    int size;
  };
  std::vector<Row> rows;
  f.probe.draw = [&](gui::Gui& g) {
    for (const Row& r : rows) {
      style->fontSize = r.size;
      g.label(r.rect, r.text, *style);
    }
  };
  struct Seen {
    std::string text;
    Vec2 firstCorner;
    float height = 0;
    Color color;
  };
  auto seen = [&] {
    f.harness.step();
    std::vector<Seen> out;
    for (const auto& c : f.gui.drawList().commands) {
      if (c.kind != draw::CommandKind::Glyphs || c.vertexCount < 3) continue;
      const auto& v = f.gui.drawList().vertices;
      out.push_back({c.text, v[c.firstVertex].pos, std::fabs(v[c.firstVertex + 2].pos.y - v[c.firstVertex].pos.y),
                     v[c.firstVertex].color});
    }
    return out;
  };
  const std::string red = "<color=#ff0000ff>Ann</color>", green = "<color=#00ff00ff>Ann</color>";
  rows = {{red, {10, 200, 300, 24}, 14}, {"Bob joined", {10, 224, 300, 24}, 14}};
  const std::vector<Seen> first = seen();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text, "Ann");
  EXPECT_EQ(first[0].color, Color::red());
  EXPECT_EQ(first[1].text, "Bob joined");
  const std::vector<Seen> again = seen();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].firstCorner, first[1].firstCorner);

  // The first row takes the other team's colour, the second a new text, then the rows swap
  // places and the second grows.
  rows = {{green, {10, 200, 300, 24}, 14}, {"Bob left", {10, 224, 300, 24}, 14}};
  std::vector<Seen> now = seen();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].color, Color::green());
  EXPECT_EQ(now[1].text, "Bob left");
  const float leftHeight = now[1].height;
  rows = {{green, {10, 200, 300, 24}, 14}, {"Bob left", {10, 224, 300, 24}, 28}};
  now = seen();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_GT(now[1].height, leftHeight * 1.5f);
  rows = {{green, {10, 224, 300, 24}, 14}, {"Bob left", {10, 200, 300, 24}, 28}};
  now = seen();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_FLOAT_EQ(now[0].firstCorner.y, first[0].firstCorner.y + 24);
  EXPECT_GT(now[1].height, first[1].height * 1.5f);
  // And back: what was drawn before is drawn as it was.
  rows = {{red, {10, 200, 300, 24}, 14}, {"Bob joined", {10, 224, 300, 24}, 14}};
  now = seen();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].color, Color::red());
  EXPECT_EQ(now[0].firstCorner, first[0].firstCorner);
  EXPECT_EQ(now[1].text, "Bob joined");
  EXPECT_EQ(now[1].firstCorner, first[1].firstCorner);
}

TEST(GuiPictures, PictureButtonSwapsToItsHoverPicture) {
  test::GuiFixture f;
  auto close = gui::Style::make("close");
  close->normal.background = gui::paintCloseIcon("close", 28, false);
  close->hover.background = gui::paintCloseIcon("close_hover", 28, true);
  int clicks = 0;
  Vec2 localAtPress{-1, -1};
  auto pause = gui::paintDisc("pause", 30, {255, 255, 255, 255}, {0, 0, 0, 255}, 2);
  f.probe.draw = [&](gui::Gui& g) {
    g.window(0, {100, 100, 350, 270}, [&](int) {
      if (g.event().type == EventType::MouseDown) localAtPress = g.event().mousePosition;
      if (g.button({322, 1, 28, 29}, "", *close)) ++clicks;
    });
    if (g.button({900, 10, 30, 25}, pause)) ++clicks;
  };
  f.harness.step();
  auto bgOf = [&](Rect screen) -> const Picture* {
    for (const auto& c : f.gui.drawList().commands) {
      const auto& v = f.gui.drawList().vertices[c.firstVertex];
      if (c.vertexCount > 0 && v.pos.x == screen.x && v.pos.y == screen.y) return c.texture.get();
    }
    return nullptr;
  };
  EXPECT_EQ(bgOf({422, 101, 28, 29}), close->normal.background.get());
  f.device.input().queueMouseMove(bottomLeft(f.device, {430, 110}));
  f.harness.step();
  EXPECT_EQ(bgOf({422, 101, 28, 29}), close->hover.background.get());
  f.click({430, 110});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(localAtPress, (Vec2{330, 10}));  // the event's pointer is in window coordinates
  f.click({915, 20});
  EXPECT_EQ(clicks, 2);
  // Windows draw after their behaviour's other controls: the picture button comes first.
  EXPECT_EQ(f.repaint().ofKind(WidgetKind::Button).front()->image.get(), pause.get());
}

}  // namespace
}  // namespace sf

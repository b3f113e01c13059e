// The draw list of a small window, rendered by the software rasteriser into a PNG.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "gui_fixture.h"
#include "platform/canvas/canvas.h"
#include "platform/gui/paint.h"
#include "platform/gui/raster.h"

namespace sf {
namespace {

// Clicks into the window, hovers a button, then paints the draw list over a gradient. One pixel
// and the text field's focus are checked; the rest of the look is left to the PNG.
TEST(GuiRender, SmallWindowToPng) {
  test::GuiFixture f;
  auto closeStyle = gui::Style::make("close");
  closeStyle->normal.background = gui::paintCloseIcon("close", 28, false);
  closeStyle->hover.background = gui::paintCloseIcon("close_hover", 28, true);
  auto centred = f.gui.defaultSkin()->label->copy();
  centred->alignment = gui::TextAnchor::MiddleCenter;
  float sensitivity = 2.35f;
  std::string name = "Ayşe İnan";
  bool fullscreen = true;
  // The values live in the test: each run hands name, fullscreen and sensitivity to their controls
  // and stores back what these return. They are captured by reference, so they must outlive the
  // last step.
  f.probe.draw = [&](gui::Gui& g) {
    g.setDepth(150);
    // Half of 350 is 175 and half of 270 is 135, which centres the window. The rectangles inside
    // count from its top left corner.
    g.window(0, {g.screenWidth() / 2 - 175.0f, g.screenHeight() / 2 - 135.0f, 350, 270}, [&](int) {
      g.label({15, 0, 300, 35}, "Options");
      g.button({322, 1, 28, 29}, "", *closeStyle);
      g.label({15, 40, 300, 30}, "Name / Имя / الاسم");
      name = g.textField({15, 70, 200, 27}, name, 13);
      fullscreen = g.toggle({225, 70, 120, 27}, fullscreen, "Full screen");
      g.label({15, 100, 300, 30}, "Quality");
      // The enabled flag is state of the gui, not of one control, so it is switched back right
      // after the one button meant to be disabled.
      g.setEnabled(false);
      g.button({15, 130, 25, 25}, "<");
      g.setEnabled(true);
      g.label({45, 130, 175, 25}, "Fantastic", *centred);
      g.button({225, 130, 25, 25}, ">");
      g.label({15, 160, 300, 30}, "<color=#F2A834>Mouse</color> sensitivity");
      sensitivity = g.horizontalSlider({15, 195, 175, 25}, sensitivity, 0.1f, 7.0f);
      g.label({210, 187, 300, 25}, "2.35");
      g.button({210, 230, 125, 25}, "Save");
    });
  };
  // Relative to the window this is (60, 83), inside the text field, which spans x 15 to 215 and y
  // 70 to 97. The focus check at the end depends on it.
  f.harness.clickGui(f.device, {f.device.screen().width() / 2 - 175.0f + 60, f.device.screen().height() / 2 - 135.0f + 83});
  f.harness.step(3);
  // Hover the save button so the picture shows a lit state.
  f.device.input().queueMouseMove({f.device.screen().width() / 2 - 175.0f + 270,
                                   static_cast<float>(f.device.screen().height()) - (f.device.screen().height() / 2 - 135.0f + 242)});
  // The move was queued with y counted up from the bottom, hence the subtraction from the screen
  // height. Its window position (270, 242) lies in the save button, x 210 to 335 and y 230 to 255.
  f.harness.step();

  const draw::DrawList& list = f.gui.drawList();
  ASSERT_FALSE(list.commands.empty());
  auto pic = gui::rasterize(list, Color32{38, 52, 46, 255});
  // A backdrop that reads as a game scene behind the window: a dusk gradient.
  auto scene = Picture::make("scene", list.width, list.height);
  for (int y = 0; y < scene->height; ++y)
    for (int x = 0; x < scene->width; ++x) {
      // t runs from 0 to just below 1, so red rises from 70 towards 160, green from 80 towards 120
      // and blue falls from 110 towards 60. All stay within a byte.
      const float t = static_cast<float>(y) / static_cast<float>(scene->height);
      scene->setPixel(x, y, Color32{static_cast<std::uint8_t>(70 + 90 * t), static_cast<std::uint8_t>(80 + 40 * t),
                                    static_cast<std::uint8_t>(110 - 50 * t), 255});
    }
  // This overload paints into the picture it is given, so the gradient has to be finished first.
  gui::rasterize(list, *scene);
  const auto out = std::filesystem::path(SITEFALL_BINARY_DIR) / "gui_small_window.png";
  std::string error;
  ASSERT_TRUE(savePng(*scene, out, &error)) << error;

  // The window's centre is the panel colour, not the backdrop.
  const Color32 centre = scene->pixel(list.width / 2 - 100, list.height / 2 + 120);
  // The gradient's red is at least 70 everywhere, so a value below 60 must come from the window.
  // The sampled point is (75, 255) inside it, clear of the controls.
  EXPECT_LT(centre.r, 60);
  // The text field got the focus from the click and shows the caret.
  const auto* field = f.repaint().ofKind(gui::WidgetKind::TextField).front();
  EXPECT_TRUE(field->focused);
  (void)pic;
}

// Broken geometry, sizes and pictures are skipped or clamped, never a crash.
TEST(GuiRender, BrokenInputIsSkipped) {
  test::GuiFixture f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A reader that trusted width and height alone would run past the end of the pixel data.
  auto tiny = std::make_shared<Picture>();
  tiny->width = 64;
  tiny->height = 64;  // no pixels at all
  auto huge = gui::Style::make("huge");
  huge->fontSize = 100000;
  f.probe.draw = [&](gui::Gui& g) {
    g.label({nan, 10, 100, 20}, "nan");
    g.label({10, 10, 1e30f, 1e30f}, "wide", *huge);
    g.drawTexture({0, 0, 50, 50}, tiny);
    // Minimum and maximum are equal, so turning the value into a knob position by dividing by the
    // range would divide by zero, with a NaN on top.
    g.horizontalSlider({0, 60, 100, 20}, nan, 1, 1);
    g.layout().label("x", {gui::width(nan), gui::height(-5)});
  };
  f.harness.step(2);
  // Taken by value, so a hand-made command can be appended without changing the gui's own list.
  draw::DrawList list = f.gui.drawList();
  list.commands.push_back({draw::CommandKind::Quad, tiny, 1000000, 6, list.screen(), 0, {}});
  auto pic = gui::rasterize(list, Color32{0, 0, 0, 255});
  // Getting this far is the main check; the width shows that the picture still takes its size from
  // the screen, not from the broken rectangles.
  EXPECT_EQ(pic->width, f.device.screen().width());
}

// The canvas HUD under the immediate-mode overlay, both lists drawn in layer order.
TEST(GuiRender, HudCanvasUnderOverlayToPng) {
  test::GuiFixture f;
  canvas::CanvasSystem& cs = canvas::CanvasSystem::of(f.device);
  const float W = static_cast<float>(f.device.screen().width()), H = static_cast<float>(f.device.screen().height());
  GameObject& root = cs.createCanvas("Canvas");
  // Both anchors are the same point, so the size delta is the plain size of the element. The
  // position is where the pivot goes, in screen units from the bottom left, whatever the anchor
  // is.
  auto place = [&](const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 pos) -> GameObject& {
    GameObject& o = cs.createElement(name, root);
    auto& rt = canvas::rectOf(o);
    rt.setAnchors(anchor, anchor);
    rt.setPivot(pivot);
    rt.setSizeDelta(size);
    rt.setPosition(pos);
    return o;
  };
  auto plate = gui::paintDisc("plate", 96, {40, 48, 60, 170}, {220, 230, 240, 200}, 3);
  auto knob = gui::paintDisc("knob", 64, {230, 236, 244, 140}, {255, 255, 255, 220}, 2);
  auto text = [&](GameObject& o, std::string s, int size, Color c, text::TextAnchor a) -> canvas::Text& {
    auto& t = o.addComponent<canvas::Text>();
    t.text = std::move(s);
    t.fontSize = size;
    t.color = c;
    t.alignment = a;
    return t;
  };
  const Vec2 F{W - 100, 109.375f};
  place("Fire button background", {1, 0}, {1, 0}, {90, 90}, F).addComponent<canvas::Image>().picture = plate;
  place("Jump button background", {1, 0}, {1, 0}, {75, 75}, {1.254f * F.x - 135, 0.5f * F.y + 135})
      .addComponent<canvas::Image>()
      .picture = plate;
  place("Moviment Circle", {0, 0}, {0, 0}, {160, 160}, {108.75f, 93.75f}).addComponent<canvas::Image>().picture = plate;
  // The knob sits in the middle of the circle: 108.75 + 80 and 148.75 + 40 both give 188.75, and
  // vertically both centres are at 173.75.
  place("Moviment Button", {0, 0}, {0, 0}, {80, 80}, {148.75f, 133.75f}).addComponent<canvas::Image>().picture = knob;
  auto& back = place("Hp Back", {0.5f, 0}, {0.5f, 1}, {305, 15}, {W / 2 - 3.97f, 281 * 0.1f + 15}).addComponent<canvas::Image>();
  back.color = Color::bytes(0, 0, 0, 150);
  // The pivot is the top left corner, so a change of width moves only the right end. The top is at
  // 42.1 and the bottom at 29.1, one unit inside the back plate's 43.1 and 28.1.
  auto& hp = place("Hp Image", {0.5f, 0}, {0, 1}, {3.04f * 76, 13}, {W / 2 - 155.5f, 281 * 0.1f + 14}).addComponent<canvas::Image>();
  hp.color = Color::bytes(90, 220, 120);
  auto& ring = place("CampCircle", {0, 0}, {0.5f, 0.5f}, {36, 36}, {40, H - 40}).addComponent<canvas::Image>();
  ring.type = canvas::Image::Type::Filled;
  ring.fillAmount = 0.6f;
  ring.picture = knob;
  ring.color = Color::bytes(242, 168, 52);
  text(place("RoundTimeText", {0.5f, 1}, {0.5f, 1}, {100, 50}, {W / 2 - 13, H - 10}), "02:37", 25, Color::white(),
       text::TextAnchor::UpperCenter);
  text(place("RoundCounterScoreText", {0.5f, 1}, {0.5f, 1}, {60, 35}, {W / 2 - 112, H - 10}), "7", 24,
       Color::bytes(52, 139, 225), text::TextAnchor::UpperCenter);
  text(place("RoundTerorScoreText", {0.5f, 1}, {0.5f, 1}, {60, 35}, {W / 2 + 80.5f, H - 10}), "5", 24,
       Color::bytes(255, 145, 0), text::TextAnchor::UpperCenter);
  text(place("CashText", {0, 0}, {0, 0}, {200, 50}, {150, 10}), "$ 2350", 20, Color::yellow(), text::TextAnchor::LowerLeft);
  auto& kill = text(place("KilledShowText", {0.5f, 1}, {0.5f, 1}, {500, 66}, {W / 2, 281 * 1.7f}), "HEADSHOT", 44,
                    Color::bytes(255, 80, 60), text::TextAnchor::UpperCenter);
  kill.fontStyle = canvas::Text::FontStyle::Italic;
  auto& o = kill.gameObject().addComponent<canvas::Outline>();
  o.effectDistance = {1.5f, -1.5f};
  o.effectColor = Color::black();

  auto pause = gui::paintDisc("pause", 30, {40, 48, 60, 200}, {255, 255, 255, 230}, 2);
  f.probe.draw = [&](gui::Gui& g) {
    const char* lines[] = {"<color=#348BE1> Ann </color> <color=#FFFFFF>[AK47]</color> <color=#FF9100> Bob </color>",
                           "<color=#FF9100> Cem </color> <color=#FFFFFF>[AWP]Hd</color> <color=#348BE1> Dan </color>"};
    for (int i = 0; i < 2; ++i) {
      const float y = 200 + 24.0f * static_cast<float>(i);
      g.setColor({1, 1, 1, 0.5f});
      g.box({0, y, 260, 24}, "");
      g.label({15, y, 300, 24}, lines[i]);
    }
    // The half-transparent colour set in the loop stays in force until changed, so it is reset
    // before the button and the banner.
    g.setColor(Color::white());
    g.button({std::floor(W / 2) * 1.9f, 10, 30, 25}, "", nullptr);
    // Same rectangle as the button and drawn after it, so the picture lies on top.
    g.drawTexture({std::floor(W / 2) * 1.9f, 10, 30, 25}, pause, gui::ScaleMode::ScaleToFit);
    g.box({std::floor(W / 2) - 150, std::floor(H / 2) - 150, 300, 30}, "The bomb has been planted!");
  };
  f.harness.step(2);
  auto scene = Picture::make("scene", static_cast<int>(W), static_cast<int>(H));
  for (int y = 0; y < scene->height; ++y)
    for (int x = 0; x < scene->width; ++x) {
      const bool ground = y > scene->height * 0.55;
      const float t = static_cast<float>(y) / static_cast<float>(scene->height);
      scene->setPixel(x, y, ground ? Color32{static_cast<std::uint8_t>(120 - 40 * t), static_cast<std::uint8_t>(100 - 30 * t), 70, 255}
                                   : Color32{static_cast<std::uint8_t>(150 + 60 * t), static_cast<std::uint8_t>(170 + 40 * t), 200, 255});
    }
  // Canvas (layer 0) first, then the immediate-mode overlay (layer 100).
  EXPECT_LT(cs.drawLayer(), f.gui.drawLayer());
  // Each call blends over what the scene already holds, so the order of these two calls decides
  // which layer is in front.
  gui::rasterize(cs.drawList(), *scene);
  gui::rasterize(f.gui.drawList(), *scene);
  std::string error;
  ASSERT_TRUE(savePng(*scene, std::filesystem::path(SITEFALL_BINARY_DIR) / "gui_hud.png", &error)) << error;
  // The health bar is green on the screen where the canvas puts it.
  const Color32 bar = scene->pixel(static_cast<int>(W / 2 - 150), static_cast<int>(H - (281 * 0.1f + 14) + 6));
  // The ground behind the bar has a green below 84, so only the bar can pass. The sampled point is
  // 5.5 units right of its left edge and 6 below its top.
  EXPECT_GT(bar.g, 180);
  EXPECT_LT(bar.r, 120);
}

}  // namespace
}  // namespace sf

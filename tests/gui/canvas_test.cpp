// The canvas UI: rect-transform placement, draw order and what tests read, controls driven
// by scripted touches, radial fills.

#include <gtest/gtest.h>

#include "platform/canvas/canvas.h"
#include "platform/core/harness.h"
#include "platform/gui/raster.h"

namespace sf {
namespace {

using canvas::RectTransform;

// googletest builds the fixture anew for each test. The members depend on one another in the order
// they are declared: device from harness, canvas system from device, root from the system. W and H
// are read once and keep the starting size, so tests that change the resolution use literal
// numbers afterwards.
struct CanvasFixture : ::testing::Test {
  Harness harness;
  Device& device = harness.addDevice();  // 1000 x 562
  canvas::CanvasSystem& cs = canvas::CanvasSystem::of(device);
  GameObject& root = cs.createCanvas("Canvas");
  float W = static_cast<float>(device.screen().width());
  float H = static_cast<float>(device.screen().height());

  // Anchors, pivot and size first, then the absolute position of the pivot.
  GameObject& place(const std::string& name, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 size, Vec2 pos,
                    GameObject* parent = nullptr) {
    // Without a parent the element goes directly under the canvas root.
    GameObject& o = cs.createElement(name, parent ? *parent : root);
    RectTransform& rt = canvas::rectOf(o);
    rt.setAnchors(amin, amax);
    rt.setPivot(pivot);
    rt.setSizeDelta(size);
    // The position is given in screen pixels from the bottom-left corner even for a nested
    // element, not relative to its parent.
    rt.setPosition(pos);
    return o;
  }
  canvas::Image& image(GameObject& o, Color c = Color::white()) {
    auto& img = o.addComponent<canvas::Image>();
    img.color = c;
    return img;
  }
};

// The checks are not fatal, so a wrong rectangle reports all its differing sides at once, labelled
// with `what`.
void expectRect(Rect actual, Rect expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

TEST_F(CanvasFixture, PlacesElementsByAnchorPivotAndPosition) {
  const float w2 = std::floor(W / 2), h2 = std::floor(H / 2);
  const Vec2 F{W - 100, 109.375f};  // the fire plate's corner
  struct Case {
    // `pos` is where the pivot lands, and the expected rectangle follows from it. For the reload
    // button the pivot is the bottom-right corner at x = 0.74 * 900 + 110 = 776, so its left edge
    // is 776 - 75 = 701.
    const char* name;
    Vec2 amin, amax, pivot, size, pos;
    float rotation;
    Rect expected;  // bottom-left origin
  };
  const Case cases[] = {
      {"Fire button background", {1, 0}, {1, 0}, {1, 0}, {90, 90}, F, 0, {810, 109.375f, 90, 90}},
      {"Reload button background", {1, 0}, {1, 0}, {1, 0}, {75, 75}, {0.74f * F.x + 110, 0.01f * F.y + 3}, 0,
       {701, 4.09375f, 75, 75}},
      {"Aim button background", {1, 0}, {1, 0}, {1, 0}, {75, 75}, {1.254f * F.x - 135, 1.4f * F.y + 135}, 0,
       {918.6f, 288.125f, 75, 75}},
      {"RoundIcon", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {520, 57}, {w2 - 15, H + 2.4f}, 0, {225, 507.4f, 520, 57}},
      {"BombI", {0.5f, 0}, {0.5f, 0}, {0, 1}, {4, 7.5f}, {w2 - 141, h2 * 0.75f - 3.5f}, 0, {359, 199.75f, 4, 7.5f}},
      {"CashText", {0, 0}, {0, 0}, {0, 0}, {200, 50}, {w2 * 0.3f, 10}, 0, {150, 10, 200, 50}},
      {"Moviment Circle", {0, 0}, {0, 0}, {0, 0}, {160, 160}, {108.75f, 93.75f}, 0, {108.75f, 93.75f, 160, 160}},
      {"Gun1Ammo", {1, 0}, {1, 0}, {1, 0}, {150, 50}, {W / 2 + 55, H * 0.08f}, 0, {405, 44.96f, 150, 50}},
      {"Red Screen", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {64, 64}, {W / 2, H / 2}, 0, {468, 249, 64, 64}},
      // Rotated about the pivot: bottom marker pointing down, crosshair bar pointing left.
      {"HitDetector 1", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {128, 31}, {W / 2, H / 2 - 156}, 180,
       {436, 94, 128, 31}},
      {"Crosshair 2", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {2, 8.5f}, {W / 2 - 10, H / 2}, 90,
       {481.5f, 280, 8.5f, 2}},
  };
  for (const auto& c : cases) {
    GameObject& o = place(c.name, c.amin, c.amax, c.pivot, c.size, c.pos);
    RectTransform& rt = canvas::rectOf(o);
    // A positive angle turns counter-clockwise about the pivot, and screenRect gives the upright
    // bounds of the result. The crosshair bar of 2 x 8.5 with its pivot at (490, 281) turned by 90
    // covers x from 481.5 to 490 and y from 280 to 282.
    if (c.rotation != 0) rt.setRotation(c.rotation);
    expectRect(rt.screenRect(), c.expected, c.name);
    // Reading the position back must give the pivot point that was set, with or without a
    // rotation.
    EXPECT_NEAR(rt.position().x, c.pos.x, 1e-3) << c.name;
    EXPECT_NEAR(rt.position().y, c.pos.y, 1e-3) << c.name;
  }
  // The fire plate sits 100 pixels left of the right edge, whatever the width.
  RectTransform& fire = canvas::rectOf(*canvas::findElement(root, "Fire button background"));
  // The anchored position is measured from the anchor, here the bottom-right corner: 900 - 1000 =
  // -100.
  EXPECT_NEAR(fire.anchoredPosition().x, -100, 1e-4);
  EXPECT_NEAR(fire.anchoredPosition().y, 109.375f, 1e-4);

  // Stretched over the screen with zero offsets, also after the screen changes.
  GameObject& flash = cs.createElement("FlashBang", root);
  RectTransform& frt = canvas::rectOf(flash);
  frt.setAnchors({0, 0}, {1, 1});
  // With anchors at opposite corners the size delta is added to the parent's size, so zero means
  // exactly as large as the parent.
  frt.setSizeDelta({0, 0});
  frt.setAnchoredPosition({0, 0});
  expectRect(frt.screenRect(), {0, 0, W, H}, "FlashBang");
  // No new placement follows this call: the rectangles below must come out right from the anchors
  // alone.
  device.screen().setResolution(1200, 675, true);
  expectRect(frt.screenRect(), {0, 0, 1200, 675}, "FlashBang 1200");
  // The plate keeps its distance from the right edge: 1200 - 100 - 90 = 1010, with the height
  // unchanged.
  expectRect(fire.screenRect(), {1010, 109.375f, 90, 90}, "fire at 1200");
}

TEST_F(CanvasFixture, ShadowParentKeepsTheTextWhereItWas) {
  // The main text is placed, a copy becomes its shadow one pixel right and down, and the
  // main text moves under it keeping its place, so it draws over the shadow.
  GameObject& main = place("RrespawnTimeText", {0.5f, 1}, {0.5f, 1}, {0, 1}, {350, 25}, {W / 2 - 135, H - 75});
  auto& t = main.addComponent<canvas::Text>();
  t.text = "Respawn time text";
  t.color = Color::yellow();
  GameObject& shadow =
      place("RrespawnTimeTextShadow", {0.5f, 1}, {0.5f, 1}, {0, 1}, {350, 25}, {W / 2 - 135 + 1, H - 75 - 1});
  auto& st = shadow.addComponent<canvas::Text>();
  st.text = t.text;
  st.color = Color::black();
  const Rect before = canvas::rectOf(main).screenRect();
  // The second argument keeps the place on screen; only the local position is recomputed for the
  // new parent.
  main.transform().setParent(&shadow.transform(), true);
  expectRect(canvas::rectOf(main).screenRect(), before, "main after re-parenting");
  // Now one pixel left of and above the shadow's pivot.
  EXPECT_NEAR(main.transform().localPosition().x, -1, 1e-3);
  // The y axis points up, so one pixel above the shadow is +1.
  EXPECT_NEAR(main.transform().localPosition().y, 1, 1e-3);

  cs.build();
  // Elements are listed in drawing order with a parent before its children, so the lower index
  // lies underneath.
  const auto& els = cs.elements();
  std::size_t si = els.size(), mi = els.size();
  for (std::size_t i = 0; i < els.size(); ++i) {
    if (els[i].name == "RrespawnTimeTextShadow") si = i;
    if (els[i].name == "RrespawnTimeText") mi = i;
  }
  ASSERT_LT(si, mi);  // the shadow draws first
  EXPECT_EQ(els[mi].text, "Respawn time text");
  EXPECT_EQ(els[mi].color, Color::yellow());
  // The build must record the same rectangle the text had before it changed parents.
  expectRect(els[mi].rect, before, "recorded rect");
}

TEST_F(CanvasFixture, DrawsInTreeOrderAndReportsVisibility) {
  GameObject& group = place("FlashCanvas", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {W / 2, H / 2});
  auto& cg = group.addComponent<canvas::CanvasGroup>();
  // The alpha sits on the group and not on the image, so the hidden picture below tests that a
  // parent's opacity reaches its children.
  cg.alpha = 0;
  cg.blocksRaycasts = false;
  cg.interactable = false;
  GameObject& flash = place("FlashBang", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {W / 2, H / 2}, &group);
  image(flash);
  GameObject& hp = place("Hp Image", {0.5f, 0}, {0.5f, 0}, {0, 1}, {5, 15}, {W / 2 - 155.5f, 27}, nullptr);
  image(hp, Color::red());
  GameObject& kill = place("KilledShowText", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {500, 66}, {W / 2, H / 2 * 1.7f});
  auto& kt = kill.addComponent<canvas::Text>();
  kt.text = "DOUBLE KILL";
  kt.fontSize = 50;
  kt.alignment = text::TextAnchor::UpperCenter;
  kt.fontStyle = canvas::Text::FontStyle::Italic;
  auto& outline = kill.addComponent<canvas::Outline>();
  // The outline repeats the text at offset positions, which is why this one label yields several
  // glyph commands.
  outline.effectDistance = {1.5f, -1.5f};
  GameObject& scope = place("Sniper Scope", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {64, 64}, {W / 2, H / 2});
  image(scope);
  scope.setActive(false);

  cs.build();
  // Lookup also returns hidden elements; they are told apart by the `visible` flag and not by a
  // missing entry.
  const canvas::ElementInfo* f = cs.element("FlashBang");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->visible);  // the group's alpha is 0
  EXPECT_EQ(f->alpha, 0);
  EXPECT_TRUE(cs.element("Hp Image")->visible);
  EXPECT_EQ(cs.element("Hp Image")->color, Color::red());
  EXPECT_FALSE(cs.element("Sniper Scope")->visible);
  EXPECT_EQ(cs.element("KilledShowText")->text, "DOUBLE KILL");

  // Commands: the health bar, then four outline runs and the text itself.
  const auto& cmds = cs.drawList().commands;
  // One quad for the health bar and five glyph runs for the text. The flash with alpha 0 and the
  // inactive scope add no command.
  ASSERT_EQ(cmds.size(), 6u);
  EXPECT_EQ(cmds[0].kind, draw::CommandKind::Quad);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(cmds[static_cast<std::size_t>(i)].kind, draw::CommandKind::Glyphs);
    EXPECT_EQ(cmds[static_cast<std::size_t>(i)].text, "DOUBLE KILL");
  }
  // The health bar is drawn in screen pixels from the top-left.
  const draw::Vertex& v = cs.drawList().vertices[cmds[0].firstVertex];
  EXPECT_NEAR(v.pos.x, W / 2 - 155.5f, 1e-3);
  // Draw vertices count y downwards while placement counts it upwards: the bar's top edge at 27
  // becomes 562 - 27 = 535.
  EXPECT_NEAR(v.pos.y, H - 27, 1e-3);

  // Showing it again puts it back in the list.
  cg.alpha = 0.5f;
  scope.setActive(true);
  cs.build();
  EXPECT_TRUE(cs.element("FlashBang")->visible);
  // The group's 0.5 multiplies the image's full opacity.
  EXPECT_FLOAT_EQ(cs.element("FlashBang")->alpha, 0.5f);
  EXPECT_TRUE(cs.element("Sniper Scope")->visible);
  // The six commands from before plus one quad each for the flash and the scope.
  EXPECT_EQ(cs.drawList().commands.size(), 8u);
}

// What the build reports follows every change above an element, however deep: the screen's
// size, a parent moved through its Transform, a parent's anchors.
TEST_F(CanvasFixture, BuildPlacesNestedElementsAfterEveryChangeAbove) {
  // Pinned by its top-right corner to that of the screen, the panel covers x from 700 to 1000 and
  // y from 362 to 562.
  GameObject& panel = place("Panel", {1, 1}, {1, 1}, {1, 1}, {300, 200}, {W, H});
  // The anchors span the panel's width and the width delta is 0, so the row is as wide as the
  // panel, with its top 10 pixels below the panel's.
  GameObject& row = place("Row", {0, 1}, {1, 1}, {0, 1}, {0, 40}, {W - 300, H - 10}, &panel);
  // The label hangs on the middle of the row's right edge, three levels below the canvas, so each
  // change above has to pass through all of them.
  GameObject& label = place("Label", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {80, 20}, {W - 5, H - 30}, &row);
  image(label);
  auto rectOfLabel = [&] {
    // The recorded rectangles belong to the last build, so each reading builds first. A missing
    // element gives an empty rectangle, which fails the comparison.
    cs.build();
    const canvas::ElementInfo* e = cs.element("Label");
    return e ? e->rect : Rect{};
  };
  expectRect(rectOfLabel(), {W - 85, H - 40, 80, 20}, "placed");
  device.screen().setResolution(1200, 700, false);
  expectRect(rectOfLabel(), {1200 - 85, 700 - 40, 80, 20}, "after the screen grew");
  // Moving through the plain Transform must count like moving through the RectTransform: the
  // panel's right edge goes to 1100 and its top to 650.
  panel.transform().setLocalPosition(panel.transform().localPosition() + Vec3{-100, -50, 0});
  expectRect(rectOfLabel(), {1100 - 85, 650 - 40, 80, 20}, "after the panel moved");
  // The row keeps its offset of -10 but now measures it from the panel's bottom edge, so it and
  // the label drop by the panel's height of 200.
  canvas::rectOf(row).setAnchors({0, 0}, {1, 0});
  expectRect(rectOfLabel(), {1100 - 85, 650 - 200 - 40, 80, 20}, "after the row's anchors moved down");
  // Hidden elements are reported where they are too.
  panel.setActive(false);
  device.screen().setResolution(1000, 562, false);
  // The panel's shift of (-100, -50) survives the resize: 1000 - 100 = 900 and 562 - 50 = 512, so
  // the label sits at (815, 272).
  expectRect(rectOfLabel(), {900 - 85, 512 - 200 - 40, 80, 20}, "hidden, after the screen shrank");
}

TEST_F(CanvasFixture, ControlsAnswerScriptedTouches) {
  int clicks = 0;
  GameObject& buttonObj = place("Join", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {160, 40}, {500, 300});
  image(buttonObj, Color::gray());
  auto& button = buttonObj.addComponent<canvas::Button>();
  button.addListener([&] { ++clicks; });
  harness.touch(device, 0, {500, 300});
  // Frames have to run before the count is read, because touches are queued and handled during a
  // step.
  harness.step(2);
  EXPECT_EQ(clicks, 1);

  // A press that slides off before lifting is no click.
  device.input().queueTouch(1, TouchPhase::Began, {500, 300});
  harness.step();
  device.input().queueTouch(1, TouchPhase::Moved, {700, 100});
  // Move and lift arrive in the same frame; the release point (700, 100) is well outside the
  // button, which spans 420 to 580 by 280 to 320.
  device.input().queueTouch(1, TouchPhase::Ended, {700, 100});
  harness.step(2);
  EXPECT_EQ(clicks, 1);

  // A non-interactable group turns it off; a covering image takes the touch unless its
  // group lets touches through.
  GameObject& cover = place("Cover", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {W / 2, H / 2});
  // Even a fully transparent image catches touches. The cover is created after the button, so it
  // lies on top and the count stays at 1.
  image(cover, Color::clear());
  harness.touch(device, 0, {500, 300});
  harness.step(2);
  EXPECT_EQ(clicks, 1);
  auto& coverGroup = cover.addComponent<canvas::CanvasGroup>();
  coverGroup.blocksRaycasts = false;
  harness.touch(device, 0, {500, 300});
  harness.step(2);
  EXPECT_EQ(clicks, 2);
  auto& g = buttonObj.addComponent<canvas::CanvasGroup>();
  // The cover already lets touches through, so the refusal seen here can come only from the
  // button's own group.
  g.interactable = false;
  harness.touch(device, 0, {500, 300});
  harness.step(2);
  EXPECT_EQ(clicks, 2);
  g.interactable = true;

  // Toggle with its change callback; the check mark shows only while on.
  GameObject& toggleObj = place("PriToogle", {0, 0}, {0, 0}, {0, 0}, {30, 30}, {100, 100});
  image(toggleObj, Color::gray());
  GameObject& check = place("Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 20}, {115, 115}, &toggleObj);
  auto& checkImg = image(check);
  // The touch at (110, 110) lies on the check mark, which spans 105 to 125. With the mark out of
  // the hit test, the touch lands on the toggle's own image.
  checkImg.raycastTarget = false;
  auto& toggle = toggleObj.addComponent<canvas::Toggle>();
  toggle.graphic = &checkImg;
  std::vector<bool> changes;
  toggle.onValueChanged.push_back([&](bool on) { changes.push_back(on); });
  harness.touch(device, 0, {110, 110});
  harness.step(2);
  // The toggle starts on, so the first touch turns it off; the callback list below therefore
  // begins with false.
  EXPECT_FALSE(toggle.isOn());
  EXPECT_FALSE(cs.element("Checkmark")->visible);
  toggle.setIsOn(true);
  toggle.setIsOn(true);  // no change, no call
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  // The recorded visibility is refreshed by a frame, not by setIsOn itself.
  harness.step();
  EXPECT_TRUE(cs.element("Checkmark")->visible);

  // Slider follows the finger; its fill stretches to the value.
  GameObject& sliderObj = place("slider", {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {400, 20}, {500, 60});
  image(sliderObj, Color::gray());
  GameObject& fill = cs.createElement("Fill", sliderObj);
  image(fill, Color::green());
  auto& fillRt = canvas::rectOf(fill);
  // Zero size and offset make the fill match its anchors exactly, which lets the slider stretch it
  // by moving them.
  fillRt.setSizeDelta({0, 0});
  fillRt.setAnchoredPosition({0, 0});
  auto& slider = sliderObj.addComponent<canvas::Slider>();
  slider.fillRect = &fillRt;
  device.input().queueTouch(2, TouchPhase::Began, {400, 60});  // a quarter of the way
  harness.step();
  // The slider spans x from 300 to 700, so x = 400 is (400 - 300) / 400 = 0.25 and x = 600 below
  // is 0.75.
  EXPECT_NEAR(slider.value(), 0.25f, 1e-4);
  device.input().queueTouch(2, TouchPhase::Moved, {600, 60});
  harness.step();
  EXPECT_NEAR(slider.value(), 0.75f, 1e-4);
  device.input().queueTouch(2, TouchPhase::Ended, {600, 60});
  harness.step();
  // Three quarters of 400 is 300 pixels, starting at the slider's left edge.
  expectRect(cs.element("Fill")->rect, {300, 50, 300, 20}, "slider fill");
  // A value beyond the range is clamped to the maximum of 1.
  slider.setValue(5);
  EXPECT_EQ(slider.value(), 1);

  // Input field: focus by touch, typed text cut to the limit, Return ends the edit.
  GameObject& fieldObj = place("NameInput", {0, 1}, {0, 1}, {0, 1}, {200, 30}, {20, H - 20});
  image(fieldObj, Color::black());
  GameObject& fieldText = cs.createElement("Text", fieldObj);
  auto& ft = fieldText.addComponent<canvas::Text>();
  canvas::rectOf(fieldText).setAnchors({0, 0}, {1, 1});
  canvas::rectOf(fieldText).setSizeDelta({0, 0});
  canvas::rectOf(fieldText).setAnchoredPosition({0, 0});
  auto& field = fieldObj.addComponent<canvas::InputField>();
  field.textComponent = &ft;
  // The limit counts characters and not bytes: "Gamş" is accepted although its last letter takes
  // two bytes in UTF-8.
  field.characterLimit = 4;
  field.setText("Gamer");
  EXPECT_EQ(field.text(), "Game");
  std::string ended;
  field.onEndEdit.push_back([&](const std::string& s) { ended = s; });
  // The field hangs from (20, H - 20) and is 200 x 30, so this point lies inside it and gives it
  // focus.
  harness.touch(device, 3, {60, H - 35});
  harness.step(2);
  EXPECT_TRUE(field.isFocused());
  device.input().queueKey(Key::Backspace, true);
  // Backspace leaves "Gam", the first typed letter fills the fourth place, and XYZ is dropped by
  // the limit.
  harness.typeText(device, "şXYZ");
  harness.step();
  EXPECT_EQ(field.text(), "Gamş");
  device.input().queueKey(Key::Return, true);
  harness.step();
  EXPECT_FALSE(field.isFocused());
  // The end callback receives the final text, after the backspace and the cut.
  EXPECT_EQ(ended, "Gamş");
  EXPECT_EQ(cs.element("Text")->text, "Gamş");
}

TEST_F(CanvasFixture, CopiesElementsAndCrossFadesOpacity) {
  GameObject& cash = place("CashText", {0, 0}, {0, 0}, {0, 0}, {200, 50}, {150, 10});
  auto& t = cash.addComponent<canvas::Text>();
  t.fontSize = 20;
  t.color = Color::yellow();
  t.alignment = text::TextAnchor::LowerLeft;
  // The copy takes over the size, font size and colour, but it is a separate element: the changes
  // below must not reach the original.
  GameObject& more = cs.copyElement(cash, "AddMoreCashText");
  canvas::rectOf(more).setPosition({275, 35});
  more.getComponent<canvas::Text>()->text = "+$300";
  cs.build();
  expectRect(cs.element("AddMoreCashText")->rect, {275, 35, 200, 50}, "copy");
  expectRect(cs.element("CashText")->rect, {150, 10, 200, 50}, "original");
  EXPECT_EQ(cs.element("AddMoreCashText")->color, Color::yellow());
  EXPECT_EQ(more.getComponent<canvas::Text>()->fontSize, 20);
  // The original's text was never set, so finding it still empty proves the copy has its own Text
  // component.
  EXPECT_EQ(t.text, "");

  // The splash picture: opacity 0, then faded to 1 over 1.5 s of frames.
  GameObject& splash = place("splash", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {500, 281});
  auto& img = image(splash);
  // The renderer alpha is separate from the image's colour, so the fade leaves `img.color` alone.
  img.setRendererAlpha(0);
  img.crossFadeAlpha(1, 1.5f);
  harness.step(45);  // 0.75 s
  // Half of the 1.5 s has passed. One frame changes the opacity by about 0.011, so the tolerance
  // allows a difference of one frame.
  EXPECT_NEAR(cs.element("splash")->alpha, 0.5f, 0.02f);
  // This brings the total to 1.75 s, past the end of the fade: the opacity must stop at 1 and the
  // fade must report itself finished.
  harness.step(60);
  EXPECT_FLOAT_EQ(cs.element("splash")->alpha, 1.0f);
  EXPECT_FALSE(img.fading());
}

TEST_F(CanvasFixture, RadialFillCoversTheSweptPart) {
  GameObject& circle = place("CampCircle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {500, 281});
  auto& img = image(circle);
  img.type = canvas::Image::Type::Filled;
  img.fillMethod = canvas::Image::FillMethod::Radial360;
  img.fillOrigin = 0;  // from the bottom, clockwise
  auto coverage = [&](float fill) {
    // The amount is changed before the build, since the picture is made from the draw list of that
    // build.
    img.fillAmount = fill;
    cs.build();
    auto pic = gui::rasterize(cs.drawList(), Color32{0, 0, 0, 255});
    // Quadrants on screen (top-left origin): bottom-left, top-left, top-right, bottom-right.
    const int cx = 500, cy = static_cast<int>(H) - 281;
    const std::pair<int, int> probes[4] = {{cx - 25, cy + 25}, {cx - 25, cy - 25}, {cx + 25, cy - 25}, {cx + 25, cy + 25}};
    std::vector<bool> lit;
    // A white image on a black background makes the red channel alone enough to tell covered from
    // bare.
    for (auto [x, y] : probes) lit.push_back(pic->pixel(x, y).r > 128);
    return lit;
  };
  EXPECT_EQ(coverage(0.25f), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(coverage(0.5f), (std::vector<bool>{true, true, false, false}));
  // 0.7 of a turn is 252 degrees. Clockwise from the bottom, the probes lie at 45, 135, 225 and
  // 315 degrees, so the first three are covered.
  EXPECT_EQ(coverage(0.7f), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(coverage(1.0f), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(coverage(0.0f), (std::vector<bool>{false, false, false, false}));
  // An empty fill draws nothing at the probes, yet the element is still reported with its amount.
  EXPECT_FLOAT_EQ(cs.element("CampCircle")->fillAmount, 0.0f);
}

}  // namespace
}  // namespace sf

// The built-in skin, with pictures generated in code: rounded, softly graded panels in dark
// slate with an amber accent for hover, press and focus.

#include <algorithm>
#include <cmath>

#include "platform/gui/gui_system.h"
#include "platform/gui/paint.h"

namespace sf::gui {

namespace {

// Marks what the user is on: the window's accent strip and the border of the hovered button,
// focused text field and hovered toggle.
constexpr Color32 kAmber{242, 168, 52, 255};
// Border for pictures already filled with amber, the pressed button and the ticked toggle, where
// kAmber would hardly show against the fill.
constexpr Color32 kAmberLight{255, 206, 120, 255};

Color textLight() { return Color::bytes(234, 238, 244); }
Color textMuted() { return Color::bytes(206, 214, 226); }

// Takes the picture by value and moves it in, so a caller's own variable keeps its picture. That
// lets buttonActivePic serve both the active and the onNormal state below.
StyleState state(PictureRef bg, Color text) { return {std::move(bg), text}; }

}  // namespace

// Paints the pictures first, then fills in the style objects that the new skin already holds,
// through references, so each assignment changes the skin itself. Pictures are small because
// Gui::drawBackground stretches only their middle. A style's border must therefore cover the
// picture's corner radius and still leave some middle: the 24 pixel button has radius 5 and border
// 8, which leaves 8 pixels to stretch.
SkinPtr makeDefaultSkin(text::FontSystem& fonts) {
  auto skin = Skin::make("default");
  skin->font = fonts.defaultFont();

  PanelSpec windowSpec;
  windowSpec.width = windowSpec.height = 48;
  windowSpec.radius = 10;
  windowSpec.fillTop = {34, 43, 58, 238};
  windowSpec.fillBottom = {17, 22, 31, 238};
  windowSpec.border = {92, 112, 142, 255};
  windowSpec.borderWidth = 1.5f;
  windowSpec.highlight = {255, 255, 255, 26};
  windowSpec.accent = kAmber;
  windowSpec.accentHeight = 3;
  auto windowPic = paintPanel("gui/window", windowSpec);

  PanelSpec boxSpec;
  boxSpec.width = boxSpec.height = 24;
  boxSpec.radius = 6;
  boxSpec.fillTop = {30, 39, 53, 215};
  boxSpec.fillBottom = {22, 29, 40, 215};
  boxSpec.border = {76, 94, 122, 230};
  boxSpec.borderWidth = 1;
  boxSpec.highlight = {255, 255, 255, 14};
  auto boxPic = paintPanel("gui/box", boxSpec);

  PanelSpec buttonSpec;
  buttonSpec.width = buttonSpec.height = 24;
  buttonSpec.radius = 5;
  buttonSpec.fillTop = {70, 86, 110, 255};
  buttonSpec.fillBottom = {44, 55, 72, 255};
  buttonSpec.border = {108, 128, 158, 255};
  buttonSpec.borderWidth = 1;
  buttonSpec.highlight = {255, 255, 255, 40};
  auto buttonPic = paintPanel("gui/button", buttonSpec);
  // Variants start as copies of the base spec, so they keep its size and radius. One style border
  // then fits each state's picture, and the control does not shift when its state changes.
  PanelSpec hoverSpec = buttonSpec;
  hoverSpec.fillTop = {92, 112, 142, 255};
  hoverSpec.fillBottom = {60, 75, 98, 255};
  hoverSpec.border = kAmber;
  auto buttonHoverPic = paintPanel("gui/button_hover", hoverSpec);
  // Copied from buttonSpec, not hoverSpec, so later changes to the hover look do not reach the
  // pressed look.
  PanelSpec activeSpec = buttonSpec;
  activeSpec.fillTop = {238, 160, 46, 255};
  activeSpec.fillBottom = {198, 118, 26, 255};
  activeSpec.border = kAmberLight;
  activeSpec.highlight = {255, 255, 255, 60};
  auto buttonActivePic = paintPanel("gui/button_active", activeSpec);

  PanelSpec fieldSpec;
  fieldSpec.width = fieldSpec.height = 24;
  fieldSpec.radius = 4;
  fieldSpec.fillTop = {8, 11, 16, 240};
  fieldSpec.fillBottom = {14, 19, 27, 240};
  fieldSpec.border = {86, 104, 130, 255};
  fieldSpec.borderWidth = 1;
  auto fieldPic = paintPanel("gui/textfield", fieldSpec);
  PanelSpec fieldFocusSpec = fieldSpec;
  fieldFocusSpec.border = kAmber;
  fieldFocusSpec.borderWidth = 1.5f;
  auto fieldFocusPic = paintPanel("gui/textfield_focus", fieldFocusSpec);

  // 18 pixels matches the largest square Gui::toggle draws when the style sets no fixedHeight, so
  // a row at least that high shows the picture unscaled.
  PanelSpec checkSpec;
  checkSpec.width = checkSpec.height = 18;
  checkSpec.radius = 4;
  checkSpec.fillTop = {10, 14, 20, 240};
  checkSpec.fillBottom = {18, 24, 33, 240};
  checkSpec.border = {108, 128, 158, 255};
  checkSpec.borderWidth = 1;
  auto checkOff = paintPanel("gui/toggle_off", checkSpec);
  PanelSpec checkHoverSpec = checkSpec;
  checkHoverSpec.border = kAmber;
  auto checkOffHover = paintPanel("gui/toggle_off_hover", checkHoverSpec);
  PanelSpec checkOnSpec = checkSpec;
  checkOnSpec.fillTop = {246, 176, 60, 255};
  checkOnSpec.fillBottom = {208, 128, 30, 255};
  checkOnSpec.border = kAmberLight;
  checkOnSpec.checkMark = true;
  auto checkOn = paintPanel("gui/toggle_on", checkOnSpec);

  PanelSpec trackSpec;
  trackSpec.width = 24;
  trackSpec.height = 24;
  trackSpec.inset = {0, 8, 0, 8};
  trackSpec.radius = 4;
  trackSpec.fillTop = {8, 11, 16, 230};
  trackSpec.fillBottom = {16, 21, 30, 230};
  trackSpec.border = {80, 98, 124, 255};
  trackSpec.borderWidth = 1;
  auto trackPic = paintPanel("gui/slider", trackSpec);
  // The size is repeated as fixedWidth and fixedHeight of the thumb style below. Change both
  // together, or the thumb picture is stretched.
  PanelSpec thumbSpec;
  thumbSpec.width = 14;
  thumbSpec.height = 20;
  thumbSpec.radius = 4;
  thumbSpec.fillTop = {250, 190, 84, 255};
  thumbSpec.fillBottom = {214, 134, 32, 255};
  thumbSpec.border = {255, 222, 150, 255};
  thumbSpec.borderWidth = 1;
  thumbSpec.highlight = {255, 255, 255, 70};
  auto thumbPic = paintPanel("gui/slider_thumb", thumbSpec);
  PanelSpec thumbHoverSpec = thumbSpec;
  thumbHoverSpec.fillTop = {255, 210, 120, 255};
  thumbHoverSpec.fillBottom = {232, 152, 50, 255};
  auto thumbHoverPic = paintPanel("gui/slider_thumb_hover", thumbHoverSpec);

  // 14 pixels is also the thickness given to the scrollbar styles below, so a bar is stretched
  // along its length and not across it.
  PanelSpec barSpec;
  barSpec.width = barSpec.height = 14;
  barSpec.radius = 6;
  barSpec.inset = {2, 2, 2, 2};
  barSpec.fillTop = barSpec.fillBottom = {6, 9, 13, 170};
  auto barPic = paintPanel("gui/scrollbar", barSpec);
  // The thumb has a larger inset than the track, 3 against 2, so a rim of the track stays visible
  // around it.
  PanelSpec barThumbSpec;
  barThumbSpec.width = barThumbSpec.height = 14;
  barThumbSpec.radius = 5;
  barThumbSpec.inset = {3, 3, 3, 3};
  barThumbSpec.fillTop = {112, 132, 162, 255};
  barThumbSpec.fillBottom = {84, 102, 128, 255};
  auto barThumbPic = paintPanel("gui/scrollbar_thumb", barThumbSpec);
  PanelSpec barThumbHoverSpec = barThumbSpec;
  barThumbHoverSpec.fillTop = {250, 190, 84, 255};
  barThumbHoverSpec.fillBottom = {214, 134, 32, 255};
  auto barThumbHoverPic = paintPanel("gui/scrollbar_thumb_hover", barThumbHoverSpec);

  PanelSpec viewSpec;
  viewSpec.width = viewSpec.height = 24;
  viewSpec.radius = 6;
  viewSpec.fillTop = viewSpec.fillBottom = {6, 9, 14, 150};
  viewSpec.border = {52, 64, 84, 200};
  viewSpec.borderWidth = 1;
  auto viewPic = paintPanel("gui/scrollview", viewSpec);

  Style& label = *skin->label;
  // Only the normal state is filled, since Gui::label draws with hover, active and focus all off.
  label.normal.textColor = textLight();
  label.padding = {2, 2, 2, 2};
  label.margin = RectOffset::all(2);

  Style& box = *skin->box;
  box.normal = state(boxPic, textMuted());
  box.border = RectOffset::all(8);
  box.padding = RectOffset::all(4);
  box.margin = RectOffset::all(4);
  box.alignment = TextAnchor::UpperCenter;

  Style& button = *skin->button;
  button.normal = state(buttonPic, Color::white());
  button.hover = state(buttonHoverPic, Color::white());
  button.active = state(buttonActivePic, Color::bytes(24, 18, 8));
  // Gui::stateFor tests focus before hover, so a button drawn as focused would show this state
  // even under the pointer.
  button.focused = button.normal;
  // The on states reuse the pressed picture with its dark text, so a button style drawn as on
  // looks held down.
  button.onNormal = state(buttonActivePic, Color::bytes(24, 18, 8));
  button.onHover = button.onNormal;
  button.onActive = button.active;
  button.border = RectOffset::all(8);
  button.padding = {6, 6, 3, 3};
  button.margin = RectOffset::all(4);
  button.alignment = TextAnchor::MiddleCenter;
  button.clipping = TextClipping::Clip;

  Style& toggle = *skin->toggle;
  toggle.normal = state(checkOff, textLight());
  toggle.hover = state(checkOffHover, Color::white());
  toggle.active = state(checkOffHover, Color::white());
  toggle.onNormal = state(checkOn, textLight());
  toggle.onHover = state(checkOn, Color::white());
  toggle.onActive = state(checkOn, Color::white());
  toggle.border = RectOffset::all(5);
  // The 24 makes room for the box of up to 18 pixels that Gui::toggle draws at the left edge, plus
  // a gap of 6 before the caption.
  toggle.padding = {24, 2, 2, 2};
  toggle.margin = RectOffset::all(4);
  toggle.alignment = TextAnchor::MiddleLeft;

  Style& field = *skin->textField;
  field.normal = state(fieldPic, textLight());
  // An unset hover state would still borrow the normal picture in Gui::drawStyle, but its text
  // colour would not come from normal. Copying the whole state keeps both.
  field.hover = field.normal;
  field.focused = state(fieldFocusPic, Color::white());
  field.border = RectOffset::all(6);
  field.padding = {6, 6, 3, 3};
  field.margin = RectOffset::all(4);
  field.alignment = TextAnchor::MiddleLeft;
  // Typed text must show as it is, tags included.
  field.richText = false;
  field.clipping = TextClipping::Clip;

  Style& window = *skin->window;
  window.normal = state(windowPic, Color::bytes(250, 210, 140));
  // Covers the corner radius of 10 and the 3 pixel accent strip, so neither is stretched. Of the
  // 48 pixel picture, 20 are left in the middle.
  window.border = RectOffset::all(14);
  window.padding = {8, 8, 10, 8};
  window.alignment = TextAnchor::UpperCenter;

  Style& slider = *skin->horizontalSlider;
  slider.normal.background = trackPic;
  // Two sides stay at zero, so the picture is sliced along one axis only and simply scaled along
  // the other.
  slider.border = {6, 6, 0, 0};
  slider.margin = RectOffset::all(4);
  // Zero means no fixed height: the size calculations then do not override the measured height.
  slider.fixedHeight = 0;
  Style& thumb = *skin->horizontalSliderThumb;
  thumb.normal.background = thumbPic;
  // The thumb lights up while the pointer is anywhere on the slider, because Gui::horizontalSlider
  // tests the whole control for hover.
  thumb.hover.background = thumbHoverPic;
  thumb.active.background = thumbHoverPic;
  thumb.border = RectOffset::all(5);
  thumb.fixedWidth = 14;
  thumb.fixedHeight = 20;

  for (auto* bar : {skin->horizontalScrollbar.get(), skin->verticalScrollbar.get()}) {
    bar->normal.background = barPic;
    bar->border = RectOffset::all(6);
  }
  // Gui::beginScrollView reads these two as the space to take from the view for each bar. At zero
  // it would fall back to 15.
  skin->horizontalScrollbar->fixedHeight = 14;
  skin->verticalScrollbar->fixedWidth = 14;
  for (auto* t : {skin->horizontalScrollbarThumb.get(), skin->verticalScrollbarThumb.get()}) {
    t->normal.background = barThumbPic;
    // Unlike the slider, a scrollbar tests the thumb's own rectangle, so the track alone does not
    // light it up.
    t->hover.background = barThumbHoverPic;
    t->active.background = barThumbHoverPic;
    t->border = RectOffset::all(6);
  }

  Style& view = *skin->scrollView;
  view.normal.background = viewPic;
  view.border = RectOffset::all(8);
  return skin;
}

}  // namespace sf::gui

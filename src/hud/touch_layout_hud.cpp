#include "hud/touch_layout_hud.h"

#include <initializer_list>

#include "hud/room_ui.h"
#include "platform/canvas/canvas.h"
#include "platform/core/device.h"
#include "shared/game_settings.h"
#include "shared/touch_layout.h"

namespace sitefall::hud {

namespace {
using touch::Control;

void placeImage(sf::canvas::Image* i, sf::Vec2 move, float scale, float opacity) {
  if (!i) return;
  sf::canvas::RectTransform& r = sf::canvas::rectOf(i->gameObject());
  r.setSizeDelta(r.sizeDelta() * scale);
  r.setPosition(r.position() + move);
  i->color.a = opacity;
}

// A button moved by `move` (canvas pixels, y up) and scaled about its lower-right corner.
void placeButton(RoomUI::ActionButton& b, sf::Vec2 move, float scale, float opacity) {
  placeImage(b.background.get(), move, scale, opacity);
  placeImage(b.icon.get(), move, scale, opacity);
  b.mainArea.x -= move.x;
  b.mainArea.y += move.y;
  b.mainArea.width *= scale;
  b.mainArea.height *= scale;
}

sf::canvas::Image& copyImage(sf::canvas::CanvasSystem& cs, sf::GameObject& root, sf::canvas::Image& from,
                             const char* name) {
  sf::GameObject& o = cs.createElement(name, root);
  sf::canvas::rectOf(o).copyFrom(sf::canvas::rectOf(from.gameObject()));
  auto& i = o.addComponent<sf::canvas::Image>();
  i.picture = from.picture;
  i.color = from.color;
  i.preserveAspect = from.preserveAspect;
  i.raycastTarget = false;
  o.setLayer(from.gameObject().layer());
  return i;
}
}  // namespace

void applyTouchLayout(RoomUI& ui) {
  if (!ui.built()) return;
  sf::Device& d = ui.device();
  const touch::Layout& layout = settings(d).touchLayout;
  const float w = static_cast<float>(d.screen().width()), h = static_cast<float>(d.screen().height());

  // The placement's move as the HUD's canvas sees it (y up), after keeping it on the screen.
  const auto moveOf = [&](Control c) {
    const sf::Rect from = touch::defaultArea(c, w, h), to = touch::placedArea(c, layout[c], w, h);
    return sf::Vec2{(to.x + to.width) - (from.x + from.width), (from.y + from.height) - (to.y + to.height)};
  };
  const auto place = [&](Control c, std::initializer_list<RoomUI::ActionButton*> buttons) {
    const touch::Placement& p = layout[c];
    if (p == touch::Placement{}) return;  // the HUD's own place, as built
    const sf::Vec2 move = moveOf(c);
    for (RoomUI::ActionButton* b : buttons) placeButton(*b, move, p.scale, p.opacity);
  };
  place(Control::Fire, {&ui.fireButton});
  place(Control::Aim, {&ui.aimButton, &ui.LookWeaponButton});
  place(Control::Jump, {&ui.jumpButton});
  place(Control::Crouch, {&ui.crouchButton});
  place(Control::Reload, {&ui.reloadButton});
  place(Control::Slots, {&ui.Gun1Button, &ui.Gun2Button, &ui.Gun3Button});
  place(Control::Chat, {&ui.ChatButton});
  place(Control::Use, {&ui.c4Button, &ui.DiffuseButton});
  place(Control::Grenade, {&ui.GrenadeButton, &ui.FlashButton});

  // The stick moves with its knob's rest and reach; its size follows the scale.
  if (layout[Control::Stick] != touch::Placement{}) {
    const touch::Placement& p = layout[Control::Stick];
    const sf::Vec2 move = moveOf(Control::Stick);
    ui.stickOffset = move;
    for (sf::canvas::Image* i : {ui.moveTouch.backgroundCircle.get(), ui.moveTouch.mainButton.get()}) {
      if (!i) continue;
      sf::canvas::RectTransform& r = sf::canvas::rectOf(i->gameObject());
      r.setPosition(r.position() + move);
      i->color.a = p.opacity;
    }
    ui.moveTouch.defaultArea.x += move.x;
    ui.moveTouch.defaultArea.y += move.y;
  }

  // The second fire button: a copy of the fire plates on the left, one more square of the
  // same fire button.
  ui.leftFireOn = layout.leftFire;
  if (layout.leftFire && ui.fireButton.background && ui.fireButton.icon && ui.mainCanvas) {
    auto& cs = sf::canvas::CanvasSystem::of(d);
    RoomUI::ActionButton& b = ui.leftFireButton;
    b.background = &copyImage(cs, *ui.mainCanvas, *ui.fireButton.background, "Left fire button background");
    b.icon = &copyImage(cs, *ui.mainCanvas, *ui.fireButton.icon, "Left fire button icon");
    const touch::Placement& p = layout[Control::LeftFire];
    const sf::Rect to = touch::placedArea(Control::LeftFire, p, w, h);
    // The copies keep the fire plates' offsets from their own square.
    const sf::Rect fire = ui.fireButton.hitSquare(w, h);
    const float k = to.width / fire.width;
    for (sf::canvas::Image* i : {b.background.get(), b.icon.get()}) {
      sf::canvas::RectTransform& r = sf::canvas::rectOf(i->gameObject());
      const sf::Vec2 fromCorner = r.position() - sf::Vec2{fire.x + fire.width, h - fire.y - fire.height};
      r.setSizeDelta(r.sizeDelta() * k);
      r.setPosition(sf::Vec2{to.x + to.width, h - to.y - to.height} + fromCorner * k);
      i->color.a = p.opacity;
    }
    b.mainArea = {w - to.x - to.width, h - to.y - to.height, to.width, to.height};
  }
}

}  // namespace sitefall::hud

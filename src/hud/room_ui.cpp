/*
 * Builds the match HUD on a canvas, refreshes it from the controller's state, and turns touches
 * and a few keys into requests, mostly flags in GameSettings. onStart looks up the neighbouring
 * components and builds the elements once, placed for the screen size of that moment. After that
 * onUpdate refreshes the HUD first and reads touches and keys second, so a press made in one frame
 * starts to fill the plant or defuse bar in the next. Touch buttons and the Use key share the same
 * press and release methods, told apart by a finger id.
 */
#include "hud/room_ui.h"

#include <cmath>

#include "hud/multiplayer_chat.h"
#include "platform/text/rich_text.h"
#include "shared/pointer_routing.h"
#include "hud/touch_layout_hud.h"
#include "match/room_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/runtime/services.h"
#include "platform/text/font.h"
#include "player/fps_controller.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "player/soldier_animation.h"
#include "shared/game_settings.h"
#include "shared/room_keys.h"
#include "shared/skip_trace.h"
#include "shared/xml_reader.h"

namespace sitefall {

using sf::Color;
using sf::Rect;
using sf::Vec2;
using sf::canvas::Image;
using sf::canvas::RectTransform;
using sf::canvas::Text;
using sf::text::TextAnchor;

namespace {

constexpr int kUiLayer = 5;
constexpr Color kBlinkGreen{0, 1, 0, 1};

// The show helpers ignore a missing element and switch its whole object, children included. Hiding
// a hint's shadow therefore hides its main text as well, which hangs below it.
void show(const sf::Ref<Image>& g, bool on) {
  if (g) g->gameObject().setActive(on);
}
void show(const sf::Ref<Text>& g, bool on) {
  if (g) g->gameObject().setActive(on);
}
void setSize(const sf::Ref<Image>& g, Vec2 s) {
  if (g) sf::canvas::rectOf(g->gameObject()).setSizeDelta(s);
}
void setText(const sf::Ref<Text>& t, const std::string& s) {
  if (t) t->text = s;
}
// Walks the whole subtree, so it reaches only what exists at the time of the call; elements
// created later have to be given the layer separately.
void setLayerDeep(sf::GameObject& o, int layer) {
  o.setLayer(layer);
  for (sf::Transform* c : o.transform().children()) setLayerDeep(c->gameObject(), layer);
}
// The chat button opens the chat's input (with the on-screen keyboard); pressed again it
// sends what was typed, as the input's own "Send" does.
void toggleChat(MultiplayerChat& chat) {
  if (chat.chatState == ChatState::None)
    chat.ChatMenu();
  else
    chat.SubmitChat();
}

}  // namespace

// Writes both copies, so that the shadow never shows an older text than the main one.
void RoomUI::ActionReports::set(const std::string& s) const {
  setText(mainText, s);
  setText(textShadow, s);
}

float RoomUI::W() const { return static_cast<float>(const_cast<RoomUI*>(this)->device().screen().width()); }
float RoomUI::H() const { return static_cast<float>(const_cast<RoomUI*>(this)->device().screen().height()); }

void RoomUI::onStart() {
  aColor = Color::yellow();
  diffuseSound = false;
  xml = gameObject().getComponent<xmlReader>();
  if (xml) xml->currentLanguage = sf::prefs(device()).getInt(languagesPrefsName, 0);
  rc = gameObject().getComponent<RoomController>();
  // The controller calls this when bomb progress has to be dropped. The callback holds a reference
  // and tests it on each call rather than trusting a bare `this`.
  if (rc) rc->resetBombProgress = [self = sf::Ref<RoomUI>(this)] {
    if (self) self->ResetBombProgress();
  };
  mpc = gameObject().getComponent<MultiplayerChat>();
  const GameSettings& s = settings(device());
  actionReportsLength = s.actionReportsLimit;
  actionWeaponsReportsLength = s.actionWeaponReportsLimit;
  chatMessagesLength = s.chatMessagesLimit;
  build();
}

// What every part of the build shares: the canvas, its size, the fonts, and the helpers that
// place an element, an image, a text or a shadowed hint on it.
struct RoomUI::HudBuilder {
  sf::canvas::CanvasSystem& cs;
  GameSettings& gs;
  sf::GameObject& root;
  std::shared_ptr<sf::text::Font> skinFont, killFont;
  int reportSize;
  // Canvas size and its halves, the halves rounded down: a width of 1365 gives hw = 682.
  float w, h, hw, hh;

  // `pos` is a point on the canvas counted from its lower-left corner, not an offset from the
  // anchor: the round banner passes a y of h + 2.4 together with a top anchor. The pivot tells
  // which point of the element lands there.
  sf::GameObject& place(const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 pos,
                        sf::GameObject* parent = nullptr) const {
    sf::GameObject& o = cs.createElement(name, parent ? *parent : root);
    RectTransform& rt = sf::canvas::rectOf(o);
    rt.setAnchors(anchor, anchor);
    rt.setPivot(pivot);
    rt.setSizeDelta(size);
    rt.setPosition(pos);
    return o;
  }
  Image& image(const std::string& name, sf::PictureRef pic, Color c, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 pos,
               sf::GameObject* parent = nullptr) const {
    Image& i = place(name, anchor, pivot, size, pos, parent).addComponent<Image>();
    i.picture = std::move(pic);
    i.color = c;
    // HUD pictures take no pointer events. Touches are matched against the buttons' rectangles in
    // MobileButtonsCheck instead.
    i.raycastTarget = false;
    return i;
  }
  Text& text(const std::string& name, std::shared_ptr<sf::text::Font> font, int size, Color c, std::string s,
             TextAnchor a, Vec2 anchor, Vec2 pivot, Vec2 box, Vec2 pos) const {
    Text& t = place(name, anchor, pivot, box, pos).addComponent<Text>();
    t.font = std::move(font);
    t.fontSize = size;
    t.color = c;
    t.text = std::move(s);
    t.alignment = a;
    t.raycastTarget = false;
    t.horizontalOverflow = Text::HorizontalOverflow::Overflow;
    return t;
  }
  // A main text over its shadow: the copy one pixel right and down becomes the parent.
  void shadowed(ActionReports& r, const std::string& name, Color c, std::string s, TextAnchor a, Vec2 anchor,
                Vec2 pivot, Vec2 box, Vec2 pos) const {
    // The order matters. The copy is made while the main text has no children, and it is moved
    // before the main text is hung below it; moving it afterwards would shift the main text too.
    // From then on the shadow's object is the one to show, hide or place for the pair.
    Text& main = text(name, skinFont, reportSize, c, std::move(s), a, anchor, pivot, box, pos);
    sf::GameObject& copy = cs.copyElement(main.gameObject(), name + "Shadow");
    Text* shadow = copy.getComponent<Text>();
    shadow->color = gs.textShadowColor;
    sf::canvas::rectOf(copy).setPosition(pos + Vec2{1, -1});
    main.gameObject().transform().setParent(&copy.transform(), true);
    r.mainText = &main;
    r.textShadow = shadow;
  }
};

void RoomUI::build() {
  auto& cs = sf::canvas::CanvasSystem::of(device());
  auto& fonts = sf::text::FontSystem::of(device());
  GameSettings& gs = settings(device());
  // Pictures and the ammo font that are already set are kept; only missing ones get the default.
  if (!art.whiteTexture) art = hud::paintHudArt();
  const auto skinFont = gs.styles.guiSkin && gs.styles.guiSkin->font ? gs.styles.guiSkin->font : fonts.font("DejaVuSans-Bold");
  const auto killFont = gs.styles.KillFont ? gs.styles.KillFont : fonts.font("DejaVuSans-Bold");
  if (!Ammo) Ammo = fonts.font("DejaVuSans-Bold");
  const int reportSize = gs.styles.actionReportStyle && gs.styles.actionReportStyle->fontSize > 0
                             ? gs.styles.actionReportStyle->fontSize
                             : 14;

  const float w = W(), h = H();
  sf::GameObject& root = cs.createCanvas("Canvas");
  if (auto* c = root.getComponent<sf::canvas::Canvas>()) c->pixelPerfect = true;
  mainCanvas = &root;
  const HudBuilder b{cs, gs, root, skinFont, killFont, reportSize, w, h, std::floor(w / 2), std::floor(h / 2)};

  // In creation order, which is the drawing order.
  buildFlashOverlay(b);
  buildRoundBar(b);
  buildCashAndKillTexts(b);
  buildHealthBar(b);
  buildCrosshairAndHitMarkers(b);
  buildHints(b);
  buildSniperScope(b);
  buildMovePad(b);
  buildTouchButtons(b);
  buildAmmoTexts(b);
  setLayerDeep(root, kUiLayer);
  // Comes last because it is handed the whole HUD and the elements it may move must exist by then.
  hud::applyTouchLayout(*this);
}

// ---- What build builds, one group each ------------------------------------------------------

void RoomUI::buildFlashOverlay(const HudBuilder& b) {
  // Anchors at opposite corners with a zero size difference make the overlay cover the whole
  // canvas. It starts fully transparent and lets pointer events through. Being created first, it
  // lies under the other HUD elements.
  sf::GameObject& o = b.cs.createElement("FlashBang", b.root);
  RectTransform& rt = sf::canvas::rectOf(o);
  rt.setAnchors({0, 0}, {1, 1});
  rt.setPivot({0.5f, 0.5f});
  rt.setSizeDelta({0, 0});
  rt.setAnchoredPosition({0, 0});
  auto& g = o.addComponent<sf::canvas::CanvasGroup>();
  g.alpha = 0;
  g.interactable = false;
  g.blocksRaycasts = false;
  g.ignoreParentGroups = false;
  FlashCanvas = &g;
  Image& i = o.addComponent<Image>();
  i.picture = art.whiteTexture;
  i.raycastTarget = false;
  FlashImage = &i;
}

// The top banners, round clock and scores, with the plant/defuse progress bar created between
// the banners.
void RoomUI::buildRoundBar(const HudBuilder& b) {
  const float h = b.h, hw = b.hw, hh = b.hh;
  roundHow = &b.image("RoundIcon", art.roundTexture, Color::white(), {0.5f, 1}, {0.5f, 1}, {520, 57}, {hw - 15, h + 2.4f});
  BombBorderI = &b.image("BombBorder", art.BombBorder, Color::yellow(), {0.5f, 0}, {0.5f, 1}, {291, 15}, {hw, hh * 0.75f});
  // The pivot is on the left edge, so widening the bar makes it grow to the right only. At the
  // full 282.5 pixels it runs from hw - 141 to hw + 141.5, inside the 291 pixel border centred on
  // hw.
  BombI = &b.image("BombI", art.Bomb, Color::yellow(), {0.5f, 0}, {0, 1}, {4, 7.5f}, {hw - 141, hh * 0.75f - 3.5f});
  show(BombBorderI, false);
  show(BombI, false);
  roundBombIcon = &b.image("BombRoundIcon", art.C4Icon, Color::white(), {0.5f, 1}, {0.5f, 1}, {80, 65}, {hw - 15, h + 11});
  // Occupies the same place as the team banner; updateCashAndScores shows one of the two and hides
  // the other.
  roundHowFFA = &b.image("FFARound", art.roundFFATexture, Color::white(), {0.5f, 1}, {0.5f, 1}, {520, 57}, {hw - 15, h + 2.4f});
  roundTimeText = &b.text("RoundTimeText", b.skinFont, 25, b.gs.roundtColor, "00:00", TextAnchor::UpperCenter, {0.5f, 1},
                          {0.5f, 1}, {100, 50}, {hw - 13, h - 10});
  roundCounterScoreText = &b.text("RoundCounterScoreText", b.skinFont, 24, Color::white(), "", TextAnchor::UpperCenter,
                                  {0.5f, 1}, {0.5f, 1}, {60, 35}, {hw - 112, h - 10});
  roundTerorScoreText = &b.text("RoundTerorScoreText", b.skinFont, 24, Color::white(), "", TextAnchor::UpperCenter,
                                {0.5f, 1}, {0.5f, 1}, {60, 35}, {hw + 80.5f, h - 10});
}

// The cash and the kill messages: the cash total, the kill-message template, the cash bonus and
// the "killed" notice.
void RoomUI::buildCashAndKillTexts(const HudBuilder& b) {
  const float h = b.h, hw = b.hw, hh = b.hh;
  cashText = &b.text("CashText", b.skinFont, 20, Color::yellow(), "", TextAnchor::LowerLeft, {0, 0}, {0, 0}, {200, 50},
                     {hw * 0.3f, 10});
  {
    // The kill-message template keeps the default layout; only its copy is placed and filled.
    sf::GameObject& o = b.cs.createElement("KillText", b.root);
    sf::canvas::rectOf(o).setSizeDelta({hw, h / 8.5f});
    Text& t = o.addComponent<Text>();
    t.font = b.killFont;
    t.fontSize = 50;
    t.alignment = TextAnchor::UpperCenter;
    t.raycastTarget = false;
    t.horizontalOverflow = Text::HorizontalOverflow::Overflow;
    KillText = &t;
  }
  {
    // The copy brings the cash text's font, size and alignment along, so only its place is set
    // here. Its words and colour come from the controller in updateCashAndScores.
    sf::GameObject& o = b.cs.copyElement(cashText->gameObject(), "AddMoreCashText");
    sf::canvas::rectOf(o).setPosition({275, 35});
    addMoreCashText = o.getComponent<Text>();
  }
  sf::GameObject& o = b.cs.copyElement(KillText->gameObject(), "KilledShowText");
  // The template was left with its default layout, so the copy needs its own anchors, pivot, size
  // and position before it can serve as the notice near the top.
  RectTransform& rt = sf::canvas::rectOf(o);
  rt.setAnchors({0.5f, 1}, {0.5f, 1});
  rt.setPivot({0.5f, 1});
  rt.setSizeDelta({hw, h / 8.5f});
  rt.setPosition({hw, hh * 1.7f});
  killedShowText = o.getComponent<Text>();
  killedShowText->fontStyle = Text::FontStyle::Italic;
  auto& out = o.addComponent<sf::canvas::Outline>();
  out.effectDistance = {1.5f, -1.5f};
  KilledOut = &out;
}

void RoomUI::buildHealthBar(const HudBuilder& b) {
  const float hw = b.hw, hh = b.hh;
  // The frame is 305 pixels wide and centred, while the bar hangs by its left edge and is widened
  // by showLivingControls. Full health is 304 pixels, from hw - 155.5 to hw + 148.5, which just
  // fits the frame.
  HpBack = &b.image("Hp Back", art.BombBorder, Color::white(), {0.5f, 0}, {0.5f, 1}, {305, 15}, {hw - 3.97f, hh * 0.1f});
  HpI = &b.image("Hp Image", art.Bomb, Color::white(), {0.5f, 0}, {0, 1}, {5, 15}, {hw - 155.5f, hh * 0.1f - 1});
}

// The four crosshair bars, the four hit markers turned the same ways, and the red damage screen.
void RoomUI::buildCrosshairAndHitMarkers(const HudBuilder& b) {
  const float w = b.w, h = b.h;
  // A parent without size that lets the four bars be shown and hidden together. The bars carry
  // canvas positions of their own.
  crosshairRoot = &b.place("CrosshairRoot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  const Vec2 barSizes[4] = {{2.5f, 8}, {2.5f, 8.5f}, {2, 8.5f}, {2, 8.5f}};
  // The order is top, bottom, left, right, shared with markerAt here, with the positions in
  // updateCrosshairAndScope and with the fades in updateHitMarkers. The pivot is the middle of a
  // bar's lower edge, so each turn makes the bar point away from the centre. Reordering one list
  // alone would move or light the wrong side.
  const float barTurns[4] = {0, 180, 90, -90};
  for (int i = 0; i < 4; ++i) {
    Image& bar = b.image("Crosshair " + std::to_string(i), art.whiteTexture, aColor, {0.5f, 0.5f}, {0.5f, 0},
                         barSizes[i], {w / 2, h / 2}, crosshairRoot.get());
    sf::canvas::rectOf(bar.gameObject()).setRotation(barTurns[i]);
    crosshairSet[static_cast<size_t>(i)] = &bar;
  }
  const Vec2 markerAt[4] = {{w / 2, h / 2 + 156}, {w / 2, h / 2 - 156}, {w / 2 - 156, h / 2}, {w / 2 + 156, h / 2}};
  for (int i = 0; i < 4; ++i) {
    Image& m = b.image("HitDetector " + std::to_string(i), art.hitDetectorTexture, Color::white().withAlpha(0),
                       {0.5f, 0.5f}, {0.5f, 0}, {128, 31}, markerAt[i]);
    sf::canvas::rectOf(m.gameObject()).setRotation(barTurns[i]);
    hitDetectorSet[static_cast<size_t>(i)] = &m;
  }
  // The 64 pixel size is only a start; updateHitMarkers stretches the picture to the screen when a
  // hit is shown.
  redScreen = &b.image("Red Screen", art.whiteTexture, Color::white().withAlpha(0), {0.5f, 0.5f}, {0.5f, 0.5f},
                       {64, 64}, {w / 2, h / 2});
}

// The buy cart and the shadowed respawn, buy and shield hints.
void RoomUI::buildHints(const HudBuilder& b) {
  const float w = b.w, h = b.h;
  const GameSettings& gs = b.gs;
  shopBuyT = &b.image("BuyIcon", art.buyTexture, gs.buyColor, {0.5f, 0}, {0.5f, 0}, {25, 25}, {w / 2, 159});
  // The words given to these three hints are placeholders, replaced by updateHints. The place of
  // the buy hint matters beyond its looks: MobileButtonsCheck reads it to find the strip that
  // opens the buy menu.
  b.shadowed(respawnTimeText, "RrespawnTimeText", gs.buyColor, "Respawn time text", TextAnchor::LowerLeft, {0.5f, 1},
             {0, 1}, {350, 25}, {w / 2 - 135, h - 75});
  b.shadowed(buyMenuText, "BuyMenuText", gs.buyColor, "Buy Menu Text", TextAnchor::MiddleCenter, {0.5f, 0},
             {0.5f, 0}, {400, 50}, {w / 2, 100});
  b.shadowed(shieldText, "ShieldText", gs.shieldColor, "Shield Text", TextAnchor::MiddleCenter, {0.5f, 0}, {0.5f, 0},
             {400, 50}, {w / 2, h * 0.31f});
}

void RoomUI::buildSniperScope(const HudBuilder& b) {
  // Has no picture until updateCrosshairAndScope receives a scope texture, hence hidden from the
  // start.
  sniperScope =
      &b.image("Sniper Scope", nullptr, Color::white(), {0.5f, 0.5f}, {0.5f, 0.5f}, {64, 64}, {b.w / 2, b.h / 2});
  show(sniperScope, false);
}

void RoomUI::buildMovePad(const HudBuilder& b) {
  moveTouch.backgroundCircle =
      &b.image("Moviment Circle", art.navigationCircle, Color::white(), {0, 0}, {0, 0}, {160, 160}, {108.75f, 93.75f});
  moveTouch.mainButton =
      &b.image("Moviment Button", art.navigationSke, Color::white(), {0, 0}, {0, 0}, {80, 80}, {148.75f, 133.75f});
  RectTransform& k = sf::canvas::rectOf(moveTouch.mainButton->gameObject());
  // The knob's rectangle at rest is both the area where a touch may take hold of the stick and the
  // point that moveStep measures from. A touch on the outer circle beside the knob doesn't start a
  // move.
  moveTouch.defaultArea = Rect(k.position().x, k.position().y, k.size().x, k.size().y);
}

// The fourteen touch buttons, all placed from the fire plate's lower-right corner F.
void RoomUI::buildTouchButtons(const HudBuilder& b) {
  const float w = b.w;
  const Vec2 F{w - 100, 109.375f};
  // P is the plate's lower-right corner, s the side of the square that reacts to touch. The two
  // sizes are independent: the fire plate is 90 pixels wide, but its touch square measures 110.
  struct Spec {
    ActionButton* b;
    const char* plateName;
    sf::PictureRef plate;
    Vec2 plateSize;
    const char* iconName;
    sf::PictureRef icon;
    Vec2 iconSize;
    Vec2 P;
    float s;
    Vec2 iconOffset;
    Color iconColor;
  };
  const Vec2 std2{-2, 2}, none{0, 0};
  const Color white = Color::white();
  // The bomb and defuse entries share one corner on purpose of their conditions: planting needs
  // team 2 and the defuse plate team 1, so updateBombButtons doesn't show both at once.
  const Spec specs[] = {
      {&fireButton, "Fire button background", art.navigationButton, {90, 90}, "Fire button icon", art.gunFireIcon, {90, 90}, F, 110, std2, white},
      {&reloadButton, "Reload button background", art.navigationButton, {75, 75}, "Reload button icon", art.gunReloadIcon, {75, 75}, {0.74f * F.x + 110, 0.01f * F.y + 3}, 90, std2, white},
      {&aimButton, "Aim button background", art.navigationButton, {75, 75}, "Aim button icon", art.gunAimIcon, {75, 75}, {1.254f * F.x - 135, 1.4f * F.y + 135}, 75, none, white},
      {&LookWeaponButton, "look button background", art.navigationButton, {50, 50}, "look button icon", art.Lookicon, {50, 50}, {1.2f * F.x - 135, 2.4f * F.y + 135}, 50, none, white},
      {&jumpButton, "Jump button background", art.navigationButton, {75, 75}, "Jump button icon", art.jumpIcon, {75, 75}, {1.254f * F.x - 135, 0.5f * F.y + 135}, 90, std2, white},
      {&crouchButton, "Crounch button background", art.navigationButton, {75, 75}, "Crounch button icon", art.crouchIcon, {75, 75}, {0.86f * F.x + 110, 0.01f * F.y + 3}, 90, std2, white},
      {&c4Button, "C4 button background", art.C4IconBack, {60, 60}, "C4 button icon", art.C4Icon, {55, 55}, {0.125f * F.x, 0.05f * F.y + 25}, 90, std2, white},
      {&GrenadeButton, "Grenadebutton background", art.navigationButton, {50, 50}, "Grenadebutton icon", art.GrenadeIcon, {45, 45}, {0.9f * F.x, F.y + 95}, 90, std2, white},
      {&ChatButton, "Chats", art.ChatSp, {35, 35}, "Chats icon", art.ChatSp, {35, 35}, {0.27f * F.x, 3.55f * F.y}, 35, {-2, 0}, Color::black()},
      {&FlashButton, "FlashButton background", art.navigationButton, {50, 50}, "FlashButton icon", art.FlashIcon, {45, 45}, {0.99f * F.x, F.y + 120}, 90, std2, white},
      {&DiffuseButton, "Diffuse button background", art.C4IconBack, {65, 65}, "Diffuse button icon", art.DiffuseIcon, {60, 60}, {0.125f * F.x, 0.05f * F.y + 25}, 90, std2, white},
      {&Gun1Button, "Gun1 Weapon Background", art.Gun1, {75, 50}, "Gun1 Weapon icon", art.knife, {75, 50}, {0.6f * F.x + 110, 0.01f * F.y + 43}, 85, std2, white},
      {&Gun2Button, "Gun2 Weapon Background", art.Gun2, {125, 50}, "Gun2 Weapon icon", nullptr, {120, 50}, {0.4f * F.x + 110, 0.01f * F.y + 43}, 85, std2, white},
      {&Gun3Button, "Gun3 Weapon Background", art.Gun3, {75, 50}, "Gun3 Weapon icon", nullptr, {75, 50}, {0.5f * F.x + 110, 0.01f * F.y + 43}, 85, std2, white},
  };
  for (const Spec& sp : specs) {
    sp.b->background = &b.image(sp.plateName, sp.plate, white, {1, 0}, {1, 0}, sp.plateSize, sp.P);
    sp.b->icon = &b.image(sp.iconName, sp.icon, sp.iconColor, {1, 0}, {1, 0}, sp.iconSize, sp.P + sp.iconOffset);
    sp.b->icon->preserveAspect = true;
    // The area's x is the distance from the right screen edge, unlike the plate's own position. On
    // a screen 1280 wide the fire button has P.x = 1180 and is stored with x = 100. hitSquare is
    // given the screen size when a touch is tested.
    sp.b->mainArea = Rect(w - sp.P.x, sp.P.y, sp.s, sp.s);
  }
  // Weapon-slot icons without a picture yet draw nothing.
  Gun2Button.icon->setEnabled(false);
  Gun3Button.icon->setEnabled(false);
}

// The "clip / reserve" counts of the two weapon slots.
void RoomUI::buildAmmoTexts(const HudBuilder& b) {
  const float w = b.w, h = b.h;
  // The names don't match the buttons: updateWeaponSlots writes the secondary weapon's counts into
  // Gun1Ammo, while its picture is on Gun3Button. Gun2Ammo and Gun2Button both belong to the
  // primary weapon.
  Gun1Ammo = &b.text("Gun1Ammo", Ammo, 10, b.gs.HUDColor, "", TextAnchor::LowerRight, {1, 0}, {1, 0}, {150, 50},
                     {w / 2 + 55, h * 0.08f});
  Gun2Ammo = &b.text("Gun2Ammo", Ammo, 10, b.gs.HUDColor, "", TextAnchor::LowerRight, {1, 0}, {1, 0}, {150, 50},
                     {w / 2 - 35, h * 0.08f});
}

sf::PictureRef RoomUI::weaponPicture(const std::string& name) {
  if (name.empty()) return nullptr;
  return hud::weaponPictureFor(device().assets(), name);
}

// Tells whether the player may plant, for one of two ways of holding the bomb: being the player
// named in C4Who, or, with `pickedUp`, having the controller's C4XTag set. Both also need team 2,
// bomb mode and no bomb planted yet. Callers that accept either way must ask twice.
bool RoomUI::mayPlant(PlayerNetwork& p, bool pickedUp) const {
  const GameSettings& s = settings(const_cast<RoomUI*>(this)->device());
  const bool holds = pickedUp ? rc && rc->C4XTag : p.MeName == s.C4Who;
  return holds && p.playerTeam == 2 && s.currentGameMode == props::ModeBomb && !s.C4on;
}

// One blink of 0.15 s green and 0.15 s white. The flag given by the caller is true while it runs
// and is cleared at the end, which lets updateBombProgress start the next one; without it a new
// blink would start in each frame.
sf::Task RoomUI::Blink(sf::Ref<Image> icon, bool RoomUI::*flag) {
  if (icon) icon->color = kBlinkGreen;
  co_await sf::wait::seconds(0.15f);
  if (icon) icon->color = Color::white();
  co_await sf::wait::seconds(0.15f);
  this->*flag = false;
}

// One white and red pulse of the planted bomb's icon. Clearing pip1 at the end makes
// updateBombTimer choose the lengths of the next pulse from the time then left.
sf::Task RoomUI::BombBlink(float whiteSeconds, float redSeconds) {
  if (roundBombIcon) roundBombIcon->color = Color::white();
  co_await sf::wait::seconds(whiteSeconds);
  if (roundBombIcon) roundBombIcon->color = Color::red();
  co_await sf::wait::seconds(redSeconds);
  pip1 = false;
}

bool RoomUI::touchControls() const {
  const sf::Input& in = const_cast<RoomUI*>(this)->device().input();
  return in.touchSupported() || in.mouseActsAsTouch();
}

void RoomUI::onUpdate() {
  if (!built()) return;
  if (rc && rc->connectionLost) {
    // Nothing of the match goes on; the overlay says why.
    mainCanvas->setActive(false);
    return;
  }
  const float dt = device().time().deltaTime();
  updateHud(dt);
  if (touchControls()) touchPass(dt);
  keyPass();
}

void RoomUI::onLateUpdate() {
  // Labels are only looked at: a frame nobody draws (Device::drawing) leaves them as they were.
  if (built() && device().drawing()) updateNameLabels();
}

void RoomUI::keyPass() {
  GameSettings& s = settings(device());
  const sf::Input& in = device().input();
  // Stands before the other checks, so the key help can be toggled even while a chat line is open
  // or no controller is present.
  if (in.getKeyDown(sf::Key::F1)) showKeyHelp = !showKeyHelp;
  if (mpc && mpc->inputOpen()) {
    // The input line takes the keys: Return sends it, Escape closes it unsent.
    if (in.getKeyDown(sf::Key::Return) || in.getKeyDown(sf::Key::KeypadEnter))
      mpc->SubmitChat();
    else if (in.getKeyDown(sf::Key::Escape))
      mpc->CloseChat();
    return;
  }
  if (!rc || rc->leavingRoom) return;
  // The Use key is the bomb button (planting, or the site hint outside a site) for the
  // carrier and the defuse button at the planted bomb, held like them.
  const sf::Key use = s.playerKeys[14];
  // The key stands in for a finger under the id kUseKeyFinger. Each press method needs its own
  // check first, because it uses the controller and the player without testing them.
  if (in.getKeyDown(use) && !s.menuOpened) {
    if (mayPressBomb()) pressBomb(kUseKeyFinger);
    if (mayPressDefuse()) pressDefuse(kUseKeyFinger);
  }
  // Handled before the menu check, so releasing the key while a menu is open still ends the hold.
  if (in.getKeyUp(use)) MobileButtonStop(kUseKeyFinger);
  if (s.menuOpened || !mpc) return;
  if (in.getKeyDown(s.playerKeys[15]))
    mpc->ChatKey(ChatState::Public);
  else if (in.getKeyDown(s.playerKeys[16]))
    mpc->ChatKey(ChatState::Team);
}

// Places a text and its shadow over each visible player. The labels form a pool: entries are
// handed out in the order of the loop, a new pair is made only when all existing ones are in use,
// and the pairs left over are hidden. An entry therefore isn't tied to one player and must have
// its text, colour and place written anew each time.
void RoomUI::updateNameLabels() {
  auto& cs = sf::canvas::CanvasSystem::of(device());
  const GameSettings& gs = settings(device());
  const float w = W(), h = H();
  size_t used = 0;
  if (rc && !rc->leavingRoom) {
    for (const sf::Ref<PlayerNetwork>& ref : rc->otherPlayers) {
      PlayerNetwork* p = ref.get();
      if (!p || !p->nameLabel || !p->nameLabelTransform || !p->nameLabelTransform->activeInHierarchy()) continue;
      const sf::Vec3 v = p->nameLabelTransform->transform().position();
      // (-350, -350): the head is behind the camera.
      if (v.x < -1 || v.y < -1) continue;
      if (used == nameLabels.size()) {
        const std::string name = "NameLabel " + std::to_string(used);
        auto make = [&](const std::string& n) -> Text& {
          sf::GameObject& o = cs.createElement(n, *mainCanvas);
          RectTransform& rt = sf::canvas::rectOf(o);
          rt.setAnchors({0, 0}, {0, 0});
          rt.setPivot({0.5f, 0});
          rt.setSizeDelta({220, 22});
          Text& t = o.addComponent<Text>();
          t.font = gs.styles.guiSkin && gs.styles.guiSkin->font ? gs.styles.guiSkin->font
                                                                : sf::text::FontSystem::of(device()).font("DejaVuSans-Bold");
          t.fontSize = 13;
          t.alignment = TextAnchor::LowerCenter;
          t.raycastTarget = false;
          t.horizontalOverflow = Text::HorizontalOverflow::Overflow;
          // The layer pass at the end of build ran before this label existed, so it gets its layer
          // here.
          setLayerDeep(o, kUiLayer);
          return t;
        };
        NameLabelText l;
        // The shadow is created first, because creation order is drawing order and the text has to
        // lie on top.
        l.shadow = &make(name + " Shadow");
        l.text = &make(name);
        nameLabels.push_back(l);
      }
      NameLabelText& l = nameLabels[used++];
      // The label's x and y are fractions of the screen: 0.5 on a width of 1280 is pixel 640.
      const Vec2 at{v.x * w, v.y * h};
      for (Text* t : {l.shadow.get(), l.text.get()}) {
        if (!t) continue;
        t->gameObject().setActive(true);
        sf::canvas::rectOf(t->gameObject()).setPosition(t == l.shadow.get() ? at + Vec2{1, -1} : at);
      }
      if (l.text) {
        // Player names are shown letter for letter; without the escape, markup typed into a name
        // would be read as formatting.
        l.text->text = sf::text::escapeRichText(p->nameLabel->text);
        l.text->color = p->nameLabel->color;
      }
      if (l.shadow) {
        l.shadow->text = sf::text::escapeRichText(p->nameLabel->shadowText);
        l.shadow->color = gs.textShadowColor;
      }
    }
  }
  for (size_t i = used; i < nameLabels.size(); ++i) {
    show(nameLabels[i].text, false);
    show(nameLabels[i].shadow, false);
  }
}

void RoomUI::updateHud(float dt) {
  GameSettings& s = settings(device());
  const float w = W(), h = H();
  // A frame nobody draws (a bot's device between looks, Device::drawing) runs only what counts
  // on: the plant and defuse progress and the bomb's timer. Every other group sets what shows
  // from the state of the moment, so the next drawn frame brings it up to date.
  const bool drawn = device().drawing();
  if (drawn)
    for (auto& bar : crosshairSet)
      if (bar) bar->color = aColor;
  if (!present(device(), rc, "the HUD's RoomController")) return;
  PlayerNetwork* me = rc->ourPlayer.get();
  PlayerWeapons* weapons = me ? me->playerWeapons.get() : nullptr;
  // A player without a weapons component counts as not alive here, so the groups below can rely on
  // both.
  const bool alive = me && !me->playerKilled && weapons;
  const bool bombMode = s.currentGameMode == props::ModeBomb;
  if (!drawn) {
    if (alive && !rc->leavingRoom) updateBombProgress(*me, dt, bombMode);
    updateBombTimer(dt, bombMode);
    return;
  }
  // Read once and handed to the groups, so they all show the same state. Without weapons the
  // default values stand in.
  const HudInventory inv = weapons ? inventory.read(*weapons) : HudInventory{};

  if (!rc->leavingRoom) {
    if (alive) {
      showLivingControls();
      updateBombProgress(*me, dt, bombMode);
      updateWeaponSlots(inv);
      updateCrosshairAndScope(*me, inv, w, h);
    } else {
      hideLivingControls();
    }
  }
  // Must follow showLivingControls, which switches the touch buttons on again in each drawn frame.
  if (!touchControls()) hideTouchOnlyControls();
  updateHitMarkers(w, h);
  updateCashAndScores(inv, bombMode);
  if (alive && !rc->leavingRoom) updateBombButtons(*me, bombMode);
  updateBombTimer(dt, bombMode);
  updateHints(me);
}

// ---- What updateHud updates, one group each ------------------------------------------------

void RoomUI::showLivingControls() {
  // Health.
  show(HpI, true);
  show(HpBack, true);
  const float hp = static_cast<float>(rc->currentHP);
  // Works out as 3.04 pixels per health point: 50 gives 152, 100 gives 304. The test for zero
  // comes first because the inner division would otherwise fail to give a usable width.
  setSize(HpI, {hp > 0 ? 304.0f / (100.0f / hp) : 0.0f, 13});
  // The limit is exclusive: 25 is red, 26 is still white.
  const Color hpColor = rc->currentHP < 26 ? Color::red() : Color::white();
  HpI->color = hpColor;
  HpBack->color = hpColor;

  // The grenade, flash, bomb and defuse plates are missing from this list because
  // updateWeaponSlots and updateBombButtons decide about them by what the player holds and may do.
  for (auto* b : {&jumpButton, &Gun1Button, &Gun2Button, &Gun3Button, &crouchButton, &aimButton, &reloadButton,
                  &fireButton, &ChatButton, &LookWeaponButton}) {
    show(b->icon, true);
    show(b->background, true);
  }
  show(moveTouch.backgroundCircle, true);
  show(moveTouch.mainButton, true);
  show(cashText, true);
  show(shopBuyT, true);
  show(buyMenuText.textShadow, true);
}

// Drives the blinking of the two bomb buttons and fills the plant and defuse bars. The bars grow
// by elapsed time, so this also has to run in frames that aren't drawn, and exactly once per
// frame. It only advances progress; starting and giving up are the work of pressBomb, pressDefuse
// and MobileButtonStop.
void RoomUI::updateBombProgress(PlayerNetwork& me, float dt, bool bombMode) {
  GameSettings& s = settings(device());
  // Bomb and defuse blinks.
  for (bool pickedUp : {false, true}) {
    // The first round asks for the named carrier, the second for a bomb picked up. If both hold,
    // colorC4 keeps the second from starting another blink.
    if (pickedUp && !rc->C4XTag) continue;
    if (!mayPlant(me, pickedUp)) continue;
    if (rc->C4Tag) {
      if (!colorC4) {
        colorC4 = true;
        startCoroutine("BombButtonBlink", Blink(c4Button.icon, &RoomUI::colorC4));
      }
    } else {
      if (c4Button.icon) c4Button.icon->color = Color::white();
      colorC4 = false;
    }
  }
  if (me.playerTeam == 1 && bombMode && s.C4on) {
    if (rc->DiffuseTag) {
      if (!colorDiffuse) {
        colorDiffuse = true;
        startCoroutine("DefuseButtonBlink", Blink(DiffuseButton.icon, &RoomUI::colorDiffuse));
      }
    } else {
      if (DiffuseButton.icon) DiffuseButton.icon->color = Color::white();
      colorDiffuse = false;
    }
  }

  // Planting and defusing progress.
  if (s.C4CreateUI && !s.C4on && rc->C4Tag) {
    show(BombI, true);
    show(BombBorderI, true);
    // A full plant takes about 3.07 s, since 0.99 * 3.1 is the time to the limit. Progress grows
    // only while the hold, the site tag and the unplanted state last together.
    C4Create += dt / 3.1f;
    setSize(BombI, {C4Create * 282.5f, 7.5f});
    if (C4Create > 0.99f) {
      // C4Fire asks for the plant itself. Clearing C4CreateUI in the same step closes the
      // enclosing condition, so the request is raised once per hold. C4Create keeps its value
      // until the button is released or ResetBombProgress runs.
      s.C4Fire = true;
      s.C4CreateUI = false;
      s.C4idle = false;
      show(BombI, false);
      show(BombBorderI, false);
    }
  }
  if (rc->DiffuseCreateUI && !s.Diffuse && s.C4on && rc->DiffuseTag && !s.C4Diffuse) {
    show(BombI, true);
    show(BombBorderI, true);
    // Same scheme as planting, but slower: 0.99 * 6 gives about 5.94 s.
    DiffuseCreate += dt / 6.0f;
    setSize(BombI, {DiffuseCreate * 282.5f, 7.5f});
    if (DiffuseCreate > 0.99f) {
      // Called once per hold, because DiffuseCreateUI is cleared right after it and only another
      // press sets it again.
      me.DiffuseC4();
      rc->DiffuseCreateUI = false;
      show(BombI, false);
      show(BombBorderI, false);
    }
  }
}

void RoomUI::updateWeaponSlots(const HudInventory& inv) {
  // Weapon slots and ammunition.
  if (inv.selectedPrimary > 1 && inv.primaryHasWeapon) {
    // The inventory's own picture comes first, the one looked up by weapon name second. If neither
    // exists the image is disabled rather than drawn without a picture.
    sf::PictureRef pic = inv.primaryPicture ? inv.primaryPicture : weaponPicture(inv.primaryName);
    Gun2Button.icon->picture = pic;
    Gun2Button.icon->setEnabled(pic != nullptr);
    setText(Gun2Ammo, std::to_string(inv.primaryClip) + " / " + std::to_string(inv.primaryReserve));
  } else {
    setText(Gun2Ammo, "");
    Gun2Button.icon->setEnabled(false);
  }
  {
    sf::PictureRef pic = inv.secondaryPicture ? inv.secondaryPicture : weaponPicture(inv.secondaryName);
    Gun3Button.icon->picture = pic;
    Gun3Button.icon->setEnabled(pic != nullptr);
    setText(Gun1Ammo, inv.secondaryName.empty()
                          ? std::string()
                          : std::to_string(inv.secondaryClip) + " / " + std::to_string(inv.secondaryReserve));
  }

  // MobileButtonsCheck uses the same tests on 1 and 2, so a hidden throwable plate doesn't react
  // to a tap.
  show(GrenadeButton.background, inv.selectedGrenade == 1);
  show(GrenadeButton.icon, inv.selectedGrenade == 1);
  show(FlashButton.background, inv.selectedFlash == 2);
  show(FlashButton.icon, inv.selectedFlash == 2);
}

void RoomUI::updateCrosshairAndScope(PlayerNetwork& me, const HudInventory& inv, float w, float h) {
  const GameSettings& s = settings(device());
  // Crosshair.
  if (s.currentFOV != s.defaultFOV) {
    // A field of view that differs at all from the default counts as aiming, so the crosshair
    // returns only when the two values are exactly equal again.
    crosshairRoot->setActive(false);
  } else if (inv.hasCurrentWeapon) {
    const int ft = inv.currentFireType;
    if (ft != fire_type::SniperRifle && ft != fire_type::SniperRifleAuto && ft != fire_type::C4) {
      crosshairRoot->setActive(true);
      const bool moving = (me.fpsController && me.fpsController->isMoving) ||
                          (me.soldierAnimation && me.soldierAnimation->isMoving);
      // Standing still draws the bars 2 pixels closer: with a distance of 12 they sit 12 pixels
      // from the centre when moving and 10 otherwise. Movement reported by either component is
      // enough.
      const float g = moving ? rc->distance : rc->distance - 2;
      const Vec2 at[4] = {{w / 2, h / 2 + g}, {w / 2, h / 2 - g}, {w / 2 - g, h / 2}, {w / 2 + g, h / 2}};
      for (int i = 0; i < 4; ++i) sf::canvas::rectOf(crosshairSet[static_cast<size_t>(i)]->gameObject()).setPosition(at[i]);
    } else {
      crosshairRoot->setActive(false);
    }
  }

  // Scope picture.
  if (s.currentScopeTexture != scopeTextureTmp) {
    // The texture last handled is remembered, so size and visibility are touched only when it
    // changes.
    scopeTextureTmp = s.currentScopeTexture;
    if (scopeTextureTmp && scopeTextureTmp->height > 0) {
      // The two factors of 0.01 cancel out, leaving width over height. A texture of 512 by 256 has
      // the ratio 2 and on a screen 720 high is drawn 1440 by 720, filling the height. The height
      // test above prevents a division by zero.
      scopeTextureRatio = (static_cast<float>(scopeTextureTmp->width) * 0.01f) /
                          (static_cast<float>(scopeTextureTmp->height) * 0.01f);
      sniperScope->picture = scopeTextureTmp;
      setSize(sniperScope, {scopeTextureRatio * h, h});
      show(sniperScope, true);
    } else {
      show(sniperScope, false);
    }
  }
}

// Clears away what a living player sees, including parts that other groups switch on: the scope,
// the throwable, bomb and defuse plates and the progress bar. Something new shown only while alive
// needs its counterpart here, as the groups that would update it no longer run.
void RoomUI::hideLivingControls() {
  setText(Gun1Ammo, "");
  setText(Gun2Ammo, "");
  show(sniperScope, false);
  for (auto* b : {&jumpButton, &crouchButton, &aimButton, &reloadButton, &fireButton}) show(b->icon, false);
  for (auto* b : {&Gun1Button, &Gun2Button, &Gun3Button, &c4Button, &DiffuseButton, &GrenadeButton, &FlashButton,
                  &ChatButton, &LookWeaponButton}) {
    show(b->icon, false);
    show(b->background, false);
  }
  show(moveTouch.backgroundCircle, false);
  show(moveTouch.mainButton, false);
  show(BombI, false);
  show(BombBorderI, false);
  show(HpI, false);
  show(HpBack, false);
  show(cashText, false);
  show(shopBuyT, false);
  show(buyMenuText.textShadow, false);
  crosshairRoot->setActive(false);
}

void RoomUI::hideTouchOnlyControls() {
  // Keys and mouse replace the pad and the action buttons on a desktop; the weapon slots,
  // throwables, bomb and defuse plates stay as displays of what can be used.
  for (auto* b : {&jumpButton, &crouchButton, &aimButton, &reloadButton, &fireButton, &ChatButton,
                  &LookWeaponButton}) {
    show(b->icon, false);
    show(b->background, false);
  }
  show(moveTouch.backgroundCircle, false);
  show(moveTouch.mainButton, false);
}

void RoomUI::updateHitMarkers(float w, float h) {
  // Hit markers.
  if (rc->doingHitDetector) {
    setSize(redScreen, {w, h});
    // The fade is scaled down so that the red stays translucent: a value of 3.5 gives an alpha of
    // 0.5.
    redScreen->color = Color(1, 0, 0, rc->redScreenFade / 7);
    const float fades[4] = {rc->hitTopFade, rc->hitBottomFade, rc->hitLeftFade, rc->hitRightFade};
    for (int i = 0; i < 4; ++i) hitDetectorSet[static_cast<size_t>(i)]->color = Color::white().withAlpha(fades[i]);
    previousHitDetector = true;
  } else if (previousHitDetector) {
    // Runs once, in the first drawn frame after the effect has ended, and wipes what the last fade
    // values left on the screen. Later frames skip it.
    previousHitDetector = false;
    redScreen->color = Color(1, 1, 1, 0);
    for (auto& m : hitDetectorSet) m->color = Color::white().withAlpha(0);
  }
}

void RoomUI::updateCashAndScores(const HudInventory& inv, bool bombMode) {
  const GameSettings& s = settings(device());
  // Cash, added cash and the kill-streak word.
  const bool scopedNow = sniperScope->gameObject().activeSelf();
  // Three cases follow from this. Unscoped, the cash is refreshed; scoped with a SniperRifle, it
  // is blanked; scoped with another weapon, it keeps the text it had. The banners below use the
  // same split.
  const bool sniperScoped = scopedNow && inv.currentFireType == fire_type::SniperRifle;
  cashText->color = rc->currentTotalCashColor;
  if (!scopedNow)
    cashText->text = "$ " + std::to_string(rc->GetCash());
  else if (sniperScoped)
    cashText->text.clear();
  addMoreCashText->color = rc->currentAddingCashColor;
  addMoreCashText->text = rc->scoreToAddTmp;
  killedShowText->color = rc->currentKilledColor;
  KilledOut->effectColor = rc->currentKilledOutColor;
  killedShowText->text = rc->KilledAddTmp;

  roundTimeText->text = rc->roundTimeString;

  // Banner and scores.
  const bool teamMode = s.currentGameMode == props::ModeTeam || bombMode;
  if (teamMode && !scopedNow) {
    show(roundHow, true);
    show(roundHowFFA, false);
    show(roundCounterScoreText, true);
    show(roundTerorScoreText, true);
    const bool tdm = s.currentGameMode == props::ModeTeam;
    // Team mode and bomb mode count in different fields, so the mode chooses the pair: teamAScore
    // and teamBScore for the first, the two NormalScore fields for the second.
    roundCounterScoreText->text = std::to_string(tdm ? rc->teamAScore : rc->teamANormalScore);
    roundTerorScoreText->text = std::to_string(tdm ? rc->teamBScore : rc->teamBNormalScore);
  } else if (s.currentGameMode == props::ModeFreeForAll || (teamMode && sniperScoped)) {
    // The banner without scores serves free-for-all and also replaces the team banner while a
    // SniperRifle scope is up.
    show(roundHow, false);
    show(roundHowFFA, true);
    show(roundCounterScoreText, false);
    show(roundTerorScoreText, false);
  }
}

void RoomUI::updateBombButtons(PlayerNetwork& me, bool bombMode) {
  const GameSettings& s = settings(device());
  // Bomb and defuse buttons.
  bool bomb = mayPlant(me, false) && !s.TimeOff;
  // With a picked-up bomb the second way of holding decides alone and replaces the result for the
  // named carrier. Either way TimeOff hides the button.
  if (rc->C4XTag) bomb = mayPlant(me, true) && !s.TimeOff;
  show(c4Button.background, bomb);
  show(c4Button.icon, bomb);
  // The defuse plate shows for team 1 throughout bomb mode, planted bomb or not. Whether it can be
  // pressed is up to mayPressDefuse.
  const bool defuse = me.playerTeam == 1 && bombMode;
  show(DiffuseButton.background, defuse);
  show(DiffuseButton.icon, defuse);
}

// Swaps the clock for the bomb icon and keeps the icon's pulse in step with the time since
// planting. bombTime starts at 1 and falls to 0 in 45 s; as it is summed from frame times, it has
// to run in undrawn frames too, or the pulse would lag behind.
void RoomUI::updateBombTimer(float dt, bool bombMode) {
  const GameSettings& s = settings(device());
  // The bomb timer.
  if (s.C4on && bombMode) {
    show(roundTimeText, false);
    show(roundBombIcon, true);
  } else {
    show(roundTimeText, true);
    show(roundBombIcon, false);
    bombTime = 1;
    pip1 = false;
  }
  if (s.C4on) {
    bombTime -= dt / 45.0f;
    if (!pip1) {
      struct Band {
        float above, below, white, red;
      };
      // Neighbouring ranges overlap by 0.01, so no value between them is left without a pulse, and
      // the first match wins. After 20 s bombTime is about 0.556, still the first range with 2 s
      // of white; after 30 s it is about 0.333, the second range with 1 s. Below 0.01 no new pulse
      // starts.
      static constexpr Band kBands[] = {
          {0.55f, 2.0f, 2, 0.15f}, {0.31f, 0.56f, 1, 0.15f}, {0.17f, 0.32f, 0.35f, 0.1f},
          {0.1f, 0.18f, 0.225f, 0.1f}, {0.01f, 0.11f, 0.07f, 0.07f}};
      for (const Band& b : kBands)
        if (bombTime > b.above && bombTime < b.below) {
          // Set before the coroutine starts and cleared by it, so one pulse runs to its end before
          // the next is chosen.
          pip1 = true;
          startCoroutine("BombTimerBlink", BombBlink(b.white, b.red));
          break;
        }
    }
  } else {
    bombTime = 1;
    pip1 = false;
  }
}

void RoomUI::updateHints(PlayerNetwork* me) {
  // Respawn, buy and shield hints.
  auto word = [&](int n) { return xml ? xml->button(n) : std::string(); };
  // Only a negative value means that no countdown runs; 0 is still shown.
  if (rc->currentRespawnTime < 0)
    respawnTimeText.set("");
  else
    respawnTimeText.set(word(74) + std::to_string(rc->currentRespawnTime) + word(75));
  // The buy hint goes when the purchase time of an existing player is over. Without a player it
  // stays, just without seconds, because the branch below needs `me` to show a count.
  if (me && rc->timeToPurchase < 1) {
    shopBuyT->setEnabled(false);
    buyMenuText.set("");
    shieldText.set("");
  } else {
    shopBuyT->setEnabled(true);
    buyMenuText.set(word(76) + "\n\n" +
                    (rc->timeToPurchase > 0 && me && !rc->buyTimeWithoutLimit ? std::to_string(rc->timeToPurchase) + word(77) : std::string()));
    shieldText.set(rc->timeToShield > 0 && me ? word(86) + std::to_string(rc->timeToShield) + word(77) : std::string());
  }
}

void RoomUI::touchPass(float dt) {
  const float h = H();
  for (const sf::Touch& t : device().input().touches()) {
    switch (t.phase) {
      case sf::TouchPhase::Began:
        // A finger on an immediate-mode control (pause, camera, send...) belongs to it.
        if (guiControlAt(device(), {t.position.x, h - t.position.y})) break;
        // Touch positions count y from the bottom, while the button test expects it from the top,
        // hence the flip. The Moved case stores the position unflipped, as moveStep and lookStep
        // work from the bottom.
        MobileButtonsCheck({t.position.x, h - t.position.y}, t.fingerId);
        break;
      case sf::TouchPhase::Moved:
        for (TouchMovements* m : {&moveTouch, &fpsLookTouch})
          if (m->isActive && m->touchID == t.fingerId) m->currentTouchPos = t.position;
        break;
      case sf::TouchPhase::Ended:
      case sf::TouchPhase::Canceled:
        // A cancelled touch is treated like a lifted finger; otherwise its button would stay held.
        MobileButtonStop(t.fingerId);
        break;
      case sf::TouchPhase::Stationary:
        break;
    }
  }
  // Both steps run in each pass, even without touches: they return the stick to rest and let a
  // swipe run out.
  moveStep();
  lookStep(dt);
}

// Handles a finger that has just come down at `p`, with y counted from the top. The tests are
// independent of each other, so one touch may start several things, such as firing and looking.
// Controls that last until release remember the finger's id for MobileButtonStop; the others only
// raise a flag or make a request.
void RoomUI::MobileButtonsCheck(Vec2 p, int f) {
  if (!built()) return;
  GameSettings& s = settings(device());
  const float w = W(), h = H(), hw = std::floor(w / 2);
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  PlayerWeapons* weapons = me ? me->playerWeapons.get() : nullptr;
  const HudInventory inv = weapons ? inventory.read(*weapons) : HudInventory{};
  auto in = [&](const ActionButton& b) { return b.hitSquare(w, h).contains(p); };
  // The same point with y counted from the bottom, as the stick, the look touch and the buy strip
  // need it.
  const Vec2 bl{p.x, h - p.y};

  if (!moveTouch.isActive && moveTouch.defaultArea.contains(bl)) {
    moveTouch.isActive = true;
    // Remembers where on the knob the finger landed, so the knob doesn't jump under it: a touch at
    // x = 180 on a knob resting at 148.75 keeps an offset of 31.25.
    moveTouch.touchOffset = {p.x - moveTouch.defaultArea.x, h - p.y - moveTouch.defaultArea.y};
    moveTouch.currentTouchPos = bl;
    moveTouch.touchID = f;
  }
  // A finger on the right half turns the view unless it lands on one of the listed buttons. The
  // fire button is left out of the list, which lets the firing finger aim at the same time.
  if (p.x > hw && !fpsLookTouch.isActive && !in(crouchButton) && !in(reloadButton) && !in(aimButton) &&
      !in(jumpButton) && !in(Gun1Button) && !in(Gun2Button) && !in(Gun3Button) && !in(LookWeaponButton)) {
    swipeTime = 0;
    initialTouchPos = bl;
    fpsLookTouch.isActive = true;
    fpsLookTouch.touchID = f;
    fpsLookTouch.touchOffset = initialTouchPos;
    fpsLookTouch.currentTouchPos = initialTouchPos;
  }
  // The left fire button borrows the state of the right one, so a single release path serves both.
  // With the bomb in hand the button does nothing; planting goes through pressBomb.
  if ((in(fireButton) || (leftFireOn && in(leftFireButton))) && me && inv.currentFireType != fire_type::C4) {
    fireButton.isActive = true;
    fireButton.touchID = f;
    s.mobileFiring = true;
  }
  if (in(reloadButton)) s.mobileReloading = true;
  if (in(LookWeaponButton)) s.mobileLook = true;
  if (in(aimButton)) s.mobileAiming = true;
  if (in(jumpButton)) s.mobileJumping = true;
  if (in(crouchButton)) s.mobileCrounch = true;
  if (weapons && inv.selectedGrenade == 1 && in(GrenadeButton)) inventory.switchTo(*weapons, InventorySwitch::Grenade);
  if (weapons && inv.selectedFlash == 2 && in(FlashButton)) inventory.switchTo(*weapons, InventorySwitch::Flash);
  if (me && mpc && in(ChatButton)) toggleChat(*mpc);

  if (mayPressBomb() && in(c4Button)) pressBomb(f);
  if (mayPressDefuse() && in(DiffuseButton)) pressDefuse(f);

  const bool primary = inv.selectedPrimary > 1;
  // The index for a slot depends on whether there is a primary weapon. With one, Gun2 asks for 1,
  // Gun3 for 2 and Gun1 for 3; without one, Gun1 asks for 2, Gun3 for 3 and Gun2 does nothing.
  if (in(Gun1Button)) s.switchWeaponIndex = primary ? 3 : 2;
  if (in(Gun2Button) && primary) s.switchWeaponIndex = 1;
  if (in(Gun3Button)) s.switchWeaponIndex = primary ? 2 : 3;
  // A slot tap selects even when the grenade, flashbang or bomb took the hand since the last
  // request of that slot.
  if (weapons && (in(Gun1Button) || in(Gun2Button) || in(Gun3Button))) weapons->previousWeaponIndex = 0;

  // The strip follows the buy hint if the layout moves it. The fallback of 99 is the shadow's y as
  // built, one pixel below the hint's 100.
  const float stripY = buyMenuText.textShadow ? sf::canvas::rectOf(buyMenuText.textShadow->gameObject()).position().y : 99;
  // The strip is 160 pixels wide around the middle and 80 high, from y = 99 to 179 in the default
  // place. A living or dead player needs purchase time left, whereas a device without a player may
  // open the menu regardless.
  if (rc && p.x > hw - 80 && p.x < hw + 80 && bl.y > stripY && bl.y < stripY + 80 && !s.menuOpened &&
      (!me || rc->timeToPurchase > 0))
    rc->OpenBuyMenu();
}

// Ends what finger `f` was holding. Each block compares ids, so lifting one finger leaves the
// controls held by others alone, and an id that holds nothing has no effect. The Use key arrives
// here under kUseKeyFinger.
void RoomUI::MobileButtonStop(int f) {
  if (!built()) return;
  GameSettings& s = settings(device());
  if (moveTouch.isActive && moveTouch.touchID == f) {
    moveTouch.isActive = false;
    moveTouch.touchOffset = {0, 0};
    moveTouch.touchID = -1;
  }
  if (fpsLookTouch.isActive && fpsLookTouch.touchID == f) {
    fpsLookTouch.isActive = false;
    fpsLookTouch.touchOffset = {0, 0};
    fpsLookTouch.touchID = -1;
  }
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  PlayerWeapons* weapons = me ? me->playerWeapons.get() : nullptr;
  const HudInventory inv = weapons ? inventory.read(*weapons) : HudInventory{};
  if (fireButton.isActive && fireButton.touchID == f) {
    fireButton.isActive = false;
    // With a grenade or flashbang in hand the release is the throw, so it raises that weapon's
    // flag. For other weapons letting go simply stops the fire.
    if (inv.selectedGrenade == 1 && inv.currentFireType == fire_type::GrenadeLauncher)
      s.grenadeShoot = true;
    else if (inv.selectedFlash == 2 && inv.currentFireType == fire_type::FlashBang)
      s.flashShoot = true;
    else
      s.mobileFiring = false;
  }
  if (c4Button.isActive && c4Button.touchID == f) {
    // Progress is thrown away on release, so a plant has to be held through from start to end; two
    // short holds don't add up.
    C4Create = 0;
    resetProgress();
    c4Button.isActive = false;
    // Only a release at the site takes back the planting state, since pressBomb sets C4CreateUI
    // only there.
    if (rc && rc->C4Tag) {
      s.C4idle = true;
      s.C4CreateUI = false;
      s.mobileFiring = false;
      s.mobileCrounch = true;
      if (!s.AnimOn) s.AnimOn = true;
    }
  }
  if (DiffuseButton.isActive && DiffuseButton.touchID == f) {
    // As with planting, an interrupted defusal starts again from zero. Clearing diffuseSound
    // further down lets the next press play its sound.
    DiffuseCreate = 0;
    resetProgress();
    DiffuseButton.isActive = false;
    if (rc && rc->DiffuseTag) {
      rc->DiffuseCreateUI = false;
      diffuseSound = false;
      s.mobileCrounch = true;
    }
  }
}

// Decides whether the bomb button or Use key may act: a living player holding the bomb in either
// way, with TimeOff unset. Being at a site isn't required, because pressBomb also handles a press
// elsewhere.
bool RoomUI::mayPressBomb() const {
  const GameSettings& s = settings(const_cast<RoomUI*>(this)->device());
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  if (!me || me->playerKilled || s.TimeOff) return false;
  return mayPlant(*me, false) || mayPlant(*me, true);
}

// Unlike mayPressBomb this does demand the right place, through DiffuseTag, as well as a planted
// bomb.
bool RoomUI::mayPressDefuse() const {
  const GameSettings& s = settings(const_cast<RoomUI*>(this)->device());
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  return me && me->playerTeam == 1 && s.C4on && rc->DiffuseTag && s.currentGameMode == props::ModeBomb && !me->playerKilled;
}

// Call only after mayPressBomb has returned true: the controller and the player are used
// unchecked. At a site it starts the hold that updateBombProgress counts; elsewhere it raises AB
// unless ShowMessageBombMe is already set. In both cases the bomb is taken in hand.
void RoomUI::pressBomb(int f) {
  GameSettings& s = settings(device());
  PlayerNetwork* me = rc->ourPlayer.get();
  PlayerWeapons* weapons = me->playerWeapons.get();
  const bool carrier = mayPlant(*me, false), pickedUp = mayPlant(*me, true);
  c4Button.isActive = true;
  c4Button.touchID = f;
  if (rc->C4Tag) {
    if (!carrier && pickedUp) s.AnimOn = false;
    s.C4CreateUI = true;
    s.C4idle = false;
    s.mobileFiring = true;
    s.mobileCrounch = true;
  } else {
    if (!s.ShowMessageBombMe) s.AB = true;
    s.C4idle = false;
  }
  if (weapons) inventory.switchTo(*weapons, InventorySwitch::C4);
}

// Call only after mayPressDefuse has returned true. It opens the hold that updateBombProgress
// counts towards DiffuseC4.
void RoomUI::pressDefuse(int f) {
  GameSettings& s = settings(device());
  rc->DiffuseCreateUI = true;
  s.mobileCrounch = true;
  // The flag limits the sound to one per hold; a release at the bomb or ResetBombProgress clears
  // it.
  if (!diffuseSound) {
    diffuseSound = true;
    if (rc->VeltraxX)
      if (auto* audio = device().system<sf::AudioSystem>())
        if (sf::AudioClipRef clip = audio->clip(rc->DiffuseTake)) rc->VeltraxX->playOneShot(clip);
  }
  DiffuseButton.isActive = true;
  DiffuseButton.touchID = f;
}

// Drops both holds at once, reached through the callback set in onStart. Setting the ids to -1
// makes the later lifting of a finger that is still down meaningless for these buttons. The bar is
// touched only once the HUD has been built.
void RoomUI::ResetBombProgress() {
  C4Create = 0;
  DiffuseCreate = 0;
  diffuseSound = false;
  c4Button.isActive = false;
  c4Button.touchID = -1;
  DiffuseButton.isActive = false;
  DiffuseButton.touchID = -1;
  if (built()) resetProgress();
}

void RoomUI::resetProgress() {
  // Returns to the width the bar was built with, so the next hold doesn't begin by showing the old
  // length.
  setSize(BombI, {4, 7.5f});
  show(BombI, false);
  show(BombBorderI, false);
}

void RoomUI::moveStep() {
  GameSettings& s = settings(device());
  RectTransform& knob = sf::canvas::rectOf(moveTouch.mainButton->gameObject());
  const Vec2 rest{moveTouch.defaultArea.x, moveTouch.defaultArea.y};
  if (moveTouch.isActive) {
    const Vec2 o = stickOffset;  // the player's layout moves the stick's reach with it
    // The knob's corner is the finger minus the grip offset, kept within the pad. Around the rest
    // point (148.75, 133.75) that allows roughly 104 pixels to the left and 101 to the right.
    const Vec2 corner{sf::mathf::clamp(moveTouch.currentTouchPos.x - moveTouch.touchOffset.x, 45.0f + o.x, 250.0f + o.x),
                      sf::mathf::clamp(moveTouch.currentTouchPos.y - moveTouch.touchOffset.y, 20.0f + o.y, 247.5f + o.y)};
    knob.setPosition(corner);
    const Vec2 d = corner - rest;
    // Below 19 pixels an axis stays at 0, so a resting thumb doesn't drift; from 75 on it is at
    // full speed. 60 pixels give 0.8. At exactly 19 the value steps from 0 to about 0.25.
    auto axis = [](float v) { return std::fabs(v) < 19 ? 0.0f : sf::mathf::clamp(v / 75, -1.0f, 1.0f); };
    s.moveDirection = {axis(d.x), axis(d.y)};
  } else {
    knob.setPosition(rest);
    s.moveDirection = {0, 0};
  }
}

void RoomUI::lookStep(float dt) {
  GameSettings& s = settings(device());
  Vec2& look = s.lookDirection;
  if (fpsLookTouch.isActive) {
    const Vec2 cur = fpsLookTouch.currentTouchPos, off = fpsLookTouch.touchOffset;
    if (off.x != cur.x || off.y != cur.y) {
      // Looks by the distance moved since the last step: 11 pixels give 2, and beyond about 30
      // pixels the limit of 5.5 holds.
      look = {sf::mathf::clamp((cur.x - off.x) / 5.5f, -5.5f, 5.5f), sf::mathf::clamp((cur.y - off.y) / 5.5f, -5.5f, 5.5f)};
      // The reference point follows the finger, so the next step sees only new movement and a
      // finger held still gives zero.
      fpsLookTouch.touchOffset = cur;
    } else {
      look = {0, 0};
    }
    swipeTime += dt;
    return;
  }
  // A non-zero start point marks a touch that has ended but hasn't been judged yet. It is set to
  // zero below, so the swipe test runs once per touch.
  if (initialTouchPos.x != 0 || initialTouchPos.y != 0) {
    const Vec2 cur = fpsLookTouch.currentTouchPos;
    const float u = std::fabs(cur.x - initialTouchPos.x);
    // A flick counts only if it went more than 4 pixels sideways, took under 0.05 s and was more
    // horizontal than vertical. It then keeps turning the view sideways; anything else stops at
    // once.
    if (u > 4 && swipeTime < 0.05f && u > std::fabs(cur.y - initialTouchPos.y)) {
      look = {sf::mathf::clamp(look.x, -1.0f, 1.0f), sf::mathf::clamp(look.y, -1.0f, 1.0f)};
      keepRotatingTime = 1.05f;
      previousTouchDirX = sf::mathf::clamp(2 * look.x, -10.0f, 10.0f);
      look.y = 0;
    } else {
      keepRotatingTime = 0;
    }
    initialTouchPos = {0, 0};
  }
  if (keepRotatingTime > 0) {
    const float k = s.currentFPS / 100;
    // Eases towards -0.1 rather than 0, because a value easing towards 0 would never get there and
    // the turn would not end. At a steady 60 fps, k is 0.6 and each step covers about 2.8 percent
    // of the way, so 1.05 falls below zero after about 87 frames. A k of 0 ends the turn
    // immediately and avoids the division.
    keepRotatingTime = sf::mathf::lerp(keepRotatingTime, -0.1f, k > 0 ? dt / k : 1.0f);
    look.x = k > 0 ? keepRotatingTime * previousTouchDirX / k : 0.0f;
  } else {
    look = {0, 0};
  }
}

}  // namespace sitefall

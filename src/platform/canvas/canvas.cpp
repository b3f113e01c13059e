/*
 * Lays out, draws and operates a tree of interface objects. RectTransform works out positions from
 * anchors, pivot and offset and keeps them in step with the object's Transform. In a GUI pass
 * CanvasSystem first turns input events into presses, drags and text edits, then advances alpha
 * fades, then walks the canvases to fill the draw list and the element records. Changes made by
 * input listeners are therefore drawn in the same pass. Canvas space has y pointing up from the
 * bottom of the screen, and drawing flips it to y down.
 */
#include "platform/canvas/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/text/utf8.h"

namespace sf::canvas {

namespace {

Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

bool isRootCanvasObject(const GameObject& o) {
  const Canvas* c = o.getComponent<Canvas>();
  return c && c->isRootCanvas();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// RectTransform

Vec2 RectTransform::parentSize() {
  const Transform* p = transform().parent();
  // Only the direct parent counts: a plain object between two rectangles has no size, so
  // stretching anchors below it add nothing.
  if (!p) return {0, 0};
  if (auto* prt = p->gameObject().getComponent<RectTransform>()) return prt->size();
  return {0, 0};
}

// The point in the parent's local space from which anchoredPosition_ is measured. The anchors cut
// a box out of the parent's rectangle and the own pivot picks a point in that box. A 200 x 100
// parent with pivot 0.5 starts at (-100, -50); anchors (0, 0) to (1, 1) span it up to (100, 50),
// and an own pivot of 0.5 gives (0, 0).
Vec2 RectTransform::anchorRef() {
  const Transform* p = transform().parent();
  if (!p) return {0, 0};
  auto* prt = p->gameObject().getComponent<RectTransform>();
  if (!prt) return {0, 0};
  const Vec2 ps = prt->size();
  const Vec2 pmin = mul(-prt->pivot(), ps);
  const Vec2 amin = pmin + mul(anchorMin_, ps);
  const Vec2 amax = pmin + mul(anchorMax_, ps);
  return amin + mul(amax - amin, pivot_);
}

// Goes from the top down, since the world position depends on the ancestors being in place. The
// climb ends at the first parent without a RectTransform.
void RectTransform::sync() {
  if (Transform* par = transform().parent())
    if (auto* prt = par->gameObject().getComponent<RectTransform>()) prt->sync();
  syncSelf();
}

// Settles which of two writers of the position leads. written_ holds what was last put into the
// Transform, so a differing local x or y means that somebody moved the object there, and the
// offset is worked out from it. Otherwise the offset leads and the Transform follows. Parents must
// be synced already.
void RectTransform::syncSelf() {
  Transform* par = transform().parent();
  if (isRootCanvasObject(gameObject())) {
    // A root canvas covers the screen, its pivot at the centre.
    const Vec2 s{static_cast<float>(device().screen().width()), static_cast<float>(device().screen().height())};
    // Written on each sync, so edits to a root canvas's rectangle do not last. A 1280 x 720 screen
    // gives that size and the position (640, 360).
    anchorMin_ = anchorMax_ = {0, 0};
    pivot_ = {0.5f, 0.5f};
    sizeDelta_ = s;
    anchoredPosition_ = s * 0.5f;
    transform().setLocalPosition({anchoredPosition_.x, anchoredPosition_.y, 0});
    transform().setLocalRotation(Quat::identity());
    transform().setLocalScale({1, 1, 1});
    written_ = anchoredPosition_;
    lastParent_ = par;
    synced_ = true;
    return;
  }
  const Vec3 lp = transform().localPosition();
  const Vec2 ref = anchorRef();
  if (!synced_ || par != lastParent_ || lp.x != written_.x || lp.y != written_.y) {
    // Moved through the Transform or re-parented: the object's position leads.
    anchoredPosition_ = Vec2{lp.x, lp.y} - ref;
    lastParent_ = par;
    synced_ = true;
  }
  const Vec2 want = ref + anchoredPosition_;
  // Layout covers x and y only; z stays as the Transform has it.
  if (want.x != lp.x || want.y != lp.y) transform().setLocalPosition({want.x, want.y, lp.z});
  written_ = want;
}

Vec2 RectTransform::anchoredPosition() {
  sync();
  return anchoredPosition_;
}

// In this and the following setters the sync comes first, so that a pending move through the
// Transform is converted with the old values. Afterwards the offset stays the same, and the object
// shifts with its new reference point at the next sync.
void RectTransform::setAnchorMin(Vec2 a) {
  sync();
  anchorMin_ = a;
}
void RectTransform::setAnchorMax(Vec2 a) {
  sync();
  anchorMax_ = a;
}
void RectTransform::setAnchors(Vec2 min, Vec2 max) {
  sync();
  anchorMin_ = min;
  anchorMax_ = max;
}
void RectTransform::setPivot(Vec2 p) {
  sync();
  pivot_ = p;
}
void RectTransform::setSizeDelta(Vec2 s) {
  sync();
  sizeDelta_ = s;
}
// The first sync absorbs any pending Transform move, which would otherwise count as leading and
// overwrite p. The second then writes p out to the Transform.
void RectTransform::setAnchoredPosition(Vec2 p) {
  sync();
  anchoredPosition_ = p;
  sync();
}

Vec2 RectTransform::position() {
  sync();
  const Vec3 p = transform().position();
  return {p.x, p.y};
}

// Moves the Transform in world space and lets the last sync read the move back into the anchored
// offset.
void RectTransform::setPosition(Vec2 canvasPoint) {
  sync();
  const float z = transform().position().z;
  transform().setPosition({canvasPoint.x, canvasPoint.y, z});
  sync();
}

float RectTransform::rotation() const {
  float z = transform().localEulerAngles().z;
  // Turns the upper half circle negative: 350 is returned as -10.
  if (z > 180.0f) z -= 360.0f;
  return z;
}
void RectTransform::setRotation(float degrees) { transform().setLocalEulerAngles({0, 0, degrees}); }
Vec2 RectTransform::localScale() const {
  const Vec3 s = transform().localScale();
  return {s.x, s.y};
}
void RectTransform::setLocalScale(Vec2 s) { transform().setLocalScale({s.x, s.y, 1}); }

Vec2 RectTransform::size() {
  if (isRootCanvasObject(gameObject()))
    return {static_cast<float>(device().screen().width()), static_cast<float>(device().screen().height())};
  // The size is the span between the anchors plus sizeDelta_. In a parent 200 wide, anchors 0 to 1
  // with a delta of -20 give 180; with equal anchors the delta is the size itself.
  return sizeDelta_ + mul(anchorMax_ - anchorMin_, parentSize());
}

// In local space, where the pivot is the origin: 100 x 40 with pivot 0.5 starts at (-50, -20).
Rect RectTransform::rect() {
  const Vec2 s = size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

void RectTransform::worldCorners(Vec2 out[4]) {
  sync();
  cornersNoSync(out);
}

void RectTransform::cornersNoSync(Vec2 out[4]) {
  const Rect r = rect();
  // Runs bottom left, top left, top right, bottom right.
  const Vec2 local[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
  const Mat4 m = transform().localToWorldMatrix();
  for (int i = 0; i < 4; ++i) {
    const Vec3 w = m.transformPoint({local[i].x, local[i].y, 0});
    out[i] = {w.x, w.y};
  }
}

Rect RectTransform::screenRect() {
  sync();
  return boundsOfCorners();
}

// Saves the climb through the ancestors for the draw walk. It is right only if they have all been
// synced and not moved since.
Rect RectTransform::screenRectParentSynced() {
  syncSelf();
  return boundsOfCorners();
}

// The axis-aligned box around the corners, so rotation enlarges it: a 100 x 100 square turned by
// 45 degrees yields about 141 x 141.
Rect RectTransform::boundsOfCorners() {
  Vec2 c[4];
  cornersNoSync(c);
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect::minMax(x0, y0, x1, y1);
}

Vec2 RectTransform::toLocal(Vec2 canvasPoint) {
  sync();
  const Vec3 l = transform().inverseTransformPoint({canvasPoint.x, canvasPoint.y, 0});
  return {l.x, l.y};
}

// Syncing the other side first picks up its pending moves, and syncing this side keeps the last
// call from taking the old position as a new move. Anchors and offset are copied as numbers, so
// under a parent of another size the copy may land elsewhere.
void RectTransform::copyFrom(RectTransform& other) {
  other.sync();
  sync();
  anchorMin_ = other.anchorMin_;
  anchorMax_ = other.anchorMax_;
  pivot_ = other.pivot_;
  sizeDelta_ = other.sizeDelta_;
  anchoredPosition_ = other.anchoredPosition_;
  transform().setLocalRotation(other.transform().localRotation());
  transform().setLocalScale(other.transform().localScale());
  sync();
}

RectTransform& rectOf(GameObject& object) {
  if (auto* rt = object.getComponent<RectTransform>()) return *rt;
  return object.addComponent<RectTransform>();
}

// ---------------------------------------------------------------------------------------
// Components

bool Canvas::isRootCanvas() const {
  // Only ancestors are searched. A canvas nested in another is not a root and is drawn as part of
  // the outer one's walk.
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().getComponent<Canvas>()) return false;
  return true;
}

Canvas* Graphic::canvas() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>()) return c;
  return nullptr;
}

void Graphic::setRendererAlpha(float a) {
  rendererAlpha_ = mathf::clamp01(a);
  // A running fade would overwrite the value in the next pass.
  fading_ = false;
}

// Starts from the current alpha, so a fade that replaces another does not jump. A duration of zero
// or less applies at once, which also keeps the division in advanceFades() away from zero.
void Graphic::crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  alpha = mathf::clamp01(alpha);
  if (duration <= 0) {
    setRendererAlpha(alpha);
    return;
  }
  fadeFrom_ = rendererAlpha_;
  fadeTo_ = alpha;
  fadeDuration_ = duration;
  fadeElapsed_ = 0;
  fadeUnscaled_ = ignoreTimeScale;
  fading_ = true;
}

void Button::click() {
  const auto listeners = onClick;  // a listener may change the list
  for (const auto& f : listeners)
    if (f) f();
}

void Toggle::setIsOn(bool on) {
  // No change, no notice: this also ends the recursion when a listener sets the value the toggle
  // already has.
  if (on == isOn_) return;
  isOn_ = on;
  const auto listeners = onValueChanged;
  for (const auto& f : listeners)
    if (f) f(on);
}

void Slider::setValueWithoutNotify(float v) {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // clamp() would pass NaN through, so values that are not finite fall back to the lower bound.
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value_ = v;
}

void Slider::setValue(float v) {
  const float before = value_;
  setValueWithoutNotify(v);
  // Compared after clamping, so pushing a slider beyond its end stays silent: with a maximum of 10
  // already reached, setValue(50) notifies nobody.
  if (value_ == before) return;
  const auto listeners = onValueChanged;
  for (const auto& f : listeners)
    if (f) f(value_);
}

// Works with swapped bounds too, since the signs cancel: from 10 to 0, a value of 4 gives -6 / -10
// = 0.6. Equal bounds give 0 instead of a division by zero.
float Slider::normalizedValue() const {
  return maxValue != minValue ? mathf::clamp01((value_ - minValue) / (maxValue - minValue)) : 0.0f;
}

void InputField::setText(std::string t) {
  // Cut before comparing, so typing past the limit leaves the text equal and notifies nobody. A
  // limit of 0 means none.
  if (characterLimit > 0) t = text::utf8Truncate(t, static_cast<std::size_t>(characterLimit));
  if (t == text_) return;
  text_ = std::move(t);
  const auto listeners = onValueChanged;
  for (const auto& f : listeners)
    if (f) f(text_);
}

// Depth first, the root included. Of several objects with the name the first met wins, and
// inactive ones are found as well.
GameObject* findElement(GameObject& root, std::string_view name) {
  if (root.name() == name) return &root;
  for (Transform* c : root.transform().children())
    if (GameObject* g = findElement(c->gameObject(), name)) return g;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The system

CanvasSystem::CanvasSystem(Device& device) : device_(device), fonts_(text::FontSystem::of(device)) {}

CanvasSystem& CanvasSystem::of(Device& device) {
  if (auto* c = device.system<CanvasSystem>()) return *c;
  return device.addSystem<CanvasSystem>(device);
}

GameObject& CanvasSystem::createCanvas(std::string name) {
  GameObject& o = device_.createObject(std::move(name));
  o.addComponent<RectTransform>();
  o.addComponent<Canvas>();
  o.addComponent<CanvasScaler>();
  o.addComponent<GraphicRaycaster>();
  // Gives the root its screen size and position at once, before children are placed under it.
  rectOf(o).sync();
  return o;
}

GameObject& CanvasSystem::createElement(std::string name, GameObject& parent) {
  GameObject& o = device_.createObject(std::move(name), &parent.transform());
  // Puts the object at the canvas origin in world space, not at its parent. Directly under a root
  // at (640, 360) its local position becomes (-640, -360), and the first sync takes its offset
  // from that.
  o.transform().setPosition({0, 0, 0});
  o.addComponent<RectTransform>();
  return o;
}

// Searches the records of the last build(), hidden elements included, and returns the first match.
// The pointer refers to storage that the next pass reuses.
const ElementInfo* CanvasSystem::element(std::string_view name) const {
  for (const auto& e : elements_)
    if (e.name == name) return &e;
  return nullptr;
}

// Back to front, for drawing; hit() reads it in reverse. Equal sorting orders keep the order in
// which the device lists them. The result is a member refilled by each call, so a caller must not
// hold it across another one.
const std::vector<GameObject*>& CanvasSystem::canvasesInOrder() {
  std::vector<GameObject*>& out = canvases_;
  out.clear();
  for (Canvas* c : device_.findObjectsOfType<Canvas>())
    if (c->isRootCanvas() && !c->gameObject().pendingDestroy()) out.push_back(&c->gameObject());
  std::stable_sort(out.begin(), out.end(), [](GameObject* a, GameObject* b) {
    return a->getComponent<Canvas>()->sortingOrder < b->getComponent<Canvas>()->sortingOrder;
  });
  return out;
}

void CanvasSystem::onGuiPasses() {
  handleInput();
  advanceFades();
  build();
}

// Interpolates from the stored start, not from the last value, so rounding does not build up. A
// fade from 1 to 0 over 2 s stands at 0.75 after 0.5 s.
void CanvasSystem::advanceFades() {
  for (Graphic* g : device_.findObjectsOfType<Graphic>()) {
    if (!g->fading_) continue;
    g->fadeElapsed_ += g->fadeUnscaled_ ? device_.time().unscaledDeltaTime() : device_.time().deltaTime();
    const float t = mathf::clamp01(g->fadeElapsed_ / g->fadeDuration_);
    g->rendererAlpha_ = g->fadeFrom_ + (g->fadeTo_ - g->fadeFrom_) * t;
    if (t >= 1) g->fading_ = false;
  }
}

// Copies the kinds of component listed below and then recurses into the children. Controls such as
// buttons and sliders, with their listeners, do not come along, and neither does a running fade,
// only the alpha it has reached.
void CanvasSystem::copyInto(GameObject& src, GameObject& dst) {
  dst.setTag(src.tag());
  dst.setLayer(src.layer());
  // Comes before the children are copied, because their layout is worked out from this rectangle.
  if (auto* rt = src.getComponent<RectTransform>()) rectOf(dst).copyFrom(*rt);
  if (auto* s = src.getComponent<Image>()) {
    auto& d = dst.addComponent<Image>();
    d.color = s->color;
    d.raycastTarget = s->raycastTarget;
    d.picture = s->picture;
    d.type = s->type;
    d.fillMethod = s->fillMethod;
    d.fillOrigin = s->fillOrigin;
    d.fillAmount = s->fillAmount;
    d.fillClockwise = s->fillClockwise;
    d.preserveAspect = s->preserveAspect;
    d.rendererAlpha_ = s->rendererAlpha_;
    d.setEnabled(s->enabled());
  }
  if (auto* s = src.getComponent<Text>()) {
    auto& d = dst.addComponent<Text>();
    d.color = s->color;
    d.raycastTarget = s->raycastTarget;
    d.text = s->text;
    d.font = s->font;
    d.fontSize = s->fontSize;
    d.alignment = s->alignment;
    d.fontStyle = s->fontStyle;
    d.richText = s->richText;
    d.horizontalOverflow = s->horizontalOverflow;
    d.lineSpacing = s->lineSpacing;
    d.rendererAlpha_ = s->rendererAlpha_;
    d.setEnabled(s->enabled());
  }
  for (const Shadow* s : src.getComponents<Shadow>()) {
    // An Outline is also a Shadow, so the more derived type has to be tested first.
    Shadow& d = dynamic_cast<const Outline*>(s) ? dst.addComponent<Outline>() : dst.addComponent<Shadow>();
    d.effectColor = s->effectColor;
    d.effectDistance = s->effectDistance;
    d.useGraphicAlpha = s->useGraphicAlpha;
    d.setEnabled(s->enabled());
  }
  if (auto* s = src.getComponent<CanvasGroup>()) {
    auto& d = dst.addComponent<CanvasGroup>();
    d.alpha = s->alpha;
    d.interactable = s->interactable;
    d.blocksRaycasts = s->blocksRaycasts;
    d.ignoreParentGroups = s->ignoreParentGroups;
  }
  // A copy of the list, so creating objects in the loop cannot disturb the iteration.
  const std::vector<Transform*> children = src.transform().children();
  for (Transform* c : children) {
    GameObject& child = device_.createObject(c->gameObject().name(), &dst.transform());
    copyInto(c->gameObject(), child);
    // Set last, when the child already has its components and its own children.
    child.setActive(c->gameObject().activeSelf());
  }
}

GameObject& CanvasSystem::copyElement(GameObject& source, std::string name) {
  // The copy becomes a sibling of the source, so the copied anchors refer to the same parent.
  GameObject& o = device_.createObject(std::move(name), source.transform().parent());
  copyInto(source, o);
  o.setActive(source.activeSelf());
  return o;
}

// ---------------------------------------------------------------------------------------
// Input

Graphic* CanvasSystem::frontTarget(GameObject& o, Vec2 p, bool blocks, bool interactable, bool& targetInteractable) {
  // Children are tried before the object itself and the last child first, the reverse of the
  // drawing order, so what was drawn on top wins. An inactive object takes its whole subtree out.
  if (!o.activeSelf()) return nullptr;
  if (auto* grp = o.getComponent<CanvasGroup>(); grp && grp->enabled()) {
    // Normally a false anywhere above wins. A group that ignores its parents starts afresh with
    // its own flags.
    blocks = grp->ignoreParentGroups ? grp->blocksRaycasts : blocks && grp->blocksRaycasts;
    interactable = grp->ignoreParentGroups ? grp->interactable : interactable && grp->interactable;
  }
  const auto& children = o.transform().children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Graphic* g = frontTarget((*it)->gameObject(), p, blocks, interactable, targetInteractable)) return g;
  // Tested only after the children, because a group further down may ignore its parents and still
  // accept the point.
  if (!blocks) return nullptr;
  auto* g = o.getComponent<Graphic>();
  if (!g || !g->enabled() || !g->raycastTarget) return nullptr;
  auto* rt = o.getComponent<RectTransform>();
  // The test runs in local space, so a rotated or scaled element is hit by its true shape and not
  // by its bounding box.
  if (!rt || !rt->rect().contains(rt->toLocal(p))) return nullptr;
  targetInteractable = interactable;
  return g;
}

// Returns the usable control under the point. graphicOut receives the graphic that was hit even
// when no control can use it.
Selectable* CanvasSystem::hit(Vec2 p, Graphic** graphicOut) {
  if (graphicOut) *graphicOut = nullptr;
  // The front-most raycast target containing the point, canvases front to back.
  const std::vector<GameObject*>& canvases = canvasesInOrder();
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    // Without a raycaster a canvas is still drawn, but input passes through to those behind it.
    if (!(*c)->getComponent<GraphicRaycaster>()) continue;
    bool interactable = true;
    Graphic* g = frontTarget(**c, p, true, true, interactable);
    if (!g) continue;
    if (graphicOut) *graphicOut = g;
    // Climbs to the nearest control, so a touch on a button's label reaches the button.
    for (const Transform* t = &g->transform(); t; t = t->parent()) {
      if (auto* s = t->gameObject().getComponent<Selectable>()) {
        // A disabled control still ends the search, so the touch goes neither to an outer control
        // nor to a canvas behind.
        return s->enabled() && s->interactable && interactable ? s : nullptr;
      }
      if (t->gameObject().getComponent<Canvas>()) break;
    }
    return nullptr;  // the front-most target takes the touch even without a control
  }
  return nullptr;
}

// Listeners get a copy of the text and see the old field already unfocused. focused_ is set after
// they have run, so f wins over any focus a listener asked for. Focusing the same field again does
// not end its edit.
void CanvasSystem::focus(InputField* f) {
  InputField* old = focused_.get();
  if (old && old != f) {
    old->focused_ = false;
    const std::string t = old->text();
    const auto listeners = old->onEndEdit;
    for (const auto& l : listeners)
      if (l) l(t);
  }
  focused_ = f;
  if (f) f->focused_ = true;
}

void CanvasSystem::dragSlider(Slider& s, Vec2 p) {
  RectTransform& rt = rectOf(s.gameObject());
  const Rect r = rt.rect();
  const Vec2 local = rt.toLocal(p);
  // On a slider 200 wide with pivot 0.5 the rectangle starts at -100, so local x 50 gives 150 /
  // 200 = 0.75, which is 7.5 on a range of 0 to 10. Points beyond the ends are clamped.
  const float t = r.width > 0 ? mathf::clamp01((local.x - r.x) / r.width) : 0.0f;
  s.setValue(s.minValue + (s.maxValue - s.minValue) * t);
}

void CanvasSystem::press(int id, Vec2 p) {
  // pointerBlocked lets the owner of the system keep a point from the interface; the press then
  // counts as one on empty space.
  Selectable* s = pointerBlocked && pointerBlocked(p) ? nullptr : hit(p, nullptr);
  // Drops an entry left behind by a press whose release never arrived, so an id is listed once.
  pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(), [&](const Pointer& q) { return q.id == id; }),
                  pointers_.end());
  pointers_.push_back({id, s});
  if (s) s->pressed_ = true;
  auto* field = dynamic_cast<InputField*>(s);
  // field is null unless an input field was pressed, so pressing anywhere else ends the current
  // edit.
  focus(field);
  if (auto* slider = dynamic_cast<Slider*>(s)) dragSlider(*slider, p);
}

// Follows the control that was pressed, not the one under the pointer, so a slider keeps moving
// after the finger leaves it.
void CanvasSystem::drag(int id, Vec2 p) {
  for (auto& q : pointers_)
    if (q.id == id)
      if (auto* slider = dynamic_cast<Slider*>(q.pressed.get())) dragSlider(*slider, p);
}

void CanvasSystem::release(int id, Vec2 p) {
  auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](const Pointer& q) { return q.id == id; });
  if (it == pointers_.end()) return;
  Selectable* s = it->pressed.get();
  // The entry goes before any listener runs, and s is read beforehand because erasing invalidates
  // the iterator.
  pointers_.erase(it);
  if (!s) return;
  s->pressed_ = false;
  // A click counts only if the pointer comes up over the control it went down on; sliding off
  // cancels it.
  if (hit(p, nullptr) != s) return;
  if (auto* b = dynamic_cast<Button*>(s)) b->click();
  else if (auto* t = dynamic_cast<Toggle*>(s)) t->setIsOn(!t->isOn());
}

void CanvasSystem::handleInput() {
  for (const InputEvent& e : device_.input().events()) {
    switch (e.type) {
      case InputEvent::Type::MouseDown:
        mouse_ = e.position;
        // The left button acts as pointer -1 and shares press, drag and release with the fingers.
        if (e.button == 0) press(-1, e.position);
        break;
      case InputEvent::Type::MouseUp:
        mouse_ = e.position;
        if (e.button == 0) release(-1, e.position);
        break;
      case InputEvent::Type::MouseMove:
        mouse_ = e.position;
        drag(-1, e.position);
        break;
      case InputEvent::Type::TouchDown: press(e.fingerId, e.position); break;
      case InputEvent::Type::TouchMove: drag(e.fingerId, e.position); break;
      case InputEvent::Type::TouchUp: release(e.fingerId, e.position); break;
      case InputEvent::Type::TouchCancel:
        // Lifts the pressed state without a click, since the touch was taken away and not
        // released.
        for (auto& q : pointers_)
          if (q.id == e.fingerId)
            if (Selectable* s = q.pressed.get()) s->pressed_ = false;
        pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                       [&](const Pointer& q) { return q.id == e.fingerId; }),
                        pointers_.end());
        break;
      case InputEvent::Type::Text:
        if (InputField* f = focused_.get()) {
          // Control characters are skipped, and Backspace and Enter are handled as key events
          // below. The text is set once per event, so listeners run at most once for it.
          std::string t = f->text();
          for (char32_t c : text::decodeUtf8(e.text))
            if (c >= 0x20 && c != 0x7F) text::appendUtf8(t, c);
          f->setText(std::move(t));
        }
        break;
      case InputEvent::Type::KeyDown:
        if (InputField* f = focused_.get()) {
          if (e.key == Key::Backspace) {
            // Decoded first so that Backspace removes a whole code point: one byte less would
            // leave a two-byte letter broken.
            std::u32string u = text::decodeUtf8(f->text());
            if (!u.empty()) u.pop_back();
            f->setText(text::encodeUtf8(u));
          } else if (e.key == Key::Return || e.key == Key::KeypadEnter || e.key == Key::Escape) {
            focus(nullptr);
          }
        }
        break;
      default: break;
    }
  }
  // Hover follows the mouse.
  const std::vector<Selectable*> selectables = device_.findObjectsOfType<Selectable>();
  // Found anew in each pass from the last known mouse position, so an element that moves under a
  // resting mouse lights up as well.
  for (Selectable* s : selectables) s->hovered_ = false;
  if (!selectables.empty())
    if (Selectable* s = hit(mouse_, nullptr)) s->hovered_ = true;
}

// ---------------------------------------------------------------------------------------
// Building the draw list

void CanvasSystem::applyControls() {
  // Turns the state of the controls into what the walk can draw: anchors, text, suppressed
  // graphics and tints. It has to run before the walk, which reads all four.
  suppressed_.clear();
  tints_.clear();
  for (Slider* s : device_.findObjectsOfType<Slider>()) {
    const float t = s->normalizedValue();
    // At 0.25 the fill covers the left quarter of its parent, while the handle's anchors meet at
    // 25 percent, so its width comes from its size delta alone.
    if (RectTransform* f = s->fillRect.get()) f->setAnchors({0, 0}, {t, 1});
    if (RectTransform* hnd = s->handleRect.get()) hnd->setAnchors({t, 0}, {t, 1});
  }
  for (InputField* f : device_.findObjectsOfType<InputField>()) {
    if (Text* t = f->textComponent.get()) t->text = f->text();
    if (Graphic* p = f->placeholder.get(); p && !f->text().empty()) suppressed_.push_back(p);
  }
  for (Toggle* t : device_.findObjectsOfType<Toggle>())
    if (Graphic* g = t->graphic.get(); g && !t->isOn()) suppressed_.push_back(g);
  for (Selectable* s : device_.findObjectsOfType<Selectable>()) {
    Graphic* g = s->targetGraphic.get();
    if (!g) g = s->getComponent<Graphic>();
    if (!g) continue;
    // The order sets the priority: disabled beats pressed, and pressed beats hovered.
    const Color c = !s->interactable ? s->disabledColor
                    : s->pressed_    ? s->pressedColor
                    : s->hovered_    ? s->highlightedColor
                                     : s->normalColor;
    tints_.push_back({g, c});
  }
}

// Reuses the records of the last pass to save allocations, so each field has to be reset here or
// old values would show through. The reference holds only until the next call, which may grow the
// vector.
ElementInfo& CanvasSystem::nextElement(GameObject& o) {
  if (elementCount_ == elements_.size()) elements_.emplace_back();
  ElementInfo& info = elements_[elementCount_++];
  info.object = &o;
  info.name = o.name();
  info.kind = ElementInfo::Kind::Empty;
  info.rect = {};
  info.visible = false;
  info.color = {};
  info.alpha = 1;
  info.text.clear();
  info.picture.reset();
  info.fillAmount = 1;
  info.pressable = false;
  info.interactable = true;
  return info;
}

// Lists an inactive subtree with alpha 0 and not visible, so its elements can still be looked up
// by name. Descendants are recorded this way even if they are active themselves.
void CanvasSystem::recordHidden(GameObject& o) {
  ElementInfo& info = nextElement(o);
  if (auto* rt = o.getComponent<RectTransform>()) info.rect = rt->screenRectParentSynced();
  if (auto* img = o.getComponent<Image>()) {
    info.kind = ElementInfo::Kind::Image;
    info.color = img->color;
    info.picture = img->picture;
    info.fillAmount = img->fillAmount;
  } else if (auto* t = o.getComponent<Text>()) {
    info.kind = ElementInfo::Kind::Text;
    info.color = t->color;
    info.text = t->text;
  }
  info.alpha = 0;
  for (Transform* c : o.transform().children()) recordHidden(c->gameObject());
}

// Draws an object before its children, so children lie on top. Group alpha, the interactable flag
// and the nearest control are passed down as arguments, so siblings do not affect one another.
void CanvasSystem::walk(GameObject& o, float groupAlpha, bool interactable, Selectable* selectable) {
  if (!o.activeSelf() || o.pendingDestroy()) {
    recordHidden(o);
    return;
  }
  if (auto* grp = o.getComponent<CanvasGroup>(); grp && grp->enabled()) {
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25, while a group that ignores its parents
    // keeps 0.5.
    groupAlpha = grp->ignoreParentGroups ? grp->alpha : groupAlpha * grp->alpha;
    interactable = grp->ignoreParentGroups ? grp->interactable : interactable && grp->interactable;
  }
  if (auto* own = o.getComponent<Selectable>()) selectable = own;
  ElementInfo& info = nextElement(o);
  RectTransform* rt = o.getComponent<RectTransform>();
  if (rt) info.rect = rt->screenRectParentSynced();
  Graphic* g = o.getComponent<Graphic>();
  if (g) {
    const bool hidden = std::find(suppressed_.begin(), suppressed_.end(), g) != suppressed_.end();
    Color tint = Color::white();
    // The search runs to the end, so if two controls tint the same graphic the later entry wins.
    for (const auto& [tg, c] : tints_)
      if (tg == g) tint = c;
    Color c = g->color * tint;
    c.a *= mathf::clamp01(groupAlpha) * g->rendererAlpha_;
    // The record keeps the graphic's own colour without the tint, but the alpha as finally drawn,
    // with tint, groups and fade applied.
    info.color = g->color;
    info.alpha = c.a;
    if (auto* img = dynamic_cast<Image*>(g)) {
      info.kind = ElementInfo::Kind::Image;
      info.picture = img->picture;
      info.fillAmount = img->fillAmount;
      if (g->enabled() && !hidden && rt) emitImage(*img, *rt, c);
    } else if (auto* t = dynamic_cast<Text*>(g)) {
      info.kind = ElementInfo::Kind::Text;
      info.text = t->text;
      if (g->enabled() && !hidden && rt) emitText(*t, *rt, c);
    }
    info.visible = g->enabled() && !hidden && c.a > 0;
    if (selectable) {
      info.pressable = true;
      info.interactable = interactable && selectable->interactable;
    }
  }
  // Walking creates, moves and destroys no object: the children are read in place.
  for (Transform* ch : o.transform().children()) walk(ch->gameObject(), groupAlpha, interactable, selectable);
}

void CanvasSystem::build() {
  const int w = device_.screen().width(), h = device_.screen().height();
  list_.clear(w, h);
  elementCount_ = 0;
  applyControls();
  // Each canvas root is synced in full once; below it every element is reached after its
  // parent, which the walk has just synced (screenRectParentSynced), and nothing moves
  // during the walk.
  for (GameObject* c : canvasesInOrder()) {
    if (auto* rt = c->getComponent<RectTransform>()) rt->sync();
    walk(*c, 1.0f, true, c->getComponentInParent<Selectable>());
  }
  // Cuts off records left from an earlier pass with more elements.
  elements_.resize(elementCount_);
}

void CanvasSystem::emitImage(Image& img, RectTransform& rt, Color c) {
  if (c.a <= 0) return;
  const float H = static_cast<float>(device_.screen().height());
  const Mat4 m = rt.transform().localToWorldMatrix();
  auto toScreen = [&](Vec2 local) {
    const Vec3 wp = m.transformPoint({local.x, local.y, 0});
    return Vec2{wp.x, H - wp.y};
  };
  Rect r = rt.rect();
  PictureRef pic = img.picture;
  if (img.preserveAspect && pic && pic->height > 0 && r.height > 0) {
    const float aspect = static_cast<float>(pic->width) / static_cast<float>(pic->height);
    // Shrinks the side that is too long and shares out the spare room by the pivot. A 2:1 picture
    // in a 100 x 100 rectangle becomes 50 high, and with pivot 0.5 it moves up by 25 to stay
    // centred.
    if (r.width / r.height > aspect) {
      const float nw = r.height * aspect;
      r.x += (r.width - nw) * rt.pivot().x;
      r.width = nw;
    } else {
      const float nh = r.width / aspect;
      r.y += (r.height - nh) * rt.pivot().y;
      r.height = nh;
    }
  }
  // uv of a local point: u across, v down from the top.
  auto uvOf = [&](Vec2 p) {
    return Vec2{r.width > 0 ? (p.x - r.x) / r.width : 0, r.height > 0 ? 1 - (p.y - r.y) / r.height : 0};
  };
  const Rect screen = list_.screen();
  const float f = mathf::clamp01(img.fillAmount);
  if (img.type == Image::Type::Filled && f < 1) {
    if (f <= 0) return;
    if (img.fillMethod == Image::FillMethod::Radial360) {
      const Vec2 centre = r.center();
      const float hw = r.width * 0.5f, hh = r.height * 0.5f;
      if (hw <= 0 || hh <= 0) return;
      static constexpr float kStart[4] = {-90, 0, 90, 180};
      // Angles run counterclockwise from the right, so origins 0 to 3 start at the bottom, right,
      // top and left. Other values are clamped to that range.
      const float start = kStart[std::clamp(img.fillOrigin, 0, 3)];
      const float dir = img.fillClockwise ? -1.0f : 1.0f;
      const float sweep = 360.0f * f;
      // Boundary points at the start, at every corner passed, and at the end of the sweep.
      std::vector<float> angles{0};
      // The sweep is drawn as triangles between boundary points, so each corner it passes needs a
      // point of its own or it would be cut off. For a square these angles are 45, 135, 225 and
      // 315.
      const float cornerAngles[4] = {std::atan2(hh, hw) * mathf::kRad2Deg, 180 - std::atan2(hh, hw) * mathf::kRad2Deg,
                                     180 + std::atan2(hh, hw) * mathf::kRad2Deg,
                                     360 - std::atan2(hh, hw) * mathf::kRad2Deg};
      for (float ca : cornerAngles) {
        // The distance from the start in the direction of the sweep. On a square filled clockwise
        // by half from the top, the corners at 45 and 315 degrees lie 45 and 135 along, inside the
        // sweep of 180, which makes three triangles.
        float rel = mathf::repeat((ca - start) * dir, 360.0f);
        if (rel > 0 && rel < sweep) angles.push_back(rel);
      }
      angles.push_back(sweep);
      std::sort(angles.begin(), angles.end());
      auto boundary = [&](float rel) {
        const float a = (start + dir * rel) * mathf::kDeg2Rad;
        const float cx = std::cos(a), cy = std::sin(a);
        // A ray from the centre leaves through the nearer of the side and the top or bottom edge.
        // An almost zero component never reaches its edge and is skipped, which also avoids the
        // division.
        float t = 1e9f;
        if (std::fabs(cx) > 1e-6f) t = std::min(t, hw / std::fabs(cx));
        if (std::fabs(cy) > 1e-6f) t = std::min(t, hh / std::fabs(cy));
        return Vec2{centre.x + cx * t, centre.y + cy * t};
      };
      list_.begin(draw::CommandKind::Shape, pic, screen);
      for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        const Vec2 a = boundary(angles[i]), b = boundary(angles[i + 1]);
        list_.push({toScreen(centre), uvOf(centre), c});
        list_.push({toScreen(a), uvOf(a), c});
        list_.push({toScreen(b), uvOf(b), c});
      }
      return;
    }
    if (img.fillMethod == Image::FillMethod::Horizontal) {
      // Origin 1 fills from the far end: with a width of 100 and 0.25 filled, the start moves by
      // 75 and 25 remain.
      if (img.fillOrigin == 1) r.x += r.width * (1 - f);
      r.width *= f;
    } else {
      if (img.fillOrigin == 1) r.y += r.height * (1 - f);
      r.height *= f;
    }
  }
  const Vec2 p[4] = {toScreen({r.x, r.yMax()}), toScreen({r.xMax(), r.yMax()}), toScreen({r.xMax(), r.y}),
                     toScreen({r.x, r.y})};
  // A partly filled bar shows the matching part of its picture.
  Rect uv{0, 0, 1, 1};
  if (img.type == Image::Type::Filled && f < 1) {
    // r is already cut down, so uvOf() would squeeze the whole picture into it. As v runs down
    // from the top, a quarter filled from the bottom shows v from 0.75 to 1.
    if (img.fillMethod == Image::FillMethod::Horizontal) uv = img.fillOrigin == 1 ? Rect{1 - f, 0, f, 1} : Rect{0, 0, f, 1};
    else uv = img.fillOrigin == 1 ? Rect{0, 0, 1, f} : Rect{0, 1 - f, 1, f};
  }
  list_.begin(draw::CommandKind::Quad, pic, screen);
  list_.pushQuad(p, uv, c);
}

void CanvasSystem::emitText(Text& t, RectTransform& rt, Color c) {
  if (c.a <= 0 || t.text.empty()) return;
  const float H = static_cast<float>(device_.screen().height());
  std::shared_ptr<text::Font> font = t.font ? t.font : fonts_.defaultFont();
  text::TextStyle ts;
  ts.font = font.get();
  ts.size = t.fontSize;
  ts.alignment = t.alignment;
  ts.wordWrap = t.horizontalOverflow == Text::HorizontalOverflow::Wrap;
  ts.richText = t.richText;
  ts.italic = t.fontStyle == Text::FontStyle::Italic || t.fontStyle == Text::FontStyle::BoldAndItalic;
  ts.lineSpacing = t.lineSpacing;
  const Rect r = rt.rect();
  Text::LayoutCache& lc = t.layout_;
  const text::TextStyle& cs = lc.style;
  // Compares what goes into the layout and lays out again only on a difference. Colour is not part
  // of it: the text is laid out in white and coloured when emitted, so a fade costs no new layout.
  if (!lc.valid || lc.font != font || lc.width != r.width || lc.height != r.height || cs.size != ts.size ||
      cs.alignment != ts.alignment || cs.wordWrap != ts.wordWrap || cs.richText != ts.richText ||
      cs.italic != ts.italic || cs.lineSpacing != ts.lineSpacing || lc.text != t.text) {
    lc.block = text::layoutText(t.text, ts, {0, 0, r.width, r.height}, Color::white());
    // The white copy used for shadows was made from the old block.
    lc.flatValid = false;
    lc.valid = true;
    lc.text = t.text;
    lc.style = ts;
    // Holding the shared pointer keeps alive the font that the cached style refers to by raw
    // pointer.
    lc.font = font;
    lc.width = r.width;
    lc.height = r.height;
  }
  const text::TextBlock& block = lc.block;
  const Mat4 m = rt.transform().localToWorldMatrix();
  // Layout space (y down from the rectangle's top) -> element space -> canvas -> screen.
  text::Affine2 xf;
  // A layout point (x, y) is the element point (r.x + x, r.yMax() - y). Putting that through the
  // matrix and then through H - y gives these terms: b and c change sign, while d is flipped twice
  // and keeps its own.
  xf.a = m.m[0][0];
  xf.b = -m.m[0][1];
  xf.c = -m.m[1][0];
  xf.d = m.m[1][1];
  xf.tx = m.m[0][0] * r.x + m.m[1][0] * r.yMax() + m.m[3][0];
  xf.ty = H - (m.m[0][1] * r.x + m.m[1][1] * r.yMax() + m.m[3][1]);
  // The tolerance lets rounding errors from the matrices pass. Text that is turned or scaled keeps
  // its exact position.
  const bool axisAligned = std::fabs(xf.a - 1) < 1e-5f && std::fabs(xf.d - 1) < 1e-5f && std::fabs(xf.b) < 1e-5f &&
                           std::fabs(xf.c) < 1e-5f;
  if (axisAligned) {
    // Unrotated, unscaled text sits on whole pixels so glyphs stay sharp.
    xf.tx = std::round(xf.tx);
    xf.ty = std::round(xf.ty);
  }
  const Rect screen = list_.screen();
  // Shadows and outlines first, in their own colour.
  for (const Shadow* s : t.gameObject().getComponents<Shadow>()) {
    if (!s->enabled()) continue;
    Color ec = s->effectColor;
    // Lets the shadow fade out together with its text.
    if (s->useGraphicAlpha) ec.a *= c.a;
    if (!lc.flatValid) {
      lc.flat = block;
      // Glyphs may carry colours of their own from rich text, which would show in the shadow. The
      // white copy takes on the effect colour alone, and it is made only once a shadow needs it.
      for (auto& g : lc.flat.glyphs) g.color = Color::white();
      lc.flatValid = true;
    }
    const Vec2 d = s->effectDistance;
    // An outline is four copies shifted along the diagonals; a plain shadow uses the first offset
    // only.
    const Vec2 offsets[4] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    const int copies = dynamic_cast<const Outline*>(s) ? 4 : 1;
    for (int i = 0; i < copies; ++i) {
      text::Affine2 shifted = xf;
      shifted.tx += offsets[i].x;
      // The distance has y up and the screen has y down, so (1, -1) lands to the right and below.
      shifted.ty -= offsets[i].y;
      text::emitText(list_, lc.flat, screen, 0, ec, {}, &shifted);
    }
  }
  text::emitText(list_, block, screen, 0, c, {}, &xf);
  if (t.fontStyle == Text::FontStyle::Bold || t.fontStyle == Text::FontStyle::BoldAndItalic) {
    // Synthetic bold: the same run again, half a pixel to the right.
    text::Affine2 bold = xf;
    bold.tx += 0.6f;
    text::emitText(list_, block, screen, 0, c, {}, &bold);
  }
}

}  // namespace sf::canvas

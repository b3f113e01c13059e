/*
 * Runs immediate-mode GUI code: the same onGui calls handle input in event passes and fill the
 * draw list in the Repaint pass. beginPass sets the event and base clip, runBehaviour runs one
 * behaviour and then the windows it queued, and endPass keeps names and layers for later passes.
 * No widget objects survive between passes, so a control is known by an id made from its scope and
 * call order, and onGui must issue its controls in the same order each time. The pressed control,
 * the focused control and the clip stack are shared by the controls.
 */
#include "platform/gui/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/text/rich_text.h"
#include "platform/text/utf8.h"

namespace sf::gui {

namespace {

// Rectangles that do not overlap give a zero size instead of a negative one. Spans 0 to 10 and 20
// to 30 give x0 = 20 and x1 = 10, so the width is max(0, -10) = 0.
Rect intersect(Rect a, Rect b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The keys a focused text field takes for itself on KeyDown. Other keys stay unused there, and
// characters arrive separately as TextInput.
bool isEditKey(Key k) {
  return k == Key::Backspace || k == Key::Delete || k == Key::LeftArrow || k == Key::RightArrow || k == Key::Home ||
         k == Key::End || k == Key::Escape;
}

// Changes ASCII letters only. Bytes of longer UTF-8 sequences pass through untouched, and the
// result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

const char* eventTypeName(EventType t) {
  switch (t) {
    case EventType::Layout: return "Layout";
    case EventType::Repaint: return "Repaint";
    case EventType::MouseDown: return "MouseDown";
    case EventType::MouseUp: return "MouseUp";
    case EventType::MouseMove: return "MouseMove";
    case EventType::MouseDrag: return "MouseDrag";
    case EventType::ScrollWheel: return "ScrollWheel";
    case EventType::KeyDown: return "KeyDown";
    case EventType::KeyUp: return "KeyUp";
    case EventType::TextInput: return "TextInput";
    case EventType::Used: return "Used";
  }
  return "?";
}

// Ignores ASCII case. The built-in slots are searched before the custom styles, so a custom style
// with the name of a built-in one is not found here. Empty slots are skipped, and an unknown name
// gives nullptr. The pointer refers to a style the skin holds, so it must not outlive it.
const Style* Skin::find(std::string_view styleName) const {
  const std::string n = lower(styleName);
  const StylePtr standard[] = {box,
                               button,
                               toggle,
                               label,
                               textField,
                               window,
                               horizontalSlider,
                               horizontalSliderThumb,
                               horizontalScrollbar,
                               horizontalScrollbarThumb,
                               verticalScrollbar,
                               verticalScrollbarThumb,
                               scrollView};
  for (const auto& s : standard)
    if (s && lower(s->name) == n) return s.get();
  for (const auto& s : customStyles)
    if (s && lower(s->name) == n) return s.get();
  return nullptr;
}

// Compares the whole visible text, case included, and returns the first match in call order. The
// pointer goes into the widgets vector, so adding another record can invalidate it.
const WidgetRecord* PassRecord::find(std::string_view text) const {
  for (const auto& w : widgets)
    if (w.visibleText == text) return &w;
  return nullptr;
}

// Keeps call order. The pointers have the same limited life as the one from find.
std::vector<const WidgetRecord*> PassRecord::ofKind(WidgetKind k) const {
  std::vector<const WidgetRecord*> out;
  for (const auto& w : widgets)
    if (w.kind == k) out.push_back(&w);
  return out;
}

// ---------------------------------------------------------------------------------------
// Context

Gui::Gui(GuiSystem& system, Device& device) : system_(system), device_(device), layout_(*this) {
  skin_ = system_.defaultSkin();
  // The base frame covers the screen with its origin at zero. clips_.back() is used without a
  // check throughout, so the stack must hold this frame even before the first pass.
  clips_.push_back({{0, 0}, {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())}});
}

int Gui::screenWidth() const { return device_.screen().width(); }
int Gui::screenHeight() const { return device_.screen().height(); }

// A null skin goes back to the default one, because the controls use skin_ without checking it.
void Gui::setSkin(SkinPtr s) { skin_ = s ? std::move(s) : system_.defaultSkin(); }

// Applies to what is drawn from here on. runBehaviour stores the value once onGui returns, and the
// behaviour's windows, which run after that, carry it too.
void Gui::setDepth(int d) { depth_ = d; }

// passType_ stays fixed for the whole pass, while event_.type can change when a control uses the
// event. Drawing therefore tests passType_ and input handling tests event_.type. Likewise pointer_
// stays in screen pixels, while event_.mousePosition is rewritten whenever the clip origin
// changes.
void Gui::beginPass(EventType type, const Event& e, unsigned passIndex) {
  passType_ = type;
  passIndex_ = passIndex;
  event_ = e;
  event_.type = type;
  pointer_ = e.mousePosition;
  clips_.clear();
  clips_.push_back({{0, 0}, {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())}});
  layers_.clear();
  names_.clear();
  changed_ = false;
  layoutMismatch_ = false;
  if (type == EventType::Repaint) {
    // Drops text layouts that nothing asked for since the previous Repaint began, then clears the
    // marks for the next round. A caption drawn in one Repaint and missing from the next is thus
    // freed at the start of the one after.
    std::erase_if(laidOut_, [](const LaidOutText& t) { return !t.used; });
    for (LaidOutText& t : laidOut_) t.used = false;
  }
}

void Gui::endPass() {
  // An event pass that named nothing keeps the older names, so focus can still be matched. A
  // Repaint replaces them even when empty, which forgets controls that are gone.
  if (!names_.empty() || passType_ == EventType::Repaint) prevNames_ = names_;
  // Only a Repaint fills layers_. Copying it after another pass would wipe the layers that
  // blockedByWindow relies on.
  if (passType_ == EventType::Repaint) prevLayers_ = layers_;
  pendingWindows_.clear();
  owner_ = nullptr;
}

// Resets colours, skin, enabled flag and pending name first, so that one behaviour's settings do
// not leak into the next. Depth is the exception: it is loaded from the system and stored back
// after onGui.
void Gui::runBehaviour(Behaviour& b) {
  owner_ = &b;
  enabled_ = true;
  color_ = backgroundColor_ = contentColor_ = Color::white();
  skin_ = system_.defaultSkin();
  depth_ = system_.depthOf(&b);
  nextName_.clear();
  pendingWindows_.clear();

  const std::size_t baseClips = clips_.size();
  windowId_ = -1;
  // The id -1 and empty rectangle stand for the behaviour's own drawing. Its place in the list
  // matters, since entries after it lie on top.
  if (passType_ == EventType::Repaint) layers_.push_back({owner_, -1, {}});
  beginScope(-1, {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())}, nullptr);
  b.onGui();
  endScope();
  // Drops clips that onGui opened and did not close, so the windows below start from the base
  // frame again.
  clips_.resize(baseClips);
  event_.mousePosition = pointerLocal();
  system_.setDepthOf(&b, depth_);

  // Windows run after the behaviour's own drawing, each in its own scope and coordinates.
  std::vector<PendingWindow> windows = std::move(pendingWindows_);
  // The list was moved out before the loop because a window body may call window() itself, and
  // growing the vector being walked would break the loop's references.
  pendingWindows_.clear();
  for (auto& w : windows) {
    // Restores the look and enabled flag captured when window() was called, so changes made later
    // in onGui or by an earlier window do not affect this one.
    skin_ = w.skin;
    color_ = w.color;
    backgroundColor_ = w.backgroundColor;
    contentColor_ = w.contentColor;
    enabled_ = w.enabled;
    windowId_ = w.id;
    const Style& style = w.style ? *w.style : *skin_->window;
    if (passType_ == EventType::Repaint) {
      layers_.push_back({owner_, w.id, toScreen(w.rect)});
      drawStyle(w.rect, style, Content(w.title), false, false, false, false);
    }
    WidgetRecord& rec = *record(WidgetKind::Window, w.rect, Content(w.title), &style);
    rec.windowId = w.id;
    // Moves the origin to the window's corner, so the body draws from 0, 0 and is cut at the
    // window's edge.
    pushClip(w.rect);
    beginScope(w.id, {0, 0, w.rect.width, w.rect.height}, &style);
    if (w.body) w.body(w.id);
    endScope();
    clips_.resize(baseClips);
    event_.mousePosition = pointerLocal();
  }
  windowId_ = -1;
  owner_ = nullptr;
}

// Packs the scope into the high 32 bits and a running number into the low ones: scope 3 with
// controlSeq_ at 4 gives (3 << 32) | 5. The counter is raised before use, which keeps ids away
// from 0, the value that means no control. A control that skips this call in some passes shifts
// the ids after it.
Gui::ControlId Gui::nextControlId() {
  const ControlId id = (static_cast<ControlId>(currentScopeId_) << 32) | ++controlSeq_;
  if (!nextName_.empty()) {
    names_[id] = nextName_;
    // Completes a focusControl call made before a control of this name had been seen. The caret
    // value -1 is the largest size_t, which handleTextField cuts down to the end of the text.
    if (pendingFocus_ == nextName_) {
      keyboardControl_ = id;
      caret_ = static_cast<std::size_t>(-1);
      pendingFocus_.clear();
    }
    // A name belongs to one control only, the first to take an id after it was set.
    nextName_.clear();
  }
  return id;
}

// Looks in the earlier names too, because the focused control may not have been issued yet in the
// current pass.
std::string Gui::nameOfFocusedControl() const {
  if (keyboardControl_ == 0) return {};
  if (auto it = names_.find(keyboardControl_); it != names_.end()) return it->second;
  if (auto it = prevNames_.find(keyboardControl_); it != prevNames_.end()) return it->second;
  return {};
}

// An empty name clears the focus. A known name takes it at once, and an unknown one is remembered
// until nextControlId meets it.
void Gui::focusControl(std::string_view name) {
  if (name.empty()) {
    keyboardControl_ = 0;
    return;
  }
  for (const auto* m : {&names_, &prevNames_})
    for (const auto& [id, n] : *m)
      if (n == name) {
        // Focusing the control that already has the focus leaves its caret where it is, so calling
        // this in every pass does not disturb typing.
        if (keyboardControl_ != id) caret_ = static_cast<std::size_t>(-1);
        keyboardControl_ = id;
        return;
      }
  pendingFocus_ = std::string(name);
}

// ---------------------------------------------------------------------------------------
// Coordinates, hit testing, records

Rect Gui::toScreen(Rect local) const {
  // Only moves the rectangle: there is no scaling between local and screen coordinates. With the
  // origin at 100, 50, a local 10, 10 lands on 110, 60.
  const Vec2 o = clips_.back().origin;
  return {local.x + o.x, local.y + o.y, local.width, local.height};
}

// The inverse of toScreen for the pointer.
Vec2 Gui::pointerLocal() const { return pointer_ - clips_.back().origin; }

// Works from the layers of the last Repaint, because a behaviour's controls ask before its windows
// have run in this pass. Later layers lie on top: with a behaviour's own layer followed by windows
// 1 and 2, a control in window 1 can be blocked by window 2 only. A layer not drawn yet is not in
// the list and counts as unblocked.
bool Gui::blockedByWindow() const {
  std::size_t me = prevLayers_.size();
  for (std::size_t i = 0; i < prevLayers_.size(); ++i)
    if (prevLayers_[i].owner == owner_ && prevLayers_[i].windowId == windowId_) {
      me = i;
      break;
    }
  if (me == prevLayers_.size()) return false;
  // Behaviour layers carry -1 and have no area of their own, so only windows can block.
  for (std::size_t j = me + 1; j < prevLayers_.size(); ++j)
    if (prevLayers_[j].windowId >= 0 && prevLayers_[j].rect.contains(pointer_)) return true;
  return false;
}

// The rectangle is tested in local coordinates, the clip in screen pixels. The clip test keeps a
// control that is scrolled out of view from reacting.
bool Gui::pointerIn(Rect local) const {
  return local.contains(pointerLocal()) && clips_.back().clip.contains(pointer_) && !blockedByWindow();
}

void Gui::pushClip(Rect localRect, Vec2 contentOffset) {
  const Rect screen = toScreen(localRect);
  ClipFrame f;
  // Intersecting with the enclosing clip means a nested area can never show or react outside its
  // parent.
  f.clip = intersect(screen, clips_.back().clip);
  // The offset moves the contents but not the clip. For an area at screen y 100 with offset -30, a
  // child at local y 50 appears at 100 - 30 + 50 = 120.
  f.origin = {screen.x + contentOffset.x, screen.y + contentOffset.y};
  clips_.push_back(f);
  event_.mousePosition = pointerLocal();
}

void Gui::popClip() {
  // The base frame stays, so an extra endGroup cannot empty the stack.
  if (clips_.size() > 1) clips_.pop_back();
  event_.mousePosition = pointerLocal();
}

// Never returns null: without a pass record, writes go to scratch_. The pointer is into a growing
// vector, so set the extra fields before the next control is recorded.
WidgetRecord* Gui::record(WidgetKind kind, Rect local, const Content& c, const Style* s) {
  if (!pass_) return &scratch_;
  WidgetRecord w;
  w.kind = kind;
  w.rect = toScreen(local);
  w.text = c.text;
  // Plain ASCII without a tag is its own visible text (most captions): no parse.
  const bool plain = std::all_of(c.text.begin(), c.text.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80 && ch != '<'; });
  w.visibleText = (!s || s->richText) && !plain ? text::stripRichText(c.text) : c.text;
  w.image = c.image;
  w.enabled = enabled_;
  if (s) w.styleName = s->name;
  w.style = s;
  w.tint = color_;
  w.contentColor = contentColor_;
  w.backgroundColor = backgroundColor_;
  w.depth = depth_;
  w.owner = owner_;
  w.windowId = windowId_;
  pass_->widgets.push_back(std::move(w));
  return &pass_->widgets.back();
}

// Finds a name only if one was set before the control took its id, so call it after nextControlId.
void Gui::nameRecord(WidgetRecord& w, ControlId id) const {
  if (auto it = names_.find(id); it != names_.end()) w.controlName = it->second;
}

// ---------------------------------------------------------------------------------------
// Drawing

text::Font& Gui::fontOf(const Style& s) const {
  // The style's own font wins, then the current skin's, then the system default. The result can
  // therefore change with skin_ for the same style.
  if (s.font) return *s.font;
  if (skin_ && skin_->font) return *skin_->font;
  return *system_.fonts().defaultFont();
}

text::TextStyle Gui::textStyleOf(const Style& s) const {
  text::TextStyle t;
  t.font = &fontOf(s);
  t.size = s.fontSize;
  t.alignment = s.alignment;
  t.wordWrap = s.wordWrap;
  t.richText = s.richText;
  t.italic = s.italic;
  return t;
}

// The active look needs the pointer over the control as well. Dragging off a pressed button drops
// it back to normal, which matches that releasing there does not click. Focus wins over hover.
const StyleState& Gui::stateFor(const Style& s, bool on, bool hover, bool active, bool focused) const {
  if (on) {
    if (active && hover) return s.onActive;
    if (focused) return s.onFocused;
    if (hover) return s.onHover;
    return s.onNormal;
  }
  if (active && hover) return s.active;
  if (focused) return s.focused;
  if (hover) return s.hover;
  return s.normal;
}

// Takes screen coordinates, unlike the public controls. Without a draw list, or with a fully
// transparent colour, it adds no command.
void Gui::drawSolid(Rect screen, Color c) {
  if (!list_ || c.a <= 0) return;
  list_->begin(draw::CommandKind::Quad, nullptr, clips_.back().clip, static_cast<float>(depth_));
  list_->pushQuad(screen, {0, 0, 1, 1}, c);
}

// Draws a nine-slice picture: corners keep their size, edges stretch along one axis and the centre
// along both. Without a border one stretched quad is enough.
void Gui::drawBackground(Rect screen, const PictureRef& pic, const RectOffset& border, Color c) {
  if (!list_ || !pic || pic->width <= 0 || pic->height <= 0 || c.a <= 0) return;
  const Rect clip = clips_.back().clip;
  if (border == RectOffset{}) {
    list_->begin(draw::CommandKind::Quad, pic, clip, static_cast<float>(depth_));
    list_->pushQuad(screen, {0, 0, 1, 1}, c);
    return;
  }
  const float pw = static_cast<float>(pic->width), ph = static_cast<float>(pic->height);
  // The left and top sides take their share first and the others get what is left, so the slices
  // never overlap in the picture. For a 14 pixel picture, borders of 10 and 10 become 10 and 4.
  float l = std::min(border.left, pw), r = std::min(border.right, pw - l);
  float t = std::min(border.top, ph), b = std::min(border.bottom, ph - t);
  // Borders shrink together when the rectangle is smaller than they are.
  float sx = (l + r) > screen.width && (l + r) > 0 ? screen.width / (l + r) : 1.0f;
  float sy = (t + b) > screen.height && (t + b) > 0 ? screen.height / (t + b) : 1.0f;
  // Screen positions of the cuts, matched by us and vs in the picture. A 24 pixel picture with
  // border 8 in a rectangle 100 wide at x 0 is cut at 0, 8, 92 and 100, and in the picture at 0,
  // 1/3, 2/3 and 1. At a height of 12, sy is 0.75 and the rows are cut at 0, 6, 6 and 12.
  const float xs[4] = {screen.x, screen.x + l * sx, screen.xMax() - r * sx, screen.xMax()};
  const float ys[4] = {screen.y, screen.y + t * sy, screen.yMax() - b * sy, screen.yMax()};
  const float us[4] = {0, l / pw, (pw - r) / pw, 1};
  const float vs[4] = {0, t / ph, (ph - b) / ph, 1};
  list_->begin(draw::CommandKind::Shape, pic, clip, static_cast<float>(depth_));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Skips empty slices, such as the middle row once the borders have shrunk to meet.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      list_->pushQuad(Rect::minMax(xs[i], ys[j], xs[i + 1], ys[j + 1]), Rect::minMax(us[i], vs[j], us[i + 1], vs[j + 1]),
                      c);
    }
}

void Gui::drawImage(Rect screen, const PictureRef& pic, ScaleMode mode, Color c) {
  if (!list_ || !pic || pic->width <= 0 || pic->height <= 0 || c.a <= 0) return;
  Rect dst = screen;
  Rect uv{0, 0, 1, 1};
  const float aspect = static_cast<float>(pic->width) / static_cast<float>(pic->height);
  // A rectangle without height borrows the picture's own aspect, which avoids dividing by zero.
  const float target = screen.height > 0 ? screen.width / screen.height : aspect;
  // Shrinks the target and centres it. A 200 by 100 picture in a 100 by 100 rectangle has aspect 2
  // against 1, so it is drawn 50 high and starts 25 lower.
  if (mode == ScaleMode::ScaleToFit) {
    if (aspect > target) {
      const float h = screen.width / aspect;
      dst = {screen.x, screen.y + (screen.height - h) * 0.5f, screen.width, h};
    } else {
      const float w = screen.height * aspect;
      dst = {screen.x + (screen.width - w) * 0.5f, screen.y, w, screen.height};
    }
  } else if (mode == ScaleMode::ScaleAndCrop) {
    // Fills the whole rectangle and trims the picture instead. In the same example f is 0.5, so u
    // runs from 0.25 to 0.75 and the sides are cut.
    if (aspect > target) {
      const float f = target / aspect;
      uv = {(1 - f) * 0.5f, 0, f, 1};
    } else {
      const float f = aspect / target;
      uv = {0, (1 - f) * 0.5f, 1, f};
    }
  }
  list_->begin(draw::CommandKind::Quad, pic, clips_.back().clip, static_cast<float>(depth_));
  list_->pushQuad(dst, uv, c);
}

void Gui::drawText(Rect screenContent, const Style& s, std::string_view txt, Color color, Rect clip) {
  if (!list_ || txt.empty() || color.a <= 0) return;
  // The layout is made in white and tinted when emitted, so a colour change such as hover reuses
  // it.
  const text::TextBlock& block = laidOut(txt, textStyleOf(s), screenContent);
  text::emitText(*list_, block, clip, static_cast<float>(depth_), color);
}

// Keeps text layouts between frames. The hash is compared first as the cheap test and the text
// last, which rules out collisions. The rectangle is part of the key, so text that moves is laid
// out anew. Anything new that affects the layout must be added to the comparison. Use the returned
// reference before the next call, which may add an entry.
const text::TextBlock& Gui::laidOut(std::string_view txt, const text::TextStyle& ts, Rect rect) {
  const std::size_t hash = std::hash<std::string_view>{}(txt);
  for (LaidOutText& e : laidOut_) {
    const text::TextStyle& s = e.style;
    if (e.hash == hash && e.rect.x == rect.x && e.rect.y == rect.y && e.rect.width == rect.width &&
        e.rect.height == rect.height && s.font == ts.font && s.size == ts.size && s.alignment == ts.alignment &&
        s.wordWrap == ts.wordWrap && s.richText == ts.richText && s.italic == ts.italic &&
        s.lineSpacing == ts.lineSpacing && e.text == txt) {
      e.used = true;
      return e.block;
    }
  }
  laidOut_.push_back({hash, std::string(txt), ts, rect, text::layoutText(txt, ts, rect, Color::white()), true});
  return laidOut_.back().block;
}

// Draws background, picture and text in that order, each over the one before. The caller passes a
// local rectangle, and everything below works in screen pixels.
void Gui::drawStyle(Rect local, const Style& s, const Content& c, bool on, bool hover, bool active, bool focused,
                    bool withText) {
  if (!list_) return;
  const Rect screen = toScreen(local);
  const StyleState& st = stateFor(s, on, hover, active, focused);
  PictureRef bg = st.background;
  // A state without a picture falls back to onNormal when on, then to normal. Only the picture
  // falls back; the text colour stays that of the chosen state.
  if (!bg) bg = on && s.onNormal.background ? s.onNormal.background : s.normal.background;
  drawBackground(screen, bg, s.border, enabledAlpha(backgroundColor_ * color_));
  Rect content = s.padding.remove(screen);
  content.x += s.contentOffset.x;
  content.y += s.contentOffset.y;
  // Taken before the picture narrows the content, so clipped text is cut at the padded box and not
  // at the picture's edge.
  const Rect clip = s.clipping == TextClipping::Clip ? intersect(clips_.back().clip, content) : clips_.back().clip;
  if (c.image) {
    Rect imageRect = content;
    if (!c.text.empty()) {
      // The picture gets a slot no wider than the content is high. A picture 32 wide in content 20
      // high gets 20, and the text starts 24 further right, gap included.
      const float side = std::min(content.height, static_cast<float>(c.image->width));
      imageRect = {content.x, content.y, side, content.height};
      content.x += side + 4;
      content.width -= side + 4;
    }
    drawImage(imageRect, c.image, ScaleMode::ScaleToFit, enabledAlpha(color_));
  }
  if (withText) drawText(content, s, c.text, enabledAlpha(st.textColor * contentColor_ * color_), clip);
}

// ---------------------------------------------------------------------------------------
// Measuring

Vec2 Gui::calcSize(const Style& s, const Content& c) {
  Vec2 size;
  const text::TextStyle ts = textStyleOf(s);
  if (!c.text.empty() || !c.image) size = text::measureText(c.text, ts, 0);
  if (c.image) {
    // The 4 pixels match the gap drawStyle leaves between picture and text. Keep them equal.
    size.x += static_cast<float>(c.image->width) + (c.text.empty() ? 0.0f : 4.0f);
    size.y = std::max(size.y, static_cast<float>(c.image->height));
  }
  size.x += s.padding.horizontal();
  size.y += s.padding.vertical();
  // A fixed size replaces the measured one completely, padding included.
  if (s.fixedWidth > 0) size.x = s.fixedWidth;
  if (s.fixedHeight > 0) size.y = s.fixedHeight;
  return size;
}

Vec2 Gui::calcSize(const Style& s, const Content& c, const SkinPtr& skin) {
  SkinPtr saved = skin_;
  // The skin is swapped only for the measurement, because fontOf reads skin_ when the style has no
  // font of its own. A null skin means the default one.
  skin_ = skin ? skin : system_.defaultSkin();
  const Vec2 size = calcSize(s, c);
  skin_ = std::move(saved);
  return size;
}

float Gui::calcHeight(const Style& s, const Content& c, float w) {
  if (s.fixedHeight > 0) return s.fixedHeight;
  const text::TextStyle ts = textStyleOf(s);
  // The text is measured within what the padding leaves of w. The lower bound of 1 keeps that
  // width positive when the padding is wider than w.
  float h = text::measureText(c.text, ts, std::max(1.0f, w - s.padding.horizontal())).y;
  if (c.image) h = std::max(h, static_cast<float>(c.image->height));
  return h + s.padding.vertical();
}

// ---------------------------------------------------------------------------------------
// Controls

void Gui::label(Rect r, const Content& c, const Style* s) {
  const Style& st = styleOr(s, skin_->label);
  // Recorded in each pass but drawn only in Repaint. A label takes no control id, so adding or
  // removing one does not shift the ids of the controls around it.
  record(WidgetKind::Label, r, c, &st);
  if (passType_ == EventType::Repaint) drawStyle(r, st, c, false, false, false, false);
}

void Gui::box(Rect r, const Content& c, const Style* s) {
  const Style& st = styleOr(s, skin_->box);
  record(WidgetKind::Box, r, c, &st);
  if (passType_ == EventType::Repaint) drawStyle(r, st, c, false, false, false, false);
}

// A click needs the press and the release on the same button: the press makes it the hot control,
// and the release reports the click if the pointer is still inside. It returns true only in the
// pass that handles that release.
bool Gui::button(Rect r, const Content& c, const Style* s) {
  const Style& st = styleOr(s, skin_->button);
  const ControlId id = nextControlId();
  bool clicked = false;
  switch (event_.type) {
    case EventType::MouseDown:
      if (enabled_ && event_.button == 0 && pointerIn(r)) {
        hotControl_ = id;
        event_.use();
      }
      break;
    case EventType::MouseDrag:
      // The pressed button takes drags even outside its rectangle, so no other control reacts to
      // them.
      if (hotControl_ == id) event_.use();
      break;
    case EventType::MouseUp:
      if (hotControl_ == id) {
        // The hot control is released even when the click does not count, for instance because the
        // button was disabled meanwhile. Otherwise it would keep other controls from showing
        // hover.
        hotControl_ = 0;
        event_.use();
        clicked = enabled_ && r.contains(pointerLocal()) && clips_.back().clip.contains(pointer_);
        if (clicked) changed_ = true;
      }
      break;
    default: break;
  }
  // While another control is held down, this one shows no hover.
  const bool hover = enabled_ && pointerIn(r) && (hotControl_ == 0 || hotControl_ == id);
  const bool active = hotControl_ == id;
  WidgetRecord& w = *record(WidgetKind::Button, r, c, &st);
  w.hover = hover;
  w.active = active;
  nameRecord(w, id);
  if (passType_ == EventType::Repaint) drawStyle(r, st, c, false, hover, active, false);
  return clicked;
}

// Follows the press and release rules of button. The toggle keeps no value of its own: the caller
// must store the result and pass it in again.
bool Gui::toggle(Rect r, bool value, const Content& c, const Style* s) {
  const Style& st = styleOr(s, skin_->toggle);
  const ControlId id = nextControlId();
  switch (event_.type) {
    case EventType::MouseDown:
      if (enabled_ && event_.button == 0 && pointerIn(r)) {
        hotControl_ = id;
        event_.use();
      }
      break;
    case EventType::MouseDrag:
      if (hotControl_ == id) event_.use();
      break;
    case EventType::MouseUp:
      if (hotControl_ == id) {
        hotControl_ = 0;
        event_.use();
        if (enabled_ && r.contains(pointerLocal()) && clips_.back().clip.contains(pointer_)) {
          value = !value;
          changed_ = true;
        }
      }
      break;
    default: break;
  }
  const bool hover = enabled_ && pointerIn(r) && (hotControl_ == 0 || hotControl_ == id);
  const bool active = hotControl_ == id;
  WidgetRecord& w = *record(WidgetKind::Toggle, r, c, &st);
  w.hover = hover;
  w.active = active;
  w.on = value;
  nameRecord(w, id);
  if (passType_ == EventType::Repaint) {
    // The state picture is a square at the left; the text follows after the padding.
    const float side = std::min(r.height, st.fixedHeight > 0 ? st.fixedHeight : std::min(r.height, 18.0f));
    // Centres the box vertically. In a row 30 high with no fixedHeight in the style, side is 18
    // and the box starts 6 down.
    const Rect boxRect{r.x, r.y + (r.height - side) * 0.5f, side, side};
    Style boxOnly = st;
    // With the padding left in, the box's content area would be worked out for the whole row
    // instead of this small square.
    boxOnly.padding = {};
    drawStyle(boxRect, boxOnly, Content(), value, hover, active, false, false);
    Style textOnly = st;
    // Clears the picture in all eight states, because drawStyle falls back to onNormal and normal
    // and would otherwise stretch the box picture over the whole row.
    textOnly.normal.background = textOnly.hover.background = textOnly.active.background = nullptr;
    textOnly.onNormal.background = textOnly.onHover.background = textOnly.onActive.background = nullptr;
    textOnly.focused.background = textOnly.onFocused.background = nullptr;
    drawStyle(r, textOnly, c, value, hover, active, false);
  }
  return value;
}

// Edits t in place and returns whether it changed. caret_ is shared by the text fields and belongs
// to whichever has the focus. It counts code points, not bytes, from 0 to the text's length.
bool Gui::handleTextField(ControlId id, Rect r, std::string& t, int maxLength) {
  bool edited = false;
  const bool focused = keyboardControl_ == id;
  const std::size_t len = text::utf8Length(t);
  // The caller may have passed in a shorter text than last time, and a fresh focus sets the caret
  // to the largest value. Both end up at the end of the text.
  if (focused && caret_ > len) caret_ = len;
  switch (event_.type) {
    case EventType::MouseDown:
      if (enabled_ && event_.button == 0 && pointerIn(r)) {
        // A press that gives the focus puts the caret at the end. A press in a field that already
        // has it leaves the caret alone.
        if (keyboardControl_ != id) caret_ = len;
        keyboardControl_ = id;
        hotControl_ = id;
        event_.use();
      } else if (focused) {
        keyboardControl_ = 0;  // a press elsewhere takes the focus away
      }
      break;
    case EventType::MouseDrag:
      if (hotControl_ == id) event_.use();
      break;
    case EventType::MouseUp:
      if (hotControl_ == id) {
        hotControl_ = 0;
        event_.use();
      }
      break;
    case EventType::KeyDown:
      if (focused && enabled_ && isEditKey(event_.key)) {
        // Decoded so that one step is one code point: a letter stored as two bytes is deleted or
        // passed in one go.
        std::u32string u = text::decodeUtf8(t);
        switch (event_.key) {
          case Key::Backspace:
            if (caret_ > 0 && caret_ <= u.size()) {
              u.erase(caret_ - 1, 1);
              --caret_;
              edited = true;
            }
            break;
          case Key::Delete:
            if (caret_ < u.size()) {
              u.erase(caret_, 1);
              edited = true;
            }
            break;
          case Key::LeftArrow:
            if (caret_ > 0) --caret_;
            break;
          case Key::RightArrow:
            if (caret_ < u.size()) ++caret_;
            break;
          case Key::Home: caret_ = 0; break;
          case Key::End: caret_ = u.size(); break;
          case Key::Escape: keyboardControl_ = 0; break;
          default: break;
        }
        if (edited) t = text::encodeUtf8(u);
        // Used even when the key changed nothing, such as Backspace at the start, so it does not
        // trigger something else.
        event_.use();
      }
      break;
    case EventType::TextInput:
      // While the system's keyboard object is active, characters are not inserted here and the
      // event stays unused.
      if (focused && enabled_ && !(system_.keyboard() && system_.keyboard()->active)) {
        std::u32string u = text::decodeUtf8(t);
        std::u32string in;
        // Control characters are dropped, so Enter, Tab or Backspace arriving as text do not end
        // up in the string.
        for (char32_t ch : text::decodeUtf8(event_.text))
          if (ch >= 0x20 && ch != 0x7F) in.push_back(ch);
        // Cuts the new characters, not the existing text. With a limit of 8 and 6 characters
        // present, an input of 5 keeps its first 2. A negative limit means none.
        if (maxLength >= 0 && u.size() + in.size() > static_cast<std::size_t>(maxLength))
          in.resize(static_cast<std::size_t>(maxLength) > u.size() ? static_cast<std::size_t>(maxLength) - u.size() : 0);
        if (!in.empty()) {
          if (caret_ > u.size()) caret_ = u.size();
          u.insert(caret_, in);
          // Puts the caret behind the inserted characters, so typing goes on from there.
          caret_ += in.size();
          t = text::encodeUtf8(u);
          edited = true;
        }
        event_.use();
      }
      break;
    default: break;
  }
  if (edited) changed_ = true;
  return edited;
}

std::string Gui::textField(Rect r, std::string_view textIn, int maxLength, const Style* s) {
  const Style& st = styleOr(s, skin_->textField);
  const ControlId id = nextControlId();
  // Text that comes in too long is cut as well, so the result can be shorter than the input even
  // without an edit.
  std::string t = maxLength >= 0 ? text::utf8Truncate(textIn, static_cast<std::size_t>(maxLength)) : std::string(textIn);
  handleTextField(id, r, t, maxLength);
  // Read after the event was handled, so a press or Escape in this pass already counts.
  const bool focused = keyboardControl_ == id;
  const bool hover = enabled_ && pointerIn(r);
  WidgetRecord& w = *record(WidgetKind::TextField, r, Content(t), &st);
  w.hover = hover;
  w.focused = focused;
  // Text fields show their text as typed.
  w.visibleText = t;
  nameRecord(w, id);
  if (passType_ == EventType::Repaint && list_) {
    Style plain = st;
    plain.richText = false;
    drawStyle(r, plain, Content(), false, hover, false, focused, false);
    const Rect screen = toScreen(r);
    Rect content = st.padding.remove(screen);
    const Rect clip = intersect(clips_.back().clip, content);
    const text::TextStyle ts = textStyleOf(plain);
    // Keep the caret in view: long texts scroll left.
    const std::size_t caret = std::min(caret_, text::utf8Length(t));
    const float caretX = focused ? text::measureText(text::utf8Truncate(t, caret), ts).x : 0.0f;
    float shift = 0;
    // Leaves room for the 2 pixel caret. With content 100 wide and the caret at 130, shift is 130
    // - 98 = 32 and the caret is drawn from 98 to 100.
    if (focused && caretX > content.width - 2) shift = caretX - (content.width - 2);
    Rect textRect = content;
    textRect.x -= shift;
    // Widened by the same amount, so the right edge of the text area stays in place.
    textRect.width += shift;
    const StyleState& stt = stateFor(st, false, hover, false, focused);
    const Color tc = enabledAlpha(stt.textColor * contentColor_ * color_);
    // caretX is measured from the left edge, so the text must start there too, whatever the
    // style's horizontal alignment.
    text::TextStyle left = ts;
    left.alignment = static_cast<TextAnchor>(text::verticalOf(ts.alignment) * 3);  // keep vertical, left-aligned
    const text::TextBlock block = text::layoutText(t, left, textRect, Color::white());
    text::emitText(*list_, block, clip, static_cast<float>(depth_), tc);
    if (focused) {
      const float lh = fontOf(plain).metrics(plain.fontSize).lineHeight;
      // Places the caret by the text's vertical alignment, where 1 is the middle and 2 the bottom.
      const float cy = text::verticalOf(ts.alignment) == 1 ? content.y + (content.height - lh) * 0.5f
                       : text::verticalOf(ts.alignment) == 2 ? content.yMax() - lh
                                                              : content.y;
      // Rounded to whole pixels, which keeps the thin bar sharp.
      const Rect caretRect{std::floor(textRect.x + caretX), std::floor(cy), 2, std::round(lh)};
      list_->begin(draw::CommandKind::Quad, nullptr, clip, static_cast<float>(depth_));
      list_->pushQuad(caretRect, {0, 0, 1, 1}, tc);
    }
  }
  return t;
}

float Gui::horizontalSlider(Rect r, float value, float lo, float hi, const Style* sliderStyle, const Style* thumbStyle) {
  const Style& track = styleOr(sliderStyle, skin_->horizontalSlider);
  const Style& thumb = styleOr(thumbStyle, skin_->horizontalSliderThumb);
  const ControlId id = nextControlId();
  // lo may be larger than hi, giving a slider that falls from left to right. std::clamp needs its
  // bounds in order, so the sorted pair is used there, while fromPointer keeps the original
  // direction.
  const float a = std::min(lo, hi), b = std::max(lo, hi);
  // A value that is not finite becomes the smaller bound, since clamping would let a NaN through.
  value = std::isfinite(value) ? std::clamp(value, a, b) : a;
  const float thumbW = std::min(r.width, thumb.fixedWidth > 0 ? thumb.fixedWidth : 12.0f);
  const float thumbH = std::min(r.height, thumb.fixedHeight > 0 ? thumb.fixedHeight : r.height);
  const float span = r.width - thumbW;
  auto fromPointer = [&] {
    // Puts the middle of the thumb under the pointer. For a slider 114 wide at x 0 with a thumb of
    // 14, span is 100 and a pointer at 57 gives (57 - 7) / 100 = 0.5. With no room to move, the
    // result is lo.
    const float t = span > 0 ? mathf::clamp01((pointerLocal().x - r.x - thumbW * 0.5f) / span) : 0.0f;
    return lo + (hi - lo) * t;
  };
  switch (event_.type) {
    case EventType::MouseDown:
      if (enabled_ && event_.button == 0 && pointerIn(r)) {
        hotControl_ = id;
        value = fromPointer();
        changed_ = true;
        event_.use();
      }
      break;
    case EventType::MouseDrag:
      // Dragging goes on outside the rectangle, and clamp01 holds the value at the ends.
      if (hotControl_ == id) {
        value = fromPointer();
        changed_ = true;
        event_.use();
      }
      break;
    case EventType::MouseUp:
      if (hotControl_ == id) {
        hotControl_ = 0;
        event_.use();
      }
      break;
    default: break;
  }
  const bool hover = enabled_ && pointerIn(r) && (hotControl_ == 0 || hotControl_ == id);
  const bool active = hotControl_ == id;
  WidgetRecord& w = *record(WidgetKind::Slider, r, Content(), &track);
  w.hover = hover;
  w.active = active;
  w.value = value;
  nameRecord(w, id);
  if (passType_ == EventType::Repaint) {
    drawStyle(r, track, Content(), false, false, false, false, false);
    // Equal bounds would divide by zero, so the thumb then rests at the left.
    const float t = hi != lo ? (value - lo) / (hi - lo) : 0.0f;
    const Rect tr{r.x + span * mathf::clamp01(t), r.y + (r.height - thumbH) * 0.5f, thumbW, thumbH};
    drawStyle(tr, thumb, Content(), false, hover, active, false, false);
  }
  return value;
}

void Gui::drawTexture(Rect r, PictureRef picture, ScaleMode mode) {
  WidgetRecord& w = *record(WidgetKind::Texture, r, Content(picture), nullptr);
  (void)w;
  // Tinted with color_ alone: the enabledAlpha step of the skinned controls is not applied here.
  if (passType_ == EventType::Repaint) drawImage(toScreen(r), picture, mode, color_);
}

// Only queues the window: runBehaviour runs the body after onGui has returned. The body must
// therefore not hold references to locals of onGui, and a style passed in must still exist then.
// The rectangle comes back unchanged.
Rect Gui::window(int id, Rect r, std::function<void(int)> body, std::string_view title, const Style* s) {
  PendingWindow w{id, r, std::move(body), std::string(title), s, skin_, color_, backgroundColor_, contentColor_, enabled_};
  pendingWindows_.push_back(std::move(w));
  return r;
}

void Gui::beginGroup(Rect r, const Content& c, const Style* s) {
  // A group without style, text or picture only opens a clip and leaves no record. Text or a
  // picture without a style is drawn as a box.
  if (s || !c.text.empty() || c.image) {
    const Style& st = s ? *s : *skin_->box;
    record(WidgetKind::Group, r, c, &st);
    if (passType_ == EventType::Repaint) drawStyle(r, st, c, false, false, false, false);
  }
  pushClip(r);
}

void Gui::endGroup() { popClip(); }

// The value is the start of the visible part, so it runs from lo to hi - size and not to hi.
// Without anything to scroll it stays at lo and the thumb fills the track.
float Gui::scrollbar(Rect r, float value, float size, float lo, float hi, bool vertical) {
  const Style& track = vertical ? *skin_->verticalScrollbar : *skin_->horizontalScrollbar;
  const Style& thumb = vertical ? *skin_->verticalScrollbarThumb : *skin_->horizontalScrollbarThumb;
  const ControlId id = nextControlId();
  const float len = vertical ? r.height : r.width;
  const float range = hi - lo;
  const float maxValue = std::max(lo, hi - size);
  value = std::clamp(value, lo, maxValue);
  // The thumb shows the visible share of the range. With len 200 and size 200, a range of 1000
  // gives 40, while 4000 would give 10 and is raised to 16 to stay easy to grab.
  const float thumbLen = range > size && range > 0 ? std::max(std::min(len, len * size / range), 16.0f) : len;
  // Zero when the thumb fills the track and negative when the track is shorter than 16, hence the
  // travel > 0 tests before dividing.
  const float travel = len - thumbLen;
  auto thumbPos = [&] { return maxValue > lo && travel > 0 ? (value - lo) / (maxValue - lo) * travel : 0.0f; };
  const Vec2 p = pointerLocal();
  const float along = vertical ? p.y - r.y : p.x - r.x;
  switch (event_.type) {
    case EventType::MouseDown:
      if (enabled_ && event_.button == 0 && pointerIn(r)) {
        const float tp = thumbPos();
        if (along >= tp && along < tp + thumbLen) {
          hotControl_ = id;
          // Remembers where on the thumb the press landed, so the thumb does not jump when the
          // drag starts.
          dragOffset_ = {along - tp, 0};
        } else {
          // A press on the track beside the thumb moves one visible length towards the pointer and
          // starts no drag.
          value = std::clamp(value + (along < tp ? -size : size), lo, maxValue);
          changed_ = true;
        }
        event_.use();
      }
      break;
    case EventType::MouseDrag:
      if (hotControl_ == id) {
        if (travel > 0) value = lo + mathf::clamp01((along - dragOffset_.x) / travel) * (maxValue - lo);
        changed_ = true;
        event_.use();
      }
      break;
    case EventType::MouseUp:
      if (hotControl_ == id) {
        hotControl_ = 0;
        event_.use();
      }
      break;
    default: break;
  }
  WidgetRecord& w = *record(WidgetKind::Scrollbar, r, Content(), &track);
  w.value = value;
  w.active = hotControl_ == id;
  if (passType_ == EventType::Repaint) {
    drawStyle(r, track, Content(), false, false, false, false, false);
    const float tp = thumbPos();
    const Rect tr = vertical ? Rect{r.x, r.y + tp, r.width, thumbLen} : Rect{r.x + tp, r.y, thumbLen, r.height};
    drawStyle(tr, thumb, Content(), false, enabled_ && pointerIn(tr), hotControl_ == id, false, false);
  }
  return value;
}

Vec2 Gui::beginScrollView(Rect position, Vec2 scroll, Rect viewRect, bool alwaysH, bool alwaysV) {
  if (passType_ == EventType::Layout) {
    // Sizes are not known yet: keep the position, take the bars' ids, open the clip.
    nextControlId();
    // The two ids taken here match the two that the other passes take, with or without visible
    // bars, so later controls keep their ids.
    nextControlId();
    pushClip(position);
    return scroll;
  }
  const Style& hs = *skin_->horizontalScrollbar;
  const Style& vs = *skin_->verticalScrollbar;
  const float hbar = hs.fixedHeight > 0 ? hs.fixedHeight : 15.0f;
  const float vbar = vs.fixedWidth > 0 ? vs.fixedWidth : 15.0f;
  bool needV = alwaysV || viewRect.height > position.height;
  // One bar takes space that can make the other necessary. With a 100 by 100 area, bars of 14 and
  // contents of 95 by 200, the vertical bar leaves 86, so 95 no longer fits. The next line covers
  // the opposite case.
  bool needH = alwaysH || viewRect.width > position.width - (needV ? vbar : 0.0f);
  if (!needV && needH && viewRect.height > position.height - hbar) needV = true;
  const Rect clipRect{position.x, position.y, std::max(0.0f, position.width - (needV ? vbar : 0.0f)),
                      std::max(0.0f, position.height - (needH ? hbar : 0.0f))};
  // Must come before the clamping below, which would pass a NaN on.
  if (!std::isfinite(scroll.x)) scroll.x = 0;
  if (!std::isfinite(scroll.y)) scroll.y = 0;
  if (event_.type == EventType::ScrollWheel && enabled_ && pointerIn(position)) {
    // One unit of wheel movement scrolls 20 pixels. The clamp below stops it at the ends.
    scroll.y -= event_.delta.y * 20.0f;
    scroll.x -= event_.delta.x * 20.0f;
    changed_ = true;
    event_.use();
  }
  // Measured against the clip without the bars, so the last row can scroll fully clear of the
  // horizontal bar.
  const float maxX = std::max(0.0f, viewRect.width - clipRect.width);
  const float maxY = std::max(0.0f, viewRect.height - clipRect.height);
  scroll.x = std::clamp(scroll.x, 0.0f, maxX);
  scroll.y = std::clamp(scroll.y, 0.0f, maxY);

  WidgetRecord& w = *record(WidgetKind::ScrollView, position, Content(), skin_->scrollView.get());
  if (passType_ == EventType::Repaint) drawStyle(position, *skin_->scrollView, Content(), false, false, false, false, false);
  // Both bars always take their control ids so ids stay stable when one appears.
  if (needV)
    scroll.y = scrollbar({position.xMax() - vbar, position.y, vbar, clipRect.height}, scroll.y, clipRect.height, 0,
                         std::max(viewRect.height, clipRect.height), true);
  else
    nextControlId();
  if (needH)
    scroll.x = scrollbar({position.x, position.yMax() - hbar, clipRect.width, hbar}, scroll.x, clipRect.width, 0,
                         std::max(viewRect.width, clipRect.width), false);
  else
    nextControlId();
  // The record may have moved with the scroll bars' records; look it up again.
  if (pass_) {
    for (auto it = pass_->widgets.rbegin(); it != pass_->widgets.rend(); ++it)
      if (it->kind == WidgetKind::ScrollView) {
        it->value = scroll.y;
        break;
      }
  } else {
    w.value = scroll.y;
  }
  // Places the content point viewRect plus scroll at the clip's top-left corner. With viewRect at
  // 0 and scroll.y at 30, a row at y 50 appears 20 below the top.
  pushClip(clipRect, {-scroll.x - viewRect.x, -scroll.y - viewRect.y});
  return scroll;
}

// Removes the clip that beginScrollView opened in whichever pass this is, so the two calls must be
// paired in Layout as well.
void Gui::endScrollView() { popClip(); }

}  // namespace sf::gui

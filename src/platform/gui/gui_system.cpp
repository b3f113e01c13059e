/*
 * Turns a frame's raw input into GUI events and runs the device's GUI behaviours in passes: Layout
 * first, then one pass per event with a fresh Layout in between when needed, and Repaint last,
 * which fills the draw list. Pointer position, held state and primary finger persist across
 * frames, so a drag can span several of them. Each pass leaves a record in passes_, which is
 * cleared when the next frame's passes start; the queries about the last frame search those
 * records. An active screen keyboard sees the input first and may swallow it.
 */
#include "platform/gui/gui_system.h"

#include <algorithm>
#include <set>

#include "platform/core/component.h"
#include "platform/text/utf8.h"

namespace sf::gui {

GuiSystem::GuiSystem(Device& device)
    : device_(device), fonts_(text::FontSystem::of(device)), defaultSkin_(makeDefaultSkin(fonts_)) {
  // Built in the body because Gui receives *this: by now the fonts and the default skin are
  // already set.
  gui_ = std::make_unique<Gui>(*this, device_);
}

GuiSystem::~GuiSystem() = default;

GuiSystem& GuiSystem::of(Device& device) {
  if (auto* g = device.system<GuiSystem>()) return *g;
  return device.addSystem<GuiSystem>(device);
}

Gui& guiOf(Device& device) { return GuiSystem::of(device).gui(); }

std::shared_ptr<ScreenKeyboard> GuiSystem::openKeyboard(std::string text) {
  // Whoever still holds the previous keyboard sees it turn inactive and keeps its text, since the
  // new one is a separate object.
  if (keyboard_) keyboard_->active = false;
  keyboard_ = std::make_shared<ScreenKeyboard>();
  keyboard_->text = std::move(text);
  return keyboard_;
}

// Looks up with find, so asking about a behaviour without a stored depth yields 0 and adds no map
// entry.
int GuiSystem::depthOf(const Behaviour* b) const {
  auto it = depths_.find(b);
  return it == depths_.end() ? 0 : it->second;
}

const PassRecord* GuiSystem::repaint() const {
  for (auto it = passes_.rbegin(); it != passes_.rend(); ++it)
    if (it->type == EventType::Repaint) return &*it;
  return nullptr;
}

// Between the clearing of passes_ and the Repaint pass there is no record to search, so the answer
// is false then.
bool GuiSystem::covers(Vec2 point) const {
  const PassRecord* r = repaint();
  if (!r) return false;
  for (const WidgetRecord& w : r->widgets) {
    switch (w.kind) {
      case WidgetKind::Window:
      case WidgetKind::Button:
      case WidgetKind::TextField:
      case WidgetKind::Toggle:
      case WidgetKind::Slider:
      case WidgetKind::ScrollView:
      case WidgetKind::Scrollbar:
        if (w.rect.contains(point)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// Returns true when the keyboard consumed the event, which then never becomes a GUI event. Keys
// other than those handled here go on to the GUI.
bool GuiSystem::feedKeyboard(const InputEvent& e) {
  if (!keyboard_ || !keyboard_->active) return false;
  if (e.type == InputEvent::Type::Text) {
    // Control characters are dropped but the event still counts as consumed: "a", tab, "b" appends
    // "ab".
    for (char32_t c : text::decodeUtf8(e.text))
      if (c >= 0x20 && c != 0x7F) text::appendUtf8(keyboard_->text, c);
    return true;
  }
  if (e.type == InputEvent::Type::KeyDown) {
    if (e.key == Key::Backspace) {
      // Decoding first removes a whole code point; cutting one byte would leave broken UTF-8 after
      // a multi-byte character.
      std::u32string u = text::decodeUtf8(keyboard_->text);
      if (!u.empty()) u.pop_back();
      keyboard_->text = text::encodeUtf8(u);
      return true;
    }
    if (e.key == Key::Return || e.key == Key::KeypadEnter) {
      keyboard_->done = true;
      keyboard_->active = false;
      return true;
    }
    if (e.key == Key::Escape) {
      keyboard_->canceled = true;
      keyboard_->active = false;
      return true;
    }
  }
  return false;
}

void GuiSystem::runPass(EventType type, const Event& e) {
  passes_.push_back(PassRecord{type, {}});
  Gui& g = *gui_;
  // This pointer is valid until the next push_back on passes_, so it is set anew for each pass and
  // cleared at the end.
  g.pass_ = &passes_.back();
  g.list_ = type == EventType::Repaint ? &list_ : nullptr;
  g.beginPass(type, e, ++passCounter_);

  std::vector<Behaviour*> order = device_.guiBehaviours();
  // Back to front: higher depths first. Events go front to back.
  std::stable_sort(order.begin(), order.end(),
                   [&](const Behaviour* a, const Behaviour* b) { return depthOf(a) > depthOf(b); });
  const bool isEvent = type != EventType::Layout && type != EventType::Repaint;
  if (isEvent) std::reverse(order.begin(), order.end());
  // Held as Ref because a behaviour run earlier in the pass may destroy or disable a later one;
  // both are checked just before each run.
  std::vector<Ref<Behaviour>> refs(order.begin(), order.end());
  for (auto& r : refs) {
    Behaviour* b = r.get();
    if (!b || !b->isActiveAndEnabled()) continue;
    g.runBehaviour(*b);
  }
  g.endPass();
  // A press whose control vanished before the release must not keep the pointer captured.
  if (type == EventType::MouseUp && e.button == 0) g.hotControl_ = 0;
  g.pass_ = nullptr;
  g.list_ = nullptr;
}

void GuiSystem::onGuiPasses() {
  const int w = device_.screen().width(), h = device_.screen().height();
  passes_.clear();
  list_.clear(w, h);
  // runPass increments the counter before use, so this is the number of the frame's first pass.
  const unsigned firstPass = passCounter_ + 1;

  // Turn the frame's raw input into GUI events (pointer in top-left coordinates).
  std::vector<Event> events;
  for (const InputEvent& in : device_.input().events()) {
    if (feedKeyboard(in)) continue;
    Event e;
    // Raw input has its origin at the bottom: with a height of 600, y = 590 becomes 10.
    const Vec2 top{in.position.x, static_cast<float>(h) - in.position.y};
    switch (in.type) {
      case InputEvent::Type::MouseDown:
        e.type = EventType::MouseDown;
        e.button = in.button;
        pointer_ = top;
        if (in.button == 0) mouseHeld_ = true;
        break;
      case InputEvent::Type::MouseUp:
        e.type = EventType::MouseUp;
        e.button = in.button;
        pointer_ = top;
        if (in.button == 0) mouseHeld_ = false;
        break;
      case InputEvent::Type::MouseMove:
        e.type = mouseHeld_ ? EventType::MouseDrag : EventType::MouseMove;
        // The delta must be taken before pointer_ moves on, or it would be zero.
        e.delta = top - pointer_;
        pointer_ = top;
        break;
      case InputEvent::Type::Scroll:
        e.type = EventType::ScrollWheel;
        e.delta = in.delta;
        break;
      case InputEvent::Type::KeyDown:
        e.type = EventType::KeyDown;
        e.key = in.key;
        break;
      case InputEvent::Type::KeyUp:
        e.type = EventType::KeyUp;
        e.key = in.key;
        break;
      case InputEvent::Type::Text:
        e.type = EventType::TextInput;
        e.text = in.text;
        break;
      case InputEvent::Type::TouchDown:
        // One finger at a time plays the mouse. Further fingers are skipped by continue, which
        // leaves the switch and goes to the next input event.
        if (primaryFinger_ >= 0) continue;
        primaryFinger_ = in.fingerId;
        e.type = EventType::MouseDown;
        pointer_ = top;
        mouseHeld_ = true;
        break;
      case InputEvent::Type::TouchMove:
        if (in.fingerId != primaryFinger_) continue;
        e.type = EventType::MouseDrag;
        e.delta = top - pointer_;
        pointer_ = top;
        break;
      case InputEvent::Type::TouchUp:
      case InputEvent::Type::TouchCancel:
        if (in.fingerId != primaryFinger_) continue;
        primaryFinger_ = -1;
        e.type = EventType::MouseUp;
        pointer_ = top;
        mouseHeld_ = false;
        break;
    }
    e.mousePosition = pointer_;
    e.pointerHeld = mouseHeld_;
    events.push_back(std::move(e));
  }

  // Built after the loop, so Layout and Repaint see the frame's final pointer, while each event
  // pass sees the pointer as it was at that event.
  Event base;
  base.mousePosition = pointer_;
  base.pointerHeld = mouseHeld_;
  runPass(EventType::Layout, base);
  bool relayout = false;
  for (const Event& e : events) {
    if (relayout) runPass(EventType::Layout, base);
    runPass(e.type, e);
    // A used event may have changed what the behaviours draw, so the entries are rebuilt before
    // another pass walks them. Two events with the first used give Layout, event, Layout, event,
    // Repaint.
    relayout = gui_->event().type == EventType::Used || gui_->layoutMismatch_;
  }
  if (relayout || gui_->layoutMismatch_) runPass(EventType::Layout, base);
  runPass(EventType::Repaint, base);

  gui_->pruneScopes(firstPass);
  // Depths are kept for the behaviours that still draw.
  std::vector<Behaviour*> live = device_.guiBehaviours();
  // Sorted for the binary search. Keys are compared as addresses and not dereferenced, so entries
  // of destroyed behaviours can be dropped here.
  std::sort(live.begin(), live.end());
  for (auto it = depths_.begin(); it != depths_.end();)
    it = std::binary_search(live.begin(), live.end(), it->first) ? std::next(it) : depths_.erase(it);
}

}  // namespace sf::gui

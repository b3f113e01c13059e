/*
 * Turns queued raw events into one frame's input state. Events wait in pending_ until beginFrame,
 * which clears the per-frame edges and sums, ages the touches, then replays the events in arrival
 * order. Held keys and buttons carry over between frames, while down and up edges last for one.
 * Real touches and, when enabled, the left mouse button both go through touchEvent, which keeps
 * one entry per finger and makes sure that a very short tap is still seen as a start and later an
 * end.
 */
#include "platform/core/input.h"

#include <algorithm>

namespace sf {

const char* keyName(Key k) {
  // Indexed by the Key value, so the entries must stay in the enum's order; a value past the end
  // reads as "None".
  static constexpr const char* kNames[] = {
      "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
      "U", "V", "W", "X", "Y", "Z", "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7",
      "Alpha8", "Alpha9", "Space", "Return", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
      "PageUp", "PageDown", "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
      "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
      "F11", "F12", "Minus", "Equals", "Comma", "Period", "Slash", "Semicolon", "Quote", "BackQuote", "LeftBracket",
      "RightBracket", "Backslash", "KeypadEnter", "Mouse0", "Mouse1", "Mouse2"};
  const auto i = static_cast<size_t>(k);
  return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : "None";
}

void Input::queueKey(Key k, bool down) {
  InputEvent e;
  e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  e.key = k;
  queue(std::move(e));
}

void Input::queueMouseButton(int button, bool down, Vec2 pos) {
  InputEvent e;
  e.type = down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp;
  e.button = button;
  e.position = pos;
  queue(std::move(e));
}

void Input::queueMouseMove(Vec2 pos, Vec2 delta) {
  InputEvent e;
  e.type = InputEvent::Type::MouseMove;
  e.position = pos;
  e.delta = delta;
  queue(std::move(e));
}

void Input::queueText(std::string utf8) {
  InputEvent e;
  e.type = InputEvent::Type::Text;
  e.text = std::move(utf8);
  queue(std::move(e));
}

void Input::queueTouch(int fingerId, TouchPhase phase, Vec2 pos) {
  InputEvent e;
  switch (phase) {
    case TouchPhase::Began: e.type = InputEvent::Type::TouchDown; break;
    case TouchPhase::Moved:
    // There is no raw event for a resting finger, so it travels as a move; with no change of
    // position it leaves the phase alone.
    case TouchPhase::Stationary: e.type = InputEvent::Type::TouchMove; break;
    case TouchPhase::Ended: e.type = InputEvent::Type::TouchUp; break;
    case TouchPhase::Canceled: e.type = InputEvent::Type::TouchCancel; break;
  }
  e.fingerId = fingerId;
  e.position = pos;
  queue(std::move(e));
}

void Input::touchEvent(int fingerId, TouchPhase phase, Vec2 pos) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
  if (phase == TouchPhase::Began) {
    if (it != touches_.end() && it->phase != TouchPhase::Ended && it->phase != TouchPhase::Canceled) {
      // A second "down" for a finger already down: treat as a move.
      phase = TouchPhase::Moved;
    } else {
      // The finger was lifted earlier but its entry is still listed, so the new press replaces it
      // rather than adding a second entry with the same id.
      if (it != touches_.end()) touches_.erase(it);
      Touch t;
      t.fingerId = fingerId;
      t.position = pos;
      t.phase = TouchPhase::Began;
      touches_.push_back(t);
      return;
    }
  }
  if (it == touches_.end()) return;  // moves or lifts of an unknown finger are ignored
  if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
    // Adds up over the frame: moves from x 10 to 14 and then to 20 leave a delta of 10.
    it->deltaPosition += pos - it->position;
    it->position = pos;
    // A touch that moves in its first frame keeps reporting Began, so readers don't miss the
    // start.
    if (it->phase != TouchPhase::Began && (it->deltaPosition.x != 0 || it->deltaPosition.y != 0))
      it->phase = TouchPhase::Moved;
    return;
  }
  it->deltaPosition += pos - it->position;
  it->position = pos;
  // A touch that began this frame reports Began now and its end next frame.
  if (it->phase == TouchPhase::Began)
    deferredEnds_.push_back({fingerId, phase});
  else
    it->phase = phase;
}

void Input::beginFrame(float deltaTime) {
  // Only the edges are cleared here; held_ and mouseHeld_ persist until a release event arrives.
  std::fill(std::begin(down_), std::end(down_), false);
  std::fill(std::begin(up_), std::end(up_), false);
  std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
  std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
  mouseDelta_ = {};
  scroll_ = {};
  text_.clear();
  events_ = std::move(pending_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before new events
  // are queued.
  pending_.clear();

  // An ended or cancelled touch stays listed for the one frame that reports it and is dropped at
  // the start of the next.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                }),
                 touches_.end());
  for (auto& t : touches_) {
    // Resting is the default for a surviving touch; a deferred end or this frame's events may
    // override it below.
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
    t.deltaTime = deltaTime;
  }
  auto ends = std::move(deferredEnds_);
  deferredEnds_.clear();
  // Must follow the reset above, which would overwrite the phase, and precede the events, so that
  // a new press of the same finger finds the old touch ended. A tap pressed and lifted within
  // frame 5 reports Began in 5, Ended in 6 and is gone in 7.
  for (auto& [finger, phase] : ends)
    for (auto& t : touches_)
      if (t.fingerId == finger) t.phase = phase;

  for (const InputEvent& e : events_) {
    switch (e.type) {
      case InputEvent::Type::KeyDown:
        // Slot 0, for None, is never set, so lookups that idx() sends there for Count or above
        // read false.
        if (e.key != Key::None && e.key < Key::Count) {
          // Repeated downs of a held key give no new edge. A down and an up in the same frame set
          // both edges and leave the key not held.
          if (!held_[idx(e.key)]) down_[idx(e.key)] = true;
          held_[idx(e.key)] = true;
        }
        break;
      case InputEvent::Type::KeyUp:
        if (e.key != Key::None && e.key < Key::Count) {
          if (held_[idx(e.key)]) up_[idx(e.key)] = true;
          held_[idx(e.key)] = false;
        }
        break;
      case InputEvent::Type::MouseDown:
        if (e.button >= 0 && e.button < 3) {
          if (!mouseHeld_[e.button]) mouseDown_[e.button] = true;
          mouseHeld_[e.button] = true;
        }
        // The position is taken even for a button outside 0 to 2, whose state isn't tracked.
        mousePosition_ = e.position;
        if (mouseActsAsTouch_ && e.button == 0) touchEvent(0, TouchPhase::Began, e.position);
        break;
      case InputEvent::Type::MouseUp:
        if (e.button >= 0 && e.button < 3) {
          if (mouseHeld_[e.button]) mouseUp_[e.button] = true;
          mouseHeld_[e.button] = false;
        }
        mousePosition_ = e.position;
        if (mouseActsAsTouch_ && e.button == 0) touchEvent(0, TouchPhase::Ended, e.position);
        break;
      case InputEvent::Type::MouseMove:
        // An explicit delta wins. Otherwise motion is measured from the last position, so this
        // must come before that is updated: from (100, 50) to (103, 48) adds (3, -2).
        mouseDelta_ += (e.delta.x != 0 || e.delta.y != 0) ? e.delta : e.position - mousePosition_;
        mousePosition_ = e.position;
        // Hovering without the left button held makes no touch, as a finger in the air wouldn't.
        if (mouseActsAsTouch_ && mouseHeld_[0]) touchEvent(0, TouchPhase::Moved, e.position);
        break;
      case InputEvent::Type::Scroll: scroll_ += e.delta; break;
      case InputEvent::Type::Text: text_ += e.text; break;
      case InputEvent::Type::TouchDown: touchEvent(e.fingerId, TouchPhase::Began, e.position); break;
      case InputEvent::Type::TouchMove: touchEvent(e.fingerId, TouchPhase::Moved, e.position); break;
      case InputEvent::Type::TouchUp: touchEvent(e.fingerId, TouchPhase::Ended, e.position); break;
      case InputEvent::Type::TouchCancel: touchEvent(e.fingerId, TouchPhase::Canceled, e.position); break;
    }
  }
}

bool Input::anyKey() const {
  // Reads the state after all events, so a key pressed and released within one frame doesn't count
  // here, though anyKeyDown reports it.
  return std::any_of(std::begin(held_), std::end(held_), [](bool b) { return b; }) || mouseHeld_[0] ||
         mouseHeld_[1] || mouseHeld_[2];
}

bool Input::anyKeyDown() const {
  return std::any_of(std::begin(down_), std::end(down_), [](bool b) { return b; }) || mouseDown_[0] ||
         mouseDown_[1] || mouseDown_[2];
}

const Touch* Input::touch(int index) const {
  if (index < 0 || index >= static_cast<int>(touches_.size())) return nullptr;
  // Points into touches_, so don't keep it past the next beginFrame, which may erase or add
  // entries.
  return &touches_[static_cast<size_t>(index)];
}

}  // namespace sf

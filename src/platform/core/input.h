#pragma once
// Keyboard, mouse, touch and text input of one device. Backends (the SDL window, the
// headless harness's scripts) queue raw events; at the start of each frame the device
// turns them into this frame's state. Positions are logical screen pixels with the origin
// at the bottom-left (the immediate-mode GUI converts to its top-left convention).

#include <string>
#include <utility>
#include <vector>

#include "platform/math/math.h"

namespace sf {

enum class Key {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Minus, Equals, Comma, Period, Slash, Semicolon, Quote, BackQuote, LeftBracket, RightBracket, Backslash,
  KeypadEnter,
  // Mouse buttons as keys, so a key binding can name either.
  Mouse0, Mouse1, Mouse2,
  Count
};
const char* keyName(Key k);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  float deltaTime = 0;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

// A raw event, kept in arrival order for the GUI's event passes.
struct InputEvent {
  enum class Type { KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, Scroll, Text, TouchDown, TouchMove, TouchUp, TouchCancel };
  Type type = Type::MouseMove;
  Key key = Key::None;
  int button = 0;     // mouse button 0 left, 1 right, 2 middle
  int fingerId = 0;   // touches
  Vec2 position;      // bottom-left origin
  Vec2 delta;         // mouse motion or scroll amount
  std::string text;   // typed text (UTF-8)
};

class Input {
 public:
  // Queued by backends and scripts; applied at the start of the next frame.
  void queue(InputEvent e) { pending_.push_back(std::move(e)); }
  void queueKey(Key k, bool down);
  void queueMouseButton(int button, bool down, Vec2 pos);
  void queueMouseMove(Vec2 pos, Vec2 delta = {});
  void queueText(std::string utf8);
  void queueTouch(int fingerId, TouchPhase phase, Vec2 pos);

  // Applies queued events as this frame's input (the device calls it first in a frame).
  void beginFrame(float deltaTime);

  bool getKey(Key k) const { return isMouse(k) ? mouseHeld_[mouseIdx(k)] : held_[idx(k)]; }
  bool getKeyDown(Key k) const { return isMouse(k) ? mouseDown_[mouseIdx(k)] : down_[idx(k)]; }
  bool getKeyUp(Key k) const { return isMouse(k) ? mouseUp_[mouseIdx(k)] : up_[idx(k)]; }
  bool anyKey() const;
  bool anyKeyDown() const;
  bool getMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
  bool getMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
  bool getMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
  Vec2 mousePosition() const { return mousePosition_; }
  // Mouse motion of this frame in pixels (what look controls read).
  Vec2 mouseDelta() const { return mouseDelta_; }
  Vec2 mouseScrollDelta() const { return scroll_; }
  // Text typed this frame.
  const std::string& inputString() const { return text_; }

  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // nullptr for an index out of range.
  const Touch* touch(int index) const;
  // When set, the left mouse button also acts as touch finger 0 (to play the touch HUD on a desktop).
  bool mouseActsAsTouch() const { return mouseActsAsTouch_; }
  void setMouseActsAsTouch(bool v) { mouseActsAsTouch_ = v; }
  bool touchSupported() const { return touchSupported_; }
  void setTouchSupported(bool v) { touchSupported_ = v; }

  // Pointer lock for looking with the mouse; the window backend applies it.
  bool cursorLocked() const { return cursorLocked_; }
  void setCursorLocked(bool v) { cursorLocked_ = v; }

  // This frame's raw events, in order.
  const std::vector<InputEvent>& events() const { return events_; }

 private:
  static size_t idx(Key k) { return k < Key::Count ? static_cast<size_t>(k) : 0; }
  static bool isMouse(Key k) { return k == Key::Mouse0 || k == Key::Mouse1 || k == Key::Mouse2; }
  static int mouseIdx(Key k) { return static_cast<int>(k) - static_cast<int>(Key::Mouse0); }
  void touchEvent(int fingerId, TouchPhase phase, Vec2 pos);

  std::vector<InputEvent> pending_, events_;
  bool held_[static_cast<size_t>(Key::Count)] = {};
  bool down_[static_cast<size_t>(Key::Count)] = {};
  bool up_[static_cast<size_t>(Key::Count)] = {};
  bool mouseHeld_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
  Vec2 mousePosition_, mouseDelta_, scroll_;
  std::string text_;
  std::vector<Touch> touches_;
  std::vector<std::pair<int, TouchPhase>> deferredEnds_;
  bool mouseActsAsTouch_ = false;
  bool touchSupported_ = false;
  bool cursorLocked_ = false;
};

}  // namespace sf

#pragma once
// Turns SDL events into the device's raw input (sf::Input), in logical pixels with the origin at
// the bottom-left. Pure translation: it calls no SDL function, so tests feed it scripted events.
//
// Touches: SDL names a finger by (touch device, finger) 64-bit ids; each finger down gets the
// lowest small id not in use (0, 1, 2...) and keeps it until it lifts, like a phone's finger ids.
// Losing the window's focus cancels every finger that is down. Mouse events that SDL synthesises
// from touches are dropped, so a tap is not also a click. While the mouse acts as a touch
// (Input::setMouseActsAsTouch), the mouse is finger 0 and real fingers start at 1.

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/core/input.h"
#include "platform/render/viewport.h"

namespace sf {

class SdlEventTranslator {
 public:
  explicit SdlEventTranslator(Input& input) : input_(input) {}

  // Window size in the units of SDL's mouse coordinates, and the logical resolution.
  void setSizes(IntSize window, IntSize logical);
  IntSize windowSize() const { return window_; }
  IntSize logicalSize() const { return logical_; }

  void handle(const SDL_Event& e);
  bool quitRequested() const { return quit_; }
  // Set by size-change events; the owner clears it after reacting.
  bool windowResized() const { return resized_; }
  void clearResized() { resized_ = false; }

  // Logical position (bottom-left origin) of a window point (top-left origin).
  Vec2 toLogical(float windowX, float windowY) const;
  int activeFingerCount() const { return static_cast<int>(fingers_.size()); }

  static Key mapKey(SDL_Keycode sym);

 private:
  struct Finger {
    SDL_TouchID device;
    SDL_FingerID finger;
    int id;
    Vec2 last;
  };
  int allocateFingerId() const;
  Finger* findFinger(SDL_TouchID device, SDL_FingerID finger);
  void cancelAllFingers();

  Input& input_;
  IntSize window_{1000, 562}, logical_{1000, 562};
  Letterbox box_ = fitLetterbox({1000, 562}, {1000, 562});
  std::vector<Finger> fingers_;
  bool quit_ = false;
  bool resized_ = false;
};

}  // namespace sf

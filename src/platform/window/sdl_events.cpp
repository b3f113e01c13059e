/*
 * Feeds SDL events into the input queue after converting positions from window to logical
 * coordinates. The sizes set last decide that conversion, so they must be current before an event
 * is handled; a resize event updates the window's size itself. A list of the fingers that are down
 * links SDL's ids to the small ids sent on, and later touch events are looked up there. Quit and
 * resize requests are recorded as flags for the owner to read.
 */
#include "platform/window/sdl_events.h"

#include <algorithm>

namespace sf {

void SdlEventTranslator::setSizes(IntSize window, IntSize logical) {
  // Keeps each side at least 1, so a window reported as 0 by 0 never reaches the letterbox fit as
  // an empty size.
  window_ = {std::max(1, window.width), std::max(1, window.height)};
  logical_ = {std::max(1, logical.width), std::max(1, logical.height)};
  box_ = fitLetterbox(logical_, window_);
}

Vec2 SdlEventTranslator::toLogical(float windowX, float windowY) const {
  return box_.windowToLogical({windowX, windowY}, logical_);
}

// With 0 and 2 held the result is 1, so an id can be reused as soon as its finger has lifted. The
// search ends because the list is finite.
int SdlEventTranslator::allocateFingerId() const {
  for (int id = input_.mouseActsAsTouch() ? 1 : 0;; ++id)
    if (std::none_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; })) return id;
}

// The pointer goes into fingers_ and is valid only until a finger is added or removed.
SdlEventTranslator::Finger* SdlEventTranslator::findFinger(SDL_TouchID device, SDL_FingerID finger) {
  for (Finger& f : fingers_)
    if (f.device == device && f.finger == finger) return &f;
  return nullptr;
}

// Each touch ends at its last known position, as the events that lead here supply none. Once the
// list is empty, later motion or lifting of these fingers finds no entry and is ignored until they
// go down again.
void SdlEventTranslator::cancelAllFingers() {
  for (const Finger& f : fingers_) input_.queueTouch(f.id, TouchPhase::Canceled, f.last);
  fingers_.clear();
}

void SdlEventTranslator::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        setSizes({e.window.data1, e.window.data2}, logical_);
        resized_ = true;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        cancelAllFingers();
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        quit_ = true;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: cancelAllFingers(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;  // held state comes from the first down
      const Key k = mapKey(e.key.keysym.sym);
      if (k != Key::None) input_.queueKey(k, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_TEXTINPUT: input_.queueText(e.text.text); break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // Motion is a difference, so it is scaled but not shifted by the letterbox; y changes sign
      // because the window's y points down. At a scale of 2, a move of 10 right and 4 down becomes
      // (5, -2).
      const float s = box_.scale > 0 ? box_.scale : 1.0f;
      input_.queueMouseMove(toLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                            {static_cast<float>(e.motion.xrel) / s, -static_cast<float>(e.motion.yrel) / s});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int b = -1;
      if (e.button.button == SDL_BUTTON_LEFT) b = 0;
      else if (e.button.button == SDL_BUTTON_RIGHT) b = 1;
      else if (e.button.button == SDL_BUTTON_MIDDLE) b = 2;
      // Side buttons have no number here and are dropped.
      if (b < 0) break;
      input_.queueMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN,
                              toLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      InputEvent ev;
      ev.type = InputEvent::Type::Scroll;
      // SDL reports reversed values when scrolling is flipped; the factor turns them back.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      ev.delta = {static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip};
      input_.queue(std::move(ev));
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, so 0.5 across a window 1000 wide is
      // 500 before the conversion.
      const Vec2 p = toLogical(e.tfinger.x * static_cast<float>(window_.width), e.tfinger.y * static_cast<float>(window_.height));
      Finger* f = findFinger(e.tfinger.touchId, e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (f) {  // a repeated down for a finger we know: treat as a move
          f->last = p;
          input_.queueTouch(f->id, TouchPhase::Moved, p);
          break;
        }
        const int id = allocateFingerId();
        fingers_.push_back({e.tfinger.touchId, e.tfinger.fingerId, id, p});
        input_.queueTouch(id, TouchPhase::Began, p);
      } else if (e.type == SDL_FINGERMOTION) {
        if (!f) break;  // motion of a finger that went down before we saw it
        f->last = p;
        input_.queueTouch(f->id, TouchPhase::Moved, p);
      } else {
        if (!f) break;
        input_.queueTouch(f->id, TouchPhase::Ended, p);
        // Copied out first, because f points into the vector that erase_if is about to shift.
        const int id = f->id;
        std::erase_if(fingers_, [id](const Finger& g) { return g.id == id; });
      }
      break;
    }
    default: break;
  }
}

Key SdlEventTranslator::mapKey(SDL_Keycode sym) {
  // The three ranges rely on both enumerations being consecutive and in the same order: SDLK_c is
  // SDLK_a + 2 and becomes Key::A + 2.
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Alpha0) + (sym - SDLK_0));
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (sym - SDLK_F1));
  switch (sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_AC_BACK: return Key::Escape;  // a phone's back button: the game's back
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftControl;
    case SDLK_RCTRL: return Key::RightControl;
    case SDLK_LALT: return Key::LeftAlt;
    case SDLK_RALT: return Key::RightAlt;
    case SDLK_UP: return Key::UpArrow;
    case SDLK_DOWN: return Key::DownArrow;
    case SDLK_LEFT: return Key::LeftArrow;
    case SDLK_RIGHT: return Key::RightArrow;
    case SDLK_MINUS: return Key::Minus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_QUOTE: return Key::Quote;
    case SDLK_BACKQUOTE: return Key::BackQuote;
    case SDLK_LEFTBRACKET: return Key::LeftBracket;
    case SDLK_RIGHTBRACKET: return Key::RightBracket;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    default: return Key::None;
  }
}

}  // namespace sf

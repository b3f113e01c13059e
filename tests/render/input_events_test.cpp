#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/window/sdl_events.h"

namespace sf {
namespace {

// SDL events built by hand, as SDL would deliver them (no display needed).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event button(Uint32 type, Uint8 b, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = b;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}

class SdlInput : public ::testing::Test {
 protected:
  Harness harness;
  Device& device = harness.addDevice();
  SdlEventTranslator translator{device.input()};

  void SetUp() override {
    // A 2000 x 1124 window showing the 1000 x 562 logical screen at twice the size.
    translator.setSizes({2000, 1124}, {1000, 562});
  }
  void frame(std::initializer_list<SDL_Event> events = {}) {
    for (const SDL_Event& e : events) translator.handle(e);
    device.frame(1.0 / 60.0);
  }
  const Touch* touchWithId(int id) const {
    for (const Touch& t : device.input().touches())
      if (t.fingerId == id) return &t;
    return nullptr;
  }
};

TEST_F(SdlInput, TouchPhasesFollowTheFingerAcrossFrames) {
  frame({finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f)});
  ASSERT_EQ(device.input().touchCount(), 1);
  const Touch* t = device.input().touch(0);
  EXPECT_EQ(t->fingerId, 0);
  EXPECT_EQ(t->phase, TouchPhase::Began);
  // Logical pixels, origin bottom-left.
  EXPECT_NEAR(t->position.x, 250, 1e-3);
  EXPECT_NEAR(t->position.y, 281, 1e-3);

  frame();
  EXPECT_EQ(device.input().touch(0)->phase, TouchPhase::Stationary);

  frame({finger(SDL_FINGERMOTION, 1001, 0.30f, 0.25f)});
  t = device.input().touch(0);
  EXPECT_EQ(t->phase, TouchPhase::Moved);
  EXPECT_NEAR(t->position.x, 300, 1e-3);
  EXPECT_NEAR(t->position.y, 421.5f, 1e-3);
  EXPECT_NEAR(t->deltaPosition.x, 50, 1e-3);

  frame({finger(SDL_FINGERUP, 1001, 0.30f, 0.25f)});
  ASSERT_EQ(device.input().touchCount(), 1);
  EXPECT_EQ(device.input().touch(0)->phase, TouchPhase::Ended);
  frame();
  EXPECT_EQ(device.input().touchCount(), 0);
  EXPECT_EQ(translator.activeFingerCount(), 0);
}

TEST_F(SdlInput, FingerIdsAreSmallStableAndReused) {
  // SDL's ids are large and arbitrary; the game sees 0, 1, ... kept for each finger's life.
  frame({finger(SDL_FINGERDOWN, 900, 0.1f, 0.1f), finger(SDL_FINGERDOWN, 77, 0.9f, 0.9f)});
  ASSERT_NE(touchWithId(0), nullptr);
  ASSERT_NE(touchWithId(1), nullptr);
  EXPECT_NEAR(touchWithId(1)->position.x, 900, 1e-3);
  // The first finger lifts; the second keeps its id while it moves.
  frame({finger(SDL_FINGERUP, 900, 0.1f, 0.1f), finger(SDL_FINGERMOTION, 77, 0.8f, 0.9f)});
  EXPECT_EQ(touchWithId(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(touchWithId(1)->phase, TouchPhase::Moved);
  frame();
  // A new finger takes the lowest free id; the same SDL finger id on another touch device is another finger.
  frame({finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f, /*device=*/8)});
  ASSERT_NE(touchWithId(0), nullptr);
  EXPECT_EQ(touchWithId(0)->phase, TouchPhase::Began);
  EXPECT_NEAR(touchWithId(0)->position.x, 500, 1e-3);
  EXPECT_EQ(touchWithId(1)->phase, TouchPhase::Stationary);
  // Motion of a finger never seen going down is ignored.
  frame({finger(SDL_FINGERMOTION, 5555, 0.5f, 0.5f)});
  EXPECT_EQ(device.input().touchCount(), 2);
}

TEST_F(SdlInput, LosingFocusCancelsEveryFinger) {
  frame({finger(SDL_FINGERDOWN, 1, 0.2f, 0.2f), finger(SDL_FINGERDOWN, 2, 0.7f, 0.2f)});
  frame();
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  frame({focus});
  ASSERT_EQ(device.input().touchCount(), 2);
  for (const Touch& t : device.input().touches()) EXPECT_EQ(t.phase, TouchPhase::Canceled);
  // A late lift of a cancelled finger is ignored.
  frame({finger(SDL_FINGERUP, 1, 0.2f, 0.2f)});
  EXPECT_EQ(device.input().touchCount(), 0);
}

TEST_F(SdlInput, TouchSynthesisedMouseIsDroppedAndMouseCanActAsATouch) {
  frame({button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100, SDL_TOUCH_MOUSEID)});
  EXPECT_FALSE(device.input().getMouseButton(0));

  device.input().setMouseActsAsTouch(true);
  frame({button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 224), finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f)});
  EXPECT_TRUE(device.input().getMouseButtonDown(0));
  EXPECT_NEAR(device.input().mousePosition().x, 200, 1e-3);
  EXPECT_NEAR(device.input().mousePosition().y, 450, 1e-3);
  // The mouse is finger 0; the real finger does not collide with it.
  ASSERT_NE(touchWithId(0), nullptr);
  ASSERT_NE(touchWithId(1), nullptr);
  EXPECT_NEAR(touchWithId(1)->position.x, 500, 1e-3);
}

TEST_F(SdlInput, KeysMouseButtonsWheelAndText) {
  frame({key(SDL_KEYDOWN, SDLK_w), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0)});
  EXPECT_TRUE(device.input().getKeyDown(Key::W));
  EXPECT_TRUE(device.input().getMouseButtonDown(1));
  // Key repeats do not produce new downs.
  frame({key(SDL_KEYDOWN, SDLK_w, true)});
  EXPECT_FALSE(device.input().getKeyDown(Key::W));
  EXPECT_TRUE(device.input().getKey(Key::W));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "çay", sizeof text.text.text);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  frame({key(SDL_KEYUP, SDLK_w), text, wheel});
  EXPECT_TRUE(device.input().getKeyUp(Key::W));
  EXPECT_EQ(device.input().inputString(), "çay");
  EXPECT_FLOAT_EQ(device.input().mouseScrollDelta().y, 2);
  EXPECT_EQ(SdlEventTranslator::mapKey(SDLK_ESCAPE), Key::Escape);
  EXPECT_EQ(SdlEventTranslator::mapKey(SDLK_AC_BACK), Key::Escape);
  EXPECT_EQ(SdlEventTranslator::mapKey(SDLK_5), Key::Alpha5);
  EXPECT_EQ(SdlEventTranslator::mapKey(SDLK_F12), Key::F12);
  EXPECT_EQ(SdlEventTranslator::mapKey(SDLK_CAPSLOCK), Key::None);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(translator.quitRequested());
  translator.handle(quit);
  EXPECT_TRUE(translator.quitRequested());
}

TEST_F(SdlInput, MouseMotionIsScaledIntoLogicalPixels) {
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 1000;
  m.motion.y = 562;
  m.motion.xrel = 20;
  m.motion.yrel = -10;  // up on screen
  frame({m});
  EXPECT_NEAR(device.input().mousePosition().x, 500, 1e-3);
  EXPECT_NEAR(device.input().mousePosition().y, 281, 1e-3);
  EXPECT_NEAR(device.input().mouseDelta().x, 10, 1e-3);
  EXPECT_NEAR(device.input().mouseDelta().y, 5, 1e-3);
}

}  // namespace
}  // namespace sf

/*
 * Opens the SDL window with its OpenGL context and ties it to the device: screen settings arrive
 * through a change callback, and onInput passes pending events to the translator. Construction
 * reports failure through an error text and stops at the step that failed; the destructor then
 * releases only what was reached. The callback and the surface's functions hold this, so the
 * object must stay in place while they are in use.
 */
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace sf {

SdlWindow::SdlWindow(Device& device, WindowConfig config)
    : device_(device), config_(std::move(config)), translator_(device.input()) {
  // Reads SDL's last error, so it must run before another SDL call can replace it.
  auto fail = [&](const std::string& what) { error_ = what + ": " + SDL_GetError(); };
  // Touches arrive as finger events only and the mouse stays a mouse; the game decides whether
  // the mouse also acts as a touch (Input::setMouseActsAsTouch).
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fail("SDL video does not start");
    return;
  }
  sdlStarted_ = true;
  // SDL uses these attributes when it creates the window and context, so they must be set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // every 3D pass draws into its own buffers
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (config_.hidden) flags |= SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::max(1, config_.width), std::max(1, config_.height), flags);
  if (!window_) {
    fail("the window does not open");
    return;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    fail("no OpenGL 3.3 core context");
    return;
  }
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
  SDL_GL_SetSwapInterval(config_.vsync ? 1 : 0);

  Screen& screen = device_.screen();
  const int display = SDL_GetWindowDisplayIndex(window_);
  std::vector<Resolution> modes;
  // A failed query gives a negative count and the loop is skipped. SDL can list one size and rate
  // several times with different pixel formats, hence the search for duplicates.
  for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(display, i, &m) == 0) {
      const Resolution r{m.w, m.h, m.refresh_rate};
      if (std::find(modes.begin(), modes.end(), r) == modes.end()) modes.push_back(r);
    }
  }
  screen.setAvailableResolutions(std::move(modes));
  float dpi = 0;
  if (SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0) screen.setDpi(dpi);
  const IntSize ws = windowSize();
  // In place before setResolution, so the first resolution can also reach applyScreen.
  screen.setOnChange([this](int w, int h, bool f) { applyScreen(w, h, f); });
  screen.setResolution(ws.width, ws.height, false);
  device_.input().setTouchSupported(SDL_GetNumTouchDevices() > 0);
}

SdlWindow::~SdlWindow() {
  // Detached first, as the callback would use a window that is about to go. The context goes
  // before its window, and SDL last.
  device_.screen().setOnChange(nullptr);
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

GlSurface SdlWindow::glSurface() {
  GlSurface s;
  s.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
  s.drawableSize = [this] { return drawableSize(); };
  s.swap = [this] { SDL_GL_SwapWindow(window_); };
  return s;
}

IntSize SdlWindow::windowSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

// In pixels, which on a high-density display can be more than windowSize gives; mouse positions
// use the latter.
IntSize SdlWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

void SdlWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

// The given size is the logical one: the window itself is not resized to it, only the letterbox
// changes. Going to or from full screen can change the window's size, so the translator gets it a
// second time.
void SdlWindow::applyScreen(int width, int height, bool fullScreen) {
  translator_.setSizes(windowSize(), {width, height});
  const bool wantFull = fullScreen && config_.allowFullScreen;
  if (wantFull != fullScreen_) {
    SDL_SetWindowFullscreen(window_, wantFull ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fullScreen_ = wantFull;
    translator_.setSizes(windowSize(), {width, height});
  }
}

void SdlWindow::applyCursorLock() {
  const bool want = device_.input().cursorLocked();
  if (want != cursorLocked_) {
    SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
    cursorLocked_ = want;
  }
}

void SdlWindow::onInput() {
  if (!ok()) return;
  // The device applies queued input after the systems' input phase, so events pumped here
  // count for this frame.
  translator_.setSizes(windowSize(), {device_.screen().width(), device_.screen().height()});
  SDL_Event e;
  while (SDL_PollEvent(&e)) translator_.handle(e);
  translator_.clearResized();
  applyCursorLock();
}

}  // namespace sf

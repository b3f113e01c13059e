#pragma once
// The desktop window of a device: an SDL2 window with an OpenGL 3.3 core context, and the event
// pump as the device's input phase. The game draws at the device's logical resolution
// (Screen); the window shows it scaled without distortion (see viewport.h) and maps pointer
// and touch positions back into logical pixels.
//
// On open the Screen reports the window's size (so the front end can derive the logical
// resolution from it) and the display's resolutions. Later changes of the Screen's size only
// change the mapping; a change to full screen switches the window to the desktop's full screen
// unless the config forbids it.

#include <memory>
#include <string>

#include "platform/core/device.h"
#include "platform/render/gl_renderer.h"
#include "platform/window/sdl_events.h"

struct SDL_Window;

namespace sf {

struct WindowConfig {
  std::string title = "Sitefall";
  int width = 1280, height = 720;
  bool resizable = true;
  bool allowFullScreen = true;
  bool hidden = false;
  bool vsync = false;  // frame pacing is the app's; vsync would cap benchmarks
};

class SdlWindow : public DeviceSystem {
 public:
  // Initialises SDL video and opens the window with its GL context (device.addSystem<SdlWindow>(
  // device, config)); check ok() before use, error() says why it failed.
  SdlWindow(Device& device, WindowConfig config);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // What the GL renderer needs from this window's context.
  GlSurface glSurface();

  void onInput() override;
  int order() const override { return -100; }

  bool ok() const { return window_ != nullptr && context_ != nullptr; }
  const std::string& error() const { return error_; }
  bool quitRequested() const { return translator_.quitRequested(); }
  IntSize windowSize() const;
  IntSize drawableSize() const;
  void setTitle(const std::string& title);
  SdlEventTranslator& translator() { return translator_; }

 private:
  void applyScreen(int width, int height, bool fullScreen);
  void applyCursorLock();

  Device& device_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  WindowConfig config_;
  SdlEventTranslator translator_;
  bool cursorLocked_ = false;
  bool fullScreen_ = false;
  bool sdlStarted_ = false;
  std::string error_;
};

}  // namespace sf

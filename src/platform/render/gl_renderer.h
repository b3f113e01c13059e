#pragma once
// The OpenGL 3.3 core backend of the RenderSystem. The window supplies the context (current on
// this thread), a function loader, the drawable size and the buffer swap; this library links no
// windowing or GL library itself.
//
// Per frame: a sun shadow map (when the quality level has shadows), every camera into an
// off-screen 3D view at the scaled render size (optionally multisampled), motion blur and
// white-out into the composite at the window's pixels (the cameras draw straight into the
// composite when nothing scales, multisamples or blurs), the draw lists over it, then the
// composite scaled into the window without distortion (black bars where the shapes differ).
// The passes are in gl_passes.h.

#include <functional>
#include <memory>
#include <string>

#include "platform/render/render_system.h"
#include "platform/render/viewport.h"

namespace sf {

struct GlSurface {
  std::function<void*(const char*)> getProcAddress;
  std::function<IntSize()> drawableSize;
  std::function<void()> swap;
  bool gles = false;  // GLSL ES 3.00 instead of GLSL 3.30 core
};

class GlRenderer : public RenderBackend {
 public:
  // nullptr with a reason when the context lacks a function or a shader does not build.
  static std::unique_ptr<GlRenderer> create(GlSurface surface, Log& log, std::string* error);
  ~GlRenderer() override;

  void renderScene(const RenderFrame& frame) override;
  void renderOverlayAndPresent(const OverlayFrame& overlay) override;
  bool capture(Picture& out) override;
  int drawableWidth() const override;
  int drawableHeight() const override;
  std::string name() const override { return "opengl"; }

  // GL_RENDERER / GL_VERSION of the context, for logs and benchmark records.
  std::string description() const;
  // Draw calls issued in the last frame (3D and overlay).
  int lastDrawCalls() const;

  struct Impl;

 private:
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sf

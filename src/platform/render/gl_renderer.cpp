// The frame of the GL backend: which passes run, in which order, into which target. The passes
// themselves are in gl_<name>_pass.cpp, what they share in gl_context.cpp.

#include "platform/render/gl_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/render/gl_passes.h"

namespace sf {

using gl::clampf;

struct GlRenderer::Impl {
  GlSurface surface;
  gl::Context c;
  gl::ShadowPass shadow{c};
  gl::MeshPass meshes{c};
  gl::SkyPass sky{c};
  gl::EffectPass effects{c};
  gl::TransparentPass transparent{c};
  gl::PostPass post{c};
  gl::OverlayPass overlay{c};
  gl::PresentPass presenter{c, surface};
  int shadowSize = 2048;
  long long frames = 0;

  Impl(GlSurface s, Log& l) : surface(std::move(s)), c(l, surface.gles) {}

  bool init(std::string* error) {
    if (!c.init(surface.getProcAddress, error)) return false;
    return shadow.init(error) && sky.init(error) && effects.init(error) && post.init(error) &&
           overlay.init(error) && meshes.init(error);
  }

  void release() {
    meshes.release();
    shadow.release();
    sky.release();
    effects.release();
    post.release();
    overlay.release();
    c.release();
  }

  // Whether this frame's cameras draw straight into the composite (set by ensureTargets).
  bool direct = true;

  void ensureTargets(const RenderFrame& f) {
    const int w = std::max(1, f.renderWidth), h = std::max(1, f.renderHeight);
    const int samples = f.antiAliasing > 1 ? f.antiAliasing : 0;
    const int cw = std::max(1, f.outputWidth), ch = std::max(1, f.outputHeight);
    // Without multisampling, scaling or blur the cameras draw straight into the composite: a
    // full-screen copy costs a software renderer about as much as a simple scene pass. The
    // separate 3D view, its depth and the blur history exist only while a frame needs them (a
    // window-sized target is several megabytes, and a flashbang's blur lasts seconds).
    const bool blur = f.motionBlur > 0.001f;
    direct = samples == 0 && !blur && w == cw && h == ch;
    if (direct) {
      if (c.scene.fbo) c.destroyTarget(c.scene);
    } else {
      // A multisampled view resolves only its colour into the separate one.
      const bool sceneDepth = samples == 0;
      if (!c.scene.fbo || c.scene.width != w || c.scene.height != h || (c.scene.depth != 0) != sceneDepth)
        c.makeColorTarget(c.scene, w, h, sceneDepth);
    }
    post.ensureTargets(f, w, h);
    if (samples == 0 && c.sceneMs.fbo) c.destroyTarget(c.sceneMs);
    if (samples > 0 && (c.sceneMs.width != w || c.sceneMs.height != h || c.sceneMs.samples == 0 ||
                        (c.sceneMs.samples != samples && c.sceneMs.samples < samples)))
      c.makeMultisampleTarget(c.sceneMs, w, h, samples);
    // The composite is the picture at the window's pixels; draw lists scale onto it from their
    // logical size. It has a depth buffer only while the cameras draw into it.
    if (c.composite.width != cw || c.composite.height != ch || (c.composite.depth != 0) != direct)
      c.makeColorTarget(c.composite, cw, ch, direct);
  }

  // One camera into its rect of the target: clear, opaque meshes, the sky behind them, then
  // everything transparent back to front.
  void renderCamera(const RenderFrame& f, const CameraView& cam, const gl::SunState& sun, int targetW, int targetH) {
    gl::Functions& g = c.gl;
    const gl::CameraState cs = gl::cameraState(f, cam);
    const int x = static_cast<int>(std::lround(clampf(cam.rect.x, 0, 1) * static_cast<float>(targetW)));
    const int y = static_cast<int>(std::lround(clampf(cam.rect.y, 0, 1) * static_cast<float>(targetH)));
    const int w = std::max(1, static_cast<int>(std::lround(clampf(cam.rect.width, 0, 1) * static_cast<float>(targetW))));
    const int h = std::max(1, static_cast<int>(std::lround(clampf(cam.rect.height, 0, 1) * static_cast<float>(targetH))));
    g.Viewport(x, y, w, h);
    g.Enable(GL_SCISSOR_TEST);
    g.Scissor(x, y, w, h);
    g.DepthMask(GL_TRUE);
    g.ClearDepth(1.0);
    switch (cam.clearFlags) {
      // The sky pass writes every pixel the opaque meshes leave at the far plane, so only depth
      // is cleared: a colour clear is a full pass over the target on a software renderer.
      case ClearFlags::Skybox: g.Clear(GL_DEPTH_BUFFER_BIT); break;
      case ClearFlags::SolidColor:
        g.ClearColor(cam.background.r, cam.background.g, cam.background.b, 1.0f);
        g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case ClearFlags::Depth: g.Clear(GL_DEPTH_BUFFER_BIT); break;
      case ClearFlags::Nothing: break;
    }
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_LEQUAL);
    g.Disable(GL_BLEND);

    meshes.prepare(cs, sun);
    meshes.drawOpaque();
    if (cam.clearFlags == ClearFlags::Skybox) sky.draw(cs, sun.sun);
    transparent.draw(cs, meshes, effects);
    g.Disable(GL_SCISSOR_TEST);
  }

  void renderScene(const RenderFrame& f) {
    gl::Functions& g = c.gl;
    c.drawCalls = 0;
    ++frames;
    if (frames % 300 == 0) c.sweepCaches();
    ensureTargets(f);
    c.releaseFreedTargets();
    gl::SunState sun;
    sun.sun = (!f.lights.empty() && f.lights.front().type == LightType::Directional) ? &f.lights.front() : nullptr;
    sun.shadows = f.shadows && sun.sun && sun.sun->shadows && !f.cameras.empty();
    if (sun.shadows) {
      sun.shadowMat = shadow.render(f, *sun.sun, shadowSize);
      sun.shadowMap = shadow.depthTexture();
    }

    const bool ms = c.sceneMs.fbo != 0;
    const gl::RenderTarget& target = ms ? c.sceneMs : (direct ? c.composite : c.scene);
    g.BindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    g.Viewport(0, 0, target.width, target.height);
    g.Disable(GL_SCISSOR_TEST);
    if (f.cameras.empty() || f.cameras.front().clearFlags == ClearFlags::Depth ||
        f.cameras.front().clearFlags == ClearFlags::Nothing || f.cameras.front().rect != Rect{0, 0, 1, 1}) {
      g.ClearColor(0, 0, 0, 1);
      g.DepthMask(GL_TRUE);
      g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (const CameraView& cam : f.cameras) renderCamera(f, cam, sun, target.width, target.height);

    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_CULL_FACE);
    g.Disable(GL_BLEND);
    if (direct) post.whiteOutDirect(f, overlay);
    else post.draw(f);
  }
};

std::unique_ptr<GlRenderer> GlRenderer::create(GlSurface surface, Log& log, std::string* error) {
  auto impl = std::make_unique<Impl>(std::move(surface), log);
  std::string why;
  if (!impl->init(&why)) {
    if (error) *error = why;
    log.error("renderer: " + why);
    return nullptr;
  }
  log.info("renderer: " + impl->c.description);
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlRenderer::~GlRenderer() {
  if (impl_ && impl_->c.gl.DeleteProgram) impl_->release();
}

void GlRenderer::renderScene(const RenderFrame& frame) {
  // The shadow map size follows the render size so small render scales stay cheap.
  impl_->shadowSize = frame.antiAliasing > 1 ? 2048 : 1024;
  impl_->renderScene(frame);
}

void GlRenderer::renderOverlayAndPresent(const OverlayFrame& overlay) {
  impl_->overlay.draw(overlay);
  impl_->presenter.present();
}

bool GlRenderer::capture(Picture& out) { return impl_->presenter.capture(out); }
int GlRenderer::drawableWidth() const {
  return impl_->surface.drawableSize ? impl_->surface.drawableSize().width : 0;
}
int GlRenderer::drawableHeight() const {
  return impl_->surface.drawableSize ? impl_->surface.drawableSize().height : 0;
}

std::string GlRenderer::description() const { return impl_->c.description; }

int GlRenderer::lastDrawCalls() const { return impl_->c.drawCalls; }

}  // namespace sf

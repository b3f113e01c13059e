// The 3D view into the composite: the multisampled view resolved, motion blur (the view mixed
// into a history that keeps a share of the last frames, then a box blur growing with the
// amount) and the camera white-out, in one full-screen pass at the composite's pixels.

#include "platform/render/gl_passes.h"

namespace sf::gl {

bool PostPass::init(std::string* error) {
  postProgram_ = c_.compile(Shader::Post, error);
  if (!postProgram_) return false;
  blendProgram_ = c_.compile(Shader::Blend, error);
  return blendProgram_ != 0;
}

void PostPass::release() {
  for (RenderTarget& t : history_) c_.destroyTarget(t);
  for (GLuint p : {postProgram_, blendProgram_})
    if (p) c_.gl.DeleteProgram(p);
  postProgram_ = blendProgram_ = 0;
}

void PostPass::ensureTargets(const RenderFrame& f, int w, int h) {
  if (f.motionBlur > 0.001f && (history_[0].width != w || history_[0].height != h)) {
    c_.makeColorTarget(history_[0], w, h, false);
    c_.makeColorTarget(history_[1], w, h, false);
    historyValid_ = false;
  }
}

void PostPass::draw(const RenderFrame& f) {
  Functions& gl = c_.gl;
  const RenderTarget& scene = c_.scene;
  if (c_.sceneMs.fbo) {
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, c_.sceneMs.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.fbo);
    gl.BlitFramebuffer(0, 0, scene.width, scene.height, 0, 0, scene.width, scene.height, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
  }
  GLuint source = scene.color;
  if (f.motionBlur > 0.001f) {
    const int next = historyCurrent_ ^ 1;
    gl.BindFramebuffer(GL_FRAMEBUFFER, history_[static_cast<std::size_t>(next)].fbo);
    gl.Viewport(0, 0, scene.width, scene.height);
    gl.UseProgram(blendProgram_);
    gl.Uniform1i(c_.loc(blendProgram_, "uScene"), 0);
    gl.Uniform1i(c_.loc(blendProgram_, "uHistory"), 1);
    gl.Uniform1f(c_.loc(blendProgram_, "uKeep"), historyValid_ ? clampf(f.motionBlur, 0, 1) * 0.9f : 0.0f);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, history_[static_cast<std::size_t>(historyCurrent_)].color);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, scene.color);
    c_.drawFullscreen();
    historyCurrent_ = next;
    historyValid_ = true;
    source = history_[static_cast<std::size_t>(historyCurrent_)].color;
  } else {
    historyValid_ = false;
  }

  const RenderTarget& composite = c_.composite;
  gl.BindFramebuffer(GL_FRAMEBUFFER, composite.fbo);
  gl.Viewport(0, 0, composite.width, composite.height);
  gl.UseProgram(postProgram_);
  gl.Uniform1i(c_.loc(postProgram_, "uScene"), 0);
  gl.Uniform2f(c_.loc(postProgram_, "uTexel"), 1.0f / static_cast<float>(scene.width),
               1.0f / static_cast<float>(scene.height));
  gl.Uniform1f(c_.loc(postProgram_, "uBlur"), clampf(f.motionBlur, 0, 1));
  const Color wc = f.whiteOutColor;
  gl.Uniform4f(c_.loc(postProgram_, "uWhite"), wc.r, wc.g, wc.b, clampf(f.whiteOut * wc.a, 0, 1));
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, source);
  c_.drawFullscreen();
}

// A frame drawn straight into the composite still shows the white-out (the post pass is skipped).
void PostPass::whiteOutDirect(const RenderFrame& f, OverlayPass& overlay) {
  if (f.whiteOut <= 0.001f) return;
  const RenderTarget& composite = c_.composite;
  draw::DrawList white;
  white.clear(composite.width, composite.height);
  white.begin(draw::CommandKind::Quad, nullptr, white.screen());
  const Color wc = f.whiteOutColor;
  white.pushQuad(white.screen(), {0, 0, 1, 1}, wc.withAlpha(clampf(f.whiteOut * wc.a, 0, 1)));
  OverlayFrame o;
  o.lists.push_back(&white);
  overlay.draw(o);
}

}  // namespace sf::gl

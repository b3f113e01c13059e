// The 3D view into the composite: the multisampled view resolved, motion blur (the view mixed
// into a history that keeps a share of the last frames, then a box blur growing with the
// amount) and the camera white-out, in one full-screen pass at the composite's pixels.

#include "platform/core/log.h"
#include "platform/render/gl_passes.h"

namespace sf::gl {

// The fullest variant is made at start, so a post shader that does not build fails there.
bool PostPass::init(std::string* error) {
  if (!program(true, false, error)) return false;
  blendProgram_ = c_.compile(Shader::Blend, error);
  if (!blendProgram_) return false;
  uBlendScene_ = c_.loc(blendProgram_, "uScene");
  uBlendHistory_ = c_.loc(blendProgram_, "uHistory");
  uBlendKeep_ = c_.loc(blendProgram_, "uKeep");
  return true;
}

PostPass::Program* PostPass::program(bool blur, bool sameSize, std::string* error) {
  Program& p = programs_[(blur ? 1u : 0u) + (sameSize ? 2u : 0u)];
  if (p.program) return &p;
  if (p.failed) return nullptr;
  std::string why;
  p.program = c_.compile(Shader::Post, &why,
                         std::string("#define BLUR ") + (blur ? "1" : "0") + "\n#define SAME_SIZE " + (sameSize ? "1" : "0") + "\n");
  if (!p.program) {
    p.failed = true;
    c_.log.error("renderer: " + why);
    if (error) *error = why;
    return nullptr;
  }
  p.uScene = c_.loc(p.program, "uScene");
  p.uTexel = c_.loc(p.program, "uTexel");
  p.uBlur = c_.loc(p.program, "uBlur");
  p.uWhite = c_.loc(p.program, "uWhite");
  return &p;
}

void PostPass::release() {
  for (RenderTarget& t : history_) c_.destroyTarget(t);
  for (Program& p : programs_) {
    if (p.program) c_.gl.DeleteProgram(p.program);
    p = {};
  }
  if (blendProgram_) c_.gl.DeleteProgram(blendProgram_);
  blendProgram_ = 0;
}

void PostPass::ensureTargets(const RenderFrame& f, int w, int h) {
  if (f.motionBlur <= 0.001f) {
    // The history starts again with the next blur, so it is not kept in between.
    for (RenderTarget& t : history_)
      if (t.fbo) c_.destroyTarget(t);
    return;
  }
  if (history_[0].width != w || history_[0].height != h) {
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
    gl.Uniform1i(uBlendScene_, 0);
    gl.Uniform1i(uBlendHistory_, 1);
    gl.Uniform1f(uBlendKeep_, historyValid_ ? clampf(f.motionBlur, 0, 1) * 0.9f : 0.0f);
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
  const Program* p = program(f.motionBlur > 0.001f, scene.width == composite.width && scene.height == composite.height);
  if (!p) return;
  gl.UseProgram(p->program);
  gl.Uniform1i(p->uScene, 0);
  gl.Uniform2f(p->uTexel, 1.0f / static_cast<float>(scene.width), 1.0f / static_cast<float>(scene.height));
  gl.Uniform1f(p->uBlur, clampf(f.motionBlur, 0, 1));
  const Color wc = f.whiteOutColor;
  gl.Uniform4f(p->uWhite, wc.r, wc.g, wc.b, clampf(f.whiteOut * wc.a, 0, 1));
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

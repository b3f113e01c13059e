// The sky gradient (zenith, horizon, ground and a sun glow) behind the opaque meshes: a
// full-screen triangle at the far plane, drawn where nothing else wrote depth.

#include <algorithm>

#include "platform/render/gl_passes.h"

namespace sf::gl {

// Looks up the uniform locations once, so draw only has to upload values. It returns false when
// compiling yields no program, and draw relies on an init that succeeded.
bool SkyPass::init(std::string* error) {
  program_ = c_.compile(Shader::Sky, error);
  if (!program_) return false;
  uInvViewProj_ = c_.loc(program_, "uInvViewProj");
  uCamPos_ = c_.loc(program_, "uCamPos");
  uSky_ = c_.loc(program_, "uSky");
  uHorizon_ = c_.loc(program_, "uHorizon");
  uGround_ = c_.loc(program_, "uGround");
  uSunDir_ = c_.loc(program_, "uSunDir");
  uSunColor_ = c_.loc(program_, "uSunColor");
  return true;
}

void SkyPass::release() {
  if (program_) c_.gl.DeleteProgram(program_);
  program_ = 0;
}

void SkyPass::draw(const CameraState& cs, const LightDraw* sun) {
  Functions& gl = c_.gl;
  gl.UseProgram(program_);
  const Mat4 inv = cs.viewProj.inverse();
  gl.UniformMatrix4fv(uInvViewProj_, 1, GL_FALSE, inv.data());
  gl.Uniform3f(uCamPos_, cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
  const SceneLook& l = cs.frame->look;
  gl.Uniform3f(uSky_, l.skyColor.r, l.skyColor.g, l.skyColor.b);
  gl.Uniform3f(uHorizon_, l.horizonColor.r, l.horizonColor.g, l.horizonColor.b);
  gl.Uniform3f(uGround_, l.groundColor.r, l.groundColor.g, l.groundColor.b);
  // With no sun the shader still gets a unit direction, paired with a black colour. A sun's
  // intensity is capped, so a light at 4 counts as 1.5 here.
  const Vec3 d = sun ? sun->direction.normalized() : Vec3{0, -1, 0};
  const Color c = sun ? sun->color * std::min(sun->intensity, 1.5f) : Color(0, 0, 0, 0);
  gl.Uniform3f(uSunDir_, d.x, d.y, d.z);
  gl.Uniform3f(uSunColor_, c.r, c.g, c.b);
  gl.Disable(GL_CULL_FACE);
  gl.DepthMask(GL_FALSE);
  // At the far plane the triangle's depth equals that of a buffer cleared to 1, which a strict
  // less-than test would reject.
  gl.DepthFunc(GL_LEQUAL);
  c_.drawFullscreen();
  // Only the depth mask is put back. Culling stays off and the depth function stays at
  // less-or-equal for whatever draws next.
  gl.DepthMask(GL_TRUE);
}

}  // namespace sf::gl

// The sun's shadow map: depth of the shadow casters seen from the sun, in an orthographic box
// ahead of the first camera.

#include <algorithm>
#include <cmath>

#include "platform/render/gl_passes.h"

namespace sf::gl {

namespace {

float sphereRadius(const Mat4& world, Vec3 mn, Vec3 mx) {
  const Vec3 ax = world.transformVector({1, 0, 0}), ay = world.transformVector({0, 1, 0}),
             az = world.transformVector({0, 0, 1});
  const float s = std::max({ax.magnitude(), ay.magnitude(), az.magnitude()});
  return (mx - mn).magnitude() * 0.5f * s;
}

}  // namespace

bool ShadowPass::init(std::string* error) {
  program_ = c_.compile(Shader::Depth, error);
  if (!program_) return false;
  uLightViewProj_ = c_.loc(program_, "uLightViewProj");
  return true;
}

void ShadowPass::release() {
  if (target_.fbo) c_.gl.DeleteFramebuffers(1, &target_.fbo);
  if (target_.color) c_.gl.DeleteTextures(1, &target_.color);
  target_ = {};
  if (program_) c_.gl.DeleteProgram(program_);
  program_ = 0;
}

void ShadowPass::makeTarget(int size) {
  Functions& gl = c_.gl;
  if (target_.fbo && target_.width == size) return;
  if (target_.fbo) gl.DeleteFramebuffers(1, &target_.fbo);
  if (target_.color) gl.DeleteTextures(1, &target_.color);
  target_ = {};
  target_.width = target_.height = size;
  gl.GenFramebuffers(1, &target_.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  gl.GenTextures(1, &target_.color);  // the depth texture
  gl.BindTexture(GL_TEXTURE_2D, target_.color);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target_.color, 0);
  const GLenum none = GL_NONE;
  gl.DrawBuffers(1, &none);
  gl.ReadBuffer(GL_NONE);
  c_.checkFramebuffer("shadow map");
}

Mat4 ShadowPass::render(const RenderFrame& f, const LightDraw& sun, int size) {
  Functions& gl = c_.gl;
  makeTarget(size);
  const CameraView& cam = f.cameras.front();
  const float radius = 42.0f;
  const Vec3 centre = cam.position + cam.forward * (radius * 0.6f);
  const Vec3 dir = sun.direction.normalized().sqrMagnitude() > 0 ? sun.direction.normalized() : Vec3{0, -1, 0};
  const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  const Quat rot = Quat::lookRotation(dir, up);
  const Mat4 view = Mat4::trs(centre - dir * 150.0f, rot, Vec3::one()).inverse();
  // Snap the centre to whole shadow texels so the shadow edges do not crawl as the camera moves.
  const float texel = 2.0f * radius / static_cast<float>(size);
  const Vec3 c = view.transformPoint(centre);
  const Vec3 snap{std::round(c.x / texel) * texel - c.x, std::round(c.y / texel) * texel - c.y, 0};
  const Mat4 lightVp = Mat4::orthographic(-radius, radius, -radius, radius, 1.0f, 320.0f) * Mat4::translation(snap) * view;

  gl.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  gl.Viewport(0, 0, size, size);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_BLEND);
  // Only the faces turned away from the sun: closed shapes shadow the same, half the area is
  // rasterised, and lit faces cannot shadow themselves.
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_FRONT);
  gl.ClearDepth(1.0);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(1.0f, 2.0f);
  gl.UseProgram(program_);
  gl.UniformMatrix4fv(uLightViewProj_, 1, GL_FALSE, lightVp.data());
  casters_.clear();
  const Material plain;
  for (const MeshDraw& d : f.shadowCasters) {
    const GpuMesh* g = c_.gpuMesh(d.primitive, d.mesh);
    if (!g) continue;
    // Skip casters entirely outside the shadow box (x, y); depth is kept so tall casters still shade.
    const Mat4 m = lightVp * d.world;
    const Vec3 cc = m.transformPoint((g->boundsMin + g->boundsMax) * 0.5f);
    const float r = sphereRadius(m, g->boundsMin, g->boundsMax);
    if (cc.x - r > 1.0f || cc.x + r < -1.0f || cc.y - r > 1.0f || cc.y + r < -1.0f) continue;
    casters_.push_back({g, 0, &plain, d.world, Color::white(), 0});
  }
  // Every caster in one draw: the depth pass needs no material.
  c_.buildWorldGeometry(casters_);
  c_.drawWorldItems(0, casters_.size());
  casters_.clear();
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.CullFace(GL_BACK);
  return lightVp;
}

}  // namespace sf::gl

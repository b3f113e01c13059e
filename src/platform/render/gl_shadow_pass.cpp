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

void ShadowPass::makeTarget(RenderTarget& t, int size) {
  Functions& gl = c_.gl;
  if (t.fbo && t.width == size) return;
  if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
  if (t.color) gl.DeleteTextures(1, &t.color);
  t = {};
  valid_ = false;
  t.width = t.height = size;
  gl.GenFramebuffers(1, &t.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.GenTextures(1, &t.color);  // the depth texture
  gl.BindTexture(GL_TEXTURE_2D, t.color);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.color, 0);
  const GLenum none = GL_NONE;
  gl.DrawBuffers(1, &none);
  gl.ReadBuffer(GL_NONE);
  c_.checkFramebuffer("shadow map");
}

namespace {

std::uint64_t fnv(std::uint64_t h, const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

constexpr std::uint64_t kFnvStart = 1469598103934665603ull;

}  // namespace

void ShadowPass::drawCasters(const RenderTarget& t, const std::vector<DrawItem>& casters, const Mat4& lightVp) {
  Functions& gl = c_.gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.Viewport(0, 0, t.width, t.height);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_BLEND);
  gl.ClearDepth(1.0);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  if (casters.empty()) return;
  // Only the faces turned away from the sun: closed shapes shadow the same, half the area is
  // rasterised, and lit faces cannot shadow themselves.
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_FRONT);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(1.0f, 2.0f);
  gl.UseProgram(program_);
  gl.UniformMatrix4fv(uLightViewProj_, 1, GL_FALSE, lightVp.data());
  // Every caster in one draw: the depth pass needs no material.
  c_.buildWorldGeometry(casters);
  c_.drawWorldItems(0, casters.size());
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.CullFace(GL_BACK);
}

Mat4 ShadowPass::render(const RenderFrame& f, const LightDraw& sun, int size) {
  makeTarget(target_, size);
  const CameraView& cam = f.cameras.front();
  const float radius = 42.0f;
  const Vec3 centre = cam.position + cam.forward * (radius * 0.6f);
  const Vec3 dir = sun.direction.normalized().sqrMagnitude() > 0 ? sun.direction.normalized() : Vec3{0, -1, 0};
  const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  const Quat rot = Quat::lookRotation(dir, up);
  // Snap the centre, in the sun's axes, to a grid of whole shadow texels (1/32 of the box): the
  // shadow edges do not crawl as the camera moves, and a still scene keeps its map while the
  // camera moves within a step.
  const float step = 2.0f * radius / 32.0f;
  Vec3 lc = Quat::inverse(rot) * centre;
  lc = {std::round(lc.x / step) * step, std::round(lc.y / step) * step, std::round(lc.z / step) * step};
  const Vec3 snapped = rot * lc;
  const Mat4 view = Mat4::trs(snapped - dir * 150.0f, rot, Vec3::one()).inverse();
  const Mat4 lightVp = Mat4::orthographic(-radius, radius, -radius, radius, 1.0f, 320.0f) * view;

  // The casters in the box.
  casters_.clear();
  const Material plain;
  std::uint64_t sig = fnv(kFnvStart, lightVp.data(), sizeof(float) * 16);
  for (const MeshDraw& d : f.shadowCasters) {
    const GpuMesh* g = c_.gpuMesh(d.primitive, d.mesh);
    if (!g) continue;
    // Skip casters entirely outside the shadow box (x, y); depth is kept so tall casters still shade.
    const Mat4 m = lightVp * d.world;
    const Vec3 cc = m.transformPoint((g->boundsMin + g->boundsMax) * 0.5f);
    const float r = sphereRadius(m, g->boundsMin, g->boundsMax);
    if (cc.x - r > 1.0f || cc.x + r < -1.0f || cc.y - r > 1.0f || cc.y + r < -1.0f) continue;
    sig = fnv(sig, &g, sizeof g);
    sig = fnv(sig, &g->revision, sizeof g->revision);
    sig = fnv(sig, d.world.data(), sizeof(float) * 16);
    casters_.push_back({g, 0, &plain, d.world, Color::white(), 0});
  }
  // Nothing moved (same box, the same casters where they were): the map drawn last time holds.
  if (!(valid_ && sig == signature_)) {
    drawCasters(target_, casters_, lightVp);
    signature_ = sig;
    valid_ = true;
  }
  casters_.clear();
  return lightVp;
}

}  // namespace sf::gl

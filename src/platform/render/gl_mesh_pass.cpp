// Lit meshes: the camera's opaque meshes and mesh particles in CPU-built batches, drawn near to
// far with the mesh shader variant each batch needs, and its transparent meshes one by one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "platform/core/log.h"
#include "platform/render/gl_passes.h"

namespace sf::gl {

namespace {

bool sameBatch(const DrawItem& a, const DrawItem& b) {
  const Material& x = *a.material;
  const Material& y = *b.material;
  return a.mesh == b.mesh && a.texture == b.texture && x.uvMode == y.uvMode && x.tiling == y.tiling &&
         x.offset == y.offset && x.scroll == y.scroll && x.unlit == y.unlit && x.doubleSided == y.doubleSided &&
         x.specular == y.specular && x.blend == y.blend && a.lights == b.lights && a.receiveShadows == b.receiveShadows;
}

bool batchOrder(const DrawItem& a, const DrawItem& b) {
  if (a.mesh != b.mesh) return a.mesh < b.mesh;
  if (a.texture != b.texture) return a.texture < b.texture;
  const Material& x = *a.material;
  const Material& y = *b.material;
  auto key = [](const Material& m) {
    return std::make_tuple(static_cast<int>(m.uvMode), m.tiling.x, m.tiling.y, m.offset.x, m.offset.y, m.scroll.x,
                           m.scroll.y, m.unlit, m.doubleSided, m.specular, static_cast<int>(m.blend));
  };
  if (key(x) != key(y)) return key(x) < key(y);
  if (a.lights != b.lights) return a.lights < b.lights;
  if (a.receiveShadows != b.receiveShadows) return a.receiveShadows;
  return a.distance < b.distance;
}

// World-space bounds of a transformed box: centre and half extents.
void worldBounds(const Mat4& m, Vec3 mn, Vec3 mx, Vec3& centre, Vec3& half) {
  const Vec3 c = (mn + mx) * 0.5f, e = (mx - mn) * 0.5f;
  centre = m.transformPoint(c);
  for (int r = 0; r < 3; ++r)
    half[r] = std::fabs(m.m[0][r]) * e.x + std::fabs(m.m[1][r]) * e.y + std::fabs(m.m[2][r]) * e.z;
}

// The lights among the camera's that reach a box, at most kMaxLocalLights of the highest priority.
std::uint32_t lightMask(const CameraState& cs, Vec3 centre, Vec3 half) {
  std::uint32_t mask = 0;
  int n = 0;
  for (std::size_t i = 0; i < cs.lights.size() && n < kMaxLocalLights; ++i) {
    const LightDraw& l = *cs.lights[i];
    const Vec3 d = l.position - centre;
    const Vec3 out{std::max(0.0f, std::fabs(d.x) - half.x), std::max(0.0f, std::fabs(d.y) - half.y),
                   std::max(0.0f, std::fabs(d.z) - half.z)};
    if (out.sqrMagnitude() >= l.range * l.range) continue;
    mask |= 1u << i;
    ++n;
  }
  return mask;
}

}  // namespace

bool MeshPass::init(std::string* error) { return program({kMaxLocalLights, true, false, true, true, 2}, error) != nullptr; }

void MeshPass::release() {
  for (Program& p : programs_) {
    if (p.program) c_.gl.DeleteProgram(p.program);
    p = {};
  }
}

MeshPass::Program* MeshPass::program(const MeshVariant& v, std::string* error) {
  Program& p = programs_[static_cast<std::size_t>(meshVariantIndex(v))];
  if (p.program) return &p;
  if (p.failed) return nullptr;
  std::string why;
  p.program = c_.compile(Shader::Mesh, &why, meshVariantDefines(v));
  if (!p.program) {
    p.failed = true;
    c_.log.error("renderer: " + why);
    if (error) *error = why;
    return nullptr;
  }
  const GLuint m = p.program;
  auto loc = [&](const char* name) { return c_.loc(m, name); };
  p.u = {loc("uViewProj"), loc("uShadowMat"), loc("uTex"),        loc("uTiling"),     loc("uScroll"),
         loc("uTime"),     loc("uSpecular"),  loc("uCamPos"),     loc("uAmbient"),    loc("uSunDir"),
         loc("uSunColor"), loc("uLightPos"),  loc("uLightColor"), loc("uLightDir"),   loc("uShadowMap"),
         loc("uFogColor"), loc("uFog")};
  return &p;
}

void MeshPass::addItem(const GpuMesh* g, const Material& m, const Mat4& world, Color color, bool receiveShadows) {
  if (!g) return;
  Vec3 centre, half;
  worldBounds(world, g->boundsMin, g->boundsMax, centre, half);
  const std::uint32_t mask = m.unlit ? 0 : lightMask(*cs_, centre, half);
  // By centre, also for opaque batches: by the bounds' nearest point the floor under the camera
  // goes first and 13 % more fragments pass the depth test (samples-passed query, showcase).
  const float distance = (centre - cs_->cam->position).sqrMagnitude();
  items_.push_back({g, c_.materialTexture(m), &m, world, color, distance, mask, receiveShadows});
}

void MeshPass::prepare(const CameraState& cs, const SunState& sun) {
  cs_ = &cs;
  sun_ = sun;
  const CameraView& cam = *cs.cam;
  // Opaque meshes and mesh particles in batches, then the transparent meshes one by one; all
  // of it goes up as one world-space buffer.
  items_.clear();
  for (const MeshDraw& d : cam.meshes) {
    if (d.material->blend != BlendMode::Opaque) continue;
    addItem(c_.gpuMesh(d.primitive, d.mesh), *d.material, d.world, d.material->color, d.receiveShadows);
  }
  for (const ParticleBatch& b : cam.particles) {
    if (b.renderMode != ParticleRenderMode::Mesh) continue;
    const GpuMesh* g = c_.gpuMesh(b.meshShape, nullptr);
    for (const Particle& p : b.particles)
      addItem(g, b.material, Mat4::trs(p.position, Quat::angleAxis(p.rotation, p.spinAxis), b.meshScale), p.color, true);
  }
  std::sort(items_.begin(), items_.end(), batchOrder);
  // Batches near to far, so the rasteriser's early depth test skips hidden fragments (a
  // software renderer pays for every shaded fragment).
  batches_.clear();
  for (std::size_t k = 0; k < items_.size();) {
    std::size_t e = k + 1;
    float nearest = items_[k].distance;
    while (e < items_.size() && sameBatch(items_[k], items_[e])) nearest = std::min(nearest, items_[e++].distance);
    batches_.push_back({k, e - k, nearest});
    k = e;
  }
  std::sort(batches_.begin(), batches_.end(), [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
  opaqueCount_ = items_.size();
  for (const MeshDraw& d : cam.meshes) {
    if (d.material->blend == BlendMode::Opaque) continue;
    addItem(c_.gpuMesh(d.primitive, d.mesh), *d.material, d.world, d.material->color, d.receiveShadows);
  }
  c_.buildWorldGeometry(items_);
  begin();
}

void MeshPass::drawOpaque() {
  for (const Batch& b : batches_) drawBatch(b.first, b.count);
}

void MeshPass::drawTransparent(std::size_t i, bool resume) {
  if (resume) begin();
  const std::size_t k = opaqueCount_ + i;
  c_.setBlend(items_[k].material->blend);
  drawBatch(k, 1);
}

// Starts a run of mesh draws; each variant picks the pass's uniforms up when first used in it.
void MeshPass::begin() {
  ++serial_;
  Functions& gl = c_.gl;
  gl.ActiveTexture(GL_TEXTURE1);
  gl.BindTexture(GL_TEXTURE_2D, sun_.shadows ? sun_.shadowMap : 0);
  gl.ActiveTexture(GL_TEXTURE0);
}

void MeshPass::setPassUniforms(const Program& p) {
  Functions& gl = c_.gl;
  const CameraState& cs = *cs_;
  const RenderFrame& f = *cs.frame;
  const Uniforms& u = p.u;
  gl.UniformMatrix4fv(u.viewProj, 1, GL_FALSE, cs.viewProj.data());
  gl.UniformMatrix4fv(u.shadowMat, 1, GL_FALSE, sun_.shadowMat.data());
  gl.Uniform3f(u.camPos, cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
  const Color& a = f.look.ambientColor;
  gl.Uniform3f(u.ambient, a.r * a.r, a.g * a.g, a.b * a.b);
  if (const LightDraw* sun = sun_.sun) {
    const Vec3 d = sun->direction.normalized();
    const Color c = sun->color;
    gl.Uniform3f(u.sunDir, d.x, d.y, d.z);
    gl.Uniform3f(u.sunColor, c.r * c.r * sun->intensity, c.g * c.g * sun->intensity, c.b * c.b * sun->intensity);
  } else {
    gl.Uniform3f(u.sunDir, 0, -1, 0);
    gl.Uniform3f(u.sunColor, 0, 0, 0);
  }
  gl.Uniform1i(u.tex, 0);
  gl.Uniform1i(u.shadowMap, 1);
  gl.Uniform1f(u.time, f.time);
  gl.Uniform4f(u.fogColor, f.look.fogColor.r, f.look.fogColor.g, f.look.fogColor.b, 1.0f);
  gl.Uniform3f(u.fog, f.look.fogStart, f.look.fogEnd, f.look.fogDensity);
}

void MeshPass::uploadLights(Program& p, std::uint32_t mask) {
  const CameraState& cs = *cs_;
  float pos[4 * kMaxLocalLights] = {}, col[4 * kMaxLocalLights] = {}, dir[4 * kMaxLocalLights] = {};
  int n = 0;
  for (std::size_t i = 0; i < cs.lights.size() && n < kMaxLocalLights; ++i) {
    if (!(mask & (1u << i))) continue;
    const LightDraw& l = *cs.lights[i];
    float* q = pos + 4 * n;
    float* c = col + 4 * n;
    float* d = dir + 4 * n;
    q[0] = l.position.x;
    q[1] = l.position.y;
    q[2] = l.position.z;
    q[3] = l.range;
    c[0] = l.color.r * l.color.r * l.intensity;
    c[1] = l.color.g * l.color.g * l.intensity;
    c[2] = l.color.b * l.color.b * l.intensity;
    const Vec3 fd = l.direction.normalized();
    d[0] = fd.x;
    d[1] = fd.y;
    d[2] = fd.z;
    // A point light's cone edge of -2 lies below any cosine: the shader's cone factor is 1.
    d[3] = l.type == LightType::Spot ? std::cos(clampf(l.spotAngle, 1, 179) * 0.5f * mathf::kDeg2Rad) : -2.0f;
    ++n;
  }
  if (n > 0) {
    c_.gl.Uniform4fv(p.u.lightPos, n, pos);
    c_.gl.Uniform4fv(p.u.lightColor, n, col);
    c_.gl.Uniform4fv(p.u.lightDir, n, dir);
  }
  p.lights = mask;
}

// Draws items_[first, first + count), which share a batch and lie next to each other in the
// world geometry, with the variant that computes only what the batch needs.
void MeshPass::drawBatch(std::size_t first, std::size_t count) {
  Functions& gl = c_.gl;
  const DrawItem& it = items_[first];
  const Material& mat = *it.material;
  const SceneLook& look = cs_->frame->look;
  MeshVariant v;
  v.unlit = mat.unlit;
  v.lights = mat.unlit ? 0 : std::min(std::popcount(it.lights), kMaxLocalLights);
  v.shadows = sun_.shadows && !mat.unlit && it.receiveShadows;
  v.specular = !mat.unlit && mat.specular > 0;
  // A plain colour samples the white texel: the variant without the texture draws the same.
  v.textured = it.texture != c_.whiteTexture;
  v.worldUv = v.textured && mat.uvMode == UvMode::World;
  v.fog = look.fog ? (look.fogMode == FogMode::Linear ? 1 : 2) : 0;
  Program* p = program(v);
  if (!p) return;
  gl.UseProgram(p->program);
  if (p->pass != serial_) {
    setPassUniforms(*p);
    p->pass = serial_;
    p->lights = ~0u;
  }
  if (v.lights > 0 && it.lights != p->lights) uploadLights(*p, it.lights);
  gl.Uniform4f(p->u.tiling, mat.tiling.x, mat.tiling.y, mat.offset.x, mat.offset.y);
  gl.Uniform2f(p->u.scroll, mat.scroll.x, mat.scroll.y);
  gl.Uniform1f(p->u.specular, clampf(mat.specular, 0, 1));
  gl.BindTexture(GL_TEXTURE_2D, it.texture);
  if (mat.doubleSided) gl.Disable(GL_CULL_FACE);
  else gl.Enable(GL_CULL_FACE);
  c_.drawWorldItems(first, count);
}

}  // namespace sf::gl

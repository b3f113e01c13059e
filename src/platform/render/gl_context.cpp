/*
 * Holds the GL objects the passes share and turns frame data into draws. Setup comes first, since
 * init loads the function table through which the rest calls GL. Textures, meshes and targets are
 * then made on demand, keyed by source object and revision, and sweepCaches drops those whose
 * source has died. For a batch, gpuMesh supplies CPU triangles, buildWorldGeometry merges them
 * into one vertex and one index buffer, and drawWorldItems or drawWorldRange draws slices of it.
 * Those slices refer to the latest build, so each new build ends the use of the older ranges.
 */
#include "platform/render/gl_context.h"

#include <algorithm>
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/log.h"

namespace sf::gl {

// The upper bound is applied last, so if lo exceeds hi the result is hi, where std::clamp would be
// undefined.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

namespace {

// The sign tests come first because a negative size cast to size_t turns huge. The product is
// taken in size_t because int would overflow: 40000 x 40000 x 4 is 6.4 billion bytes. Surplus
// bytes are accepted.
bool validPicture(const Picture& p) {
  return p.width > 0 && p.height > 0 &&
         p.rgba.size() >= static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
}

}  // namespace

// The point and spot lights of a camera's pass: those that reach into the view, nearest to the
// camera first, at most 32 (one bit each in a draw item's light mask).
CameraState cameraState(const RenderFrame& f, const CameraView& cam) {
  // The state keeps pointers to the frame and the camera, and later to entries of f.lights, so
  // both must outlive it and the light list must not be changed meanwhile.
  CameraState cs{&f, &cam, cam.projection * cam.worldToCamera, {}, {}, {}};
  struct Pick {
    float score;
    const LightDraw* l;
  };
  std::vector<Pick> picks;
  const Vec3 eye = cs.cam->position;
  const Vec3 fwd = cs.cam->forward.normalized();
  const float far = cs.cam->farClip;
  for (const LightDraw& l : f.lights) {
    if (l.type == LightType::Directional || l.range <= 0) continue;
    const Vec3 d = l.position - eye;
    const float dist = d.magnitude();
    // Drops a light whose whole sphere lies past the far plane distance: with far 100 and range
    // 10, one at 105 stays (95) and one at 111 goes (101).
    if (dist - l.range > far) continue;
    // Behind the camera and not reaching it: nothing in view is lit.
    if (Vec3::dot(d, fwd) < -l.range) continue;
    // A lower score ranks higher: the distance to the edge of the light's sphere, zero inside it,
    // less half the intensity. A light at 12 with range 4 and intensity 6 scores 8 - 3 = 5 and
    // beats one at 10 with range 4 and intensity 1, which scores 6 - 0.5 = 5.5.
    picks.push_back({std::max(0.0f, dist - l.range) - l.intensity * 0.5f, &l});
  }
  std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.score < b.score; });
  cs.lights.clear();
  // Position in this list is the bit number in DrawItem::lights, a 32-bit mask, so the cap can't
  // grow without widening the mask.
  for (std::size_t i = 0; i < picks.size() && i < 32; ++i) cs.lights.push_back(picks[i].l);
  const Mat4 camToWorld = cam.worldToCamera.inverse();
  // Unit length matters because billboards multiply these axes by their half size; a scaled camera
  // matrix would otherwise resize each particle.
  cs.camRight = camToWorld.transformVector({1, 0, 0}).normalized();
  cs.camUp = camToWorld.transformVector({0, 1, 0}).normalized();
  return cs;
}

// Needs a current GL context. If loading the functions fails, it returns before any GL object is
// made.
bool Context::init(const std::function<void*(const char*)>& getProcAddress, std::string* error) {
  if (!gl.load(getProcAddress, error)) return false;
  const auto str = [&](GLenum e) {
    // GetString may return null, from which a std::string must not be built.
    const GLubyte* s = gl.GetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  description = str(GL_RENDERER) + " / " + str(GL_VERSION);

  // Full-screen triangle.
  const float tri[6] = {-1, -1, 3, -1, -1, 3};
  // The corners (-1,-1), (3,-1) and (-1,3) put the long edge on x + y = 2, which just touches the
  // screen corner (1,1), so one triangle covers the view without a diagonal seam.
  gl.GenVertexArrays(1, &quadVao_);
  gl.BindVertexArray(quadVao_);
  gl.GenBuffers(1, &quadVbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

  gl.GenVertexArrays(1, &worldVao_);
  gl.BindVertexArray(worldVao_);
  gl.GenBuffers(1, &worldVbo_);
  gl.GenBuffers(1, &worldIbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, worldVbo_);
  // The index buffer binding is stored in the vertex array, so it must be made while worldVao_ is
  // bound; buildWorldGeometry relies on getting it back with that array.
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, worldIbo_);
  const GLsizei ws = sizeof(WorldVertex);
  // Location, float count and byte offset of each WorldVertex member; a change to that struct or
  // to the shaders' locations must be matched here.
  const struct {
    GLuint loc;
    GLint n;
    std::size_t off;
  } attrs[] = {{0, 3, offsetof(WorldVertex, position)}, {1, 3, offsetof(WorldVertex, normal)},
               {2, 2, offsetof(WorldVertex, uv)},       {3, 4, offsetof(WorldVertex, color)},
               {4, 3, offsetof(WorldVertex, emission)}};
  for (const auto& a : attrs) {
    gl.EnableVertexAttribArray(a.loc);
    gl.VertexAttribPointer(a.loc, a.n, GL_FLOAT, GL_FALSE, ws, reinterpret_cast<void*>(a.off));
  }
  // Unbinding keeps later index buffer or attribute calls from altering the world vertex array.
  gl.BindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  whiteTexture = makeTexture(1, 1, white, false, false);
  gl.FrontFace(GL_CW);  // meshes wind cross(b - a, c - a) outwards; in this y-up, z-forward view that is clockwise
  gl.CullFace(GL_BACK);
  // Rows are packed without padding; GL's default alignment of 4 would misread or pad rows whose
  // byte length isn't a multiple of 4.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  return true;
}

// The context must still be current. Pattern and look textures are made on first use, so their
// slots may be zero, and cached meshes need no GL call because they live in CPU memory.
void Context::release() {
  for (auto* cache : {&worldTextures_, &uiTextures_})
    for (auto& [k, t] : *cache) gl.DeleteTextures(1, &t.id);
  for (GLuint t : patternTextures_)
    if (t) gl.DeleteTextures(1, &t);
  for (GLuint t : lookTextures_)
    if (t) gl.DeleteTextures(1, &t);
  if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
  for (RenderTarget* t : {&scene, &sceneMs, &composite}) destroyTarget(*t);
  for (GLuint* vao : {&quadVao_, &worldVao_})
    if (*vao) gl.DeleteVertexArrays(1, vao);
  for (GLuint* vbo : {&quadVbo_, &worldVbo_, &worldIbo_})
    if (*vbo) gl.DeleteBuffers(1, vbo);
}

// The caches hold weak references, so they don't keep pictures or meshes alive. Erasing a mesh
// entry invalidates the pointer gpuMesh returned for it, so draw items using that pointer must be
// finished with first.
void Context::sweepCaches() {
  for (auto* cache : {&worldTextures_, &uiTextures_}) {
    for (auto it = cache->begin(); it != cache->end();) {
      if (it->second.ref.expired()) {
        gl.DeleteTextures(1, &it->second.id);
        // erase returns the next entry, which is why the iterator isn't advanced in this branch.
        it = cache->erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto it = customMeshes_.begin(); it != customMeshes_.end();) {
    if (it->second.ref.expired()) {
      it = customMeshes_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------- shader cache ----------

GLuint Context::compile(Shader which, std::string* error, const std::string& defines) {
  // Filled vertex stage first, so when the fragment stage fails, slot 0 holds a shader that must
  // be deleted too.
  GLuint stages[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const bool vertex = i == 0;
    const std::string src = shaderSource(which, vertex, gles, defines);
    const GLuint sh = gl.CreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = src.c_str();
    gl.ShaderSource(sh, 1, &text, nullptr);
    gl.CompileShader(sh);
    GLint ok = 0;
    gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char buf[4096] = {};
      // One byte is held back from the zeroed buffer, so the log text stays terminated even when
      // it is cut short.
      gl.GetShaderInfoLog(sh, sizeof buf - 1, nullptr, buf);
      if (error)
        *error = std::string("shader ") + shaderName(which) + (vertex ? " (vertex)" : " (fragment)") +
                 " does not compile: " + buf;
      gl.DeleteShader(sh);
      if (stages[0]) gl.DeleteShader(stages[0]);
      return 0;
    }
    stages[i] = sh;
  }
  const GLuint prog = gl.CreateProgram();
  gl.AttachShader(prog, stages[0]);
  gl.AttachShader(prog, stages[1]);
  gl.LinkProgram(prog);
  // Detached, the stages are freed now instead of living as long as the program.
  gl.DetachShader(prog, stages[0]);
  gl.DetachShader(prog, stages[1]);
  gl.DeleteShader(stages[0]);
  gl.DeleteShader(stages[1]);
  GLint ok = 0;
  gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
  // The stages are already freed here, so the program is the one object left to delete on failure.
  if (!ok) {
    char buf[4096] = {};
    gl.GetProgramInfoLog(prog, sizeof buf - 1, nullptr, buf);
    if (error) *error = std::string("shader ") + shaderName(which) + " does not link: " + buf;
    gl.DeleteProgram(prog);
    return 0;
  }
  return prog;
}

// ---------- textures ----------

GLuint Context::makeTexture(int w, int h, const std::uint8_t* rgba, bool repeat, bool mipmaps) {
  // Expects tightly packed RGBA rows, and leaves the new texture bound to the active unit. The
  // sampling step must follow the upload, as mipmaps are built from level 0.
  GLuint id = 0;
  gl.GenTextures(1, &id);
  gl.BindTexture(GL_TEXTURE_2D, id);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  setSampling(repeat, mipmaps);
  return id;
}

// Acts on whichever 2D texture is bound, so callers bind first. It is needed even without mipmaps,
// because GL's default minifying filter expects them and the texture would be incomplete for
// sampling.
void Context::setSampling(bool repeat, bool mipmaps) {
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (mipmaps) {
    gl.GenerateMipmap(GL_TEXTURE_2D);
    // Bilinear within the nearest mip level: half the texel reads of trilinear filtering.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  } else {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
}

// World and UI use separate caches because wrapping and filtering belong to the texture object:
// world textures repeat and have mipmaps, UI ones clamp and have none. One picture used in both
// places therefore gets two textures.
GLuint Context::pictureTexture(const PictureRef& pic, bool world) {
  if (!pic || !validPicture(*pic)) return whiteTexture;
  auto& cache = world ? worldTextures_ : uiTextures_;
  GpuTexture& t = cache[pic.get()];
  if (t.id != 0 && t.ref.lock() != pic) {  // the address was reused by another picture
    gl.DeleteTextures(1, &t.id);
    t = {};
  }
  // A fresh entry has id 0 and so uploads whatever its revision. A changed picture is uploaded
  // again under the same id, which also allows for a new size.
  if (t.id == 0 || t.revision != pic->revision) {
    if (t.id == 0) gl.GenTextures(1, &t.id);
    gl.BindTexture(GL_TEXTURE_2D, t.id);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pic->width, pic->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pic->rgba.data());
    setSampling(world, world);
    t.revision = pic->revision;
    t.ref = pic;
  }
  return t.id;
}

GLuint Context::patternTexture(Pattern p) {
  const auto i = static_cast<std::size_t>(p);
  // None and values past the table both give white, so the array is never indexed out of range.
  if (p == Pattern::None || i >= patternTextures_.size()) return whiteTexture;
  // Generated once on first use, then kept until release; sweepCaches doesn't touch it.
  if (!patternTextures_[i]) {
    auto pic = generatePatternPicture(p, 256);
    patternTextures_[i] = makeTexture(pic->width, pic->height, pic->rgba.data(), true, true);
  }
  return patternTextures_[i];
}

GLuint Context::lookTexture(ParticleLook look) {
  const auto i = static_cast<std::size_t>(look);
  if (i >= lookTextures_.size()) return whiteTexture;
  if (!lookTextures_[i]) {
    auto pic = generateParticlePicture(look, 64);
    // Clamped instead of repeated, so filtering at a particle's edge doesn't bleed in texels from
    // the opposite side.
    lookTextures_[i] = makeTexture(pic->width, pic->height, pic->rgba.data(), false, true);
  }
  return lookTextures_[i];
}

GLuint Context::materialTexture(const Material& m) {
  // A set picture wins over the pattern, even a broken one: that gives white and doesn't fall back
  // to the pattern.
  if (m.texture) return pictureTexture(m.texture, true);
  return patternTexture(m.pattern);
}

// ---------- meshes ----------

void Context::uploadMesh(GpuMesh& g, const Mesh& m) {
  g.vertices = m.vertices;
  g.indices = m.indices;
  g.revision = m.revision;
  g.boundsMin = m.boundsMin;
  g.boundsMax = m.boundsMax;
}

// The returned pointer survives later insertions, since unordered_map doesn't move its elements,
// but not the erasure of its entry by sweepCaches.
const GpuMesh* Context::gpuMesh(PrimitiveType type, const MeshRef& custom) {
  if (custom) {
    if (custom->vertices.empty() || custom->indices.empty()) return nullptr;
    // Indices are later shifted by a base into a shared vertex list, so one out of range would
    // reach into another item's vertices. The scan runs on each call, not just on upload.
    for (std::uint32_t i : custom->indices)
      if (i >= custom->vertices.size()) return nullptr;  // a broken mesh draws nothing
    GpuMesh& g = customMeshes_[custom.get()];
    if (!g.vertices.empty() && g.ref.lock() != custom) g.revision = 0;
    if (g.vertices.empty() || g.revision != custom->revision) {
      uploadMesh(g, *custom);
      g.ref = custom;
    }
    return &g;
  }
  const auto i = static_cast<std::size_t>(type);
  if (i >= primitives_.size()) return nullptr;
  GpuMesh& g = primitives_[i];
  // Empty vertices mark a primitive that hasn't been built yet; afterwards it is reused without a
  // revision check.
  if (g.vertices.empty()) uploadMesh(g, buildPrimitive(type));
  return &g;
}

// ---------- targets ----------

void Context::destroyTarget(RenderTarget& t) {
  if (t.fbo) targetsFreed_ = true;
  if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
  // The sample count tells whether color names a renderbuffer or a texture, two separate name
  // spaces in GL, so it must be read before the reset below.
  if (t.samples > 0) {
    if (t.color) gl.DeleteRenderbuffers(1, &t.color);
  } else if (t.color) {
    gl.DeleteTextures(1, &t.color);
  }
  if (t.depth) gl.DeleteRenderbuffers(1, &t.depth);
  t = {};
}

void Context::releaseFreedTargets() {
  if (!targetsFreed_) return;
  // Clearing the flag limits the costly wait and heap trim to calls that follow a real target
  // deletion.
  targetsFreed_ = false;
  // A software renderer's targets live in the process's heap.
  gl.Finish();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void Context::makeColorTarget(RenderTarget& t, int w, int h, bool withDepth) {
  // Freeing the old objects first lets the same call serve for resizing. The reset also leaves
  // samples at 0, which marks color as a texture. The new framebuffer stays bound on return.
  destroyTarget(t);
  t.width = w;
  t.height = h;
  gl.GenFramebuffers(1, &t.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.GenTextures(1, &t.color);
  gl.BindTexture(GL_TEXTURE_2D, t.color);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  setSampling(false, false);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  if (withDepth) {
    gl.GenRenderbuffers(1, &t.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  checkFramebuffer("colour target");
}

void Context::makeMultisampleTarget(RenderTarget& t, int w, int h, int samples) {
  destroyTarget(t);
  GLint maxSamples = 0;
  gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // A request for 8 on a driver limited to 4 gives 4, and 0 gives 1. The inner max keeps the upper
  // bound from falling below 1, which std::clamp doesn't allow.
  samples = std::clamp(samples, 1, std::max(1, static_cast<int>(maxSamples)));
  t.width = w;
  t.height = h;
  t.samples = samples;
  gl.GenFramebuffers(1, &t.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.GenRenderbuffers(1, &t.color);
  gl.BindRenderbuffer(GL_RENDERBUFFER, t.color);
  gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  gl.GenRenderbuffers(1, &t.depth);
  gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
  // Depth must use the same sample count as colour, or the framebuffer is incomplete.
  gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  checkFramebuffer("multisampled target");
}

// Checks the framebuffer bound at the time, so it must run before another is bound. A failure is
// logged and the caller carries on.
void Context::checkFramebuffer(const char* what) {
  const GLenum st = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (st != GL_FRAMEBUFFER_COMPLETE) log.error(std::string("renderer: incomplete ") + what + " framebuffer");
}

// ---------- drawing ----------

void Context::setBlend(BlendMode b) {
  switch (b) {
    case BlendMode::Opaque: gl.Disable(GL_BLEND); break;
    case BlendMode::AlphaBlend:
      gl.Enable(GL_BLEND);
      // Alpha has its own factors so coverage builds up: 0.5 over 0.5 gives 0.5 + 0.5 x 0.5 =
      // 0.75, where the colour factors would give 0.5.
      gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Additive:
      gl.Enable(GL_BLEND);
      // Adds light to the colour and leaves the target's alpha as it was.
      gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
  }
}

void Context::streamBuffer(GLenum target, std::size_t& capacity, const void* data, std::size_t bytes) {
  if (bytes > capacity) {
    // Grows by at least half to avoid reallocating at each small increase: from 1000 bytes, a need
    // of 1100 gives 1500 and a need of 2000 gives 2000. The capacity passed in must belong to the
    // buffer that is bound.
    capacity = std::max(bytes, capacity + capacity / 2);
    gl.BufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// The caller sets the program and state. The triangle winds counter-clockwise, a back face under
// the GL_CW setting, so face culling must be off.
void Context::drawFullscreen() {
  gl.BindVertexArray(quadVao_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls;
}

// Each item's mesh and material must be non-null. itemRanges_ gets one entry per item, in the same
// order, which is what lets drawWorldItems take item positions.
void Context::buildWorldGeometry(const std::vector<DrawItem>& items) {
  worldVertices_.clear();
  worldIndices_.clear();
  itemRanges_.clear();
  for (const DrawItem& it : items) {
    const GpuMesh& g = *it.mesh;
    const std::uint32_t base = static_cast<std::uint32_t>(worldVertices_.size());
    const Mat4& m = it.world;
    // The inverse transpose keeps normals perpendicular under uneven scale: with x doubled,
    // (1,1,0) becomes (0.5,1,0). The result isn't normalized here.
    const Mat4 nm = m.inverse().transposed();
    const Color e = it.material->emission;
    for (const MeshVertex& v : g.vertices) {
      const Vec3& p = v.position;
      const Vec3& n = v.normal;
      WorldVertex w;
      // The first index of m is the column, so m[3] holds the translation; the normals below leave
      // it out because they are directions.
      w.position[0] = m.m[0][0] * p.x + m.m[1][0] * p.y + m.m[2][0] * p.z + m.m[3][0];
      w.position[1] = m.m[0][1] * p.x + m.m[1][1] * p.y + m.m[2][1] * p.z + m.m[3][1];
      w.position[2] = m.m[0][2] * p.x + m.m[1][2] * p.y + m.m[2][2] * p.z + m.m[3][2];
      w.normal[0] = nm.m[0][0] * n.x + nm.m[1][0] * n.y + nm.m[2][0] * n.z;
      w.normal[1] = nm.m[0][1] * n.x + nm.m[1][1] * n.y + nm.m[2][1] * n.z;
      w.normal[2] = nm.m[0][2] * n.x + nm.m[1][2] * n.y + nm.m[2][2] * n.z;
      w.uv[0] = v.uv.x;
      w.uv[1] = v.uv.y;
      w.color[0] = it.color.r;
      w.color[1] = it.color.g;
      w.color[2] = it.color.b;
      w.color[3] = it.color.a;
      w.emission[0] = e.r;
      w.emission[1] = e.g;
      w.emission[2] = e.b;
      worldVertices_.push_back(w);
    }
    const std::size_t first = worldIndices_.size();
    // Makes indices relative to the shared vertex list: after an item of 24 vertices, index 5 of
    // the next becomes 29.
    for (std::uint32_t i : g.indices) worldIndices_.push_back(base + i);
    itemRanges_.push_back({first, g.indices.size()});
  }
  // Brings the index buffer binding with it; the vertex buffer isn't part of that state and is
  // bound separately.
  gl.BindVertexArray(worldVao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, worldVbo_);
  streamBuffer(GL_ARRAY_BUFFER, worldVboCapacity_, worldVertices_.data(), worldVertices_.size() * sizeof(WorldVertex));
  streamBuffer(GL_ELEMENT_ARRAY_BUFFER, worldIboCapacity_, worldIndices_.data(),
               worldIndices_.size() * sizeof(std::uint32_t));
}

void Context::drawWorldItems(std::size_t first, std::size_t count) {
  if (count == 0) return;
  // Ranges of neighbouring items touch, so one draw spans them: {0, 36} and {36, 6} give indices 0
  // to 42. The items must share texture and material, and first + count must stay within the last
  // build.
  const std::size_t begin = itemRanges_[first].first;
  const std::size_t end = itemRanges_[first + count - 1].first + itemRanges_[first + count - 1].second;
  drawWorldRange(begin, end - begin);
}

void Context::drawWorldRange(std::size_t firstIndex, std::size_t count) {
  if (count == 0) return;
  // GL takes the start as a byte offset into the bound index buffer, so index 36 becomes 144.
  // Program, texture and blending are the caller's to set.
  gl.BindVertexArray(worldVao_);
  gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                  reinterpret_cast<void*>(firstIndex * sizeof(std::uint32_t)));
  ++drawCalls;
}

}  // namespace sf::gl

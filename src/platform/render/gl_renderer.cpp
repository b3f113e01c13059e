#include "platform/render/gl_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/render/gl_functions.h"
#include "platform/render/gl_shaders.h"

namespace sf {

namespace {

static_assert(sizeof(draw::Vertex) == 8 * sizeof(float), "draw list vertices are read as 8 packed floats");

struct EffectVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

// A mesh's triangles kept on the CPU: batches are transformed into world space each frame, which
// costs less than one draw (or instance) per object on a software rasteriser.
struct GpuMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  unsigned revision = 0;
  std::weak_ptr<const Mesh> ref;
  Vec3 boundsMin, boundsMax;
};

// A vertex of a world-space batch (attribute locations 0-4 of the mesh and depth shaders).
struct WorldVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float color[4];
  float emission[3];
};

struct GpuTexture {
  GLuint id = 0;
  unsigned revision = 0;
  std::weak_ptr<const Picture> ref;
};

struct RenderTarget {
  GLuint fbo = 0, color = 0, depth = 0;  // color: texture, or renderbuffer when multisampled
  int width = 0, height = 0;
  int samples = 0;
};

struct MeshUniforms {
  GLint viewProj, shadowMat, tex, tiling, scroll, time, specular, camPos, ambient, sunDir, sunColor, lightPos, lightColor,
      lightDir, shadowMap, fogColor, fog;
};

// One compiled variant of the mesh shader, made on first use. Uniforms are per program, so each
// remembers the mesh pass and the light set it was last given.
struct MeshProgram {
  GLuint program = 0;
  bool failed = false;
  MeshUniforms u{};
  unsigned pass = 0;
  std::uint32_t lights = ~0u;
};

// One mesh drawn with one material: consecutive items that match share a draw.
struct DrawItem {
  const GpuMesh* mesh;
  GLuint texture;
  const Material* material;
  Mat4 world;
  Color color;
  float distance;            // squared, from the camera
  std::uint32_t lights = 0;  // bit i: the camera's light i reaches this item
};

bool sameBatch(const DrawItem& a, const DrawItem& b) {
  const Material& x = *a.material;
  const Material& y = *b.material;
  return a.mesh == b.mesh && a.texture == b.texture && x.uvMode == y.uvMode && x.tiling == y.tiling &&
         x.offset == y.offset && x.scroll == y.scroll && x.unlit == y.unlit && x.doubleSided == y.doubleSided &&
         x.specular == y.specular && x.blend == y.blend && a.lights == b.lights;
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
  return a.distance < b.distance;
}

struct EffectUniforms {
  GLint viewProj, tex, camPos, fogColor, fog, fogMode, additive;
};

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// World-space bounds of a transformed box: centre and half extents.
void worldBounds(const Mat4& m, Vec3 mn, Vec3 mx, Vec3& centre, Vec3& half) {
  const Vec3 c = (mn + mx) * 0.5f, e = (mx - mn) * 0.5f;
  centre = m.transformPoint(c);
  for (int r = 0; r < 3; ++r)
    half[r] = std::fabs(m.m[0][r]) * e.x + std::fabs(m.m[1][r]) * e.y + std::fabs(m.m[2][r]) * e.z;
}

float sphereRadius(const Mat4& world, Vec3 mn, Vec3 mx) {
  const Vec3 ax = world.transformVector({1, 0, 0}), ay = world.transformVector({0, 1, 0}),
             az = world.transformVector({0, 0, 1});
  const float s = std::max({ax.magnitude(), ay.magnitude(), az.magnitude()});
  return (mx - mn).magnitude() * 0.5f * s;
}

}  // namespace

struct GlRenderer::Impl {
  GlSurface surface;
  Log& log;
  gl::Functions gl;
  std::string description;
  int drawCalls = 0;

  GLuint depthProgram = 0, skyProgram = 0, effectProgram = 0, postProgram = 0, blendProgram = 0,
         overlayProgram = 0;
  std::array<MeshProgram, gl::kMeshVariants> meshPrograms{};
  struct CameraState;
  // The mesh pass the variants are set up for (bumped by beginMeshPass).
  struct MeshPass {
    const CameraState* cs = nullptr;
    const LightDraw* sun = nullptr;
    bool shadows = false;
    Mat4 shadowMat;
    unsigned serial = 0;
  } meshPass;
  EffectUniforms eu{};

  std::array<GpuMesh, 6> primitives{};
  std::unordered_map<const Mesh*, GpuMesh> customMeshes;
  std::unordered_map<const Picture*, GpuTexture> worldTextures, uiTextures;
  std::array<GLuint, 11> patternTextures{};
  std::array<GLuint, 5> lookTextures{};
  GLuint whiteTexture = 0;

  GLuint quadVao = 0, quadVbo = 0;
  GLuint effectVao = 0, effectVbo = 0;
  GLuint overlayVao = 0, overlayVbo = 0;
  GLuint worldVao = 0, worldVbo = 0, worldIbo = 0;
  std::vector<EffectVertex> effectScratch;
  std::vector<DrawItem> items;
  std::vector<WorldVertex> worldVertices;
  std::vector<std::uint32_t> worldIndices;
  std::vector<std::pair<std::size_t, std::size_t>> itemRanges;  // per item: first index, index count

  RenderTarget scene, sceneMs, composite;
  std::array<RenderTarget, 2> history;
  int historyCurrent = 0;
  bool historyValid = false;
  RenderTarget shadow;
  int shadowSize = 2048;

  int logicalW = 1000, logicalH = 562;
  long long frames = 0;

  Impl(GlSurface s, Log& l) : surface(std::move(s)), log(l) {}

  // ---------- setup ----------

  GLuint compile(gl::Shader which, std::string* error, const std::string& defines = {}) {
    GLuint stages[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const bool vertex = i == 0;
      const std::string src = gl::shaderSource(which, vertex, surface.gles, defines);
      const GLuint sh = gl.CreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
      const char* text = src.c_str();
      gl.ShaderSource(sh, 1, &text, nullptr);
      gl.CompileShader(sh);
      GLint ok = 0;
      gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
      if (!ok) {
        char buf[4096] = {};
        gl.GetShaderInfoLog(sh, sizeof buf - 1, nullptr, buf);
        if (error)
          *error = std::string("shader ") + gl::shaderName(which) + (vertex ? " (vertex)" : " (fragment)") +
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
    gl.DeleteShader(stages[0]);
    gl.DeleteShader(stages[1]);
    GLint ok = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[4096] = {};
      gl.GetProgramInfoLog(prog, sizeof buf - 1, nullptr, buf);
      if (error) *error = std::string("shader ") + gl::shaderName(which) + " does not link: " + buf;
      gl.DeleteProgram(prog);
      return 0;
    }
    return prog;
  }

  GLint loc(GLuint prog, const char* name) { return gl.GetUniformLocation(prog, name); }

  // The mesh shader variant, compiled on first use; null (logged once) if it does not build.
  MeshProgram* meshProgram(const gl::MeshVariant& v, std::string* error = nullptr) {
    MeshProgram& p = meshPrograms[static_cast<std::size_t>(gl::meshVariantIndex(v))];
    if (p.program) return &p;
    if (p.failed) return nullptr;
    std::string why;
    p.program = compile(gl::Shader::Mesh, &why, gl::meshVariantDefines(v));
    if (!p.program) {
      p.failed = true;
      log.error("renderer: " + why);
      if (error) *error = why;
      return nullptr;
    }
    const GLuint m = p.program;
    p.u = {loc(m, "uViewProj"), loc(m, "uShadowMat"), loc(m, "uTex"),       loc(m, "uTiling"),
           loc(m, "uScroll"),   loc(m, "uTime"),      loc(m, "uSpecular"),  loc(m, "uCamPos"),
           loc(m, "uAmbient"),  loc(m, "uSunDir"),    loc(m, "uSunColor"),  loc(m, "uLightPos"),
           loc(m, "uLightColor"), loc(m, "uLightDir"), loc(m, "uShadowMap"), loc(m, "uFogColor"),
           loc(m, "uFog")};
    return &p;
  }

  bool init(std::string* error) {
    if (!gl.load(surface.getProcAddress, error)) return false;
    const auto str = [&](GLenum e) {
      const GLubyte* s = gl.GetString(e);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    description = str(GL_RENDERER) + " / " + str(GL_VERSION);
    struct {
      gl::Shader which;
      GLuint* out;
    } programs[] = {{gl::Shader::Depth, &depthProgram},
                    {gl::Shader::Sky, &skyProgram},         {gl::Shader::Effect, &effectProgram},
                    {gl::Shader::Post, &postProgram},       {gl::Shader::Blend, &blendProgram},
                    {gl::Shader::Overlay, &overlayProgram}};
    for (auto& p : programs) {
      *p.out = compile(p.which, error);
      if (!*p.out) return false;
    }
    // The fullest mesh variant up front: a shader that does not build fails here, not mid-frame.
    if (!meshProgram({gl::kMaxLocalLights, true, false, true, true, 2}, error)) return false;
    const GLuint e = effectProgram;
    eu = {loc(e, "uViewProj"), loc(e, "uTex"),    loc(e, "uCamPos"),  loc(e, "uFogColor"),
          loc(e, "uFog"),      loc(e, "uFogMode"), loc(e, "uAdditive")};

    // Full-screen triangle.
    const float tri[6] = {-1, -1, 3, -1, -1, 3};
    gl.GenVertexArrays(1, &quadVao);
    gl.BindVertexArray(quadVao);
    gl.GenBuffers(1, &quadVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, quadVbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

    gl.GenVertexArrays(1, &effectVao);
    gl.BindVertexArray(effectVao);
    gl.GenBuffers(1, &effectVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, effectVbo);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, x)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, u)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, r)));

    gl.GenVertexArrays(1, &worldVao);
    gl.BindVertexArray(worldVao);
    gl.GenBuffers(1, &worldVbo);
    gl.GenBuffers(1, &worldIbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, worldVbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, worldIbo);
    {
      const GLsizei ws = sizeof(WorldVertex);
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
    }
    gl.GenVertexArrays(1, &overlayVao);
    gl.BindVertexArray(overlayVao);
    gl.GenBuffers(1, &overlayVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    const GLsizei stride = sizeof(draw::Vertex);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, pos)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, uv)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, color)));
    gl.BindVertexArray(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    whiteTexture = makeTexture(1, 1, white, false, false);
    gl.FrontFace(GL_CW);  // meshes wind cross(b - a, c - a) outwards; in this y-up, z-forward view that is clockwise
    gl.CullFace(GL_BACK);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
  }

  GLuint makeTexture(int w, int h, const std::uint8_t* rgba, bool repeat, bool mipmaps) {
    GLuint id = 0;
    gl.GenTextures(1, &id);
    gl.BindTexture(GL_TEXTURE_2D, id);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    setSampling(repeat, mipmaps);
    return id;
  }

  void setSampling(bool repeat, bool mipmaps) {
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

  static bool validPicture(const Picture& p) {
    return p.width > 0 && p.height > 0 &&
           p.rgba.size() >= static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
  }

  // A picture's texture; re-uploaded when its revision changes. Broken pictures draw white.
  GLuint pictureTexture(const PictureRef& pic, bool world) {
    if (!pic || !validPicture(*pic)) return whiteTexture;
    auto& cache = world ? worldTextures : uiTextures;
    GpuTexture& t = cache[pic.get()];
    if (t.id != 0 && t.ref.lock() != pic) {  // the address was reused by another picture
      gl.DeleteTextures(1, &t.id);
      t = {};
    }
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

  GLuint patternTexture(Pattern p) {
    const auto i = static_cast<std::size_t>(p);
    if (p == Pattern::None || i >= patternTextures.size()) return whiteTexture;
    if (!patternTextures[i]) {
      auto pic = generatePatternPicture(p, 256);
      patternTextures[i] = makeTexture(pic->width, pic->height, pic->rgba.data(), true, true);
    }
    return patternTextures[i];
  }

  GLuint lookTexture(ParticleLook look) {
    const auto i = static_cast<std::size_t>(look);
    if (i >= lookTextures.size()) return whiteTexture;
    if (!lookTextures[i]) {
      auto pic = generateParticlePicture(look, 64);
      lookTextures[i] = makeTexture(pic->width, pic->height, pic->rgba.data(), false, true);
    }
    return lookTextures[i];
  }

  GLuint materialTexture(const Material& m) {
    if (m.texture) return pictureTexture(m.texture, true);
    return patternTexture(m.pattern);
  }

  void uploadMesh(GpuMesh& g, const Mesh& m) {
    g.vertices = m.vertices;
    g.indices = m.indices;
    g.revision = m.revision;
    g.boundsMin = m.boundsMin;
    g.boundsMax = m.boundsMax;
  }

  const GpuMesh* gpuMesh(PrimitiveType type, const MeshRef& custom) {
    if (custom) {
      if (custom->vertices.empty() || custom->indices.empty()) return nullptr;
      for (std::uint32_t i : custom->indices)
        if (i >= custom->vertices.size()) return nullptr;  // a broken mesh draws nothing
      GpuMesh& g = customMeshes[custom.get()];
      if (!g.vertices.empty() && g.ref.lock() != custom) g.revision = 0;
      if (g.vertices.empty() || g.revision != custom->revision) {
        uploadMesh(g, *custom);
        g.ref = custom;
      }
      return &g;
    }
    const auto i = static_cast<std::size_t>(type);
    if (i >= primitives.size()) return nullptr;
    GpuMesh& g = primitives[i];
    if (g.vertices.empty()) uploadMesh(g, buildPrimitive(type));
    return &g;
  }

  void sweepCaches() {
    for (auto* cache : {&worldTextures, &uiTextures}) {
      for (auto it = cache->begin(); it != cache->end();) {
        if (it->second.ref.expired()) {
          gl.DeleteTextures(1, &it->second.id);
          it = cache->erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto it = customMeshes.begin(); it != customMeshes.end();) {
      if (it->second.ref.expired()) {
        it = customMeshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---------- targets ----------

  void destroyTarget(RenderTarget& t) {
    if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
    if (t.samples > 0) {
      if (t.color) gl.DeleteRenderbuffers(1, &t.color);
    } else if (t.color) {
      gl.DeleteTextures(1, &t.color);
    }
    if (t.depth) gl.DeleteRenderbuffers(1, &t.depth);
    t = {};
  }

  void makeColorTarget(RenderTarget& t, int w, int h, bool withDepth) {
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

  void makeMultisampleTarget(RenderTarget& t, int w, int h, int samples) {
    destroyTarget(t);
    GLint maxSamples = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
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
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    checkFramebuffer("multisampled target");
  }

  void makeShadowTarget(int size) {
    if (shadow.fbo && shadow.width == size) return;
    if (shadow.fbo) gl.DeleteFramebuffers(1, &shadow.fbo);
    if (shadow.color) gl.DeleteTextures(1, &shadow.color);
    shadow = {};
    shadow.width = shadow.height = size;
    gl.GenFramebuffers(1, &shadow.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
    gl.GenTextures(1, &shadow.color);  // the depth texture
    gl.BindTexture(GL_TEXTURE_2D, shadow.color);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow.color, 0);
    const GLenum none = GL_NONE;
    gl.DrawBuffers(1, &none);
    gl.ReadBuffer(GL_NONE);
    checkFramebuffer("shadow map");
  }

  void checkFramebuffer(const char* what) {
    const GLenum st = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (st != GL_FRAMEBUFFER_COMPLETE) log.error(std::string("renderer: incomplete ") + what + " framebuffer");
  }

  void ensureTargets(const RenderFrame& f) {
    const int w = std::max(1, f.renderWidth), h = std::max(1, f.renderHeight);
    const int samples = f.antiAliasing > 1 ? f.antiAliasing : 0;
    const int cw = std::max(1, f.outputWidth), ch = std::max(1, f.outputHeight);
    // The separate 3D view and the blur history are made when first needed (multisampling, a
    // scaled view, motion blur) and kept: a window-sized target is several megabytes.
    const bool blur = f.motionBlur > 0.001f;
    if ((samples > 0 || blur || w != cw || h != ch) && (scene.width != w || scene.height != h))
      makeColorTarget(scene, w, h, true);
    if (blur && (history[0].width != w || history[0].height != h)) {
      makeColorTarget(history[0], w, h, false);
      makeColorTarget(history[1], w, h, false);
      historyValid = false;
    }
    if (samples == 0 && sceneMs.fbo) destroyTarget(sceneMs);
    if (samples > 0 && (sceneMs.width != w || sceneMs.height != h || sceneMs.samples == 0 ||
                        (sceneMs.samples != samples && sceneMs.samples < samples)))
      makeMultisampleTarget(sceneMs, w, h, samples);
    // The composite is the picture at the window's pixels; draw lists scale onto it from their
    // logical size.
    logicalW = std::max(1, f.logicalWidth);
    logicalH = std::max(1, f.logicalHeight);
    if (composite.width != cw || composite.height != ch) makeColorTarget(composite, cw, ch, true);
  }

  // ---------- drawing ----------

  void setBlend(BlendMode b) {
    switch (b) {
      case BlendMode::Opaque: gl.Disable(GL_BLEND); break;
      case BlendMode::AlphaBlend:
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case BlendMode::Additive:
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    }
  }

  void drawFullscreen() {
    gl.BindVertexArray(quadVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
  }

  Mat4 renderShadowMap(const RenderFrame& f, const LightDraw& sun) {
    makeShadowTarget(shadowSize);
    const CameraView& cam = f.cameras.front();
    const float radius = 42.0f;
    const Vec3 centre = cam.position + cam.forward * (radius * 0.6f);
    const Vec3 dir = sun.direction.normalized().sqrMagnitude() > 0 ? sun.direction.normalized() : Vec3{0, -1, 0};
    const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    const Quat rot = Quat::lookRotation(dir, up);
    const Mat4 view = Mat4::trs(centre - dir * 150.0f, rot, Vec3::one()).inverse();
    // Snap the centre to whole shadow texels so the shadow edges do not crawl as the camera moves.
    const float texel = 2.0f * radius / static_cast<float>(shadowSize);
    const Vec3 c = view.transformPoint(centre);
    const Vec3 snap{std::round(c.x / texel) * texel - c.x, std::round(c.y / texel) * texel - c.y, 0};
    const Mat4 lightVp = Mat4::orthographic(-radius, radius, -radius, radius, 1.0f, 320.0f) * Mat4::translation(snap) * view;

    gl.BindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
    gl.Viewport(0, 0, shadowSize, shadowSize);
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
    gl.UseProgram(depthProgram);
    gl.UniformMatrix4fv(loc(depthProgram, "uLightViewProj"), 1, GL_FALSE, lightVp.data());
    items.clear();
    const Material plain;
    for (const MeshDraw& d : f.shadowCasters) {
      const GpuMesh* g = gpuMesh(d.primitive, d.mesh);
      if (!g) continue;
      // Skip casters entirely outside the shadow box (x, y); depth is kept so tall casters still shade.
      const Mat4 m = lightVp * d.world;
      const Vec3 cc = m.transformPoint((g->boundsMin + g->boundsMax) * 0.5f);
      const float r = sphereRadius(m, g->boundsMin, g->boundsMax);
      if (cc.x - r > 1.0f || cc.x + r < -1.0f || cc.y - r > 1.0f || cc.y + r < -1.0f) continue;
      items.push_back({g, 0, &plain, d.world, Color::white(), 0});
    }
    // Every caster in one draw: the depth pass needs no material.
    buildWorldGeometry();
    if (!worldIndices.empty()) drawWorldRange(0, worldIndices.size());
    items.clear();
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.CullFace(GL_BACK);
    return lightVp;
  }

  struct CameraState {
    const RenderFrame* frame;
    const CameraView* cam;
    Mat4 viewProj;
    Vec3 camRight, camUp;
    std::vector<const LightDraw*> lights;  // point and spot lights that may show, by priority
  };

  void setFogUniforms(GLint color, GLint params, GLint mode, const SceneLook& look) {
    gl.Uniform4f(color, look.fogColor.r, look.fogColor.g, look.fogColor.b, look.fog ? 1.0f : 0.0f);
    gl.Uniform3f(params, look.fogStart, look.fogEnd, look.fogDensity);
    gl.Uniform1i(mode, look.fogMode == FogMode::Linear ? 0 : 1);
  }

  // Transforms every item into world space, in item order, and uploads the result.
  void buildWorldGeometry() {
    worldVertices.clear();
    worldIndices.clear();
    itemRanges.clear();
    for (const DrawItem& it : items) {
      const GpuMesh& g = *it.mesh;
      const std::uint32_t base = static_cast<std::uint32_t>(worldVertices.size());
      const Mat4& m = it.world;
      const Mat4 nm = m.inverse().transposed();
      const Color e = it.material->emission;
      for (const MeshVertex& v : g.vertices) {
        const Vec3& p = v.position;
        const Vec3& n = v.normal;
        WorldVertex w;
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
        worldVertices.push_back(w);
      }
      const std::size_t first = worldIndices.size();
      for (std::uint32_t i : g.indices) worldIndices.push_back(base + i);
      itemRanges.push_back({first, g.indices.size()});
    }
    gl.BindVertexArray(worldVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, worldVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(worldVertices.size() * sizeof(WorldVertex)),
                  worldVertices.data(), GL_STREAM_DRAW);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(worldIndices.size() * sizeof(std::uint32_t)),
                  worldIndices.data(), GL_STREAM_DRAW);
  }

  void drawWorldRange(std::size_t firstIndex, std::size_t count) {
    if (count == 0) return;
    gl.BindVertexArray(worldVao);
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                    reinterpret_cast<void*>(firstIndex * sizeof(std::uint32_t)));
    ++drawCalls;
  }

  // The point and spot lights of a camera's pass: those that reach into the view, nearest to the
  // camera first, at most 32 (one bit each in a draw item's light mask).
  void pickLights(CameraState& cs) {
    const RenderFrame& f = *cs.frame;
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
      if (dist - l.range > far) continue;
      // Behind the camera and not reaching it: nothing in view is lit.
      if (Vec3::dot(d, fwd) < -l.range) continue;
      picks.push_back({std::max(0.0f, dist - l.range) - l.intensity * 0.5f, &l});
    }
    std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.score < b.score; });
    cs.lights.clear();
    for (std::size_t i = 0; i < picks.size() && i < 32; ++i) cs.lights.push_back(picks[i].l);
  }

  // The lights among the camera's that reach a box, at most kMaxLocalLights of the highest priority.
  static std::uint32_t lightMask(const CameraState& cs, Vec3 centre, Vec3 half) {
    std::uint32_t mask = 0;
    int n = 0;
    for (std::size_t i = 0; i < cs.lights.size() && n < gl::kMaxLocalLights; ++i) {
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

  void uploadLights(const CameraState& cs, MeshProgram& p, std::uint32_t mask) {
    float pos[4 * gl::kMaxLocalLights] = {}, col[4 * gl::kMaxLocalLights] = {}, dir[4 * gl::kMaxLocalLights] = {};
    int n = 0;
    for (std::size_t i = 0; i < cs.lights.size() && n < gl::kMaxLocalLights; ++i) {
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
      gl.Uniform4fv(p.u.lightPos, n, pos);
      gl.Uniform4fv(p.u.lightColor, n, col);
      gl.Uniform4fv(p.u.lightDir, n, dir);
    }
    p.lights = mask;
  }

  // Starts a run of mesh draws; each variant picks the pass's uniforms up when first used in it.
  void beginMeshPass(const CameraState& cs, const LightDraw* sun, bool shadows, const Mat4& shadowMat) {
    meshPass.cs = &cs;
    meshPass.sun = sun;
    meshPass.shadows = shadows;
    meshPass.shadowMat = shadowMat;
    ++meshPass.serial;
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, shadows ? shadow.color : 0);
    gl.ActiveTexture(GL_TEXTURE0);
  }

  void setPassUniforms(const MeshProgram& p) {
    const CameraState& cs = *meshPass.cs;
    const RenderFrame& f = *cs.frame;
    const MeshUniforms& u = p.u;
    gl.UniformMatrix4fv(u.viewProj, 1, GL_FALSE, cs.viewProj.data());
    gl.UniformMatrix4fv(u.shadowMat, 1, GL_FALSE, meshPass.shadowMat.data());
    gl.Uniform3f(u.camPos, cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
    const Color& a = f.look.ambientColor;
    gl.Uniform3f(u.ambient, a.r * a.r, a.g * a.g, a.b * a.b);
    if (const LightDraw* sun = meshPass.sun) {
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

  // Draws items[first, first + count), which share a batch and lie next to each other in the
  // world geometry, with the variant that computes only what the batch needs.
  void drawBatch(const CameraState& cs, std::size_t first, std::size_t count) {
    const DrawItem& it = items[first];
    const Material& mat = *it.material;
    const SceneLook& look = cs.frame->look;
    gl::MeshVariant v;
    v.unlit = mat.unlit;
    v.lights = mat.unlit ? 0 : std::min(std::popcount(it.lights), gl::kMaxLocalLights);
    v.shadows = meshPass.shadows && !mat.unlit;
    v.specular = !mat.unlit && mat.specular > 0;
    v.worldUv = mat.uvMode == UvMode::World;
    v.fog = look.fog ? (look.fogMode == FogMode::Linear ? 1 : 2) : 0;
    MeshProgram* p = meshProgram(v);
    if (!p) return;
    gl.UseProgram(p->program);
    if (p->pass != meshPass.serial) {
      setPassUniforms(*p);
      p->pass = meshPass.serial;
      p->lights = ~0u;
    }
    if (v.lights > 0 && it.lights != p->lights) uploadLights(cs, *p, it.lights);
    gl.Uniform4f(p->u.tiling, mat.tiling.x, mat.tiling.y, mat.offset.x, mat.offset.y);
    gl.Uniform2f(p->u.scroll, mat.scroll.x, mat.scroll.y);
    gl.Uniform1f(p->u.specular, clampf(mat.specular, 0, 1));
    gl.BindTexture(GL_TEXTURE_2D, it.texture);
    if (mat.doubleSided) gl.Disable(GL_CULL_FACE);
    else gl.Enable(GL_CULL_FACE);
    const std::size_t begin = itemRanges[first].first;
    const std::size_t end = itemRanges[first + count - 1].first + itemRanges[first + count - 1].second;
    drawWorldRange(begin, end - begin);
  }

  void drawSky(const CameraState& cs, const LightDraw* sun) {
    gl.UseProgram(skyProgram);
    const Mat4 inv = cs.viewProj.inverse();
    gl.UniformMatrix4fv(loc(skyProgram, "uInvViewProj"), 1, GL_FALSE, inv.data());
    gl.Uniform3f(loc(skyProgram, "uCamPos"), cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
    const SceneLook& l = cs.frame->look;
    gl.Uniform3f(loc(skyProgram, "uSky"), l.skyColor.r, l.skyColor.g, l.skyColor.b);
    gl.Uniform3f(loc(skyProgram, "uHorizon"), l.horizonColor.r, l.horizonColor.g, l.horizonColor.b);
    gl.Uniform3f(loc(skyProgram, "uGround"), l.groundColor.r, l.groundColor.g, l.groundColor.b);
    const Vec3 d = sun ? sun->direction.normalized() : Vec3{0, -1, 0};
    const Color c = sun ? sun->color * std::min(sun->intensity, 1.5f) : Color(0, 0, 0, 0);
    gl.Uniform3f(loc(skyProgram, "uSunDir"), d.x, d.y, d.z);
    gl.Uniform3f(loc(skyProgram, "uSunColor"), c.r, c.g, c.b);
    gl.Disable(GL_CULL_FACE);
    gl.DepthMask(GL_FALSE);
    gl.DepthFunc(GL_LEQUAL);
    drawFullscreen();
    gl.DepthMask(GL_TRUE);
  }

  void beginEffects(const CameraState& cs) {
    gl.UseProgram(effectProgram);
    gl.UniformMatrix4fv(eu.viewProj, 1, GL_FALSE, cs.viewProj.data());
    gl.Uniform3f(eu.camPos, cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
    gl.Uniform1i(eu.tex, 0);
  }

  void flushEffects(const CameraState& cs, GLuint texture, BlendMode blend, bool fogged) {
    if (effectScratch.empty()) return;
    beginEffects(cs);
    SceneLook look = cs.frame->look;
    look.fog = look.fog && fogged;
    setFogUniforms(eu.fogColor, eu.fog, eu.fogMode, look);
    gl.Uniform1i(eu.additive, blend == BlendMode::Additive ? 1 : 0);
    setBlend(blend == BlendMode::Opaque ? BlendMode::AlphaBlend : blend);
    gl.Disable(GL_CULL_FACE);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.BindVertexArray(effectVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, effectVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectScratch.size() * sizeof(EffectVertex)),
                  effectScratch.data(), GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(effectScratch.size()));
    ++drawCalls;
    effectScratch.clear();
  }

  // Two triangles from a centre and two half-extent vectors; v = 0 at the top edge.
  void pushQuad(Vec3 c, Vec3 right, Vec3 up, Color col) {
    const Vec3 tl = c - right + up, tr = c + right + up, br = c + right - up, bl = c - right - up;
    auto v = [&](Vec3 p, float u, float t) {
      effectScratch.push_back({p.x, p.y, p.z, u, t, col.r, col.g, col.b, col.a});
    };
    v(tl, 0, 0);
    v(tr, 1, 0);
    v(br, 1, 1);
    v(tl, 0, 0);
    v(br, 1, 1);
    v(bl, 0, 1);
  }

  void drawParticles(const CameraState& cs, const ParticleBatch& b) {
    const Vec3 eye = cs.cam->position;
    std::vector<const Particle*> order;
    order.reserve(b.particles.size());
    for (const Particle& p : b.particles) order.push_back(&p);
    if (b.material.blend == BlendMode::AlphaBlend) {
      std::sort(order.begin(), order.end(), [&](const Particle* a, const Particle* c) {
        return (a->position - eye).sqrMagnitude() > (c->position - eye).sqrMagnitude();
      });
    }
    for (const Particle* p : order) {
      const float h = p->size * 0.5f;
      if (b.renderMode == ParticleRenderMode::StretchedBillboard && p->velocity.sqrMagnitude() > 1e-6f) {
        const Vec3 along = p->velocity.normalized();
        const Vec3 toEye = (eye - p->position).normalized();
        Vec3 side = Vec3::cross(along, toEye).normalized();
        if (side.sqrMagnitude() < 1e-6f) side = cs.camRight;
        const float len = h + p->velocity.magnitude() * b.stretch;
        pushQuad(p->position, side * h, along * len, p->color);
      } else {
        const float a = p->rotation * mathf::kDeg2Rad;
        const float c = std::cos(a), s = std::sin(a);
        const Vec3 r = (cs.camRight * c + cs.camUp * s) * h;
        const Vec3 u = (cs.camUp * c - cs.camRight * s) * h;
        pushQuad(p->position, r, u, p->color);
      }
    }
    flushEffects(cs, lookTexture(b.look), b.material.blend, true);
  }

  void addItem(const CameraState& cs, const GpuMesh* g, const Material& m, const Mat4& world, Color color) {
    if (!g) return;
    Vec3 centre, half;
    worldBounds(world, g->boundsMin, g->boundsMax, centre, half);
    const std::uint32_t mask = m.unlit ? 0 : lightMask(cs, centre, half);
    items.push_back({g, materialTexture(m), &m, world, color, (centre - cs.cam->position).sqrMagnitude(), mask});
  }

  void renderCamera(const RenderFrame& f, const CameraView& cam, const LightDraw* sun, bool shadows,
                    const Mat4& shadowMat, int targetW, int targetH) {
    CameraState cs{&f, &cam, cam.projection * cam.worldToCamera, {}, {}, {}};
    pickLights(cs);
    const Mat4 camToWorld = cam.worldToCamera.inverse();
    cs.camRight = camToWorld.transformVector({1, 0, 0}).normalized();
    cs.camUp = camToWorld.transformVector({0, 1, 0}).normalized();

    const int x = static_cast<int>(std::lround(clampf(cam.rect.x, 0, 1) * static_cast<float>(targetW)));
    const int y = static_cast<int>(std::lround(clampf(cam.rect.y, 0, 1) * static_cast<float>(targetH)));
    const int w = std::max(1, static_cast<int>(std::lround(clampf(cam.rect.width, 0, 1) * static_cast<float>(targetW))));
    const int h = std::max(1, static_cast<int>(std::lround(clampf(cam.rect.height, 0, 1) * static_cast<float>(targetH))));
    gl.Viewport(x, y, w, h);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, y, w, h);
    gl.DepthMask(GL_TRUE);
    gl.ClearDepth(1.0);
    switch (cam.clearFlags) {
      case ClearFlags::Skybox:
      case ClearFlags::SolidColor:
        gl.ClearColor(cam.background.r, cam.background.g, cam.background.b, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case ClearFlags::Depth: gl.Clear(GL_DEPTH_BUFFER_BIT); break;
      case ClearFlags::Nothing: break;
    }
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_BLEND);

    // Opaque meshes and mesh particles in batches, then the transparent meshes one by one; all
    // of it goes up as one world-space buffer.
    const Vec3 eye = cam.position;
    items.clear();
    std::vector<const MeshDraw*> transparent;
    for (const MeshDraw& d : cam.meshes) {
      if (d.material.blend != BlendMode::Opaque) {
        transparent.push_back(&d);
        continue;
      }
      addItem(cs, gpuMesh(d.primitive, d.mesh), d.material, d.world, d.material.color);
    }
    for (const ParticleBatch& b : cam.particles) {
      if (b.renderMode != ParticleRenderMode::Mesh) continue;
      const GpuMesh* g = gpuMesh(b.meshShape, nullptr);
      for (const Particle& p : b.particles)
        addItem(cs, g, b.material, Mat4::trs(p.position, Quat::angleAxis(p.rotation, p.spinAxis), b.meshScale), p.color);
    }
    std::sort(items.begin(), items.end(), batchOrder);
    // Batches near to far, so the rasteriser's early depth test skips hidden fragments (a
    // software renderer pays for every shaded fragment).
    struct Batch {
      std::size_t first, count;
      float nearest;
    };
    std::vector<Batch> batches;
    for (std::size_t k = 0; k < items.size();) {
      std::size_t e = k + 1;
      float nearest = items[k].distance;
      while (e < items.size() && sameBatch(items[k], items[e])) nearest = std::min(nearest, items[e++].distance);
      batches.push_back({k, e - k, nearest});
      k = e;
    }
    std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
    const std::size_t opaqueCount = items.size();
    for (const MeshDraw* d : transparent) {
      addItem(cs, gpuMesh(d->primitive, d->mesh), d->material, d->world, d->material.color);
    }
    buildWorldGeometry();
    beginMeshPass(cs, sun, shadows, shadowMat);
    for (const Batch& b : batches) drawBatch(cs, b.first, b.count);
    if (cam.clearFlags == ClearFlags::Skybox) drawSky(cs, sun);

    // Transparent things back to front.
    struct Item {
      float dist;
      int kind;  // 0 mesh (index into items), 1 sprite, 2 particles
      std::size_t index;
    };
    std::vector<Item> order;
    for (std::size_t k = opaqueCount; k < items.size(); ++k) order.push_back({items[k].distance, 0, k});
    for (std::size_t k = 0; k < cam.sprites.size(); ++k)
      order.push_back({(cam.sprites[k].position - eye).sqrMagnitude(), 1, k});
    for (std::size_t k = 0; k < cam.particles.size(); ++k) {
      const ParticleBatch& b = cam.particles[k];
      if (b.renderMode == ParticleRenderMode::Mesh || b.particles.empty()) continue;
      Vec3 c{};
      for (const Particle& p : b.particles) c += p.position;
      c /= static_cast<float>(b.particles.size());
      order.push_back({(c - eye).sqrMagnitude(), 2, k});
    }
    std::stable_sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.dist > b.dist; });
    gl.DepthMask(GL_FALSE);
    bool inMeshPass = true;
    for (const Item& it : order) {
      if (it.kind == 0) {
        if (!inMeshPass) {
          beginMeshPass(cs, sun, shadows, shadowMat);
          inMeshPass = true;
        }
        setBlend(items[it.index].material->blend);
        drawBatch(cs, it.index, 1);
        continue;
      }
      inMeshPass = false;
      if (it.kind == 1) {
        const SpriteDraw& s = cam.sprites[it.index];
        pushQuad(s.position, s.right, s.up, s.color);
        flushEffects(cs, s.picture ? pictureTexture(s.picture, true) : lookTexture(ParticleLook::SoftDot), s.blend,
                     s.fogged);
      } else {
        drawParticles(cs, cam.particles[it.index]);
      }
    }
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_SCISSOR_TEST);
  }

  void renderScene(const RenderFrame& f) {
    drawCalls = 0;
    ++frames;
    if (frames % 300 == 0) sweepCaches();
    ensureTargets(f);
    const LightDraw* sun = (!f.lights.empty() && f.lights.front().type == LightType::Directional) ? &f.lights.front() : nullptr;
    const bool shadows = f.shadows && sun && sun->shadows && !f.cameras.empty();
    Mat4 shadowMat;
    if (shadows) shadowMat = renderShadowMap(f, *sun);

    const bool ms = sceneMs.fbo != 0;
    // Without multisampling, scaling or blur the cameras draw straight into the composite: a
    // full-screen copy costs a software renderer about as much as a simple scene pass.
    const bool direct = !ms && f.motionBlur <= 0.001f && std::max(1, f.renderWidth) == composite.width &&
                        std::max(1, f.renderHeight) == composite.height;
    RenderTarget& target = ms ? sceneMs : (direct ? composite : scene);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    gl.Viewport(0, 0, target.width, target.height);
    gl.Disable(GL_SCISSOR_TEST);
    if (f.cameras.empty() || f.cameras.front().clearFlags == ClearFlags::Depth ||
        f.cameras.front().clearFlags == ClearFlags::Nothing || f.cameras.front().rect != Rect{0, 0, 1, 1}) {
      gl.ClearColor(0, 0, 0, 1);
      gl.DepthMask(GL_TRUE);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (const CameraView& cam : f.cameras) renderCamera(f, cam, sun, shadows, shadowMat, target.width, target.height);

    if (ms) {
      gl.BindFramebuffer(GL_READ_FRAMEBUFFER, sceneMs.fbo);
      gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.fbo);
      gl.BlitFramebuffer(0, 0, scene.width, scene.height, 0, 0, scene.width, scene.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    if (direct) {
      if (f.whiteOut > 0.001f) {
        draw::DrawList white;
        white.clear(composite.width, composite.height);
        white.begin(draw::CommandKind::Quad, nullptr, white.screen());
        const Color wc = f.whiteOutColor;
        white.pushQuad(white.screen(), {0, 0, 1, 1}, wc.withAlpha(clampf(f.whiteOut * wc.a, 0, 1)));
        OverlayFrame o;
        o.lists.push_back(&white);
        renderOverlay(o);
      }
      return;
    }
    GLuint source = scene.color;
    if (f.motionBlur > 0.001f) {
      const int next = historyCurrent ^ 1;
      gl.BindFramebuffer(GL_FRAMEBUFFER, history[static_cast<std::size_t>(next)].fbo);
      gl.Viewport(0, 0, scene.width, scene.height);
      gl.UseProgram(blendProgram);
      gl.Uniform1i(loc(blendProgram, "uScene"), 0);
      gl.Uniform1i(loc(blendProgram, "uHistory"), 1);
      gl.Uniform1f(loc(blendProgram, "uKeep"), historyValid ? clampf(f.motionBlur, 0, 1) * 0.9f : 0.0f);
      gl.ActiveTexture(GL_TEXTURE1);
      gl.BindTexture(GL_TEXTURE_2D, history[static_cast<std::size_t>(historyCurrent)].color);
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(GL_TEXTURE_2D, scene.color);
      drawFullscreen();
      historyCurrent = next;
      historyValid = true;
      source = history[static_cast<std::size_t>(historyCurrent)].color;
    } else {
      historyValid = false;
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, composite.fbo);
    gl.Viewport(0, 0, composite.width, composite.height);
    gl.UseProgram(postProgram);
    gl.Uniform1i(loc(postProgram, "uScene"), 0);
    gl.Uniform2f(loc(postProgram, "uTexel"), 1.0f / static_cast<float>(scene.width), 1.0f / static_cast<float>(scene.height));
    gl.Uniform1f(loc(postProgram, "uBlur"), clampf(f.motionBlur, 0, 1));
    const Color wc = f.whiteOutColor;
    gl.Uniform4f(loc(postProgram, "uWhite"), wc.r, wc.g, wc.b, clampf(f.whiteOut * wc.a, 0, 1));
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, source);
    drawFullscreen();
  }

  void renderOverlay(const OverlayFrame& o) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, composite.fbo);
    gl.Viewport(0, 0, composite.width, composite.height);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    setBlend(BlendMode::AlphaBlend);
    gl.Enable(GL_SCISSOR_TEST);
    gl.UseProgram(overlayProgram);
    gl.Uniform1i(loc(overlayProgram, "uTex"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(overlayVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    for (const draw::DrawList* list : o.lists) {
      if (!list || list->vertices.empty()) continue;
      const float lw = static_cast<float>(list->width > 0 ? list->width : composite.width);
      const float lh = static_cast<float>(list->height > 0 ? list->height : composite.height);
      const float sx = static_cast<float>(composite.width) / lw, sy = static_cast<float>(composite.height) / lh;
      gl.Uniform2f(loc(overlayProgram, "uScreen"), lw, lh);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->vertices.size() * sizeof(draw::Vertex)),
                    list->vertices.data(), GL_STREAM_DRAW);
      const std::size_t total = list->vertices.size();
      for (const draw::Command& c : list->commands) {
        if (c.vertexCount == 0 || c.firstVertex >= total || c.firstVertex + c.vertexCount > total) continue;
        const float x0 = std::max(0.0f, c.clip.x) * sx, x1 = std::min(lw, c.clip.xMax()) * sx;
        const float y0 = std::max(0.0f, c.clip.y) * sy, y1 = std::min(lh, c.clip.yMax()) * sy;
        if (x1 <= x0 || y1 <= y0) continue;
        const int ix = static_cast<int>(std::floor(x0)), iw = static_cast<int>(std::ceil(x1)) - ix;
        const int top = static_cast<int>(std::floor(y0)), ih = static_cast<int>(std::ceil(y1)) - top;
        gl.Scissor(ix, composite.height - (top + ih), iw, ih);
        gl.BindTexture(GL_TEXTURE_2D, c.texture ? pictureTexture(c.texture, false) : whiteTexture);
        gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(c.firstVertex), static_cast<GLsizei>(c.vertexCount));
        ++drawCalls;
      }
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.BindVertexArray(0);
  }

  void present() {
    const IntSize d = surface.drawableSize ? surface.drawableSize() : IntSize{composite.width, composite.height};
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, std::max(1, d.width), std::max(1, d.height));
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const Letterbox lb = fitLetterbox({composite.width, composite.height}, d);
    const int x0 = static_cast<int>(std::lround(lb.x));
    const int x1 = static_cast<int>(std::lround(lb.x + lb.width));
    const int yTop = static_cast<int>(std::lround(lb.y));
    const int yBottom = static_cast<int>(std::lround(lb.y + lb.height));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, composite.fbo);
    // Same size: a plain copy, which a software renderer does much faster than a filtered blit.
    const bool sameSize = x1 - x0 == composite.width && yBottom - yTop == composite.height;
    gl.BlitFramebuffer(0, 0, composite.width, composite.height, x0, d.height - yBottom, x1, d.height - yTop,
                       GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (surface.swap) surface.swap();
  }

  bool capture(Picture& out) {
    if (!composite.fbo) return false;
    const int w = composite.width, h = composite.height;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, composite.fbo);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    out.name = "frame";
    out.width = w;
    out.height = h;
    out.rgba.resize(rows.size());
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)  // GL rows go bottom-up, pictures top-down
      std::copy_n(rows.data() + static_cast<std::size_t>(h - 1 - y) * stride, stride,
                  out.rgba.data() + static_cast<std::size_t>(y) * stride);
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    ++out.revision;
    return true;
  }

  void release() {
    for (auto* cache : {&worldTextures, &uiTextures})
      for (auto& [k, t] : *cache) gl.DeleteTextures(1, &t.id);
    for (GLuint t : patternTextures)
      if (t) gl.DeleteTextures(1, &t);
    for (GLuint t : lookTextures)
      if (t) gl.DeleteTextures(1, &t);
    if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
    for (RenderTarget* t : {&scene, &sceneMs, &composite, &history[0], &history[1]}) destroyTarget(*t);
    if (shadow.fbo) gl.DeleteFramebuffers(1, &shadow.fbo);
    if (shadow.color) gl.DeleteTextures(1, &shadow.color);
    for (GLuint* vao : {&quadVao, &effectVao, &overlayVao, &worldVao})
      if (*vao) gl.DeleteVertexArrays(1, vao);
    for (GLuint* vbo : {&quadVbo, &effectVbo, &overlayVbo, &worldVbo, &worldIbo})
      if (*vbo) gl.DeleteBuffers(1, vbo);
    for (const MeshProgram& p : meshPrograms)
      if (p.program) gl.DeleteProgram(p.program);
    for (GLuint p : {depthProgram, skyProgram, effectProgram, postProgram, blendProgram, overlayProgram})
      if (p) gl.DeleteProgram(p);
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
  log.info("renderer: " + impl->description);
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlRenderer::~GlRenderer() {
  if (impl_ && impl_->gl.DeleteProgram) impl_->release();
}

void GlRenderer::renderScene(const RenderFrame& frame) {
  // The shadow map size follows the render size so small render scales stay cheap.
  impl_->shadowSize = frame.antiAliasing > 1 ? 2048 : 1024;
  impl_->renderScene(frame);
}

void GlRenderer::renderOverlayAndPresent(const OverlayFrame& overlay) {
  impl_->renderOverlay(overlay);
  impl_->present();
}

bool GlRenderer::capture(Picture& out) { return impl_->capture(out); }
int GlRenderer::drawableWidth() const {
  return impl_->surface.drawableSize ? impl_->surface.drawableSize().width : 0;
}
int GlRenderer::drawableHeight() const {
  return impl_->surface.drawableSize ? impl_->surface.drawableSize().height : 0;
}

std::string GlRenderer::description() const { return impl_->description; }

int GlRenderer::lastDrawCalls() const { return impl_->drawCalls; }

}  // namespace sf

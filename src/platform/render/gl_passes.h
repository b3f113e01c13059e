#pragma once
// The passes of the GL backend, in frame order, one source file each (gl_<name>_pass.cpp). Each
// owns its programs' uniform locations and its scratch lists and reads the shared Context; the
// frame's order and the targets they draw into are GlRenderer's (gl_renderer.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"

namespace sf::gl {

// The sun's depth from above, for the mesh pass's shadow lookup; not drawn again while neither
// the box nor any caster moved.
class ShadowPass {
 public:
  explicit ShadowPass(Context& c) : c_(c) {}
  bool init(std::string* error);
  void release();
  // Renders the casters into a size² map around the first camera; the light's view-projection.
  Mat4 render(const RenderFrame& f, const LightDraw& sun, int size);
  GLuint depthTexture() const { return target_.color; }

 private:
  void makeTarget(RenderTarget& t, int size);
  void drawCasters(const RenderTarget& t, const std::vector<DrawItem>& casters, const Mat4& lightVp);

  Context& c_;
  GLuint program_ = 0;
  GLint uLightViewProj_ = -1;
  RenderTarget target_;
  bool valid_ = false;  // the map holds the casters and box of `signature_`
  std::uint64_t signature_ = 0;
  std::vector<DrawItem> casters_;
};

// Lit meshes and mesh particles, CPU-batched into one world-space buffer per camera: the opaque
// ones in batches near to far, the transparent ones one by one (TransparentPass orders them).
class MeshPass {
 public:
  explicit MeshPass(Context& c) : c_(c) {}
  // Compiles the fullest variant, so a shader that does not build fails at start.
  bool init(std::string* error);
  void release();

  // Gathers and uploads the camera's meshes; the pass is then begun for drawing.
  void prepare(const CameraState& cs, const SunState& sun);
  void drawOpaque();
  std::size_t transparentCount() const { return items_.size() - opaqueCount_; }
  float transparentDistance(std::size_t i) const { return items_[opaqueCount_ + i].distance; }
  // One transparent mesh with its blend mode; `resume` first if other programs drew since.
  void drawTransparent(std::size_t i, bool resume);

 private:
  struct Uniforms {
    GLint viewProj, shadowMat, tex, tiling, scroll, time, specular, camPos, ambient, sunDir, sunColor, lightPos,
        lightColor, lightDir, shadowMap, fogColor, fog;
  };
  // One compiled variant, made on first use. Uniforms are per program, so each remembers the
  // pass and the light set it was last given.
  struct Program {
    GLuint program = 0;
    bool failed = false;
    Uniforms u{};
    unsigned pass = 0;
    std::uint32_t lights = ~0u;
  };
  struct Batch {
    std::size_t first, count;
    float nearest;
  };

  Program* program(const MeshVariant& v, std::string* error = nullptr);
  void addItem(const GpuMesh* g, const Material& m, const Mat4& world, Color color, bool receiveShadows);
  void begin();
  void setPassUniforms(const Program& p);
  void uploadLights(Program& p, std::uint32_t mask);
  void drawBatch(std::size_t first, std::size_t count);

  Context& c_;
  std::array<Program, kMeshVariants> programs_{};
  const CameraState* cs_ = nullptr;
  SunState sun_;
  unsigned serial_ = 0;  // bumped by begin: variants pick the pass's uniforms up when first used in it
  std::vector<DrawItem> items_;
  std::size_t opaqueCount_ = 0;
  std::vector<Batch> batches_;
};

// The sky gradient behind the opaque meshes (cameras that clear to the sky).
class SkyPass {
 public:
  explicit SkyPass(Context& c) : c_(c) {}
  bool init(std::string* error);
  void release();
  void draw(const CameraState& cs, const LightDraw* sun);

 private:
  Context& c_;
  GLuint program_ = 0;
  GLint uInvViewProj_ = -1, uCamPos_ = -1, uSky_ = -1, uHorizon_ = -1, uGround_ = -1, uSunDir_ = -1,
        uSunColor_ = -1;
};

// Camera-facing quads: sprites and billboard particles.
class EffectPass {
 public:
  explicit EffectPass(Context& c) : c_(c) {}
  bool init(std::string* error);
  void release();
  void drawSprite(const CameraState& cs, const SpriteDraw& s);
  void drawParticles(const CameraState& cs, const ParticleBatch& b);

 private:
  struct Vertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
  };
  // Two triangles from a centre and two half-extent vectors; v = 0 at the top edge.
  void pushQuad(Vec3 c, Vec3 right, Vec3 up, Color col);
  void flush(const CameraState& cs, GLuint texture, BlendMode blend, bool fogged);

  Context& c_;
  GLuint program_ = 0;
  GLint uViewProj_ = -1, uTex_ = -1, uCamPos_ = -1, uFogColor_ = -1, uFog_ = -1, uFogMode_ = -1, uAdditive_ = -1;
  GLuint vao_ = 0, vbo_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Vertex> scratch_;
  std::vector<const Particle*> order_;
};

// Transparent meshes, sprites and billboard particle systems back to front, without depth writes.
class TransparentPass {
 public:
  explicit TransparentPass(Context& c) : c_(c) {}
  void draw(const CameraState& cs, MeshPass& meshes, EffectPass& effects);

 private:
  struct Item {
    float dist;
    int kind;  // 0 mesh (index among the mesh pass's transparent ones), 1 sprite, 2 particles
    std::size_t index;
  };
  Context& c_;
  std::vector<Item> order_;
};

class OverlayPass;

// The 3D view into the composite: multisample resolve, motion blur (history accumulation plus a
// box blur growing with the amount) and the camera white-out.
class PostPass {
 public:
  explicit PostPass(Context& c) : c_(c) {}
  bool init(std::string* error);
  void release();
  // Makes or drops the blur history for the 3D view's size.
  void ensureTargets(const RenderFrame& f, int w, int h);
  // From Context::scene (resolved from sceneMs first when multisampled) into Context::composite.
  void draw(const RenderFrame& f);
  // The white-out of a frame whose cameras drew straight into the composite.
  void whiteOutDirect(const RenderFrame& f, OverlayPass& overlay);

 private:
  // One variant of the post shader: with or without the blur, view at the composite's pixels or
  // scaled. Made on first use.
  struct Program {
    GLuint program = 0;
    bool failed = false;
    GLint uScene = -1, uTexel = -1, uBlur = -1, uWhite = -1;
  };
  Program* program(bool blur, bool sameSize, std::string* error = nullptr);

  Context& c_;
  std::array<Program, 4> programs_{};
  GLuint blendProgram_ = 0;
  GLint uBlendScene_ = -1, uBlendHistory_ = -1, uBlendKeep_ = -1;
  std::array<RenderTarget, 2> history_;
  int historyCurrent_ = 0;
  bool historyValid_ = false;
};

// Screen-space draw lists over the composite, scaled from their logical size (straight alpha,
// per-command scissor).
class OverlayPass {
 public:
  explicit OverlayPass(Context& c) : c_(c) {}
  bool init(std::string* error);
  void release();
  void draw(const OverlayFrame& o);

 private:
  // The textured program and the plain one for commands without a picture.
  struct Program {
    GLuint program = 0;
    GLint uTex = -1, uScreen = -1;
  };
  bool makeProgram(Program& p, bool textured, std::string* error);
  void use(const Program& p, float lw, float lh);

  Context& c_;
  Program textured_, plain_;
  GLuint vao_ = 0, vbo_ = 0;
  std::size_t capacity_ = 0;
};

// The composite into the window without distortion (bars where the shapes differ), and read back.
class PresentPass {
 public:
  PresentPass(Context& c, const GlSurface& surface) : c_(c), surface_(surface) {}
  void present();
  bool capture(Picture& out);

 private:
  Context& c_;
  const GlSurface& surface_;
};

}  // namespace sf::gl

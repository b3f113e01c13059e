#pragma once
// What every pass of the GL backend shares: the function table, the draw-call count, compiled
// programs, the texture and mesh caches, the full-screen triangle, the world-space batch buffer
// and the 3D view and composite targets. Passes keep their own programs' uniform locations and
// scratch lists; what one pass hands the next for a camera is a CameraState and a SunState.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/render/gl_functions.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/render_system.h"

namespace sf {
class Log;
}

namespace sf::gl {

// A mesh's triangles kept on the CPU: batches are transformed into world space each frame, which
// costs less than one draw (or instance) per object on a software rasteriser.
struct GpuMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  unsigned revision = 0;
  std::weak_ptr<const Mesh> ref;
  Vec3 boundsMin, boundsMax;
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

// One mesh drawn with one material: consecutive items that match share a draw.
struct DrawItem {
  const GpuMesh* mesh;
  GLuint texture;
  const Material* material;
  Mat4 world;
  Color color;
  float distance;            // squared, from the camera to the bounds' centre
  std::uint32_t lights = 0;  // bit i: the camera's light i reaches this item
  bool receiveShadows = true;
};

// A vertex of a world-space batch (attribute locations 0-4 of the mesh and depth shaders).
struct WorldVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float color[4];
  float emission[3];
};

// One camera's view as the passes read it.
struct CameraState {
  const RenderFrame* frame;
  const CameraView* cam;
  Mat4 viewProj;
  Vec3 camRight, camUp;
  std::vector<const LightDraw*> lights;  // point and spot lights that may show, by priority
};

// The camera's view-projection and axes, and the point and spot lights that reach into its view,
// nearest first, at most 32 (one bit each in a draw item's light mask).
CameraState cameraState(const RenderFrame& f, const CameraView& cam);

// The sun of the frame and its shadow map, if the shadow pass ran.
struct SunState {
  const LightDraw* sun = nullptr;
  bool shadows = false;
  Mat4 shadowMat;
  GLuint shadowMap = 0;
};

float clampf(float v, float lo, float hi);

class Context {
 public:
  explicit Context(Log& log, bool gles) : log(log), gles(gles) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Loads the functions and makes the shared buffers; false with a reason.
  bool init(const std::function<void*(const char*)>& getProcAddress, std::string* error);
  void release();
  // Drops textures and meshes whose pictures and meshes are gone.
  void sweepCaches();

  Log& log;
  const bool gles;
  Functions gl;
  std::string description;  // GL_RENDERER / GL_VERSION
  int drawCalls = 0;

  // ---- shader cache
  // A program of `which` with `defines`; 0 with a reason if it does not compile or link.
  GLuint compile(Shader which, std::string* error, const std::string& defines = {});
  GLint loc(GLuint prog, const char* name) { return gl.GetUniformLocation(prog, name); }
  // Deletes a pass's vertex array, buffer and program (each may be 0) and zeroes the names.
  void releaseDrawObjects(GLuint& vao, GLuint& vbo, GLuint& program) {
    if (vao) gl.DeleteVertexArrays(1, &vao);
    if (vbo) gl.DeleteBuffers(1, &vbo);
    if (program) gl.DeleteProgram(program);
    vao = vbo = program = 0;
  }

  // ---- textures
  GLuint makeTexture(int w, int h, const std::uint8_t* rgba, bool repeat, bool mipmaps);
  void setSampling(bool repeat, bool mipmaps);
  // A picture's texture; re-uploaded when its revision changes. Broken pictures draw white.
  GLuint pictureTexture(const PictureRef& pic, bool world);
  GLuint patternTexture(Pattern p);
  GLuint lookTexture(ParticleLook look);
  GLuint materialTexture(const Material& m);
  GLuint whiteTexture = 0;

  // ---- meshes: null for a broken mesh
  const GpuMesh* gpuMesh(PrimitiveType type, const MeshRef& custom);

  // ---- targets
  void destroyTarget(RenderTarget& t);
  // Hands the memory of targets destroyed since the last call back to the system: the C
  // library keeps freed blocks of a window-sized target's size in its heap otherwise.
  void releaseFreedTargets();
  void makeColorTarget(RenderTarget& t, int w, int h, bool withDepth);
  void makeMultisampleTarget(RenderTarget& t, int w, int h, int samples);
  void checkFramebuffer(const char* what);
  // The 3D view (when it does not draw straight into the composite), its multisampled twin, and
  // the composite at the window's pixels the draw lists go over.
  RenderTarget scene, sceneMs, composite;

  // ---- drawing
  void setBlend(BlendMode b);
  // Writes `bytes` into the buffer bound to `target`, growing its store only when too small
  // instead of making a new one at every upload.
  void streamBuffer(GLenum target, std::size_t& capacity, const void* data, std::size_t bytes);
  void drawFullscreen();
  // Transforms every item into world space, in item order, and uploads the result.
  void buildWorldGeometry(const std::vector<DrawItem>& items);
  // Draws the world geometry of items[first, first + count).
  void drawWorldItems(std::size_t first, std::size_t count);
  void drawWorldRange(std::size_t firstIndex, std::size_t count);

 private:
  void uploadMesh(GpuMesh& g, const Mesh& m);

  bool targetsFreed_ = false;
  std::array<GpuMesh, 6> primitives_{};
  std::unordered_map<const Mesh*, GpuMesh> customMeshes_;
  std::unordered_map<const Picture*, GpuTexture> worldTextures_, uiTextures_;
  std::array<GLuint, 11> patternTextures_{};
  std::array<GLuint, 5> lookTextures_{};

  GLuint quadVao_ = 0, quadVbo_ = 0;
  GLuint worldVao_ = 0, worldVbo_ = 0, worldIbo_ = 0;
  std::size_t worldVboCapacity_ = 0, worldIboCapacity_ = 0;
  std::vector<WorldVertex> worldVertices_;
  std::vector<std::uint32_t> worldIndices_;
  std::vector<std::pair<std::size_t, std::size_t>> itemRanges_;  // per item: first index, index count
};

}  // namespace sf::gl

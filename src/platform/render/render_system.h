#pragma once
// The renderer of one device. Every frame (in the render phase) it steps the particle emitters
// and gathers what the scene's cameras see into a RenderFrame; after the GUI passes (end of the
// frame) it adds the screen-space draw lists (canvas below the immediate-mode GUI) and presents.
// Drawing itself is the backend's: the headless RecordingBackend keeps the last frame for tests
// to read; the OpenGL backend (gl_renderer.h, library sitefall_render_gl) draws it.
//
// Sizes: the logical screen is the device's Screen (the front end sets the longer side to 1000);
// the 3D view is drawn at logical size times the quality level's resolution scale, and the
// composite (3D view plus draw lists) at logical size, which is what screenshots contain.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/device.h"
#include "platform/draw/draw_list.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"

namespace sf {

// The name and material of a drawn mesh renderer as the record keeps them: copied once per
// renderer (again only when they change) into storage every frame that points at it keeps alive.
struct DrawLook {
  std::string name;
  Material material;
};

struct MeshDraw {
  std::string_view objectName;   // in the frame's look storage: valid as long as the frame
  int layer = 0;
  PrimitiveType primitive = PrimitiveType::Box;
  MeshRef mesh;  // custom mesh or nullptr
  const Material* material = nullptr;  // likewise; never null in a gathered frame
  Mat4 world;
  bool castShadows = true, receiveShadows = true;
};

// The opaque shadow casters of the whole scene. Frames between which no caster changed share
// one list: copying it copies a pointer.
class ShadowCasterList {
 public:
  const MeshDraw* begin() const { return list_ ? list_->draws.data() : nullptr; }
  const MeshDraw* end() const { return list_ ? list_->draws.data() + list_->draws.size() : nullptr; }
  std::size_t size() const { return list_ ? list_->draws.size() : 0; }
  bool empty() const { return size() == 0; }
  const MeshDraw& operator[](std::size_t i) const { return list_->draws[i]; }
  // Same list object: nothing changed between the frames holding it.
  bool sameAs(const ShadowCasterList& o) const { return list_ == o.list_; }

 private:
  friend class RenderSystem;
  struct Shared {
    std::vector<MeshDraw> draws;
    std::shared_ptr<const void> looks;  // what the draws' names and materials point into
  };
  std::shared_ptr<const Shared> list_;
};

struct SpriteDraw {
  std::string objectName;
  PictureRef picture;
  Color color;
  Vec3 position;
  Vec3 right, up;  // half extents in world units (already scaled and oriented)
  BlendMode blend = BlendMode::AlphaBlend;
  bool fogged = true;
};

struct ParticleBatch {
  std::string objectName;
  ParticleLook look = ParticleLook::SoftDot;
  ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
  PrimitiveType meshShape = PrimitiveType::Cylinder;
  Vec3 meshScale;
  float stretch = 0;
  Material material;
  std::vector<Particle> particles;  // world space
};

struct LightDraw {
  std::string objectName;
  LightType type = LightType::Point;
  Color color;
  float intensity = 1, range = 10, spotAngle = 30;
  Vec3 position, direction;
  bool shadows = false;
};

struct CameraView {
  std::string objectName;
  Mat4 worldToCamera, projection;
  Vec3 position, forward;
  float fieldOfView = 60, nearClip = 0.3f, farClip = 1000;
  Rect rect{0, 0, 1, 1};  // normalised
  ClearFlags clearFlags = ClearFlags::Skybox;
  Color background;
  float motionBlur = 0, whiteOut = 0;
  Color whiteOutColor = Color::white();
  std::vector<MeshDraw> meshes;        // inside the view (culled against the frustum)
  std::vector<SpriteDraw> sprites;
  std::vector<ParticleBatch> particles;
};

struct SceneLook {
  Color skyColor, horizonColor, groundColor, ambientColor, fogColor;
  bool fog = true;
  FogMode fogMode = FogMode::Linear;
  float fogStart = 40, fogEnd = 260, fogDensity = 0.01f;
};

struct RenderFrame {
  long long frameCount = 0;
  float time = 0;                       // device time, for animated materials
  int logicalWidth = 1000, logicalHeight = 562;
  // The picture in the window: the window's own pixels the logical frame fills (bars aside),
  // the logical size when there is no window. The 3D view is this times the resolution scale.
  int outputWidth = 1000, outputHeight = 562;
  int renderWidth = 1000, renderHeight = 562;  // the 3D view after the resolution scale
  std::string qualityName;
  bool shadows = true;
  int antiAliasing = 0;
  SceneLook look;
  std::vector<LightDraw> lights;
  std::vector<CameraView> cameras;      // in rendering order
  // Opaque shadow casters in the whole scene (filled only when a shadowing sun and shadows are on).
  ShadowCasterList shadowCasters;
  // Keeps what the meshes' names and materials point into alive with this frame and its copies.
  std::shared_ptr<const void> looks;
  // Image effects of the frame (the strongest among the rendered cameras).
  float motionBlur = 0, whiteOut = 0;
  Color whiteOutColor = Color::white();
};

// Screen-space lists of the frame, lowest layer first.
struct OverlayFrame {
  int logicalWidth = 1000, logicalHeight = 562;
  std::vector<const draw::DrawList*> lists;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void renderScene(const RenderFrame& frame) = 0;
  // Draws the overlay over the scene and shows the result.
  virtual void renderOverlayAndPresent(const OverlayFrame& overlay) = 0;
  // The last presented composite (at the output size); false when the backend keeps no pixels.
  virtual bool capture(Picture& out) = 0;
  // Pixels of the surface presented into (a window's drawable); 0 x 0 when there is none.
  virtual int drawableWidth() const { return 0; }
  virtual int drawableHeight() const { return 0; }
  virtual std::string name() const = 0;
};

// Keeps the last frame and overlay for inspection; draws nothing.
class RecordingBackend : public RenderBackend {
 public:
  void renderScene(const RenderFrame& frame) override;
  void renderOverlayAndPresent(const OverlayFrame& overlay) override;
  bool capture(Picture& out) override;
  std::string name() const override { return "recording"; }

  const RenderFrame& lastFrame() const { return frame_; }
  // Copies of the overlay lists of the last frame, lowest layer first.
  const std::vector<draw::DrawList>& lastOverlay() const { return overlay_; }
  long long framesRendered() const { return frames_; }
  long long framesPresented() const { return presented_; }

 private:
  RenderFrame frame_;
  std::vector<draw::DrawList> overlay_;
  long long frames_ = 0, presented_ = 0;
};

class RenderSystem : public DeviceSystem {
 public:
  // Without a backend the system records (RecordingBackend).
  explicit RenderSystem(Device& device, std::unique_ptr<RenderBackend> backend = nullptr);
  ~RenderSystem() override;

  Device& device() const { return device_; }
  RenderBackend& backend() const { return *backend_; }
  // The recording backend, or nullptr when a real one is in use.
  RecordingBackend* recording() const { return dynamic_cast<RecordingBackend*>(backend_.get()); }
  void setBackend(std::unique_ptr<RenderBackend> backend);

  // Screen-space draw-list producers (canvas, immediate-mode GUI). Not owned; remove before
  // destroying them.
  void addOverlaySource(const draw::DrawListSource& source);
  void removeOverlaySource(const draw::DrawListSource& source);

  // Saves the composite of the frame being built (at its end) as a PNG; the result (true on
  // success, with an error text otherwise) is written to the device log.
  void requestScreenshot(std::filesystem::path file);
  // Called after each presented frame with the frame count (benchmarks, screenshot-after-N).
  void setOnPresented(std::function<void(long long)> f) { onPresented_ = std::move(f); }

  // Builds the frame of the current scene without drawing it (also what onRender hands the backend).
  RenderFrame gather() const;
  // The same into `f`, reusing its storage.
  void gather(RenderFrame& f) const;
  // The last frame handed to the backend.
  const RenderFrame& lastFrame() const { return last_; }

  void onRender() override;
  void onEndOfFrame() override;
  int order() const override { return 100; }

 private:
  void stepParticles();
  // The renderer's name and material in the current look store (copied there when they changed).
  const DrawLook& lookOf(const MeshRenderer& r) const;

  struct LookStore {
    std::deque<DrawLook> looks;  // stable addresses
  };

  Device& device_;
  std::unique_ptr<RenderBackend> backend_;
  std::vector<const draw::DrawListSource*> overlays_;
  std::vector<std::filesystem::path> screenshots_;
  std::function<void(long long)> onPresented_;
  RenderFrame last_, spare_;  // spare_: the frame before last, whose storage the next one reuses
  bool rendered_ = false;
  // Caches of the gather: the look store renderers point into (replaced by a fresh one when
  // looks no longer used pile up; frames keep the old one while they live) and the last caster list.
  mutable std::shared_ptr<LookStore> looks_;
  mutable std::uint64_t lookGeneration_ = 0;
  mutable ShadowCasterList casters_;
};

}  // namespace sf

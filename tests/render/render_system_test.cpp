/*
 * Checks what the render system records for a frame, without looking at drawn pixels. Most tests
 * build a Scene, change its objects, cameras or quality level, run one device frame and read the
 * result back from the recording backend, so a change has to be made before the frame that should
 * show it. The window size test swaps in a backend that reports a chosen size. Particle tests
 * mostly skip frames and step the emitter by hand with emit and simulate, while the mesh and
 * pattern tests call the generators directly and need no scene.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/render/render.h"

namespace sf {
namespace {

// Member order matters: device is a reference obtained from harness, and render is a system
// created on that device, so harness must be built first and destroyed last.
struct Scene {
  Harness harness;
  Device& device = harness.addDevice();
  RenderSystem& render = device.addSystem<RenderSystem>(device);
  Camera* camera = nullptr;

  Scene() {
    device.screen().setResolution(1000, 562, false);
    GameObject& cam = device.createObject("Cam");
    cam.setTag("MainCamera");
    camera = &cam.addComponent<Camera>();
  }
  // Returns the new object so a test can hide it or move it to another layer before the first
  // frame.
  GameObject& box(const std::string& name, Vec3 pos, Material m = {}) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<MeshRenderer>(PrimitiveType::Box, std::move(m));
    return o;
  }
  // Hands out a reference to the backend's record. A test that still needs one frame after drawing
  // the next takes a copy, as the quality test does with low and high.
  const RenderFrame& frame() {
    device.frame(1.0 / 60.0);
    return render.recording()->lastFrame();
  }
  static std::vector<std::string> names(const CameraView& v) {
    std::vector<std::string> out;
    for (const MeshDraw& d : v.meshes) out.push_back(std::string(d.objectName));
    return out;
  }
};

// Each box but "Ahead" has exactly one reason to be left out: behind the camera, far outside its
// view to the left, inactive, or on a masked layer. A failure therefore names the check that
// broke.
TEST(RenderSystem, RecordsWhatTheCameraSeesAndCullsTheRest) {
  Scene s;
  s.box("Ahead", {0, 0, 10}, Material::colored(Color::red()));
  s.box("Behind", {0, 0, -10});
  s.box("FarLeft", {-200, 0, 10});
  s.box("Hidden", {0, 1, 10}).setActive(false);
  GameObject& layered = s.box("OtherLayer", {1, 0, 10});
  layered.setLayer(5);
  // Clears bit 5 alone, so the camera skips layer 5 and still draws the other layers it drew
  // before.
  s.camera->cullingMask &= ~(1u << 5);
  const RenderFrame& f = s.frame();
  ASSERT_EQ(f.cameras.size(), 1u);
  EXPECT_EQ(Scene::names(f.cameras[0]), std::vector<std::string>{"Ahead"});
  EXPECT_EQ(f.cameras[0].meshes[0].material->color, Color::red());
  EXPECT_EQ(s.render.recording()->framesPresented(), 1);
}

// The main camera is created first but given depth 5, against 1 for the second, so creation order
// would fail here. Blur and white-out are set on a camera yet read from the frame as a whole.
TEST(RenderSystem, CamerasRenderByDepthAndCarryTheirEffects) {
  Scene s;
  GameObject& gun = s.device.createObject("GunCam");
  auto& second = gun.addComponent<Camera>();
  second.depth = 1;
  second.clearFlags = ClearFlags::Depth;
  s.camera->depth = 5;
  s.camera->motionBlur = 0.92f;
  s.camera->whiteOut = 0.4f;
  const RenderFrame& f = s.frame();
  ASSERT_EQ(f.cameras.size(), 2u);
  EXPECT_EQ(f.cameras[0].objectName, "GunCam");
  EXPECT_EQ(f.cameras[1].objectName, "Cam");
  EXPECT_FLOAT_EQ(f.motionBlur, 0.92f);
  EXPECT_FLOAT_EQ(f.whiteOut, 0.4f);
  s.camera->setEnabled(false);
  EXPECT_EQ(s.frame().cameras.size(), 1u);
}

TEST(RenderSystem, QualityLevelsChangeRenderSizeShadowsAndParticles) {
  Scene s;
  GameObject& sun = s.device.createObject("Sun");
  sun.addComponent<Light>(LightType::Directional).shadows = true;
  s.box("Caster", {0, 0, 10});
  const QualitySettings* lowest = nullptr;
  const QualitySettings* highest = nullptr;
  int lowIndex = 0, highIndex = 0;
  for (int i = 0; i < s.device.quality().count(); ++i) {
    const QualitySettings& q = s.device.quality().levels()[static_cast<size_t>(i)];
    if (!lowest || q.resolutionScale < lowest->resolutionScale) lowest = &q, lowIndex = i;
    // Level 0 seeds the choice. A later level replaces it only if it has shadows and at least as
    // large a particle fraction, so on a tie the later one wins.
    if (!highest || (q.shadows && q.particleFraction >= highest->particleFraction)) highest = &q, highIndex = i;
  }
  ASSERT_TRUE(lowest && highest);
  ASSERT_LT(lowest->resolutionScale, 1.0f) << "some quality level must scale the 3D view down";

  s.device.quality().setLevel(lowIndex);
  const RenderFrame low = s.frame();
  EXPECT_EQ(low.renderWidth, static_cast<int>(std::lround(1000 * lowest->resolutionScale)));
  EXPECT_EQ(low.logicalWidth, 1000);
  EXPECT_EQ(low.shadows, lowest->shadows);
  EXPECT_EQ(low.shadowCasters.empty(), !lowest->shadows);

  s.device.quality().setLevel(highIndex);
  const RenderFrame high = s.frame();
  // The choice of highest ignored resolution scale, so this also demands that the chosen level
  // draws at full size.
  EXPECT_EQ(high.renderWidth, 1000);
  EXPECT_TRUE(high.shadows);
  ASSERT_EQ(high.shadowCasters.size(), 1u);
  EXPECT_EQ(high.lights.front().type, LightType::Directional);

  // Particle emission follows the level's fraction.
  GameObject& fx = s.device.createObject("Fx");
  auto& ps = fx.addComponent<ParticleSystem>();
  // Room for 1000 particles and a lifetime of 100 keep the cap and expiry out of the count,
  // leaving only the level's fraction to reduce it.
  ps.settings.maxParticles = 1000;
  ps.settings.startLifetime = 100;
  s.device.quality().setLevel(lowIndex);
  ps.emit(100);
  EXPECT_EQ(ps.particleCount(), static_cast<int>(100 * lowest->particleFraction));
}

TEST(RenderSystem, SceneSettingsAndSpritesReachTheFrame) {
  Scene s;
  GameObject& root = s.device.createObject("Map");
  auto& look = root.addComponent<SceneSettings>();
  look.fogColor = Color(0.1f, 0.2f, 0.3f);
  look.fogEnd = 77;
  GameObject& spr = s.device.createObject("Bolt");
  spr.transform().setPosition({0, 5, 20});
  auto& sr = spr.addComponent<SpriteRenderer>();
  sr.size = {2, 4};
  sr.faceCamera = true;
  const RenderFrame& f = s.frame();
  EXPECT_EQ(f.look.fogColor, Color(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(f.look.fogEnd, 77);
  ASSERT_EQ(f.cameras[0].sprites.size(), 1u);
  // A billboard's extents follow the camera's axes.
  EXPECT_NEAR(f.cameras[0].sprites[0].right.x, 1.0f, 1e-5);
  // Right and up are half extents: a size of {2, 4} gives 1 and 2. The camera is not rotated, so
  // its axes are the world's x and y.
  EXPECT_NEAR(f.cameras[0].sprites[0].up.y, 2.0f, 1e-5);
  sr.setEnabled(false);
  EXPECT_TRUE(s.frame().cameras[0].sprites.empty());
}

// The smallest possible overlay source. It returns a reference to its own list, so it must stay
// alive while it is registered.
struct ListSource : draw::DrawListSource {
  draw::DrawList list;
  int layer = 0;
  const draw::DrawList& drawList() const override { return list; }
  int drawLayer() const override { return layer; }
};

TEST(RenderSystem, OverlayListsGoLowestLayerFirst) {
  Scene s;
  ListSource gui, canvas;
  gui.layer = 100;
  gui.list.clear(1000, 562);
  // The text only marks the list, so the test can tell which one came out first.
  gui.list.begin(draw::CommandKind::Quad, nullptr, gui.list.screen()).text = "gui";
  canvas.layer = 0;
  canvas.list.clear(1000, 562);
  canvas.list.begin(draw::CommandKind::Quad, nullptr, canvas.list.screen()).text = "canvas";
  s.render.addOverlaySource(gui);
  s.render.addOverlaySource(canvas);
  s.render.addOverlaySource(gui);  // once only
  s.frame();
  const auto& lists = s.render.recording()->lastOverlay();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].commands[0].text, "canvas");
  EXPECT_EQ(lists[1].commands[0].text, "gui");
  // Both sources are declared after the scene and so are destroyed before it; they are taken out
  // while they still exist.
  s.render.removeOverlaySource(gui);
  s.render.removeOverlaySource(canvas);
  s.frame();
  EXPECT_TRUE(s.render.recording()->lastOverlay().empty());
}

// The request is met while a frame is drawn, so the log is read only after one has run.
TEST(RenderSystem, ScreenshotWithoutPixelsIsLoggedNotFatal) {
  Scene s;
  s.render.requestScreenshot("/nonexistent/never.png");
  s.frame();
  EXPECT_TRUE(s.device.log().containsSubstring("keeps no pixels"));
}

TEST(Particles, EmitMoveFadeAndExpire) {
  Scene s;
  GameObject& fx = s.device.createObject("Fx");
  fx.transform().setPosition({0, 2, 0});
  ParticleSettings ps;
  ps.startLifetime = 0.5f;
  ps.startSpeed = 0.0f;
  ps.gravity = 1.0f;
  ps.startColor = Color(1, 1, 1, 1);
  ps.endColor = Color(1, 1, 1, 0);
  ps.floorBelow = 1.0f;
  ps.bounce = 0;
  auto& sys = fx.addComponent<ParticleSystem>(ps);
  // The level's particle fraction applies at emission, so the level is set before emit; it must
  // let all three particles through.
  s.device.quality().setLevel(s.device.quality().count() - 1);
  sys.emit(3);
  ASSERT_EQ(sys.particleCount(), 3);
  sys.simulate(0.25f);
  for (const Particle& p : sys.particles()) {
    EXPECT_LT(p.position.y, 2.0f);       // falling
    EXPECT_GE(p.position.y, 1.0f);       // but not through the floor 1 unit below
    EXPECT_NEAR(p.color.a, 0.5f, 1e-4);  // halfway through its life
  }
  // The total age is now 0.25 + 0.3 = 0.55, past the lifetime of 0.5.
  sys.simulate(0.3f);
  EXPECT_EQ(sys.particleCount(), 0);
  // Continuous emission runs for the duration, then stops.
  sys.settings.emissionRate = 20;
  sys.settings.duration = 1;
  sys.settings.startLifetime = 10;
  sys.play();
  // Ten steps of 0.1 cover the duration of 1, and 20 per second gives 20 particles. With a
  // lifetime of 10 none expires before the last check.
  for (int i = 0; i < 10; ++i) sys.simulate(0.1f);
  EXPECT_EQ(sys.particleCount(), 20);
  EXPECT_FALSE(sys.isPlaying());
  sys.simulate(0.5f);
  EXPECT_EQ(sys.particleCount(), 20);
}

// A backend presenting into a window of a given size.
class WindowBackend : public RecordingBackend {
 public:
  // Only the drawable size differs from the base class, so recording() still gives access to the
  // frames.
  explicit WindowBackend(IntSize size) : size_(size) {}
  int drawableWidth() const override { return size_.width; }
  int drawableHeight() const override { return size_.height; }

 private:
  IntSize size_;
};

// The logical size is fitted into the window. For 1280 x 1024 the scale is 1280 / 1000 = 1.28 and
// the height 562 * 1.28 = 719.36, so 719. At 1280 x 720 the exact logical height would be 562.5;
// 562 counts as the same shape, and the output fills all 720 rows.
TEST(RenderSystem, The3DViewIsDrawnAtTheWindowsPixelsTimesTheQualityScale) {
  const struct {
    IntSize logical, window, output;
  } cases[] = {
      {{1000, 562}, {1280, 720}, {1280, 720}},    // the window's shape, its short side truncated: no bars
      {{1000, 562}, {1920, 1080}, {1920, 1080}},
      {{1000, 562}, {1280, 1024}, {1280, 719}},   // another shape: bars above and below
      {{562, 1000}, {720, 1280}, {720, 1280}},    // portrait
      {{1000, 562}, {0, 0}, {1000, 562}},         // no window: the logical size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
    Scene s;
    s.render.setBackend(std::make_unique<WindowBackend>(c.window));
    s.device.screen().setResolution(c.logical.width, c.logical.height, false);
    int lowest = 0;
    for (int i = 0; i < s.device.quality().count(); ++i)
      if (s.device.quality().levels()[static_cast<size_t>(i)].resolutionScale <
          s.device.quality().levels()[static_cast<size_t>(lowest)].resolutionScale)
        lowest = i;
    for (int level : {3, lowest}) {
      s.device.quality().setLevel(level);
      s.device.frame(1.0 / 60.0);
      const RenderFrame& f = s.render.recording()->lastFrame();
      const float scale = s.device.quality().current().resolutionScale;
      EXPECT_EQ(f.outputWidth, c.output.width);
      EXPECT_EQ(f.outputHeight, c.output.height);
      // The scale applies to the output size, not the logical one, and rounds to nearest: at a
      // scale of 0.5, 719 rows would become 360.
      EXPECT_EQ(f.renderWidth, static_cast<int>(std::lround(static_cast<float>(c.output.width) * scale)));
      EXPECT_EQ(f.renderHeight, static_cast<int>(std::lround(static_cast<float>(c.output.height) * scale)));
    }
  }
}

TEST(Particles, FractionsCarryOverAndEachEmitterHasItsOwnRandom) {
  Scene s;
  int low = 0;
  for (int i = 0; i < s.device.quality().count(); ++i)
    if (s.device.quality().levels()[static_cast<size_t>(i)].particleFraction <
        s.device.quality().levels()[static_cast<size_t>(low)].particleFraction)
      low = i;
  s.device.quality().setLevel(low);
  const float fraction = s.device.quality().current().particleFraction;
  // A fraction of 0 or 1 would leave no remainder to carry, and the test would prove nothing.
  ASSERT_GT(fraction, 0.0f);
  ASSERT_LT(fraction, 1.0f);
  GameObject& fx = s.device.createObject("Fx");
  ParticleSettings ps;
  ps.startLifetime = 100;
  ps.maxParticles = 1000;
  auto& sys = fx.addComponent<ParticleSystem>(ps);
  // Emitting one at a time is the point: rounding each call down would give no particles at all.
  // With a fraction of 0.25, for example, the carried remainder yields one particle every fourth
  // call, 10 in all.
  for (int i = 0; i < 40; ++i) sys.emit(1);
  EXPECT_EQ(sys.particleCount(), static_cast<int>(40 * fraction));
  // Emitting draws nothing from the device's random sequence.
  Random copy = s.device.random();
  // The copy was taken before this call, so equal next values show that the device's generator did
  // not advance.
  sys.emit(10);
  EXPECT_EQ(copy.nextU64(), s.device.random().nextU64());
}

TEST(Meshes, PrimitivesAreClosedOutwardAndBounded) {
  for (PrimitiveType t : {PrimitiveType::Box, PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder,
                          PrimitiveType::Plane, PrimitiveType::Quad}) {
    const Mesh m = buildPrimitive(t);
    ASSERT_FALSE(m.indices.empty()) << primitiveName(t);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    int outward = 0, total = 0;
    for (size_t k = 0; k < m.indices.size(); k += 3) {
      ASSERT_LT(m.indices[k + 2], m.vertices.size());
      const MeshVertex& a = m.vertices[m.indices[k]];
      const MeshVertex& b = m.vertices[m.indices[k + 1]];
      const MeshVertex& c = m.vertices[m.indices[k + 2]];
      // The cross product gives the side the triangle faces by its winding order. A positive dot
      // product with the summed vertex normals means that winding and normals agree.
      const Vec3 n = Vec3::cross(b.position - a.position, c.position - a.position);
      // A triangle without area has no direction to compare, so it is left out of both counts.
      if (n.sqrMagnitude() < 1e-12f) continue;  // degenerate pole triangles
      ++total;
      if (Vec3::dot(n, a.normal + b.normal + c.normal) > 0) ++outward;
    }
    EXPECT_EQ(outward, total) << primitiveName(t);
  }
  const Mesh capsule = buildPrimitive(PrimitiveType::Capsule);
  EXPECT_NEAR(capsule.boundsMax.y - capsule.boundsMin.y, 2.0f, 1e-4);
  EXPECT_NEAR(capsule.boundsMax.x - capsule.boundsMin.x, 1.0f, 1e-4);
  const Mesh plane = buildPrimitive(PrimitiveType::Plane);
  EXPECT_NEAR(plane.boundsMax.x - plane.boundsMin.x, 10.0f, 1e-4);
}

TEST(Patterns, AreDeterministicAndNotFlat) {
  for (Pattern p : {Pattern::Checker, Pattern::Planks, Pattern::Metal, Pattern::Concrete, Pattern::Water,
                    Pattern::Bricks, Pattern::Tiles, Pattern::Grass, Pattern::Sand, Pattern::Camo}) {
    // Two separate calls must give identical pixels, so a generator that kept state between calls
    // or drew on a shared random sequence would fail.
    auto a = generatePatternPicture(p, 32);
    auto b = generatePatternPicture(p, 32);
    ASSERT_EQ(a->rgba, b->rgba) << patternName(p);
    const auto [mn, mx] = std::minmax_element(a->rgba.begin(), a->rgba.end());
    EXPECT_GT(*mx - *mn, 20) << patternName(p);
  }
}

}  // namespace
}  // namespace sf

// The render record reuses what did not change between frames (the shadow casters' list, the
// renderers' names and materials): every frame must still show the scene as it is, and a frame
// kept by a test must keep showing the scene as it was.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/render/render.h"

namespace sf {
namespace {

// A sunny yard with three crates in front of the camera.
struct Yard {
  Harness harness;
  Device& device = harness.addDevice();
  RenderSystem& render = device.addSystem<RenderSystem>(device);

  Yard() {
    device.screen().setResolution(320, 180, false);
    GameObject& cam = device.createObject("Cam");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    GameObject& sun = device.createObject("Sun");
    sun.transform().setRotation(Quat::lookRotation(Vec3{1, -1.2f, 0.4f}.normalized()));
    sun.addComponent<Light>(LightType::Directional).shadows = true;
    for (int i = 0; i < 3; ++i) crate("Crate" + std::to_string(i), {static_cast<float>(i) - 1, 0, 8});
    // Shadows on, whatever the default level.
    for (int i = 0; i < device.quality().count(); ++i)
      if (device.quality().levels()[static_cast<std::size_t>(i)].shadows) device.quality().setLevel(i);
  }
  GameObject& crate(const std::string& name, Vec3 pos) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<MeshRenderer>(PrimitiveType::Box, Material::colored(Color::red()));
    return o;
  }
  MeshRenderer& renderer(const std::string& name) { return *device.find(name)->getComponent<MeshRenderer>(); }
  const RenderFrame& frame() {
    device.frame(1.0 / 60.0);
    return render.recording()->lastFrame();
  }
};

struct Caster {
  std::string name;
  Vec3 position;
  PrimitiveType primitive;
  bool operator==(const Caster&) const = default;
};

std::vector<Caster> castersOf(const RenderFrame& f) {
  std::vector<Caster> out;
  for (const MeshDraw& d : f.shadowCasters)
    out.push_back({std::string(d.objectName), {d.world.m[3][0], d.world.m[3][1], d.world.m[3][2]}, d.primitive});
  return out;
}

// What the record must list: the opaque casting renderers on active objects, in creation order,
// while the sun casts shadows.
std::vector<Caster> castersIn(Yard& y) {
  std::vector<Caster> out;
  if (!y.device.find("Sun")->getComponent<Light>()->shadows) return out;
  for (MeshRenderer* r : y.device.findObjectsOfType<MeshRenderer>())
    if (r->isActiveAndEnabled() && r->castShadows && r->material.blend == BlendMode::Opaque)
      out.push_back({r->name(), r->transform().position(), r->primitive});
  return out;
}

std::ostream& operator<<(std::ostream& os, const Caster& c) {
  return os << c.name << " at " << c.position.x << "," << c.position.y << "," << c.position.z;
}

TEST(RenderRecord, TheShadowCastersFollowEveryChangeAndKeptFramesKeepTheirs) {
  const struct {
    const char* what;
    std::function<void(Yard&)> change;
  } cases[] = {
      {"nothing changes", [](Yard&) {}},
      {"the middle crate moves", [](Yard& y) { y.device.find("Crate1")->transform().setPosition({0, 3, 9}); }},
      {"the last crate moves", [](Yard& y) { y.device.find("Crate2")->transform().setPosition({4, 0, 8}); }},
      {"a crate's parent moves", [](Yard& y) {
         y.device.find("Crate0")->transform().setParent(&y.device.find("Crate1")->transform());
       }},
      {"a crate comes", [](Yard& y) { y.crate("Crate3", {2, 1, 7}); }},
      {"the first crate is destroyed", [](Yard& y) { y.device.destroy(y.device.find("Crate0")); }},
      {"the last crate is destroyed", [](Yard& y) { y.device.destroy(y.device.find("Crate2")); }},
      {"a crate is hidden", [](Yard& y) { y.device.find("Crate1")->setActive(false); }},
      {"a renderer is disabled", [](Yard& y) { y.renderer("Crate1").setEnabled(false); }},
      {"a crate stops casting", [](Yard& y) { y.renderer("Crate0").castShadows = false; }},
      {"a crate turns see-through", [](Yard& y) { y.renderer("Crate2").material.blend = BlendMode::AlphaBlend; }},
      {"a crate becomes a sphere", [](Yard& y) { y.renderer("Crate1").primitive = PrimitiveType::Sphere; }},
      {"a crate is renamed", [](Yard& y) { y.device.find("Crate1")->setName("Barrel"); }},
      {"the sun stops casting", [](Yard& y) { y.device.find("Sun")->getComponent<Light>()->shadows = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Yard y;
    y.frame();
    const RenderFrame before = y.frame();
    const std::vector<Caster> was = castersOf(before);
    ASSERT_EQ(was, castersIn(y));
    c.change(y);
    y.frame();  // destructions take effect at the end of this one
    const RenderFrame& now = y.frame();
    EXPECT_EQ(castersOf(now), castersIn(y));
    EXPECT_EQ(castersOf(before), was) << "a kept frame changed with the scene";
    // And on the frames after (compared with the changed list from then on).
    y.frame();
    EXPECT_EQ(castersOf(y.frame()), castersIn(y));
  }
}

TEST(RenderRecord, AStillSceneSharesItsCasterListAndAMovingOneGetsANewOne) {
  Yard y;
  y.frame();
  const RenderFrame a = y.frame();
  const RenderFrame b = y.frame();
  EXPECT_TRUE(a.shadowCasters.sameAs(b.shadowCasters));
  y.device.find("Crate2")->transform().setPosition({0, 1, 6});
  const RenderFrame c = y.frame();
  EXPECT_FALSE(b.shadowCasters.sameAs(c.shadowCasters));
  EXPECT_EQ(castersOf(c), castersIn(y));
}

TEST(RenderRecord, NamesAndMaterialsFollowTheRenderersAndOutliveThem) {
  std::optional<RenderFrame> kept, renamed;
  {
    Yard y;
    kept = y.frame();
    y.device.find("Crate0")->setName("Barrel");
    y.renderer("Crate1").material.color = Color::blue();
    renamed = y.frame();
    // Many renames pile up looks nobody uses any more: the frames stay right meanwhile.
    for (int i = 0; i < 400; ++i) {
      y.device.find(i == 0 ? "Barrel" : "Barrel" + std::to_string(i - 1))->setName("Barrel" + std::to_string(i));
      const RenderFrame& f = y.frame();
      ASSERT_FALSE(f.cameras.empty());
      ASSERT_EQ(f.cameras[0].meshes.size(), 3u);
      EXPECT_EQ(f.cameras[0].meshes[0].objectName, "Barrel" + std::to_string(i));
    }
  }
  // The device is gone; the frames still read what they recorded.
  ASSERT_EQ(kept->cameras.at(0).meshes.size(), 3u);
  ASSERT_EQ(renamed->cameras.at(0).meshes.size(), 3u);
  const auto& k = kept->cameras[0].meshes;
  const auto& r = renamed->cameras[0].meshes;
  EXPECT_EQ(k[0].objectName, "Crate0");
  EXPECT_EQ(r[0].objectName, "Barrel");
  EXPECT_EQ(k[1].material->color, Color::red());
  EXPECT_EQ(r[1].material->color, Color::blue());
  EXPECT_EQ(r[2].material->color, Color::red());
  EXPECT_EQ(kept->shadowCasters[0].objectName, "Crate0");
  EXPECT_EQ(renamed->shadowCasters[0].objectName, "Barrel");
}

}  // namespace
}  // namespace sf

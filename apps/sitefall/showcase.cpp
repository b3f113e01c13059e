#include "showcase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/maps/map_loader.h"
#include "content/soldier/soldier.h"
#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"
#include "platform/render/render.h"

namespace sf::app {

namespace {

GameObject& box(Device& d, const std::string& name, Vec3 pos, Vec3 size, Material m, Vec3 euler = {},
                Transform* parent = nullptr) {
  GameObject& o = d.createObject(name, parent);
  o.transform().setLocalPosition(pos);
  o.transform().setLocalEulerAngles(euler);
  o.transform().setLocalScale(size);
  o.addComponent<MeshRenderer>(PrimitiveType::Box, std::move(m));
  return o;
}

GameObject& shape(Device& d, const std::string& name, PrimitiveType t, Vec3 pos, Vec3 scale, Material m,
                  Vec3 euler = {}, Transform* parent = nullptr) {
  GameObject& o = d.createObject(name, parent);
  o.transform().setLocalPosition(pos);
  o.transform().setLocalEulerAngles(euler);
  o.transform().setLocalScale(scale);
  o.addComponent<MeshRenderer>(t, std::move(m));
  return o;
}

// A jagged bolt on a transparent picture, for the lightning in the sky.
std::shared_ptr<Picture> lightningPicture(Random& rng) {
  const int w = 128, h = 256;
  auto pic = Picture::make("lightning", w, h, Color32{255, 255, 255, 0});
  float x = static_cast<float>(w) / 2;
  for (int y = 0; y < h; ++y) {
    if (y % 12 == 0) x = std::clamp(x + rng.range(-14.0f, 14.0f), 12.0f, static_cast<float>(w) - 12.0f);
    for (int dx = -6; dx <= 6; ++dx) {
      const int px = static_cast<int>(x) + dx;
      if (px < 0 || px >= w) continue;
      const float a = std::max(0.0f, 1.0f - static_cast<float>(std::abs(dx)) / 6.0f);
      const auto alpha = static_cast<std::uint8_t>(std::min(255.0f, a * a * 255.0f + (std::abs(dx) <= 1 ? 80.0f : 0.0f)));
      pic->setPixel(px, y, Color32{235, 240, 255, alpha});
    }
  }
  return pic;
}

// The test map: a walled courtyard with a building, containers, crates, a pool and lamps.
void buildCourtyard(Device& d) {
  GameObject& root = d.createObject("Courtyard");
  auto& look = root.addComponent<SceneSettings>();
  look.skyColor = Color(0.32f, 0.52f, 0.80f);
  look.horizonColor = Color(0.80f, 0.84f, 0.88f);
  look.groundColor = Color(0.45f, 0.42f, 0.38f);
  look.ambientColor = Color(0.50f, 0.53f, 0.60f);
  look.fogColor = Color(0.78f, 0.82f, 0.87f);
  look.fogStart = 35;
  look.fogEnd = 220;
  Transform* r = &root.transform();

  GameObject& sun = d.createObject("Sun", r);
  sun.transform().setEulerAngles({48, -35, 0});
  auto& sunLight = sun.addComponent<Light>(LightType::Directional);
  sunLight.color = Color(1.0f, 0.95f, 0.86f);
  sunLight.intensity = 1.15f;
  sunLight.shadows = true;

  const Material concrete = Material::patterned(Pattern::Concrete, Color(0.70f, 0.68f, 0.64f), 4);
  const Material walls = Material::patterned(Pattern::Bricks, Color(0.95f, 0.82f, 0.72f), 3);
  const Material plaster = Material::patterned(Pattern::Concrete, Color(0.86f, 0.80f, 0.68f), 3);
  const Material planks = Material::patterned(Pattern::Planks, Color(0.78f, 0.58f, 0.38f), 1.2f);
  const Material tiles = Material::patterned(Pattern::Tiles, Color(0.80f, 0.86f, 0.88f), 2);
  Material blueMetal = Material::patterned(Pattern::Metal, Color(0.30f, 0.44f, 0.58f), 2.6f);
  Material redMetal = Material::patterned(Pattern::Metal, Color(0.62f, 0.22f, 0.16f), 2.6f);
  Material greenMetal = Material::patterned(Pattern::Metal, Color(0.30f, 0.44f, 0.30f), 2.6f);

  // Floors cast no shadow worth a shadow-map pass of their size.
  box(d, "Ground", {0, -0.5f, 0}, {90, 1, 90}, concrete, {}, r).getComponent<MeshRenderer>()->castShadows = false;
  box(d, "SandPatch", {-16, 0.01f, 14}, {22, 0.02f, 16}, Material::patterned(Pattern::Sand, Color(0.90f, 0.80f, 0.60f), 5), {}, r);
  box(d, "Lawn", {18, 0.01f, -16}, {14, 0.02f, 12}, Material::patterned(Pattern::Grass, Color(0.45f, 0.62f, 0.30f), 3), {}, r);

  // Perimeter.
  box(d, "WallNorth", {0, 3, 36}, {72, 6, 1}, walls, {}, r);
  box(d, "WallSouth", {0, 3, -36}, {72, 6, 1}, walls, {}, r);
  box(d, "WallEast", {36, 3, 0}, {1, 6, 72}, walls, {}, r);
  box(d, "WallWest", {-36, 3, 0}, {1, 6, 72}, walls, {}, r);

  // A two-storey building at the back with a door and windows.
  box(d, "HouseLeft", {-6.5f, 4, 26}, {9, 8, 10}, plaster, {}, r);
  box(d, "HouseRight", {6.5f, 4, 26}, {9, 8, 10}, plaster, {}, r);
  box(d, "HouseLintel", {0, 6, 26}, {4, 4, 10}, plaster, {}, r);
  box(d, "HouseRoof", {0, 8.25f, 26}, {20, 0.5f, 11}, Material::patterned(Pattern::Metal, Color(0.45f, 0.42f, 0.40f), 2), {}, r);
  box(d, "HouseDoorway", {0, 2, 21.6f}, {4, 4, 0.2f}, Material::colored(Color(0.08f, 0.07f, 0.06f)), {}, r);
  for (int i = 0; i < 4; ++i) {
    const float x = -8.5f + static_cast<float>(i) * (i < 2 ? 3.5f : 3.5f) + (i >= 2 ? 10.0f : 0.0f);
    box(d, "Window" + std::to_string(i), {x, 5.2f, 20.95f}, {1.6f, 1.4f, 0.1f},
        Material::colored(Color(0.15f, 0.2f, 0.26f)), {}, r).getComponent<MeshRenderer>()->material.specular = 0.9f;
  }
  box(d, "Porch", {0, 0.1f, 19}, {8, 0.2f, 4}, tiles, {}, r);

  // Containers and crates.
  box(d, "ContainerBlue", {-20, 1.3f, -4}, {2.4f, 2.6f, 6}, blueMetal, {0, 10, 0}, r);
  box(d, "ContainerRed", {-20, 3.9f, -3.5f}, {2.4f, 2.6f, 6}, redMetal, {0, 4, 0}, r);
  box(d, "ContainerGreen", {22, 1.3f, 8}, {6, 2.6f, 2.4f}, greenMetal, {0, -8, 0}, r);
  const Vec3 crates[] = {{-6, 0.6f, 4}, {-4.7f, 0.6f, 4.3f}, {-5.4f, 1.8f, 4.1f}, {9, 0.6f, -3}, {10.2f, 0.6f, -3.2f},
                         {14, 0.6f, 16}, {-12, 0.6f, -14}};
  int crate = 0;
  for (Vec3 p : crates) {
    box(d, "Crate" + std::to_string(crate), p, {1.2f, 1.2f, 1.2f}, planks, {0, static_cast<float>(crate * 17 % 40), 0}, r);
    ++crate;
  }

  // Bomb site A: painted marking and a low wall.
  auto& site = box(d, "SiteA", {10, 0.02f, 12}, {7, 0.02f, 7}, Material::colored(Color(0.55f, 0.14f, 0.10f)), {}, r);
  site.getComponent<MeshRenderer>()->material.emission = Color(0.08f, 0.0f, 0.0f);
  box(d, "SiteWall", {10, 0.6f, 15.8f}, {7, 1.2f, 0.5f}, concrete, {}, r);

  // A pool with tiled rim and moving water.
  box(d, "PoolRimN", {-18, 0.25f, -21}, {10, 0.5f, 0.6f}, tiles, {}, r);
  box(d, "PoolRimS", {-18, 0.25f, -29}, {10, 0.5f, 0.6f}, tiles, {}, r);
  box(d, "PoolRimE", {-13.3f, 0.25f, -25}, {0.6f, 0.5f, 8.6f}, tiles, {}, r);
  box(d, "PoolRimW", {-22.7f, 0.25f, -25}, {0.6f, 0.5f, 8.6f}, tiles, {}, r);
  Material water = Material::patterned(Pattern::Water, Color(0.35f, 0.60f, 0.75f, 0.78f), 3);
  water.blend = BlendMode::AlphaBlend;
  water.scroll = {0.05f, 0.03f};
  box(d, "Water", {-18, 0.35f, -25}, {8.8f, 0.05f, 7.4f}, water, {}, r);

  // A ramp up to a catwalk.
  box(d, "Ramp", {24, 1.4f, -4}, {3, 0.3f, 9}, Material::patterned(Pattern::Metal, Color(0.55f, 0.55f, 0.55f), 1.5f), {-18, 0, 0}, r);
  box(d, "Catwalk", {24, 2.8f, -12}, {3, 0.3f, 8}, Material::patterned(Pattern::Metal, Color(0.55f, 0.55f, 0.55f), 1.5f), {}, r);
  shape(d, "CatwalkLeg1", PrimitiveType::Cylinder, {22.7f, 1.4f, -15}, {0.25f, 1.4f, 0.25f}, Material::colored(Color(0.3f, 0.3f, 0.3f)), {}, r);
  shape(d, "CatwalkLeg2", PrimitiveType::Cylinder, {25.3f, 1.4f, -15}, {0.25f, 1.4f, 0.25f}, Material::colored(Color(0.3f, 0.3f, 0.3f)), {}, r);

  // Barrels, one burning.
  const Vec3 barrels[] = {{4, 0.6f, 6}, {4.9f, 0.6f, 6.4f}, {-9, 0.6f, 18}, {18, 0.6f, 20}};
  int barrel = 0;
  for (Vec3 p : barrels)
    shape(d, "Barrel" + std::to_string(barrel++), PrimitiveType::Cylinder, p, {0.9f, 0.6f, 0.9f},
          Material::patterned(Pattern::Metal, Color(0.25f, 0.35f, 0.45f), 1), {}, r);
  // Lamps with glows.
  const Vec3 lamps[] = {{-12, 0, 9}, {13, 0, 3}, {-7, 0, 16}, {-26, 0, -12}};
  int lamp = 0;
  for (Vec3 p : lamps) {
    const std::string n = "Lamp" + std::to_string(lamp++);
    shape(d, n + "Pole", PrimitiveType::Cylinder, p + Vec3{0, 2, 0}, {0.16f, 2, 0.16f}, Material::colored(Color(0.2f, 0.2f, 0.22f)), {}, r);
    Material bulb = Material::colored(Color(1.0f, 0.9f, 0.7f));
    bulb.unlit = true;
    shape(d, n + "Bulb", PrimitiveType::Sphere, p + Vec3{0, 4.1f, 0}, {0.35f, 0.35f, 0.35f}, bulb, {}, r);
    GameObject& light = d.createObject(n + "Light", r);
    light.transform().setPosition(p + Vec3{0, 3.9f, 0});
    auto& l = light.addComponent<Light>(LightType::Point);
    l.color = Color(1.0f, 0.82f, 0.55f);
    l.intensity = 1.2f;
    l.range = 9;
    auto& glow = light.addComponent<SpriteRenderer>();
    glow.faceCamera = true;
    glow.size = {1.6f, 1.6f};
    glow.color = Color(1.0f, 0.8f, 0.5f, 0.55f);
    glow.blend = BlendMode::Additive;
  }

  // The blinking bomb light of site A.
  GameObject& c4 = d.createObject("C4Point", r);
  c4.transform().setPosition({10, 0.4f, 12});
  auto& c4l = c4.addComponent<Light>(LightType::Point);
  c4l.color = Color(1, 0.1f, 0.05f);
  c4l.intensity = 2.5f;
  c4l.range = 0;
  shape(d, "C4", PrimitiveType::Box, {10, 0.12f, 12}, {0.4f, 0.2f, 0.25f}, Material::colored(Color(0.2f, 0.22f, 0.15f)), {}, r);

}

// Where the soldiers stand: two lines facing each other across `centre` along `dir`; the camera
// looks on from the side.
struct Stage {
  Vec3 centre;
  Vec3 dir{1, 0, 0};   // from team 1 towards team 2, horizontal, unit
  Vec3 side{0, 0, 1};  // horizontal, unit, the camera stands on the -side side
  float ground = 0;
};

// A soldier holding a rifle, posed by two clips (legs and upper body).
struct Posed {
  soldier::SoldierBody body;
  GameObject* muzzle = nullptr;
  ParticleSystem* smoke = nullptr;
  ParticleSystem* casings = nullptr;
  canvas::Text* label = nullptr;
  bool fires = false;
  float nextShot = 0;
};

GameObject& rifle(Device& d, Transform* hold) {
  GameObject& gun = d.createObject("Rifle", hold);
  gun.transform().setLocalPosition({0, 0, 0.25f});
  const Material steel = Material::patterned(Pattern::Metal, Color(0.18f, 0.18f, 0.19f), 0.5f);
  box(d, "Body", {0, 0, 0}, {0.07f, 0.12f, 0.55f}, steel, {}, &gun.transform());
  box(d, "Barrel", {0, 0.02f, 0.42f}, {0.035f, 0.035f, 0.35f}, steel, {}, &gun.transform());
  box(d, "Magazine", {0, -0.12f, 0.08f}, {0.05f, 0.16f, 0.08f}, steel, {12, 0, 0}, &gun.transform());
  box(d, "Stock", {0, -0.03f, -0.35f}, {0.06f, 0.12f, 0.22f}, Material::colored(Color(0.35f, 0.24f, 0.15f)), {},
      &gun.transform());
  return gun;
}

// The HUD drawn on the canvas: crosshair, health, ammunition, a notice and the flashbang white-out.
struct Hud {
  canvas::CanvasGroup* flash = nullptr;
  canvas::Image* health = nullptr;
  canvas::Text* ammo = nullptr;
  GameObject* root = nullptr;
};

canvas::Image& image(canvas::CanvasSystem& cs, GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pos,
                     Vec2 size, Color c) {
  GameObject& o = cs.createElement(name, parent);
  canvas::RectTransform& rt = canvas::rectOf(o);
  rt.setAnchors(anchor, anchor);
  rt.setPivot(anchor);
  rt.setSizeDelta(size);
  rt.setAnchoredPosition(pos);
  auto& img = o.addComponent<canvas::Image>();
  img.color = c;
  return img;
}

canvas::Text& label(canvas::CanvasSystem& cs, GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pos,
                    Vec2 size, const std::string& text, int fontSize, Color c, canvas::TextAnchor align) {
  GameObject& o = cs.createElement(name, parent);
  canvas::RectTransform& rt = canvas::rectOf(o);
  rt.setAnchors(anchor, anchor);
  rt.setPivot(anchor);
  rt.setSizeDelta(size);
  rt.setAnchoredPosition(pos);
  auto& t = o.addComponent<canvas::Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = c;
  t.alignment = align;
  auto& sh = o.addComponent<canvas::Shadow>();
  sh.effectColor = Color(0, 0, 0, 0.7f);
  return t;
}

Hud buildHud(Device& d) {
  canvas::CanvasSystem& cs = canvas::CanvasSystem::of(d);
  Hud h;
  GameObject& root = cs.createCanvas("HUD");
  h.root = &root;
  const Color cross(0.25f, 1.0f, 0.35f, 0.9f);
  const Vec2 mid{0.5f, 0.5f};
  image(cs, root, "CrossLeft", mid, {-13, 0}, {9, 2}, cross);
  image(cs, root, "CrossRight", mid, {13, 0}, {9, 2}, cross);
  image(cs, root, "CrossUp", mid, {0, 13}, {2, 9}, cross);
  image(cs, root, "CrossDown", mid, {0, -13}, {2, 9}, cross);
  image(cs, root, "HealthPanel", {0, 0}, {16, 16}, {230, 40}, Color(0, 0, 0, 0.45f));
  auto& bar = image(cs, root, "HealthBar", {0, 0}, {24, 24}, {160, 24}, Color(0.85f, 0.2f, 0.15f, 0.95f));
  bar.type = canvas::Image::Type::Filled;
  bar.fillMethod = canvas::Image::FillMethod::Horizontal;
  bar.fillAmount = 0.76f;
  h.health = &bar;
  label(cs, root, "HealthText", {0, 0}, {190, 22}, {50, 28}, "76", 20, Color::white(), canvas::TextAnchor::MiddleLeft);
  image(cs, root, "AmmoPanel", {1, 0}, {-16, 16}, {190, 40}, Color(0, 0, 0, 0.45f));
  h.ammo = &label(cs, root, "AmmoText", {1, 0}, {-26, 22}, {170, 28}, "22 / 90", 22, Color(1.0f, 0.85f, 0.35f),
                  canvas::TextAnchor::MiddleRight);
  label(cs, root, "Notice", {0.5f, 1}, {0, -18}, {600, 30}, "Showcase: press F for a flashbang, Q / E for quality", 16,
        Color::white(), canvas::TextAnchor::MiddleCenter);
  // The flashbang's white-out as the HUD does it: a full-screen white image in a canvas group.
  GameObject& flash = cs.createElement("FlashBang", root);
  canvas::RectTransform& frt = canvas::rectOf(flash);
  frt.setAnchors({0, 0}, {1, 1});
  frt.setSizeDelta({0, 0});
  frt.setAnchoredPosition({0, 0});
  flash.addComponent<canvas::Image>().color = Color::white();
  auto& group = flash.addComponent<canvas::CanvasGroup>();
  group.alpha = 0;
  group.blocksRaycasts = false;
  h.flash = &group;
  return h;
}

class ShowcaseDirector : public Behaviour {
 public:
  ShowcaseDirector(ShowcaseOptions o, Stage stage, std::vector<Posed> soldiers, Hud hud)
      : options_(o), stage_(stage), soldiers_(std::move(soldiers)), hud_(hud) {}

  void onStart() override {
    camera_ = Camera::main(device());
    if (GameObject* c4 = device().find("C4Point")) c4_ = c4->getComponentInChildren<Light>(true);
    if (GameObject* bolt = device().find("Lightning")) lightning_ = bolt->getComponent<SpriteRenderer>();
    for (Light* l : device().findObjectsOfType<Light>())
      if (l->type == LightType::Directional) {
        sun_ = l;
        sunIntensity_ = l->intensity;
        break;
      }
    // Bullet impacts on whatever stands behind team 2, and dust at team 1's feet.
    GameObject& sparks = device().createObject("MetalImpacts");
    sparks.transform().setPosition(stage_.centre + stage_.dir * 7.5f + Vec3{0, 1.5f, 0});
    sparks.transform().setForward(-stage_.dir);
    ParticleSettings s = particle_presets::metalImpact();
    s.playOnAwake = false;
    sparks_ = &sparks.addComponent<ParticleSystem>(s);
    GameObject& dust = device().createObject("ConcreteImpacts");
    dust.transform().setPosition(stage_.centre - stage_.dir * 5.0f + stage_.side * 1.5f + Vec3{0, 0.1f, 0});
    dust.transform().setForward(Vec3{0, 1, 0} + stage_.dir * 0.3f);
    ParticleSettings c = particle_presets::concreteImpact();
    c.playOnAwake = false;
    dust_ = &dust.addComponent<ParticleSystem>(c);
  }

  void onUpdate() override {
    const float t = device().time().time();
    const float dt = device().time().deltaTime();
    fps_ = fps_ <= 0 ? 60 : fps_ + (1.0f / std::max(device().time().unscaledDeltaTime(), 1e-4f) - fps_) * 0.05f;

    Input& in = device().input();
    if (in.getKeyDown(Key::F)) flash();
    if (options_.flashAt >= 0 && !flashed_ && t >= options_.flashAt) {
      flashed_ = true;
      flash();
    }
    if (in.getKeyDown(Key::Q)) device().quality().setLevel(device().quality().level() - 1);
    if (in.getKeyDown(Key::E)) device().quality().setLevel(device().quality().level() + 1);

    if (camera_) {
      // A slow sweep around the stage.
      const Quat yaw = Quat::euler(0, std::sin(t * 0.12f) * 14.0f, 0);
      const Vec3 target = stage_.centre + Vec3{0, 1.2f, 0};
      camera_->transform().setPosition(target + yaw * (stage_.side * -13.5f + Vec3{0, 4.2f, 0}));
      camera_->transform().lookAt(target);
      camera_->motionBlur = std::max(0.0f, camera_->motionBlur - dt * 0.05f);
      if (hud_.flash) hud_.flash->alpha = std::max(0.0f, hud_.flash->alpha - dt * 0.15f);
    }

    for (Posed& p : soldiers_) {
      if (p.muzzle && p.muzzle->activeSelf() && t >= p.nextShot - 0.07f) p.muzzle->setActive(false);
      placeLabel(p);
      if (!p.fires || t < p.nextShot) continue;
      p.nextShot = t + 0.13f;
      if (p.muzzle) {
        p.muzzle->setActive(true);
        p.muzzle->transform().setLocalEulerAngles({0, 0, static_cast<float>(device().random().range(-360, 360))});
      }
      if (p.smoke) p.smoke->emit(1);
      if (p.casings) p.casings->emit(1);
      if (p.body.animation && p.body.clips.normalSet.fire) {
        const std::string& fire = p.body.clips.normalSet.fire->name();
        p.body.animation->rewind(fire);
        p.body.animation->play(fire);
      }
    }

    if (t >= nextImpact_) {
      nextImpact_ = t + 0.35f;
      if (sparks_) sparks_->emit(16);
      if (dust_) dust_->emit(10);
    }
    if (c4_) c4_->range = std::fmod(t, 1.0f) < 0.15f ? 6.0f : 0.0f;
    if (t >= nextExplosion_) {
      nextExplosion_ = t + 5.0f;
      GameObject& boom = device().createObject("Explosion");
      boom.transform().setPosition(stage_.centre + stage_.dir * 16.0f + stage_.side * 10.0f + Vec3{0, 1.0f, 0});
      addExplosionEffect(boom);
      auto& l = boom.addComponent<Light>(LightType::Point);
      l.color = Color(1.0f, 0.6f, 0.25f);
      l.intensity = 3;
      l.range = 14;
      explosionLight_ = &l;
      explosionAt_ = t;
      device().destroy(&boom, 3.5f);
    }
    if (explosionLight_) explosionLight_->intensity = std::max(0.0f, 3.0f - (t - explosionAt_) * 6.0f);
    const float strike = std::fmod(t + 3.0f, 8.0f);
    const bool lit = strike < 0.08f || (strike > 0.2f && strike < 0.26f);
    if (lightning_) lightning_->setEnabled(lit);
    if (sun_) sun_->intensity = lit ? sunIntensity_ * 1.5f : sunIntensity_;
  }

  // As the flashbang does it: the camera's blur, and the HUD's white image (the camera's own
  // white-out is left for effects that should sit under the HUD).
  void flash() {
    if (camera_) camera_->motionBlur = 0.92f;
    if (hud_.flash) hud_.flash->alpha = 1.0f;
  }

  void onGui() override {
    gui::Gui& g = gui::guiOf(device());
    const int w = g.screenWidth();
    g.window(
        7, {static_cast<float>(w) - 250, 10, 240, 200},
        [this, &g](int) {
          gui::Layout& l = g.layout();
          l.space(16);  // below the title
          Quality& q = device().quality();
          l.label(gui::Content("Quality: " + q.current().name));
          l.label(gui::Content("Frame rate: " + std::to_string(static_cast<int>(std::lround(fps_)))));
          l.label(gui::Content("Soldiers: " + std::to_string(soldiers_.size())));
          l.beginHorizontal();
          if (l.button(gui::Content("Lower"))) q.setLevel(q.level() - 1);
          if (l.button(gui::Content("Higher"))) q.setLevel(q.level() + 1);
          l.endHorizontal();
          if (l.button(gui::Content("Flashbang"))) flash();
        },
        "Showcase");
  }

 private:
  // Name labels follow the head from its viewport point, as the game places them over team mates.
  void placeLabel(Posed& p) {
    if (!p.label || !camera_ || !p.body.root) return;
    const Vec3 head = p.body.root->transform().position() + Vec3{0, 2.1f + Vec3::distance(camera_->transform().position(), p.body.root->transform().position()) / 50.0f, 0};
    const Vec3 v = camera_->worldToViewportPoint(head);
    const float w = static_cast<float>(device().screen().width()), h = static_cast<float>(device().screen().height());
    p.label->transform().setPosition(v.z > 0 ? Vec3{v.x * w, v.y * h, 0} : Vec3{-350, -350, 0});
  }

  ShowcaseOptions options_;
  Stage stage_;
  std::vector<Posed> soldiers_;
  Hud hud_;
  Camera* camera_ = nullptr;
  Light* c4_ = nullptr;
  Light* sun_ = nullptr;
  float sunIntensity_ = 1;
  SpriteRenderer* lightning_ = nullptr;
  ParticleSystem* sparks_ = nullptr;
  ParticleSystem* dust_ = nullptr;
  Ref<Light> explosionLight_;
  float explosionAt_ = 0;
  float nextImpact_ = 0.5f;
  float nextExplosion_ = 1.0f;
  float fps_ = 0;
  bool flashed_ = false;
};

void attachMuzzle(Device& d, Posed& p, GameObject& gun) {
  GameObject& tip = d.createObject("MuzzlePoint", &gun.transform());
  tip.transform().setLocalPosition({0, 0.02f, 0.62f});
  GameObject& flash = d.createObject("MuzzleFlash", &tip.transform());
  Material glow = Material::glow(Color(1.0f, 0.8f, 0.45f, 1.0f));
  glow.texture = generateParticlePicture(ParticleLook::Flash, 64);
  flash.transform().setLocalScale({0.45f, 0.45f, 0.45f});
  flash.addComponent<MeshRenderer>(PrimitiveType::Quad, glow);
  GameObject& side = d.createObject("MuzzleFlashSide", &flash.transform());
  side.transform().setLocalEulerAngles({0, 90, 0});
  side.transform().setLocalPosition({0, 0, 0.35f});
  side.transform().setLocalScale({1.6f, 0.7f, 1});
  side.addComponent<MeshRenderer>(PrimitiveType::Quad, glow);
  flash.setActive(false);
  p.muzzle = &flash;
  p.smoke = &tip.addComponent<ParticleSystem>(particle_presets::muzzleSmoke());
  GameObject& eject = d.createObject("CasingPoint", &gun.transform());
  eject.transform().setLocalPosition({0.05f, 0.04f, 0.05f});
  eject.transform().setLocalEulerAngles({-35, 90, 0});
  p.casings = &eject.addComponent<ParticleSystem>(particle_presets::shellCasings());
}

void buildSoldiers(Device& d, const ShowcaseOptions& o, const Stage& stage, const Hud& hud, std::vector<Posed>& out) {
  const soldier::SoldierClips clips = soldier::buildSoldierClips();
  canvas::CanvasSystem& cs = canvas::CanvasSystem::of(d);
  auto nameOf = [](const AnimationClipRef& c) { return c ? c->name() : std::string(); };
  const int n = std::max(0, o.soldiers);
  for (int i = 0; i < n; ++i) {
    const int team = i % 2 == 0 ? 1 : 2;
    const int k = i / 2;
    const float across = (static_cast<float>(k) - 3.0f) * 2.1f;
    const float depth = 3.0f + static_cast<float>(k % 4) * 1.4f;
    const Vec3 pos = stage.centre + stage.dir * (team == 1 ? -depth : depth) + stage.side * across;
    Posed p;
    const std::string name = (team == 1 ? "Counter " : "Terorist ") + std::to_string(k + 1);
    p.body = soldier::buildSoldier(d, nullptr, soldier::SoldierLook::forTeam(team), name, &clips);
    soldier::setupStates(p.body);
    p.body.root->transform().setPosition({pos.x, stage.ground, pos.z});
    // Face the other team, turned a little towards the camera.
    const Vec3 face = (team == 1 ? stage.dir : -stage.dir) - stage.side * 0.35f;
    p.body.root->transform().setRotation(Quat::lookRotation(face.normalized()));
    GameObject& gun = rifle(d, p.body.weaponHold);
    attachMuzzle(d, p, gun);
    Animation* a = p.body.animation;
    const int pose = i % 7;
    std::string legs = nameOf(clips.standingSet.idle), upper = nameOf(clips.normalSet.idle);
    if (pose == 1) legs = nameOf(clips.standingSet.walk_front);
    if (pose == 2) legs = nameOf(clips.crouchSet.idle);
    if (pose == 3) legs = nameOf(clips.crouchSet.walk_front);
    if (pose == 4) upper = nameOf(clips.reload);
    if (pose == 5) legs = nameOf(clips.standingSet.walk_front_left);
    if (a) {
      if (pose == 6 && !clips.killedFalls.empty()) {
        a->play(clips.killedFalls.front()->name(), PlayMode::StopAll);
        if (AnimationState* st = a->state(clips.killedFalls.front()->name())) st->time = 0.3f + 0.2f * static_cast<float>(i % 3);
      } else {
        a->play(legs);
        a->play(upper);
        if (AnimationState* st = a->state(legs)) st->time = 0.17f * static_cast<float>(i);
        if (pose == 4)
          if (AnimationState* st = a->state(upper)) st->wrapMode = WrapMode::Loop;
      }
    }
    p.fires = pose == 0 || pose == 2 || pose == 5;
    p.nextShot = 0.2f + 0.05f * static_cast<float>(i);
    if (hud.root) {
      p.label = &label(cs, *hud.root, name + " Label", {0.5f, 0.5f}, {0, 0}, {140, 22}, name, 14,
                       team == 1 ? Color(0.55f, 0.75f, 1.0f) : Color(1.0f, 0.7f, 0.4f), canvas::TextAnchor::MiddleCenter);
      canvas::rectOf(p.label->gameObject()).setPivot({0.5f, 0.0f});
    }
    out.push_back(std::move(p));
  }
}

// The first map of the asset folder, with the stage at team 1's start facing the middle of the map.
bool buildMapStage(Device& d, Stage& stage) {
  maps::MapFolder folder = maps::loadMapFolder(d.assets().root() / "maps");
  for (const auto& e : folder.errors) d.log().warning("showcase: " + e.toString());
  if (folder.maps.empty()) return false;
  maps::buildMap(d, folder.maps.front());
  std::vector<Vec3> spawns;
  for (int i = 1; i <= 8; ++i)
    if (GameObject* o = d.find("_ReferencePoints/SpawnPointsNormal/TeamANormal" + std::to_string(i)))
      spawns.push_back(o->transform().position());
  if (spawns.empty()) return true;
  Vec3 c{};
  for (Vec3 s : spawns) c += s;
  c /= static_cast<float>(spawns.size());
  Vec3 toMiddle{-c.x, 0, -c.z};
  if (toMiddle.sqrMagnitude() < 1e-4f) toMiddle = {0, 0, 1};
  stage.dir = toMiddle.normalized();
  stage.side = Vec3::cross(Vec3::up(), stage.dir).normalized();
  stage.centre = c + stage.dir * 6.0f;
  stage.ground = c.y;
  return true;
}

void buildScene(Device& d, const ShowcaseOptions& o) {
  Stage stage;
  if (!buildMapStage(d, stage)) {
    buildCourtyard(d);
    stage.centre = {0, 0, 6};
    stage.dir = {1, 0, 0};
    stage.side = {0, 0, 1};
    stage.side = -stage.side;  // the camera looks from -z
  }
  // Lightning in the sky, switched on by the director now and then.
  GameObject& bolt = d.createObject("Lightning");
  bolt.transform().setPosition(stage.centre + stage.side * 75.0f + Vec3{-20, 40, 0});
  bolt.transform().setForward(stage.side);
  auto& sprite = bolt.addComponent<SpriteRenderer>();
  sprite.picture = lightningPicture(d.random());
  sprite.size = {12, 24};
  sprite.blend = BlendMode::Additive;
  sprite.fogged = false;
  sprite.setEnabled(false);
  // A burning barrel near team 2.
  const Vec3 barrel = stage.centre + stage.dir * 9.0f + stage.side * 5.0f;
  shape(d, "Barrel", PrimitiveType::Cylinder, barrel + Vec3{0, stage.ground + 0.6f, 0}, {0.9f, 0.6f, 0.9f},
        Material::patterned(Pattern::Metal, Color(0.25f, 0.35f, 0.45f), 1));
  GameObject& fire = d.createObject("BarrelFire");
  fire.transform().setPosition(barrel + Vec3{0, stage.ground + 1.25f, 0});
  fire.transform().setEulerAngles({-90, 0, 0});
  fire.addComponent<ParticleSystem>(particle_presets::fire());
  fire.addComponent<ParticleSystem>(particle_presets::smoke());
  auto& fireLight = fire.addComponent<Light>(LightType::Point);
  fireLight.color = Color(1.0f, 0.55f, 0.2f);
  fireLight.intensity = 1.6f;
  fireLight.range = 7;

  GameObject& cam = d.createObject("Main Camera");
  cam.setTag("MainCamera");
  auto& c = cam.addComponent<Camera>();
  c.fieldOfView = 60;
  c.farClipPlane = 400;
  cam.transform().setPosition(stage.centre - stage.side * 12.5f + Vec3{0, 4.2f, 0});
  cam.transform().lookAt(stage.centre + Vec3{0, 1.2f, 0});
  const Hud hud = buildHud(d);
  std::vector<Posed> soldiers;
  buildSoldiers(d, o, stage, hud, soldiers);
  GameObject& director = d.createObject("Showcase");
  director.addComponent<ShowcaseDirector>(o, stage, std::move(soldiers), hud);
}

}  // namespace

void registerShowcase(Device& device, ShowcaseOptions options) {
  SceneInfo s;
  s.buildIndex = 0;
  s.name = "Showcase";
  s.build = [options](Device& d) { buildScene(d, options); };
  device.registerScene(std::move(s));
}

}  // namespace sf::app

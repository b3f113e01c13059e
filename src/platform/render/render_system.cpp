/*
 * Turns a device's scene into one RenderFrame per frame and hands it to a backend, then adds the
 * screen-space lists and presents. onRender steps the particles, gathers into a spare frame, draws
 * it and swaps it in as the last frame; onEndOfFrame sorts the overlay lists, presents, then
 * serves screenshots and the callback. Gathering culls against each camera and shares names,
 * materials and the shadow caster list between frames through shared pointers, so an older frame
 * stays readable while the caches move on. The recording backend stands in when no other is given.
 */
#include "platform/render/render_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/render/viewport.h"

namespace sf {

// The copy duplicates the camera lists but shares the look store and caster list, whose shared
// pointers keep the copied names and material pointers valid.
void RecordingBackend::renderScene(const RenderFrame& frame) {
  frame_ = frame;
  ++frames_;
}

void RecordingBackend::renderOverlayAndPresent(const OverlayFrame& overlay) {
  // Copied into the last frame's lists, whose storage is reused.
  std::size_t n = 0;
  // The overlay only borrows its lists, so they are copied to stay readable after the frame. Null
  // entries are skipped, which is why n is counted apart from the loop.
  for (const draw::DrawList* l : overlay.lists)
    if (l) {
      if (n == overlay_.size()) overlay_.push_back(*l);
      else overlay_[n] = *l;
      ++n;
    }
  // Drops what an earlier, longer frame left: with three lists before and two now, slots 0 and 1
  // are overwritten and the third goes here.
  overlay_.resize(n);
  ++presented_;
}

// Returning false makes onEndOfFrame log a warning instead of writing a PNG.
bool RecordingBackend::capture(Picture&) { return false; }

// A null backend is replaced at once, here and in setBackend, so later calls through backend_ need
// no check.
RenderSystem::RenderSystem(Device& device, std::unique_ptr<RenderBackend> backend)
    : device_(device), backend_(backend ? std::move(backend) : std::make_unique<RecordingBackend>()) {}

RenderSystem::~RenderSystem() = default;

// Destroys the previous backend, so references and pointers got from backend() or recording() must
// not be kept across this call.
void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<RecordingBackend>();
}

// Sources are told apart by address, and adding one twice has no effect. The order of adding
// matters: it decides who is drawn first among sources of equal layer.
void RenderSystem::addOverlaySource(const draw::DrawListSource& source) {
  if (std::find(overlays_.begin(), overlays_.end(), &source) == overlays_.end()) overlays_.push_back(&source);
}

void RenderSystem::removeOverlaySource(const draw::DrawListSource& source) {
  std::erase(overlays_, &source);
}

// Only queues the path; onEndOfFrame captures after presenting, and several requests in one frame
// each get a file of the same composite.
void RenderSystem::requestScreenshot(std::filesystem::path file) { screenshots_.push_back(std::move(file)); }

namespace {

struct Plane {
  Vec3 n;
  float d;
};

// Frustum planes of a view-projection matrix (inside: dot(n, p) + d >= 0).
std::array<Plane, 6> frustumPlanes(const Mat4& m) {
  // The matrix is stored column first, so row i takes element i of each column. Clip coordinate i
  // of a point is then the dot product of that row with the point.
  auto row = [&](int i) { return Vec4{m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i]}; };
  const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // Normalised, so a sphere test is one dot product a plane.
  auto mk = [](Vec4 a, Vec4 b, float sgn) {
    const Vec3 n{a.x + sgn * b.x, a.y + sgn * b.y, a.z + sgn * b.z};
    const float len = n.magnitude();
    // A degenerate row gives a zero plane, which rejects nothing, instead of a division by zero.
    const float inv = len > 0 ? 1.0f / len : 0.0f;
    return Plane{n * inv, (a.w + sgn * b.w) * inv};
  };
  // A point is inside when -w <= x <= w, that is w + x >= 0 and w - x >= 0, and the same for y and
  // z; hence the last row plus and minus each other row.
  return {mk(r3, r0, 1), mk(r3, r0, -1), mk(r3, r1, 1), mk(r3, r1, -1), mk(r3, r2, 1), mk(r3, r2, -1)};
}

// Errs towards visible: a sphere is dropped only when wholly behind one plane. With r = 1, a
// centre at distance -0.5 stays and one at -1.5 goes. Near a frustum corner, a sphere just outside
// may still pass.
bool sphereVisible(const std::array<Plane, 6>& planes, Vec3 c, float r) {
  for (const Plane& p : planes)
    if (Vec3::dot(p.n, c) + p.d < -r) return false;
  return true;
}

// Local bounds of the unit primitives (see mesh.h).
void primitiveBounds(PrimitiveType t, Vec3& mn, Vec3& mx) {
  switch (t) {
    case PrimitiveType::Box: mn = {-0.5f, -0.5f, -0.5f}; mx = {0.5f, 0.5f, 0.5f}; return;
    case PrimitiveType::Sphere: mn = {-0.5f, -0.5f, -0.5f}; mx = {0.5f, 0.5f, 0.5f}; return;
    case PrimitiveType::Capsule:
    // Both are two units tall and one wide, unlike the box and sphere.
    case PrimitiveType::Cylinder: mn = {-0.5f, -1, -0.5f}; mx = {0.5f, 1, 0.5f}; return;
    case PrimitiveType::Plane: mn = {-5, 0, -5}; mx = {5, 0, 5}; return;
    case PrimitiveType::Quad: mn = {-0.5f, -0.5f, 0}; mx = {0.5f, 0.5f, 0}; return;
  }
}

bool layerVisible(std::uint32_t mask, int layer) {
  // Layers outside 0 to 31 have no bit in the mask and count as visible to every camera; testing
  // the range first also avoids an undefined shift.
  return layer < 0 || layer > 31 || (mask & (1u << static_cast<unsigned>(layer))) != 0;
}

}  // namespace

const DrawLook& RenderSystem::lookOf(const MeshRenderer& r) const {
  // The generation is compared before look_ is followed, because a look from an earlier store may
  // already be freed. Needs looks_ to exist, which gather ensures before its first call.
  if (r.lookGeneration_ == lookGeneration_ && r.look_ && r.look_->name == r.name() && r.look_->material == r.material)
    return *r.look_;
  // A changed name or material gets a new entry rather than overwriting the old one, which earlier
  // frames may still point to. The deque keeps existing entries in place as it grows.
  looks_->looks.push_back({r.name(), r.material});
  r.look_ = &looks_->looks.back();
  r.lookGeneration_ = lookGeneration_;
  return *r.look_;
}

RenderFrame RenderSystem::gather() const {
  RenderFrame f;
  gather(f);
  return f;
}

// Const for callers, yet it updates the mutable look and caster caches. Since `f` may hold an
// older frame, every field must be set or cleared here, or stale values would show.
void RenderSystem::gather(RenderFrame& f) const {
  Device& d = device_;
  f.frameCount = d.time().frameCount();
  f.time = d.time().time();
  f.logicalWidth = std::max(1, d.screen().width());
  f.logicalHeight = std::max(1, d.screen().height());
  const QualitySettings& q = d.quality().current();
  f.qualityName = q.name;
  // The 3D view follows the window's pixels, not the logical layout size: a large window gets
  // a sharp picture, and the quality level scales from there.
  f.outputWidth = f.logicalWidth;
  f.outputHeight = f.logicalHeight;
  // A backend without a surface reports 0 x 0 and keeps the logical size as output.
  if (backend_ && backend_->drawableWidth() > 0 && backend_->drawableHeight() > 0) {
    const int dw = backend_->drawableWidth(), dh = backend_->drawableHeight();
    const Letterbox lb = fitLetterbox({f.logicalWidth, f.logicalHeight}, {dw, dh});
    f.outputWidth = std::max(1, static_cast<int>(std::lround(lb.width)));
    f.outputHeight = std::max(1, static_cast<int>(std::lround(lb.height)));
    // The logical size is the window's shape with its shorter side truncated: bars thinner
    // than one logical pixel are that rounding, so the picture fills the whole window.
    if (static_cast<float>(dw) - lb.width < lb.scale && static_cast<float>(dh) - lb.height < lb.scale) {
      // For example, a logical 1000 x 562 scaled by 1.92 gives 1920 x 1079.04. In a 1920 x 1080
      // window the 0.96 pixel gap is below 1.92, so the full window is used.
      f.outputWidth = dw;
      f.outputHeight = dh;
    }
  }
  // Applied to the output size: 0.5 on 1920 x 1080 renders 960 x 540. The clamp and the minimum of
  // one pixel keep the target from vanishing.
  const float scale = std::clamp(q.resolutionScale, 0.1f, 2.0f);
  f.renderWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.outputWidth) * scale)));
  f.renderHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.outputHeight) * scale)));
  f.shadows = q.shadows;
  f.antiAliasing = q.antiAliasing;
  // Must start at zero, because the camera loop at the end only ever raises these two.
  f.motionBlur = 0;
  f.whiteOut = 0;
  f.whiteOutColor = Color::white();

  SceneSettings defaults;
  const SceneSettings* ss = &defaults;
  // The first active settings object wins; with none, the defaults of SceneSettings apply.
  for (SceneSettings* s : d.findObjectsOfType<SceneSettings>())
    if (s->isActiveAndEnabled()) {
      ss = s;
      break;
    }
  f.look = {ss->skyColor, ss->horizonColor, ss->groundColor, ss->ambientColor, ss->fogColor,
            ss->fog,      ss->fogMode,      ss->fogStart,    ss->fogEnd,       ss->fogDensity};

  f.lights.clear();
  for (Light* l : d.findObjectsOfType<Light>()) {
    if (!l->isActiveAndEnabled() || l->intensity <= 0) continue;
    // Range is ignored for directional lights, while other lights without a range reach nothing
    // and are left out.
    if (l->type != LightType::Directional && l->range <= 0) continue;
    LightDraw ld;
    ld.objectName = l->name();
    ld.type = l->type;
    ld.color = l->color;
    ld.intensity = l->intensity;
    ld.range = l->range;
    ld.spotAngle = l->spotAngle;
    ld.position = l->transform().position();
    ld.direction = l->transform().forward();
    ld.shadows = l->shadows && q.shadows;
    f.lights.push_back(std::move(ld));
  }
  // The strongest directional light first: backends treat it as the sun.
  std::stable_sort(f.lights.begin(), f.lights.end(), [](const LightDraw& a, const LightDraw& b) {
    const bool da = a.type == LightType::Directional, db = b.type == LightType::Directional;
    if (da != db) return da;
    // Two lights that are not directional compare as equal, so the stable sort leaves them in the
    // order found.
    return da && a.intensity > b.intensity;
  });

  const auto renderers = d.findObjectsOfType<MeshRenderer>();
  // Looks pile up in the store as renderers come and go or change; once the unused ones
  // outnumber the renderers, the next looks go to a fresh store (frames keep the old one).
  if (!looks_ || looks_->looks.size() > 2 * renderers.size() + 256) {
    // With 100 renderers this happens above 456 looks. Raising the generation makes every cached
    // look_ stale, so lookOf copies each look again into the new store.
    looks_ = std::make_shared<LookStore>();
    ++lookGeneration_;
  }
  f.looks = looks_;
  // Relies on the sort above: only the front light is asked, so a strongest directional light
  // without shadows means no casters, even if a weaker one has them.
  const bool castShadows = q.shadows && !f.lights.empty() && f.lights.front().type == LightType::Directional &&
                           f.lights.front().shadows;
  const auto sprites = d.findObjectsOfType<SpriteRenderer>();
  const auto emitters = d.findObjectsOfType<ParticleSystem>();

  // The cameras first, then every mesh renderer once for all of them and the shadow casters:
  // a renderer's data is read while it is at hand.
  struct Culling {
    std::array<Plane, 6> planes;
    std::uint32_t mask;
    Vec3 right, up;
  };
  const std::vector<Camera*> cams = Camera::allCameras(d);
  std::vector<Culling> culls;
  culls.reserve(cams.size());
  // Resizing keeps the surviving views with their list storage, which is why each list is cleared
  // below before it is filled.
  f.cameras.resize(cams.size());
  for (std::size_t i = 0; i < cams.size(); ++i) {
    Camera* cam = cams[i];
    CameraView& v = f.cameras[i];
    v.objectName = cam->name();
    v.worldToCamera = cam->worldToCameraMatrix();
    v.fieldOfView = cam->fieldOfView;
    v.nearClip = std::max(cam->nearClipPlane, 1e-4f);
    // The nearer of the camera's far plane and the quality's draw distance (at least 1) wins: 1000
    // and 300 give 300. It is then kept just beyond the near plane, since equal planes would break
    // the projection.
    v.farClip = std::max(v.nearClip * 1.001f, std::min(cam->farClipPlane, std::max(q.drawDistance, 1.0f)));
    const float aspect = cam->aspect();
    v.projection = Mat4::perspective(std::clamp(cam->fieldOfView, 1e-2f, 179.0f), aspect, v.nearClip, v.farClip);
    v.position = cam->transform().position();
    v.forward = cam->transform().forward();
    v.rect = cam->rect;
    v.clearFlags = cam->clearFlags;
    v.background = cam->backgroundColor;
    v.motionBlur = std::clamp(cam->motionBlur, 0.0f, 1.0f);
    v.whiteOut = std::clamp(cam->whiteOut, 0.0f, 1.0f);
    v.whiteOutColor = cam->whiteOutColor;
    v.meshes.clear();
    v.sprites.clear();
    v.particles.clear();
    // Taken from projection times view, the planes are in world space, so world-space spheres can
    // be tested directly. Entry i belongs to f.cameras[i].
    culls.push_back({frustumPlanes(v.projection * v.worldToCamera), cam->cullingMask, cam->transform().right(),
                     cam->transform().up()});
  }

  // The casters are compared with the last list as they come; the first difference starts a
  // new list (frames holding the old one keep it).
  const ShadowCasterList::Shared* prev = casters_.list_.get();
  std::shared_ptr<ShadowCasterList::Shared> fresh;
  std::size_t casterCount = 0;
  // While all casters match, nothing is stored. If casters 0 to 4 match and 5 has moved, the new
  // list copies 0 to 4 from the old one, and 5 and all later ones are appended without comparing.
  const auto addCaster = [&](const MeshRenderer& r, const DrawLook& look, const Mat4& world, int layer) {
    const std::size_t k = casterCount++;
    if (!fresh) {
      if (prev && k < prev->draws.size() && prev->looks == f.looks) {
        const MeshDraw& o = prev->draws[k];
        // Comparing addresses is enough for name and material, since lookOf returns the same entry
        // until one of them changes.
        if (o.objectName.data() == look.name.data() && o.material == &look.material && o.layer == layer &&
            o.primitive == r.primitive && o.mesh == r.mesh && std::memcmp(o.world.m, world.m, sizeof world.m) == 0)
          return;
      }
      fresh = std::make_shared<ShadowCasterList::Shared>();
      fresh->looks = f.looks;
      fresh->draws.reserve(std::max(renderers.size() / 2, prev ? prev->draws.size() : 0));
      // When the look store was replaced, the first caster already differs, so k is 0 and no
      // pointer into the old store is copied.
      if (prev) fresh->draws.assign(prev->draws.begin(), prev->draws.begin() + static_cast<std::ptrdiff_t>(std::min(k, prev->draws.size())));
    }
    MeshDraw& md = fresh->draws.emplace_back();
    md.objectName = look.name;
    md.layer = layer;
    md.primitive = r.primitive;
    md.mesh = r.mesh;
    md.material = &look.material;
    md.world = world;
  };

  for (MeshRenderer* r : renderers) {
    if (!r->isActiveAndEnabled()) continue;
    // Casters are not culled by the cameras: an object out of view can still throw its shadow into
    // it.
    const bool caster = castShadows && r->castShadows && r->material.blend == BlendMode::Opaque;
    const int layer = r->gameObject().layer();
    bool anyCamera = false;
    for (const Culling& c : culls) anyCamera = anyCamera || layerVisible(c.mask, layer);
    if (!caster && !anyCamera) continue;
    // World matrices come from the transforms' caches, each parent's computed once for its
    // children (soldiers are deep trees of boxes).
    const Transform& t = r->transform();
    const Mat4 toWorld = t.localToWorldMatrix();
    // Fetched only once needed, so renderers that are culled everywhere add nothing to the look
    // store.
    const DrawLook* look = nullptr;
    if (caster) {
      look = &lookOf(*r);
      addCaster(*r, *look, toWorld, layer);
    }
    if (!anyCamera) continue;
    Vec3 mn, mx;
    if (r->mesh) {
      mn = r->mesh->boundsMin;
      mx = r->mesh->boundsMax;
    } else {
      primitiveBounds(r->primitive, mn, mx);
    }
    const Vec3 centre = toWorld.transformPoint((mn + mx) * 0.5f);
    const Vec3 s = t.lossyScale();
    // The largest axis keeps the sphere big enough under uneven scale: a unit box scaled (1, 4, 1)
    // gets 0.866 * 4 = 3.46. Absolute values cover mirrored, negative scales.
    const float maxScale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    const float radius = (mx - mn).magnitude() * 0.5f * maxScale;
    for (std::size_t i = 0; i < culls.size(); ++i) {
      if (!layerVisible(culls[i].mask, layer) || !sphereVisible(culls[i].planes, centre, radius)) continue;
      if (!look) look = &lookOf(*r);
      MeshDraw& md = f.cameras[i].meshes.emplace_back();
      md.objectName = look->name;
      md.layer = layer;
      md.primitive = r->primitive;
      md.mesh = r->mesh;
      md.material = &look->material;
      md.world = toWorld;
      md.castShadows = r->castShadows;
      md.receiveShadows = r->receiveShadows;
    }
  }
  if (!castShadows) {
    // Dropping the list also releases its hold on the look store.
    casters_ = {};
  } else if (fresh) {
    // If neither this branch nor the next is taken, the old list object stays, and sameAs reports
    // that no caster changed.
    casters_.list_ = std::move(fresh);
  } else if (!prev || casterCount != prev->draws.size() || prev->looks != f.looks) {
    // Fewer casters than last time (a prefix of the old list), or none before.
    auto shorter = std::make_shared<ShadowCasterList::Shared>();
    shorter->looks = f.looks;
    // Without a fresh list every caster matched its old entry, so the first casterCount entries
    // are right: ten before and eight now keeps eight.
    if (prev) shorter->draws.assign(prev->draws.begin(), prev->draws.begin() + static_cast<std::ptrdiff_t>(casterCount));
    casters_.list_ = std::move(shorter);
  }
  f.shadowCasters = casters_;

  for (std::size_t i = 0; i < cams.size(); ++i) {
    const Camera* cam = cams[i];
    CameraView& v = f.cameras[i];
    const Culling& c = culls[i];
    for (SpriteRenderer* sp : sprites) {
      if (!sp->isActiveAndEnabled() || !layerVisible(cam->cullingMask, sp->gameObject().layer())) continue;
      const Transform& t = sp->transform();
      const Vec3 ls = t.lossyScale();
      SpriteDraw sd;
      sd.objectName = sp->name();
      sd.picture = sp->picture;
      sd.color = sp->color;
      sd.position = t.position();
      const Vec3 right = sp->faceCamera ? c.right : t.right();
      const Vec3 up = sp->faceCamera ? c.up : t.up();
      // Half extents: a width of 2 at scale 3 gives a right vector of length 3.
      sd.right = right * (sp->size.x * 0.5f * ls.x);
      sd.up = up * (sp->size.y * 0.5f * ls.y);
      sd.blend = sp->blend;
      sd.fogged = sp->fogged;
      // A square sprite's corner lies 1.414 half extents from its centre, so 1.5 covers it.
      const float radius = std::max(sd.right.magnitude(), sd.up.magnitude()) * 1.5f;
      if (!sphereVisible(c.planes, sd.position, radius)) continue;
      v.sprites.push_back(std::move(sd));
    }

    for (ParticleSystem* ps : emitters) {
      if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
      if (!layerVisible(cam->cullingMask, ps->gameObject().layer())) continue;
      ParticleBatch b;
      b.objectName = ps->name();
      b.look = ps->settings.look;
      b.renderMode = ps->settings.renderMode;
      b.meshShape = ps->settings.meshShape;
      b.meshScale = ps->settings.meshScale;
      b.stretch = ps->settings.stretch;
      b.material = ps->particleMaterial();
      // A copy for this camera, so the conversion to world space below leaves the emitter's own
      // particles in emitter space.
      b.particles = ps->particles();
      if (!ps->settings.worldSpace) {
        const Mat4 w = ps->transform().localToWorldMatrix();
        for (Particle& p : b.particles) {
          p.position = w.transformPoint(p.position);
          // Transformed as a direction, so the emitter's position is not added to the velocity.
          p.velocity = w.transformVector(p.velocity);
        }
      }
      v.particles.push_back(std::move(b));
    }

    f.motionBlur = std::max(f.motionBlur, v.motionBlur);
    // Strictly greater, so of equally strong cameras the first one sets the colour.
    if (v.whiteOut > f.whiteOut) {
      f.whiteOut = v.whiteOut;
      f.whiteOutColor = v.whiteOutColor;
    }
  }
}

// Emitters that are inactive or disabled are not stepped, so their particles stay frozen until
// they are enabled again.
void RenderSystem::stepParticles() {
  const float dt = device_.time().deltaTime();
  for (ParticleSystem* ps : device_.findObjectsOfType<ParticleSystem>())
    if (ps->isActiveAndEnabled()) ps->simulate(dt);
}

void RenderSystem::onRender() {
  // Must come before the gather, so that the frame shows this step's particles.
  stepParticles();
  gather(spare_);
  backend_->renderScene(spare_);
  // The new frame becomes last_ without copying, and the older one's storage serves the next
  // gather. While the backend draws, lastFrame() still returns the previous frame.
  std::swap(last_, spare_);
  rendered_ = true;
}

void RenderSystem::onEndOfFrame() {
  OverlayFrame o;
  o.logicalWidth = std::max(1, device_.screen().width());
  o.logicalHeight = std::max(1, device_.screen().height());
  // Sorted in a copy, so overlays_ keeps the order of adding. Layers 10, 0, 10 come out as 0, then
  // the two 10s as they were added.
  std::vector<const draw::DrawListSource*> sources = overlays_;
  std::stable_sort(sources.begin(), sources.end(),
                   [](const draw::DrawListSource* a, const draw::DrawListSource* b) { return a->drawLayer() < b->drawLayer(); });
  // These pointers are borrowed, so each source's list must stay alive and unchanged until the
  // backend has presented.
  for (const draw::DrawListSource* s : sources) o.lists.push_back(&s->drawList());
  if (!rendered_) {
    // A frame without a render phase still presents a cleared view under the overlay.
    RenderFrame empty;
    empty.logicalWidth = empty.outputWidth = empty.renderWidth = o.logicalWidth;
    empty.logicalHeight = empty.outputHeight = empty.renderHeight = o.logicalHeight;
    backend_->renderScene(empty);
  }
  backend_->renderOverlayAndPresent(o);
  // Reset so that a next frame without a render phase gets the empty view rather than the old
  // scene.
  rendered_ = false;

  // Runs after presenting because capture returns the last presented composite.
  for (const auto& file : screenshots_) {
    Picture pic;
    std::string error;
    if (!backend_->capture(pic)) {
      device_.log().warning("screenshot " + file.string() + " not saved: the " + backend_->name() +
                            " renderer keeps no pixels");
    } else if (!savePng(pic, file, &error)) {
      device_.log().error("screenshot " + file.string() + " not saved: " + error);
    } else {
      device_.log().info("screenshot saved to " + file.string());
    }
  }
  // Failed screenshots are dropped too, not tried again. Cleared before the callback, so a request
  // made there is kept for the next frame.
  screenshots_.clear();
  if (onPresented_) onPresented_(device_.time().frameCount());
}

}  // namespace sf

/*
 * Builds the object tree for a parsed map, reads folders of maps, and registers maps as scenes
 * with a stored build function. Builder walks the nodes depth first: node creates one object,
 * places it, then lets the type decide its colliders, tags and meshes. Colliders are added
 * whatever the options say, while meshes, lights and environment settings depend on
 * options_.visuals. buildMap syncs the physics world once, after the whole tree exists.
 */
#include "content/maps/map_loader.h"

#include <algorithm>
#include <cmath>

#include "content/maps/map_visuals.h"
#include "platform/physics/physics.h"

namespace sf::maps {

namespace {

class Builder {
 public:
  Builder(Device& device, const MapDocument& map, const MapBuildOptions& options)
      : device_(device), map_(map), options_(options) {}

  std::vector<GameObject*> build() {
    std::vector<GameObject*> roots;
    // This root is made even with visuals off, so the result always starts with it and holds one
    // more entry than map_.objects.
    GameObject& env = device_.createObject("Environment");
    if (options_.visuals) detail::attachEnvironment(env, map_.environment);
    roots.push_back(&env);
    for (const MapNode& n : map_.objects) roots.push_back(&node(n, nullptr));
    return roots;
  }

 private:
  GameObject& node(const MapNode& n, Transform* parent) {
    GameObject& o = device_.createObject(n.name, parent);
    o.transform().setLocalPosition(n.position);
    o.transform().setLocalEulerAngles(n.rotation);
    // An explicit layer wins, otherwise the type decides; a parent's layer is not inherited.
    o.setLayer(n.layer.value_or(isVolume(n.type) ? kVolumeLayer : kGeometryLayer));
    switch (n.type) {
      case NodeType::Group:
      case NodeType::Point:
        break;
      case NodeType::Box:
        o.transform().setLocalScale(n.size);
        surface(o, n);
        break;
      case NodeType::Ramp:
        ramp(o, n);
        break;
      case NodeType::Stairs:
        stairs(o, n);
        break;
      case NodeType::Trigger:
        // A Trigger has no default tag, so the document must supply one: dereferencing an empty
        // optional is undefined behaviour.
        volume(o, n, *n.tag);
        break;
      case NodeType::Site:
        volume(o, n, n.tag.value_or(n.site));
        if (n.visible) siteMarker(o, n);
        break;
      case NodeType::Ladder:
        volume(o, n, n.tag.value_or("Ladder"));
        addComponent(o, "LadderScript", n);
        if (n.visible) ladderRails(o, n);
        break;
      case NodeType::Water:
        volume(o, n, n.tag.value_or("Sea"));
        waterSurface(o, n);
        break;
      case NodeType::Light:
        if (options_.visuals) detail::attachLight(o, n);
        break;
    }
    // surface has already tagged boxes and ramps, falling back to the material's tag. For stairs
    // the tag goes on the steps, and the parent object is left untagged.
    if (n.tag && n.type != NodeType::Box && n.type != NodeType::Ramp && n.type != NodeType::Stairs) o.setTag(*n.tag);
    // Attached after the node's own colliders and tag but before its children, so a behaviour
    // cannot look up child nodes while it is being attached.
    for (const std::string& c : n.components) addComponent(o, c, n);
    for (const MapNode& child : n.children) node(child, &o.transform());
    // Deactivate last so that children exist (inactive) under an inactive parent.
    if (!n.active) o.setActive(false);
    return o;
  }

  static bool isVolume(NodeType t) {
    return t == NodeType::Trigger || t == NodeType::Site || t == NodeType::Ladder || t == NodeType::Water;
  }

  // An empty or unknown name yields the default material instead of failing.
  const MapMaterial& material(const std::string& name) const {
    if (const MapMaterial* m = map_.material(name)) return *m;
    return fallback_;
  }

  // A scaled unit box with the node's material: collider (unless not solid) and mesh.
  void surface(GameObject& o, const MapNode& n) {
    const MapMaterial& m = material(n.material);
    o.setTag(n.tag.value_or(m.tag));
    if (n.solid) {
      // The collider is a unit cube because the object's scale already carries the size; passing
      // n.size here would apply it twice.
      auto& c = o.addComponent<BoxCollider>(Vec3{1, 1, 1});
      c.setStatic(true);
      c.setMaterial({m.friction, m.bounciness});
    }
    if (n.visible && options_.visuals) detail::attachBoxVisual(o, m);
  }

  // Replaces the position and rotation that node set. The centre is moved down half the thickness
  // along the tilted up axis, so the top face passes through both points. From (0,0,0) to (0,3,4)
  // with thickness 0.3, length is 5, up is (0,0.8,-0.6) and the centre is (0,1.38,2.09). The two
  // points must differ, since the direction is divided by length.
  void ramp(GameObject& o, const MapNode& n) {
    const Vec3 d = n.to - n.from;
    const float length = d.magnitude();
    const Quat rot = Quat::lookRotation(d / length, Vec3::up());
    const Vec3 up = rot * Vec3::up();
    o.transform().setLocalRotation(rot);
    o.transform().setLocalPosition((n.from + n.to) * 0.5f - up * (n.thickness * 0.5f));
    o.transform().setLocalScale({n.width, n.thickness, length});
    surface(o, n);
  }

  // The parent turns only about the vertical axis, so steps stay level and are laid out along
  // local z. From (0,0,0) to (0,2,4) in 4 steps, run is 1 and rise 0.5; the third block is 1.5
  // high, centred at y 0.75, z 2.5. steps must be above zero.
  void stairs(GameObject& o, const MapNode& n) {
    const Vec3 d = n.to - n.from;
    const Vec3 flat{d.x, 0, d.z};
    const float run = flat.magnitude() / static_cast<float>(n.steps);
    const float rise = d.y / static_cast<float>(n.steps);
    o.transform().setLocalPosition(n.from);
    o.transform().setLocalRotation(Quat::lookRotation(flat.normalized(), Vec3::up()));
    // Solid blocks from the foot up to each tread, so nothing can fall under the flight.
    for (int i = 0; i < n.steps; ++i) {
      GameObject& s = device_.createObject(n.name + "Step" + std::to_string(i + 1), &o.transform());
      s.setLayer(o.layer());
      const float top = rise * static_cast<float>(i + 1);
      s.transform().setLocalPosition({0, top * 0.5f, run * (static_cast<float>(i) + 0.5f)});
      MapNode step = n;
      step.size = {n.width, top, run};
      s.transform().setLocalScale(step.size);
      surface(s, step);
    }
  }

  // The size goes into the collider and the scale stays 1, so decals below this object can use
  // world-sized measurements.
  void volume(GameObject& o, const MapNode& n, const std::string& tag) {
    o.setTag(tag);
    auto& c = o.addComponent<BoxCollider>(n.size);
    c.setTrigger(true);
    c.setStatic(true);
  }

  // A visual-only child box, in the parent's (unscaled) frame.
  void decal(GameObject& parent, const std::string& name, Vec3 center, Vec3 size, const MapMaterial& m, Color tint) {
    // With visuals off not even the child object is created, so nothing may rely on finding
    // markers, rails or water surfaces.
    if (!options_.visuals) return;
    GameObject& v = device_.createObject(name, &parent.transform());
    v.setLayer(kGeometryLayer);
    v.transform().setLocalPosition(center);
    v.transform().setLocalScale(size);
    detail::attachBoxVisual(v, m, tint);
  }

  void siteMarker(GameObject& o, const MapNode& n) {
    MapMaterial paint;
    paint.color = n.markerColor;
    paint.pattern = "none";
    // For a height of 4 the floor is at local -1.5 and the strip's centre at -1.49; being 0.02
    // thick, it rests on the floor.
    const float y = -n.size.y * 0.5f + 0.51f;  // sites reach 0.5 below the floor
    const float w = 0.3f;
    const Vec3 s = n.size;
    decal(o, "MarkerN", {0, y, s.z * 0.5f - w * 0.5f}, {s.x, 0.02f, w}, paint, Color::white());
    decal(o, "MarkerS", {0, y, -s.z * 0.5f + w * 0.5f}, {s.x, 0.02f, w}, paint, Color::white());
    // Shortened by both strip widths so these fit between the north and south strips without
    // overlapping at the corners.
    decal(o, "MarkerE", {s.x * 0.5f - w * 0.5f, y, 0}, {w, 0.02f, s.z - 2 * w}, paint, Color::white());
    decal(o, "MarkerW", {-s.x * 0.5f + w * 0.5f, y, 0}, {w, 0.02f, s.z - 2 * w}, paint, Color::white());
  }

  void ladderRails(GameObject& o, const MapNode& n) {
    MapMaterial steel;
    steel.color = Color::bytes(120, 126, 132);
    steel.pattern = "metal";
    steel.repeat = 1.0f;
    const Vec3 s = n.size;
    const float back = s.z * 0.5f - 0.06f;  // rails stand against the wall at +z
    decal(o, "RailL", {-s.x * 0.5f + 0.05f, 0, back}, {0.08f, s.y, 0.08f}, steel, Color::white());
    decal(o, "RailR", {s.x * 0.5f - 0.05f, 0, back}, {0.08f, s.y, 0.08f}, steel, Color::white());
    // A height of 3 gives 8 rungs, from y -1.2 to 1.25. Below 0.35 the count is still 1, and the
    // check in the loop drops that rung if it would sit too near the top.
    const int rungs = std::max(1, static_cast<int>(s.y / 0.35f));
    for (int i = 0; i < rungs; ++i) {
      const float y = -s.y * 0.5f + 0.3f + static_cast<float>(i) * 0.35f;
      if (y > s.y * 0.5f - 0.05f) break;
      decal(o, "Rung" + std::to_string(i + 1), {0, y, back}, {s.x - 0.1f, 0.05f, 0.06f}, steel, Color::white());
    }
  }

  void waterSurface(GameObject& o, const MapNode& n) {
    MapMaterial m;
    // Looks the name up directly because material() would hide a miss behind the plain fallback,
    // and water needs its own default look.
    if (const MapMaterial* named = map_.material(n.material)) {
      m = *named;
    } else {
      m.color = Color(0.18f, 0.42f, 0.55f, 0.7f);
      m.pattern = "water";
      m.repeat = 4.0f;
      m.scroll = {0.03f, 0.015f};
      m.transparent = true;
    }
    decal(o, "Surface", {0, n.size.y * 0.5f - 0.15f, 0}, {n.size.x, 0.02f, n.size.z}, m, Color::white());
  }

  void addComponent(GameObject& o, const std::string& name, const MapNode& n) {
    auto it = options_.components.find(name);
    if (it == options_.components.end()) {
      device_.log().warning("Map " + map_.scene + ": no component called " + name + " is registered (" + n.path + ")");
      return;
    }
    it->second(o);
  }

  Device& device_;
  const MapDocument& map_;
  const MapBuildOptions& options_;
  MapMaterial fallback_;
};

}  // namespace

std::vector<GameObject*> buildMap(Device& device, const MapDocument& map, const MapBuildOptions& options) {
  PhysicsWorld& world = PhysicsWorld::of(device);
  auto roots = Builder(device, map, options).build();
  world.syncTransforms();
  return roots;
}

MapFolder loadMapFolder(const std::filesystem::path& folder) {
  MapFolder out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  // A failure partway through the listing also ends here, so a partial list is never loaded.
  if (ec) {
    out.errors.push_back({folder.string(), 0, "", "cannot list the folder: " + ec.message()});
    return out;
  }
  // Directory iteration order is unspecified; sorting keeps the map order, and build indices
  // derived from it, repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    ParseResult r = loadMapFile(f);
    if (r.map)
      out.maps.push_back(std::move(*r.map));
    else
      out.errors.insert(out.errors.end(), r.errors.begin(), r.errors.end());
  }
  return out;
}

std::vector<std::string> registerMapScenes(Device& device, const std::vector<MapDocument>& maps, int firstBuildIndex,
                                           MapBuildOptions options) {
  std::vector<std::string> names;
  // The build functions outlive this call, so they share ownership of one options copy and of a
  // copy of their own document.
  auto shared = std::make_shared<const MapBuildOptions>(std::move(options));
  int index = firstBuildIndex;
  for (const MapDocument& m : maps) {
    // This also catches duplicates within maps, because earlier entries are already registered:
    // the first one wins.
    if (device.hasScene(m.scene)) {
      device.log().error("Map " + m.scene + " from " + m.file + " is skipped: a scene of that name exists");
      continue;
    }
    auto doc = std::make_shared<const MapDocument>(m);
    SceneInfo info;
    // Advances only for registered maps: starting at 5 with the second of three skipped, the
    // others get 5 and 6.
    info.buildIndex = index++;
    info.name = m.scene;
    info.build = [doc, shared](Device& d) { buildMap(d, *doc, *shared); };
    device.registerScene(std::move(info));
    names.push_back(m.scene);
  }
  return names;
}

}  // namespace sf::maps

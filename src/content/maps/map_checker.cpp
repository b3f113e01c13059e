/*
 * Checks a map by building it without visuals in a device of its own and probing the result with
 * physics queries. The passes go from the object names the game looks up, over spawns and grenade
 * spots, to a walkability search, and they collect issues instead of stopping at the first. The
 * name pass must run first, since it finds the reference object and the bomb site volumes that
 * later passes use. The search turns walkable surfaces into nodes on a grid, joins floors by
 * ladders, and works backwards from each bomb site to see which spawns can reach it. A file that
 * yields no map is reported in the same form.
 */
#include "content/maps/map_checker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "content/maps/map_loader.h"
#include "platform/physics/physics.h"

namespace sf::maps {

namespace {

// These letters serve both as the team part of spawn names and as the tags of the bomb site
// volumes.
constexpr const char* kTeams[2] = {"A", "B"};

// One walkable surface in a grid column. Only the height is stored; the cell follows from the
// node's index through columnOf.
struct NavNode {
  float y = 0;
  // Upward part of the surface's unit normal: 1 is level ground, 0.5 a slope of 60 degrees.
  float normalY = 1;
  std::int8_t valid = -1;  // -1 not tested yet
};

// A trigger box in the axes of its transform, taken as centred on the transform's origin.
struct Volume {
  Transform* transform = nullptr;
  Vec3 size;
  std::string name;
  // Tests in local space, so a turned box needs no special care. The growth is added on both sides
  // of each axis: size 2 with grow 0.5 accepts local values from -1.5 to 1.5.
  bool contains(Vec3 p, Vec3 grow = {}) const {
    const Vec3 l = transform->inverseTransformPoint(p);
    return std::fabs(l.x) <= size.x * 0.5f + grow.x && std::fabs(l.y) <= size.y * 0.5f + grow.y &&
           std::fabs(l.z) <= size.z * 0.5f + grow.z;
  }
};

// Made for a single run: nodes and ladder groups are only ever added. It refers to the caller's
// map and report, which must outlive it, but owns the device the map is built in.
class Checker {
 public:
  Checker(const MapDocument& map, const MoverConstraints& mover, CheckReport& report)
      : map_(map), mc_(mover), report_(report), world_(PhysicsWorld::of(device_)) {
    // Source lines are known only to the document's nodes, so they are indexed by path here for
    // issues found later on built objects.
    indexLines(map.objects, "");
  }

  void run() {
    MapBuildOptions options;
    options.visuals = false;
    buildMap(device_, map_, options);
    names();
    spawns();
    spots();
    navigation();
  }

 private:
  void issue(std::string rule, std::string where, std::string message) {
    int line = 0;
    if (auto it = lines_.find(where); it != lines_.end()) line = it->second;
    report_.issues.push_back({std::move(rule), std::move(where), std::move(message), line});
  }

  void indexLines(const std::vector<MapNode>& nodes, const std::string& prefix) {
    for (const MapNode& n : nodes) {
      const std::string path = prefix.empty() ? n.name : prefix + "/" + n.name;
      // Emplace keeps the first entry, so objects with the same path are reported at the line of
      // the earliest.
      lines_.emplace(path, n.line);
      indexLines(n.children, path);
    }
  }

  static bool anyNode(const std::vector<MapNode>& nodes, const std::function<bool(const MapNode&)>& pred) {
    for (const MapNode& n : nodes)
      if (pred(n) || anyNode(n.children, pred)) return true;
    return false;
  }

  // ------------------------------------------------------------ names the game looks up

  void names() {
    ref_ = nullptr;
    // The loop does not stop at a match: of several roots with this name, the last is used.
    for (GameObject* r : device_.rootObjects())
      if (r->name() == "_ReferencePoints") ref_ = r;
    if (!ref_) {
      issue("names", "_ReferencePoints", "the map has no root object named _ReferencePoints (the level set-up starts there)");
    } else {
      const std::string base = "_ReferencePoints/";
      if (!ref_->transform().find("WelcomeCamera"))
        issue("names", base + "WelcomeCamera", "missing: the match controller is created at the WelcomeCamera");
      Transform* heg = ref_->transform().find("Hegrenades");
      if (!heg || heg->childCount() == 0)
        issue("names", base + "Hegrenades", "missing or empty: every child is a grenade pick-up spot");
      Transform* sp = ref_->transform().find("SpawnPoints");
      if (!sp) {
        issue("names", base + "SpawnPoints", "missing: team and free-for-all spawns are its children");
      } else {
        for (int t = 0; t < 2; ++t) {
          const std::string prefix = std::string("Team") + kTeams[t] + "Spawn";
          int count = 0;
          for (Transform* c : sp->children())
            if (c->gameObject().name().rfind(prefix, 0) == 0) ++count;
          if (count < 5)
            issue("names", base + "SpawnPoints",
                  "has " + std::to_string(count) + " " + prefix + "... points; team modes need at least 5");
        }
      }
      Transform* spn = ref_->transform().find("SpawnPointsNormal");
      if (!spn) {
        issue("names", base + "SpawnPointsNormal", "missing: bomb-mode spawns are its children");
      } else {
        for (int t = 0; t < 2; ++t) {
          const std::string prefix = std::string("Team") + kTeams[t] + "Normal";
          std::vector<int> order;
          std::map<int, int> seen;
          for (Transform* c : spn->children()) {
            const std::string& n = c->gameObject().name();
            if (n.rfind(prefix, 0) != 0) continue;
            const std::string rest = n.substr(prefix.size());
            // "TeamANormal3" is exact. "TeamANormal10" is not, and is reported because it reads as
            // point 1, while "TeamANormal9" is passed over in silence.
            const bool exact = rest.size() == 1 && rest[0] >= '1' && rest[0] <= '8';
            if (!exact) {
              // The set-up takes any name that continues with a digit 1..8, which makes these
              // points ambiguous.
              if (!rest.empty() && rest[0] >= '1' && rest[0] <= '8')
                issue("names", base + "SpawnPointsNormal/" + n,
                      "is read by the game as " + prefix + rest.substr(0, 1) + "; name the points " + prefix +
                          "1 ... " + prefix + "8 exactly");
              continue;
            }
            const int k = rest[0] - '0';
            // Comparing with 2 reports a repeated number once, however many more copies follow.
            if (++seen[k] == 2) issue("names", base + "SpawnPointsNormal/" + n, "appears more than once");
            order.push_back(k);
          }
          for (int k = 1; k <= 8; ++k)
            if (!seen.count(k))
              issue("names", base + "SpawnPointsNormal/" + prefix + std::to_string(k), "missing (bomb mode needs 1 to 8)");
          // Gaps and repeats have their own issues and still count as sorted here: 1, 1, 3 passes,
          // 2, 1, 3 does not.
          if (!std::is_sorted(order.begin(), order.end()))
            issue("names", base + "SpawnPointsNormal",
                  "the " + prefix + " points are not in order 1 to 8 (bomb mode picks them by position)");
        }
      }
    }
    // Looked up in the document, not among the built objects, because the map was built with
    // visuals off.
    if (!anyNode(map_.objects, [](const MapNode& n) { return n.name == "C4Point" && n.type == NodeType::Light; }))
      issue("names", "C4Point", "the map needs a light named C4Point (the planted bomb blinks it)");
    for (const char* site : kTeams) {
      // Kept for navigation(), which takes its search targets from these volumes.
      sites_[site] = volumes(site);
      if (sites_[site].empty())
        issue("names", std::string("Site") + site, std::string("no trigger volume tagged \"") + site + "\" (bomb site)");
    }
  }

  // Solid boxes with the tag are left out. An object with several trigger boxes gives one volume
  // for each, under the same path.
  std::vector<Volume> volumes(const std::string& tag) {
    std::vector<Volume> out;
    for (GameObject* o : device_.findObjectsWithTag(tag))
      for (BoxCollider* c : o->getComponents<BoxCollider>())
        if (c->isTrigger()) out.push_back({&o->transform(), c->size(), o->transform().path()});
    return out;
  }

  // ------------------------------------------------------------ spawns

  std::optional<RaycastHit> groundBelow(Vec3 p, float below) {
    // Starts half a unit above the point, so a marker sunk slightly into the floor still finds its
    // surface; the added length makes the ray end exactly `below` units under the point. Triggers
    // are ignored, as a site or ladder volume is no ground.
    return world_.raycast(p + Vec3{0, 0.5f, 0}, Vec3::down(), 0.5f + below, layers::kAll, QueryTriggers::Ignore);
  }

  // The least upward part a normal may have on walkable ground. A limit of 45 degrees gives about
  // 0.7071, less 0.0001 so that rounding does not reject a slope right at the limit.
  float minWalkY() const { return std::cos(mc_.slopeLimit * mathf::kDeg2Rad) - 1e-4f; }

  // The capsule is lifted by the skin width so that the floor it stands on does not count as an
  // overlap. p0 and p1 are the centres of its end spheres: radius 0.4, height 1.8 and skin 0.08
  // put them 0.48 and 1.48 above the feet. A height under two radii is raised to that, which
  // leaves a sphere.
  bool capsuleClear(Vec3 feet, float height) {
    const float r = mc_.radius;
    const Vec3 p0 = feet + Vec3{0, mc_.skinWidth + r, 0};
    const Vec3 p1 = feet + Vec3{0, mc_.skinWidth + std::max(height, 2 * r) - r, 0};
    return !world_.checkCapsule(p0, p1, r, layers::kAll, QueryTriggers::Ignore);
  }

  // Gives an empty list when the reference object or the group is missing; names() has reported
  // that already.
  std::vector<Transform*> spawnPoints(const char* group, const char* prefix) {
    std::vector<Transform*> out;
    if (!ref_) return out;
    if (Transform* g = ref_->transform().find(group))
      for (Transform* c : g->children())
        if (c->gameObject().name().rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  // A spawn gets at most one issue, because each test builds on the one before: ground first, then
  // its slope, then room to stand, then head room.
  void spawns() {
    std::vector<Transform*> all;
    for (const char* prefix : {"TeamASpawn", "TeamBSpawn"})
      for (Transform* t : spawnPoints("SpawnPoints", prefix)) all.push_back(t);
    for (const char* prefix : {"TeamANormal", "TeamBNormal"})
      for (Transform* t : spawnPoints("SpawnPointsNormal", prefix)) all.push_back(t);
    for (Transform* t : all) {
      const std::string where = t->path();
      const Vec3 p = t->position();
      const auto ground = groundBelow(p, 1.0f);
      if (!ground) {
        issue("spawn-ground", where, "no ground within 1 unit below " + toString(p));
        continue;
      }
      // A marker may lie up to 0.05 under the surface, which allows for rounding; deeper counts as
      // sunk into the floor.
      if (ground->point.y > p.y + 0.05f) {
        issue("spawn-ground", where, "stands " + std::to_string(ground->point.y - p.y) + " below the surface under it");
        continue;
      }
      if (ground->normal.y < minWalkY()) {
        issue("spawn-ground", where, "the ground under it is steeper than the slope limit");
        continue;
      }
      const Vec3 feet{p.x, ground->point.y, p.z};
      if (!capsuleClear(feet, mc_.height)) {
        std::string what;
        // Repeats the query for the same standing capsule, this time to get the colliders whose
        // paths go into the message.
        for (Collider* c : world_.overlapCapsule(feet + Vec3{0, mc_.skinWidth + mc_.radius, 0},
                                                 feet + Vec3{0, mc_.skinWidth + mc_.height - mc_.radius, 0}, mc_.radius,
                                                 layers::kAll, QueryTriggers::Ignore))
          what += (what.empty() ? "" : ", ") + c->transform().path();
        issue("spawn-clear", where, "a standing player there would be inside " + what);
        continue;
      }
      // The sphere starts centred at the feet and its top stops at the stand-up clearance, so the
      // distance travelled plus r is the free height. With r = 0.45 and a clearance of 2 it
      // travels up to 1.55; a hit after 1.2 means 1.65 units of head room.
      const float r = mc_.radius + 0.05f;
      if (auto above = world_.sphereCast(feet, r, Vec3::up(), mc_.standUpClearance - r, layers::kAll,
                                         QueryTriggers::Ignore))
        issue("spawn-headroom", where,
              "only " + std::to_string(above->distance + r) + " units of head room under " + above->transform()->path() +
                  " (a player needs " + std::to_string(mc_.standUpClearance) + " to stand up)");
    }
    if (ref_) {
      if (Transform* cam = ref_->transform().find("WelcomeCamera"))
        if (world_.checkSphere(cam->position(), 0.3f, layers::kAll, QueryTriggers::Ignore))
          issue("camera", cam->path(), "the welcome camera is inside geometry");
    }
  }

  void spots() {
    if (!ref_) return;
    Transform* heg = ref_->transform().find("Hegrenades");
    if (!heg) return;
    for (Transform* s : heg->children()) {
      // Looks down 1.8 units, which stays a little inside the pick-up range of 2.
      const auto ground = groundBelow(s->position(), 1.8f);
      if (!ground || ground->normal.y < minWalkY())
        issue("spots", s->path(), "no walkable ground within reach below the grenade spot (a player picks it up within 2 units)");
    }
  }

  // ------------------------------------------------------------ walkability

  int column(int i, int j) const { return j * nx_ + i; }
  // Undoes column(): with nx_ = 10, column 23 is i = 3, j = 2. The point is the middle of the cell
  // at the height of the node.
  Vec3 nodePoint(int col, const NavNode& n) const {
    const int i = col % nx_, j = col / nx_;
    return {x0_ + (static_cast<float>(i) + 0.5f) * mc_.cell, n.y, z0_ + (static_cast<float>(j) + 0.5f) * mc_.cell};
  }
  // An empty column has the same start as the next one, and upper_bound steps past such equal
  // entries. With starts 0, 2, 2, 5, node 2 gives index 3 and so column 2, not the empty column 1.
  int columnOf(int node) const {
    auto it = std::upper_bound(colStart_.begin(), colStart_.end(), node);
    return static_cast<int>(it - colStart_.begin()) - 1;
  }

  // Tested on first use and then remembered, as the physics query is costly. The crouching height
  // is used, so low passages count as walkable. The report's count therefore covers only nodes
  // that some search has asked about.
  bool valid(int node) {
    NavNode& n = nodes_[static_cast<size_t>(node)];
    if (n.valid < 0) {
      n.valid = capsuleClear(nodePoint(columnOf(node), n), mc_.crouchHeight()) ? 1 : 0;
      if (n.valid) ++report_.walkableCells;
    }
    return n.valid == 1;
  }

  // Whether a player standing on node a can get to the neighbouring node b on foot.
  bool edge(int a, int b, float dist) {
    const NavNode& na = nodes_[static_cast<size_t>(a)];
    const NavNode& nb = nodes_[static_cast<size_t>(b)];
    // Positive when b is higher than a. The direction matters, since a drop can be taken downwards
    // only.
    const float dh = nb.y - na.y;
    if (std::fabs(dh) <= mc_.stepOffset) return true;
    const bool sloped = na.normalY < 0.999f || nb.normalY < 0.999f;
    // One sloped end is enough, which covers the foot and the top of a ramp. At a 45 degree limit
    // and a distance of 0.25 the height may differ by 0.25 plus the slack of 0.05, so 0.3.
    if (sloped && std::fabs(dh) <= dist * std::tan(mc_.slopeLimit * mathf::kDeg2Rad) + 0.05f) return true;
    if (dh < 0 && -dh <= mc_.maxDrop) {
      // Walking off the edge: the first step out over the drop must be free.
      Vec3 over = nodePoint(columnOf(b), nb);
      over.y = na.y;
      return capsuleClear(over, mc_.crouchHeight());
    }
    return false;
  }

  // With no solid collider, or with too many cells, nx_ stays or becomes 0; nodesIn and nodeAt
  // take that to mean there is no grid.
  void buildGrid() {
    // Starts inside out, so that the first collider sets both corners.
    Aabb box{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    bool any = false;
    for (Collider* c : device_.findObjectsOfType<Collider>()) {
      if (c->isTrigger()) continue;
      const Aabb b = c->bounds();
      box.min = Vec3::min(box.min, b.min);
      box.max = Vec3::max(box.max, b.max);
      any = true;
    }
    if (!any) return;
    const float cell = mc_.cell;
    x0_ = box.min.x;
    z0_ = box.min.z;
    nx_ = std::max(1, static_cast<int>(std::ceil((box.max.x - box.min.x) / cell)));
    nz_ = std::max(1, static_cast<int>(std::ceil((box.max.z - box.min.z) / cell)));
    // Widened before multiplying, because the product of two ints could overflow before it is
    // compared.
    if (static_cast<long long>(nx_) * nz_ > 4'000'000) {
      issue("sites", "", "the map is too large for the walkability search");
      nx_ = nz_ = 0;
      return;
    }
    const float top = box.max.y + 1.0f;
    // One unit above the highest collider plus one below the lowest, hence the 2.
    const float length = box.max.y - box.min.y + 2.0f;
    colStart_.assign(static_cast<size_t>(nx_ * nz_ + 1), 0);
    for (int j = 0; j < nz_; ++j)
      for (int i = 0; i < nx_; ++i) {
        const int col = column(i, j);
        colStart_[static_cast<size_t>(col)] = static_cast<int>(nodes_.size());
        const Vec3 from{x0_ + (static_cast<float>(i) + 0.5f) * cell, top, z0_ + (static_cast<float>(j) + 0.5f) * cell};
        std::vector<NavNode> here;
        // Takes all hits and not just the first, so floors above one another each get a node in
        // the same column. Walls and steep faces fail the normal test.
        for (const RaycastHit& h : world_.raycastAll(from, Vec3::down(), length, layers::kAll, QueryTriggers::Ignore))
          if (h.normal.y >= minWalkY()) here.push_back({h.point.y, h.normal.y, -1});
        // Sorted by height so that nearly equal surfaces are neighbours and the loop below can
        // merge them.
        std::sort(here.begin(), here.end(), [](const NavNode& a, const NavNode& b) { return a.y < b.y; });
        // Surfaces within 0.01 of the last one kept are dropped, as with two boxes whose tops are
        // flush. The size test always keeps the column's first node, so it is not compared with a
        // node of the previous column.
        for (const NavNode& n : here)
          if (nodes_.empty() || static_cast<int>(nodes_.size()) == colStart_[static_cast<size_t>(col)] ||
              std::fabs(nodes_.back().y - n.y) > 0.01f)
            nodes_.push_back(n);
      }
    // The closing entry lets the nodes of any column c, even the last, be read as the range from
    // colStart_[c] up to colStart_[c + 1].
    colStart_.back() = static_cast<int>(nodes_.size());
    ladderGroup_.assign(nodes_.size(), -1);
  }

  // Valid nodes whose feet lie inside a volume grown by `grow` (in the volume's axes).
  std::vector<int> nodesIn(const Volume& v, Vec3 grow) {
    std::vector<int> out;
    if (nx_ == 0) return out;
    Aabb b{v.transform->position(), v.transform->position()};
    const Vec3 h = v.size * 0.5f + grow;
    // Finds the world box around the turned volume. The bits of k choose the signs: k = 5 is the
    // corner +x, -y, +z.
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
      const Vec3 w = v.transform->transformPoint(corner);
      b.min = Vec3::min(b.min, w);
      b.max = Vec3::max(b.max, w);
    }
    // Clamped to the grid. A volume wholly outside it gives a start beyond the end, and the loops
    // do not run.
    const int i0 = std::max(0, static_cast<int>(std::floor((b.min.x - x0_) / mc_.cell)));
    const int i1 = std::min(nx_ - 1, static_cast<int>(std::floor((b.max.x - x0_) / mc_.cell)));
    const int j0 = std::max(0, static_cast<int>(std::floor((b.min.z - z0_) / mc_.cell)));
    const int j1 = std::min(nz_ - 1, static_cast<int>(std::floor((b.max.z - z0_) / mc_.cell)));
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const int col = column(i, j);
        // The feet are raised by 0.05 so that ground level with the volume's underside is not lost
        // to rounding. The costly valid() comes after the box test.
        for (int n = colStart_[static_cast<size_t>(col)]; n < colStart_[static_cast<size_t>(col) + 1]; ++n)
          if (v.contains(nodePoint(col, nodes_[static_cast<size_t>(n)]) + Vec3{0, 0.05f, 0}, grow) && valid(n))
            out.push_back(n);
      }
    return out;
  }

  // The node a player spawned at p stands on.
  std::optional<int> nodeAt(Vec3 p) {
    if (nx_ == 0) return std::nullopt;
    const auto ground = groundBelow(p, 1.0f);
    if (!ground) return std::nullopt;
    // The cell under the spawn and its eight neighbours are searched, since the middle of its own
    // cell may be blocked although the spawn itself is clear.
    const int ci = static_cast<int>(std::floor((p.x - x0_) / mc_.cell));
    const int cj = static_cast<int>(std::floor((p.z - z0_) / mc_.cell));
    std::optional<int> best;
    float bestD = 1e9f;
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di) {
        const int i = ci + di, j = cj + dj;
        if (i < 0 || j < 0 || i >= nx_ || j >= nz_) continue;
        const int col = column(i, j);
        for (int n = colStart_[static_cast<size_t>(col)]; n < colStart_[static_cast<size_t>(col) + 1]; ++n) {
          const NavNode& nn = nodes_[static_cast<size_t>(n)];
          // The step height keeps out nodes on other floors of the same column.
          if (std::fabs(nn.y - ground->point.y) > mc_.stepOffset || !valid(n)) continue;
          const Vec3 q = nodePoint(col, nn);
          const float d = Vec2(q.x - p.x, q.z - p.z).magnitude() + std::fabs(nn.y - ground->point.y);
          if (d < bestD) {
            bestD = d;
            best = n;
          }
        }
      }
    return best;
  }

  // Every node from which some target can be reached on foot.
  std::vector<char> reachingTargets(const std::vector<int>& targets) {
    // A breadth-first search against the direction of walking: a is added when a player can go
    // from a to the known node b. One search per site thus answers for every spawn, and one-way
    // drops are respected.
    std::vector<char> seen(nodes_.size(), 0);
    std::deque<int> queue;
    for (int t : targets)
      if (!seen[static_cast<size_t>(t)]) {
        seen[static_cast<size_t>(t)] = 1;
        queue.push_back(t);
      }
    const float diag = mc_.cell * std::sqrt(2.0f);
    while (!queue.empty()) {
      const int b = queue.front();
      queue.pop_front();
      const int col = columnOf(b);
      const int bi = col % nx_, bj = col / nx_;
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          if (di == 0 && dj == 0) continue;
          const int i = bi + di, j = bj + dj;
          if (i < 0 || j < 0 || i >= nx_ || j >= nz_) continue;
          const int c = column(i, j);
          const float dist = (di != 0 && dj != 0) ? diag : mc_.cell;
          for (int a = colStart_[static_cast<size_t>(c)]; a < colStart_[static_cast<size_t>(c) + 1]; ++a) {
            if (seen[static_cast<size_t>(a)] || !valid(a) || !edge(a, b, dist)) continue;
            seen[static_cast<size_t>(a)] = 1;
            queue.push_back(a);
          }
        }
      // Nodes at the same ladder reach one another in both directions, whatever their height or
      // distance.
      if (const int g = ladderGroup_[static_cast<size_t>(b)]; g >= 0)
        for (int a : groups_[static_cast<size_t>(g)])
          if (!seen[static_cast<size_t>(a)]) {
            seen[static_cast<size_t>(a)] = 1;
            queue.push_back(a);
          }
    }
    return seen;
  }

  void ladders() {
    for (const Volume& v : volumes("Ladder")) {
      // Sideways, a player's radius plus one cell finds ground beside the ladder; the 0.6 up and
      // down takes in floors just past its ends.
      const float reach = mc_.radius + mc_.cell;
      const std::vector<int> attached = nodesIn(v, {reach, 0.6f, reach});
      float lo = 1e9f, hi = -1e9f;
      for (int n : attached) {
        lo = std::min(lo, nodes_[static_cast<size_t>(n)].y);
        hi = std::max(hi, nodes_[static_cast<size_t>(n)].y);
      }
      // The nodes found must differ in height by more than a step plus 0.5, otherwise they count
      // as one floor: with a step of 0.3, more than 0.8.
      if (attached.empty() || hi - lo <= mc_.stepOffset + 0.5f) {
        issue("ladders", v.name,
              attached.empty() ? "no walkable ground next to the ladder"
                               : "the ladder does not connect two floors (ground next to it only at height " +
                                     std::to_string(lo) + ")");
        continue;
      }
      const int g = static_cast<int>(groups_.size());
      groups_.push_back(attached);
      for (int n : attached) ladderGroup_[static_cast<size_t>(n)] = g;
    }
  }

  // The grid comes first, as it sizes the list that ladders() fills, and both must be done before
  // the search. Ladders are checked even when the reference object is missing.
  void navigation() {
    buildGrid();
    ladders();
    if (!ref_) return;
    for (const char* site : kTeams) {
      // names() has already reported a site without volumes.
      if (sites_[site].empty()) continue;
      std::vector<int> targets;
      for (const Volume& v : sites_[site])
        for (int n : nodesIn(v, {})) targets.push_back(n);
      if (targets.empty()) {
        issue("sites", std::string("Site") + site, std::string("site ") + site + " has no walkable ground inside it");
        continue;
      }
      const std::vector<char> reaching = reachingTargets(targets);
      for (const char* prefix : {"TeamANormal", "TeamBNormal"})
        for (Transform* t : spawnPoints("SpawnPointsNormal", prefix)) {
          const auto n = nodeAt(t->position());
          if (!n) {
            issue("sites", t->path(), "the spawn stands nowhere a player can walk from");
            continue;
          }
          // One issue for each site and spawn pair, so a spawn that is cut off can appear twice.
          if (!reaching[static_cast<size_t>(*n)])
            issue("sites", t->path(), std::string("bomb site ") + site + " cannot be reached on foot from here");
        }
    }
  }

  const MapDocument& map_;
  MoverConstraints mc_;
  CheckReport& report_;
  // Must stay declared above world_: members are initialised in this order, and world_ is obtained
  // from the device.
  Device device_;
  PhysicsWorld& world_;
  std::map<std::string, int> lines_;
  GameObject* ref_ = nullptr;
  std::map<std::string, std::vector<Volume>> sites_;

  float x0_ = 0, z0_ = 0;
  int nx_ = 0, nz_ = 0;
  // Index of the first node of each column, with one extra entry at the end.
  std::vector<int> colStart_;
  std::vector<NavNode> nodes_;
  // For each node, its index into groups_, or -1 away from ladders.
  std::vector<int> ladderGroup_;
  std::vector<std::vector<int>> groups_;
};

}  // namespace

// Gives one line per issue, as file:line: rule: where: message. An unknown line number and an
// empty place are left out, and a report without a file name prints <map> instead.
std::vector<std::string> CheckReport::lines() const {
  std::vector<std::string> out;
  for (const CheckIssue& i : issues) {
    std::string l = file.empty() ? std::string("<map>") : file;
    if (i.line > 0) l += ":" + std::to_string(i.line);
    l += ": " + i.rule + ": ";
    if (!i.where.empty()) l += i.where + ": ";
    out.push_back(l + i.message);
  }
  return out;
}

// The checker writes into the report by reference and is destroyed with its device at the end of
// that statement, so nothing of the built map remains.
CheckReport checkMap(const MapDocument& map, const MoverConstraints& mover) {
  CheckReport report;
  report.file = map.file;
  report.scene = map.scene;
  Checker(map, mover, report).run();
  return report;
}

// When no map can be read, the parse errors become the whole report under the rule "format", so
// callers handle both cases alike.
CheckReport checkMapFile(const std::string& file, const MoverConstraints& mover) {
  ParseResult r = loadMapFile(file);
  if (!r.map) {
    CheckReport report;
    report.file = file;
    for (const MapError& e : r.errors) report.issues.push_back({"format", e.path, e.message, e.line});
    return report;
  }
  return checkMap(*r.map, mover);
}

}  // namespace sf::maps

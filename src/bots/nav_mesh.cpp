/*
 * Turns the scene's enabled static boxes into one Detour tile and answers path queries on it.
 * Building runs in strict order: boxes become triangles, Recast voxelises them, filters and erodes
 * the floor, cuts it into polygons, and Detour packs those with the ladder links. Each step reads
 * what the one before left, and a failure returns null with a reason. The queries then share one
 * mesh and one query object. That object keeps search state between steps, so calls on one NavMesh
 * must not overlap across threads.
 */
#include "bots/nav_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include "platform/core/device.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace sitefall::bots {

namespace {

// Agent and voxel sizes (world units).
constexpr float kCellSize = 0.25f;
constexpr float kCellHeight = 0.1f;
constexpr float kAgentHeight = 1.6f;  // crouched passages count: a bot crouches through them
constexpr float kAgentRadius = 0.4f;
constexpr float kAgentClimb = 0.4f;
constexpr float kAgentSlope = 45.0f;

// Area ids must differ from 0, which Recast reads as unwalkable, and stay below Detour's limit of
// 64 areas.
constexpr unsigned char kAreaGround = 1;
constexpr unsigned char kAreaWater = 2;
// These are bits, not indices: the filter tests them with a mask, so a new kind of polygon needs
// the next free bit.
constexpr unsigned short kFlagWalk = 1;
constexpr unsigned short kFlagLadder = 2;

// The ladder probe and the queries share this filter, so an end accepted while building is also
// usable later. Cost multiplies distance: 10 units of water count as 30, so a dry detour wins
// while it is shorter than 30. Ladder links carry the ground area and cost the same as plain
// floor.
dtQueryFilter makeFilter() {
  dtQueryFilter f;
  f.setIncludeFlags(kFlagWalk | kFlagLadder);
  f.setExcludeFlags(0);
  f.setAreaCost(kAreaGround, 1.0f);
  f.setAreaCost(kAreaWater, 3.0f);
  return f;
}

// Collects boxes as a flat triangle soup, three floats per vertex and three indices per triangle.
// A box adds 8 vertices and 12 triangles, and shares no vertices with its neighbours; voxelising
// merges touching boxes later.
struct Geometry {
  std::vector<float> verts;
  std::vector<int> tris;
  void addBox(const sf::Transform& t, sf::Vec3 center, sf::Vec3 size) {
    // Indices in the face table run from 0 to 7 within a box, so they are shifted by the number of
    // vertices already stored.
    const int base = static_cast<int>(verts.size() / 3);
    std::array<sf::Vec3, 8> c;
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is binary
      // 101, so it lies at +x, -y, +z. The face table depends on this numbering.
      const sf::Vec3 local{center.x + ((i & 1) ? 0.5f : -0.5f) * size.x, center.y + ((i & 2) ? 0.5f : -0.5f) * size.y,
                           center.z + ((i & 4) ? 0.5f : -0.5f) * size.z};
      c[static_cast<size_t>(i)] = t.transformPoint(local);
      verts.insert(verts.end(), {c[static_cast<size_t>(i)].x, c[static_cast<size_t>(i)].y, c[static_cast<size_t>(i)].z});
    }
    const sf::Vec3 mid = t.transformPoint(center);
    // Six faces as corner quads; each triangle is wound so its normal points out of the box
    // (Recast reads walkable faces from the normal).
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : kFaces) {
      for (const auto& tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
        const sf::Vec3 a = c[static_cast<size_t>(tri[0])], b = c[static_cast<size_t>(tri[1])],
                       d = c[static_cast<size_t>(tri[2])];
        const sf::Vec3 n = sf::Vec3::cross(b - a, d - a);
        const sf::Vec3 centre = (a + b + d) * (1.0f / 3.0f);
        // The winding is decided in world space: if the normal points from the box's middle
        // towards the triangle, the order stays, otherwise two corners swap. A transform that
        // mirrors the box therefore still gives outward faces, and tops stay walkable.
        if (sf::Vec3::dot(n, centre - mid) >= 0)
          tris.insert(tris.end(), {base + tri[0], base + tri[1], base + tri[2]});
        else
          tris.insert(tris.end(), {base + tri[0], base + tri[2], base + tri[1]});
      }
    }
  }
};

// Frees a Recast object on whichever return leaves the build, and the pointer may be null after a
// failed allocation. It must not be copied, since both copies would free the same object.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p;
  ~Owned() { Free(p); }
};

}  // namespace

// The query goes first because it refers to the mesh. Either pointer may be null after a build
// that stopped halfway; Detour's free functions accept that. The mesh frees its own tile data.
NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

std::unique_ptr<NavMesh> NavMesh::build(sf::Device& device, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<NavMesh> {
    if (error) *error = why;
    return nullptr;
  };
  Geometry geo;
  struct Volume {
    sf::Vec3 min, max;
  };
  std::vector<Volume> water;
  struct Ladder {
    sf::Vec3 foot, top;
  };
  std::vector<Ladder> ladders;
  sf::PhysicsWorld& world = sf::PhysicsWorld::of(device);

  for (sf::BoxCollider* box : device.findObjectsOfType<sf::BoxCollider>()) {
    if (!box->enabled()) continue;
    const sf::GameObject& o = box->gameObject();
    const sf::Transform& t = o.transform();
    // Triggers never become triangles: they only mark water or ladders, and the continue below
    // keeps the others out as well.
    if (box->isTrigger()) {
      if (o.compareTag("Sea")) {
        // The world bounds are axis-aligned, so a rotated volume marks its whole enclosing box as
        // water.
        const sf::Aabb b = box->bounds();
        water.push_back({b.min, b.max});
      } else if (o.compareTag("Ladder")) {
        // The climber stands on the -z side facing +z; the floor to step onto lies beyond +z
        // at the top.
        const sf::Vec3 c = box->center(), s = box->size();
        const sf::Vec3 fwd = t.transformDirection({0, 0, 1}).normalized();
        // For an unscaled, unrotated ladder centred on the origin with size (1, 4, 0.2), the foot
        // starts at z = -0.1 - 0.7 = -0.8 and y = -2, and the top at z = 0.1 + 0.9 = 1.0 and y =
        // 2.
        sf::Vec3 foot = t.transformPoint({c.x, c.y - 0.5f * s.y, c.z - 0.5f * s.z}) - fwd * 0.7f;
        sf::Vec3 top = t.transformPoint({c.x, c.y + 0.5f * s.y, c.z + 0.5f * s.z}) + fwd * 0.9f;
        // The rays start above the estimate so that a floor slightly higher is still hit. The foot
        // is searched from 1 unit above to 3 below, the top from 0.5 above to 3.5 below. A miss
        // keeps the estimate, and the probe further down decides whether it is usable.
        if (auto hit = world.raycast(foot + sf::Vec3{0, 1.0f, 0}, {0, -1, 0}, 4.0f)) foot = hit->point;
        if (auto hit = world.raycast(top + sf::Vec3{0, 0.5f, 0}, {0, -1, 0}, 4.0f)) top = hit->point;
        ladders.push_back({foot, top});
      }
      continue;
    }
    if (!box->isStatic()) continue;  // map geometry only; players and bodies move
    geo.addBox(t, box->center(), box->size());
  }
  if (geo.tris.empty()) return fail("no map geometry in the scene");

  const int nverts = static_cast<int>(geo.verts.size() / 3);
  const int ntris = static_cast<int>(geo.tris.size() / 3);
  rcConfig cfg{};
  cfg.cs = kCellSize;
  cfg.ch = kCellHeight;
  cfg.walkableSlopeAngle = kAgentSlope;
  // Recast wants whole voxels. Height and radius round up and climb rounds down, so rounding never
  // lets a bot through where the agent would not fit: 1.6 / 0.1 gives 16 cells, 0.4 / 0.1 gives 4,
  // and 0.4 / 0.25 = 1.6 becomes 2 cells, or 0.5 units of wall clearance.
  cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(kAgentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8;
  // Region areas count cells: 400 cells of 0.25 by 0.25 are 25 square units.
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch * 1;
  rcCalcBounds(geo.verts.data(), nverts, cfg.bmin, cfg.bmax);
  // Keep the sky out of the grid: nothing is walked much above the highest floor anyway.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcContext ctx(false);
  Owned<rcHeightfield, rcFreeHeightField> hf{rcAllocHeightfield()};
  if (!hf.p || !rcCreateHeightfield(&ctx, *hf.p, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("cannot create the height field");
  // Zero means unwalkable, and the next call only raises triangles that are flat enough. Steep
  // ones are still rasterised, because they block the space they fill.
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.verts.data(), nverts, geo.tris.data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, geo.verts.data(), nverts, geo.tris.data(), areas.data(), ntris, *hf.p,
                            cfg.walkableClimb))
    return fail("cannot rasterise the map");
  // The order matters: the first filter makes low steps such as kerbs walkable again, then the
  // other two remove ledges and spots with too little headroom, including any just restored.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf.p);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf.p);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf{rcAllocCompactHeightfield()};
  if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p, *chf.p))
    return fail("cannot build the compact height field");
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p)) return fail("cannot erode the walkable area");
  // Every walkable span is ground until a water volume says otherwise.
  for (int i = 0; i < chf.p->spanCount; ++i)
    if (chf.p->areas[i] != RC_NULL_AREA) chf.p->areas[i] = kAreaGround;
  // Marking must precede the regions, since a region holds a single area and the polygons inherit
  // it. The box reaches 2 units below the volume so that a bed lying under it counts as water too.
  // Spans already unwalkable stay so.
  for (const Volume& w : water) {
    const float bmin[3] = {w.min.x, w.min.y - 2.0f, w.min.z};
    const float bmax[3] = {w.max.x, w.max.y, w.max.z};
    rcMarkBoxArea(&ctx, bmin, bmax, kAreaWater, *chf.p);
  }
  if (!rcBuildDistanceField(&ctx, *chf.p)) return fail("cannot build the distance field");
  if (!rcBuildRegions(&ctx, *chf.p, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("cannot build regions");
  Owned<rcContourSet, rcFreeContourSet> cset{rcAllocContourSet()};
  if (!cset.p || !rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset.p))
    return fail("cannot build contours");
  Owned<rcPolyMesh, rcFreePolyMesh> pmesh{rcAllocPolyMesh()};
  if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset.p, cfg.maxVertsPerPoly, *pmesh.p)) return fail("cannot build polygons");
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh{rcAllocPolyMeshDetail()};
  if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh.p))
    return fail("cannot build the detail mesh");
  if (pmesh.p->npolys == 0) return fail("no walkable surface");
  // A polygon with no flag would fail the filter's include mask and be invisible to every query
  // here.
  for (int i = 0; i < pmesh.p->npolys; ++i) pmesh.p->flags[i] = kFlagWalk;

  // The tile data, first without the ladder links to find where their ends meet the mesh
  // (the floor at a ladder's foot may be cluttered), then with them.
  auto createData = [&](const std::vector<Ladder>& links, unsigned char** data, int* size) {
    std::vector<float> conVerts, conRad;
    std::vector<unsigned char> conDir, conAreas;
    std::vector<unsigned short> conFlags;
    std::vector<unsigned int> conIds;
    for (size_t i = 0; i < links.size(); ++i) {
      const Ladder& l = links[i];
      conVerts.insert(conVerts.end(), {l.foot.x, l.foot.y, l.foot.z, l.top.x, l.top.y, l.top.z});
      conRad.push_back(0.6f);
      conDir.push_back(DT_OFFMESH_CON_BIDIR);
      conAreas.push_back(kAreaGround);
      conFlags.push_back(kFlagLadder);
      conIds.push_back(static_cast<unsigned int>(1000 + i));
    }
    dtNavMeshCreateParams params{};
    params.verts = pmesh.p->verts;
    params.vertCount = pmesh.p->nverts;
    params.polys = pmesh.p->polys;
    params.polyAreas = pmesh.p->areas;
    params.polyFlags = pmesh.p->flags;
    params.polyCount = pmesh.p->npolys;
    params.nvp = pmesh.p->nvp;
    params.detailMeshes = dmesh.p->meshes;
    params.detailVerts = dmesh.p->verts;
    params.detailVertsCount = dmesh.p->nverts;
    params.detailTris = dmesh.p->tris;
    params.detailTriCount = dmesh.p->ntris;
    params.offMeshConVerts = conVerts.empty() ? nullptr : conVerts.data();
    params.offMeshConRad = conRad.empty() ? nullptr : conRad.data();
    params.offMeshConDir = conDir.empty() ? nullptr : conDir.data();
    params.offMeshConAreas = conAreas.empty() ? nullptr : conAreas.data();
    params.offMeshConFlags = conFlags.empty() ? nullptr : conFlags.data();
    params.offMeshConUserID = conIds.empty() ? nullptr : conIds.data();
    params.offMeshConCount = static_cast<int>(links.size());
    params.walkableHeight = kAgentHeight;
    params.walkableRadius = kAgentRadius;
    params.walkableClimb = kAgentClimb;
    rcVcopy(params.bmin, pmesh.p->bmin);
    rcVcopy(params.bmax, pmesh.p->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    return dtCreateNavMeshData(&params, data, size);
  };
  // On success the mesh owns the buffer; if the mesh cannot be set up, it is freed here, so
  // callers never free it. If only the query fails, the mesh already owns the buffer and the
  // NavMesh holding it cleans up.
  auto makeMesh = [](unsigned char* data, int size, dtNavMesh*& mesh, dtNavMeshQuery*& query) {
    mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
      dtFree(data);
      return false;
    }
    query = dtAllocNavMeshQuery();
    return query && !dtStatusFailed(query->init(mesh, 4096));
  };
  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!ladders.empty()) {
    if (!createData({}, &data, &dataSize)) return fail("cannot create the navigation data");
    NavMesh probe;
    if (!makeMesh(data, dataSize, probe.mesh_, probe.query_)) return fail("cannot initialise the navigation mesh");
    const dtQueryFilter filter = makeFilter();
    // Half-sizes of the search box. The height is kept small so that an end does not snap to a
    // different storey.
    const float ext[3] = {1.6f, 0.6f, 1.6f};
    std::vector<Ladder> linked;
    for (const Ladder& l : ladders) {
      Ladder out = l;
      bool ok = true;
      for (sf::Vec3* end : {&out.foot, &out.top}) {
        const float c[3] = {end->x, end->y, end->z};
        float p[3];
        dtPolyRef ref = 0;
        // Finding nothing still counts as success in Detour and leaves the reference at 0, so both
        // are tested. One missing end drops the whole ladder, as a link needs floor at both.
        if (dtStatusFailed(probe.query_->findNearestPoly(c, ext, &filter, &ref, p)) || !ref) {
          ok = false;
          break;
        }
        *end = {p[0], p[1], p[2]};
      }
      if (ok) linked.push_back(out);
    }
    ladders = std::move(linked);
    // The probe owned the first buffer and has just freed it, so the old address must not be
    // reused.
    data = nullptr;
  }
  if (!createData(ladders, &data, &dataSize)) return fail("cannot create the navigation data");

  std::unique_ptr<NavMesh> nav(new NavMesh());
  if (!makeMesh(data, dataSize, nav->mesh_, nav->query_)) return fail("cannot initialise the navigation mesh");
  nav->stats_.triangles = ntris;
  nav->stats_.polygons = pmesh.p->npolys;
  // Counts ladders that were linked, which may be fewer than the scene's ladder triggers.
  nav->stats_.ladders = static_cast<int>(ladders.size());
  nav->stats_.waterVolumes = static_cast<int>(water.size());
  for (const Ladder& l : ladders) nav->stats_.ladderLinks.emplace_back(l.foot, l.top);
  return nav;
}

namespace {
// Half-sizes again: queries look within 2 units sideways and 4 up or down, so a position above the
// floor still finds it.
constexpr float kExtents[3] = {2.0f, 4.0f, 2.0f};
constexpr int kMaxPolys = 512;
}  // namespace

// Leaves out untouched when it returns false.
bool NavMesh::nearest(sf::Vec3 p, sf::Vec3& out) const {
  const dtQueryFilter filter = makeFilter();
  dtPolyRef ref = 0;
  float pt[3];
  const float c[3] = {p.x, p.y, p.z};
  if (dtStatusFailed(query_->findNearestPoly(c, kExtents, &filter, &ref, pt)) || !ref) return false;
  out = {pt[0], pt[1], pt[2]};
  return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls it tight into
// corners. An unreachable goal still gives a path, to the nearest place the search reached.
std::vector<PathCorner> NavMesh::path(sf::Vec3 from, sf::Vec3 to) const {
  std::vector<PathCorner> out;
  const dtQueryFilter filter = makeFilter();
  dtPolyRef a = 0, b = 0;
  float pa[3], pb[3];
  const float ca[3] = {from.x, from.y, from.z}, cb[3] = {to.x, to.y, to.z};
  if (dtStatusFailed(query_->findNearestPoly(ca, kExtents, &filter, &a, pa)) || !a) return out;
  if (dtStatusFailed(query_->findNearestPoly(cb, kExtents, &filter, &b, pb)) || !b) return out;
  dtPolyRef polys[kMaxPolys];
  int npolys = 0;
  if (dtStatusFailed(query_->findPath(a, b, pa, pb, &filter, polys, &npolys, kMaxPolys)) || npolys == 0) return out;
  // A partial path (the goal unreachable) ends at the polygon nearest the goal.
  float end[3] = {pb[0], pb[1], pb[2]};
  // A chain cut off at kMaxPolys also ends on another polygon, so it takes this branch too and
  // stops short of the goal.
  if (polys[npolys - 1] != b) query_->closestPointOnPoly(polys[npolys - 1], cb, end, nullptr);
  float straight[kMaxPolys * 3];
  unsigned char flags[kMaxPolys];
  dtPolyRef refs[kMaxPolys];
  int n = 0;
  if (dtStatusFailed(query_->findStraightPath(pa, end, polys, npolys, straight, flags, refs, &n, kMaxPolys))) return out;
  for (int i = 0; i < n; ++i) {
    PathCorner c;
    c.position = {straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]};
    c.ladder = (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
    out.push_back(c);
  }
  return out;
}

// Polygons are equally likely whatever their size, so finely divided floor is picked more often
// per square unit. Water polygons qualify as well. Neither number may be negative.
bool NavMesh::randomPoint(float u, float v, sf::Vec3& out) const {
  const dtNavMesh* m = mesh_;
  // The mesh is built as a single tile, so tile 0 holds everything.
  const dtMeshTile* tile = m->getTile(0);
  if (!tile || !tile->header || tile->header->polyCount == 0) return false;
  // Ground polygons only (off-mesh links are polygons too).
  std::vector<int> ground;
  for (int i = 0; i < tile->header->polyCount; ++i)
    if (tile->polys[i].getType() == DT_POLYTYPE_GROUND) ground.push_back(i);
  if (ground.empty()) return false;
  // With 40 polygons, u = 0.5 picks entry 20. The min keeps u = 1 inside the list.
  const int pick = ground[std::min(ground.size() - 1, static_cast<size_t>(u * static_cast<float>(ground.size())))];
  const dtPoly& poly = tile->polys[pick];
  // A point between the centre and one corner.
  float cx = 0, cy = 0, cz = 0;
  for (int k = 0; k < poly.vertCount; ++k) {
    const float* vtx = &tile->verts[poly.verts[k] * 3];
    cx += vtx[0];
    cy += vtx[1];
    cz += vtx[2];
  }
  const float inv = 1.0f / static_cast<float>(poly.vertCount);
  cx *= inv;
  cy *= inv;
  cz *= inv;
  // One number sets both corner and distance: with 4 corners, v = 0.6 picks corner 2 and goes 0.3
  // of the way to it. The weight stays below one half, and polygons are convex, so the point lies
  // within the outline.
  const int corner = std::min(poly.vertCount - 1, static_cast<int>(v * static_cast<float>(poly.vertCount)));
  const float* cv = &tile->verts[poly.verts[corner] * 3];
  const float w = 0.5f * v;
  out = {cx + (cv[0] - cx) * w, cy + (cv[1] - cy) * w, cz + (cv[2] - cz) * w};
  return true;
}

// A local slide rather than a path search: it follows neighbouring polygons, does not take ladder
// links, and gives back from unchanged when that is off the mesh or the move fails.
sf::Vec3 NavMesh::walkToward(sf::Vec3 from, sf::Vec3 to) const {
  const dtQueryFilter filter = makeFilter();
  dtPolyRef a = 0;
  float pa[3];
  const float ca[3] = {from.x, from.y, from.z};
  if (dtStatusFailed(query_->findNearestPoly(ca, kExtents, &filter, &a, pa)) || !a) return from;
  const float end[3] = {to.x, to.y, to.z};
  float result[3];
  dtPolyRef visited[32];
  int nvisited = 0;
  if (dtStatusFailed(query_->moveAlongSurface(a, pa, end, &filter, result, visited, &nvisited, 32))) return from;
  return {result[0], result[1], result[2]};
}

}  // namespace sitefall::bots

/*
 * Draws a small top-down picture of a map from its document, with north at the top. The node tree
 * is first flattened into coloured quads on the ground plane, with every parent's position and
 * turn applied. Their common bounds then give the scale, and the quads are sorted by height and
 * filled pixel by pixel into a float image, so higher surfaces cover lower ones and translucent
 * sites come last. Only turns about the vertical axis count; tilts are ignored.
 */
#include "content/frontend/map_preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace sitefall::content {

namespace {

using sf::maps::MapDocument;
using sf::maps::MapNode;
using sf::maps::NodeType;

// A flat quadrilateral on the ground plane (x east, z north) at a height.
struct Quad {
  // In order around the outline, as inside() needs them to walk the edges.
  std::array<sf::Vec2, 4> corners;
  float top = 0;
  sf::Color color;
  bool overlay = false;  // drawn after the geometry, blended
};

// Where a node's frame sits: its origin on the ground plane, its height and its turn.
struct Frame {
  sf::Vec2 origin;
  float y = 0;
  float yaw = 0;  // degrees; positive turns north towards east
  // Turns the local point, then shifts it. With yaw 90, local north (0, 1) becomes an offset of
  // (1, 0), which is east.
  sf::Vec2 apply(sf::Vec2 local) const {
    const float r = yaw * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    return {origin.x + local.x * c + local.y * s, origin.y - local.x * s + local.y * c};
  }
};

// `centre` is given in the frame f, and the rectangle turns about that centre by the frame's yaw
// plus its own.
Quad rect(const Frame& f, sf::Vec2 centre, sf::Vec2 half, float extraYaw) {
  Frame inner{f.apply(centre), f.y, f.yaw + extraYaw};
  Quad q;
  q.corners = {inner.apply({-half.x, -half.y}), inner.apply({half.x, -half.y}), inner.apply({half.x, half.y}),
               inner.apply({-half.x, half.y})};
  return q;
}

// A band from `from` to `to` (frame coordinates), `width` wide.
Quad band(const Frame& f, sf::Vec3 from, sf::Vec3 to, float width) {
  const sf::Vec2 a{from.x, from.z}, b{to.x, to.z};
  const sf::Vec2 d{b.x - a.x, b.y - a.y};
  // The minimum keeps a band with equal ends from collapsing to zero length.
  const float length = std::max(0.01f, std::sqrt(d.x * d.x + d.y * d.y));
  // The angle is measured from north, so the arguments are x, then z. From (0, 0) to (3, 4) the
  // length is 5 and the yaw about 37 degrees.
  const float yaw = std::atan2(d.x, d.y) * 180.0f / 3.14159265f;
  return rect(f, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, {width * 0.5f, length * 0.5f}, yaw);
}

// A node's own shape is placed in the parent's frame, since rect() applies its position and turn
// itself; using `self` would apply them twice. Children get `self`.
void collect(const MapDocument& map, const MapNode& n, const Frame& parent, std::vector<Quad>& out) {
  const sf::Vec2 at = parent.apply({n.position.x, n.position.z});
  const Frame self{at, parent.y + n.position.y, parent.yaw + n.rotation.y};
  auto colourOf = [&](const std::string& material, sf::Color fallback) {
    const sf::maps::MapMaterial* m = map.material(material);
    return m ? m->color : fallback;
  };
  switch (n.type) {
    case NodeType::Box:
      if (n.visible) {
        Quad q = rect(parent, {n.position.x, n.position.z}, {n.size.x * 0.5f, n.size.z * 0.5f}, n.rotation.y);
        // Positions are centres: a box at height 2 that is 3 tall has its top at 3.5.
        q.top = self.y + n.size.y * 0.5f;
        q.color = colourOf(n.material, sf::Color::bytes(150, 150, 150));
        out.push_back(q);
      }
      break;
    case NodeType::Ramp:
    case NodeType::Stairs:
      if (n.visible) {
        Quad q = band(parent, n.from, n.to, n.width);
        q.top = parent.y + std::max(n.from.y, n.to.y);
        q.color = colourOf(n.material, sf::Color::bytes(150, 150, 150));
        out.push_back(q);
      }
      break;
    case NodeType::Water: {
      Quad q = rect(parent, {n.position.x, n.position.z}, {n.size.x * 0.5f, n.size.z * 0.5f}, n.rotation.y);
      q.top = self.y + n.size.y * 0.5f;
      q.color = sf::Color::bytes(46, 96, 150);
      out.push_back(q);
      break;
    }
    case NodeType::Site: {
      Quad q = rect(parent, {n.position.x, n.position.z}, {n.size.x * 0.5f, n.size.z * 0.5f}, n.rotation.y);
      q.top = std::numeric_limits<float>::max();
      q.color = n.markerColor.withAlpha(0.55f);
      q.overlay = true;
      out.push_back(q);
      break;
    }
    default: break;
  }
  // Also reached for invisible nodes and for types that draw nothing, so their children still
  // appear.
  for (const MapNode& c : n.children) collect(map, c, self, out);
}

bool inside(const std::array<sf::Vec2, 4>& q, sf::Vec2 p) {
  // Convex, either winding: the point is on the same side of every edge.
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const sf::Vec2 a = q[static_cast<size_t>(i)], b = q[static_cast<size_t>((i + 1) % 4)];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // A point practically on an edge's line has no side and does not rule itself out.
    if (std::fabs(cross) < 1e-6f) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<sf::Picture> renderMapPreview(const MapDocument& map, std::string name, int w, int h) {
  const sf::Color ground = map.environment.ground;
  const sf::Color back{ground.r * 0.45f, ground.g * 0.45f, ground.b * 0.45f, 1};
  auto pic = sf::Picture::make(std::move(name), w, h, sf::Color32::from(back));
  std::vector<Quad> quads;
  for (const MapNode& n : map.objects) collect(map, n, Frame{}, quads);
  if (quads.empty()) return pic;

  // Fit the geometry's bounds, with a margin, keeping the aspect.
  float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
  float lowest = std::numeric_limits<float>::max(), highest = -lowest;
  for (const Quad& q : quads) {
    for (const sf::Vec2& c : q.corners) {
      minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
      minZ = std::min(minZ, c.y), maxZ = std::max(maxZ, c.y);
    }
    // Sites carry an artificial maximum height, which would ruin the shading range.
    if (!q.overlay) lowest = std::min(lowest, q.top), highest = std::max(highest, q.top);
  }
  const float margin = 0.06f;
  // At least 1, so a tiny map cannot cause a division by zero.
  const float spanX = std::max(1.0f, maxX - minX), spanZ = std::max(1.0f, maxZ - minZ);
  // The tighter direction wins. For 200 by 112 pixels and a 50 by 50 map, x allows 3.52 and z
  // 1.97, so 1.97 is used and the map is centred with about 51 pixels free at each side.
  const float scale = std::min(static_cast<float>(w) * (1 - 2 * margin) / spanX,
                               static_cast<float>(h) * (1 - 2 * margin) / spanZ);
  const float offX = (static_cast<float>(w) - spanX * scale) * 0.5f, offY = (static_cast<float>(h) - spanZ * scale) * 0.5f;
  auto toPixel = [&](sf::Vec2 p) {  // north up
    return sf::Vec2{offX + (p.x - minX) * scale, offY + (maxZ - p.y) * scale};
  };

  // Lower surfaces first, so what stands higher covers them; the sites last.
  std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
    // Equal heights keep the document's order, because the sort is stable.
    if (a.overlay != b.overlay) return !a.overlay;
    return a.top < b.top;
  });
  std::vector<sf::Color> image(static_cast<size_t>(w) * static_cast<size_t>(h), back);
  const float range = std::max(0.5f, highest - lowest);
  for (const Quad& q : quads) {
    std::array<sf::Vec2, 4> px;
    float x0 = static_cast<float>(w), x1 = 0, y0 = static_cast<float>(h), y1 = 0;
    for (size_t i = 0; i < 4; ++i) {
      px[i] = toPixel(q.corners[i]);
      x0 = std::min(x0, px[i].x), x1 = std::max(x1, px[i].x), y0 = std::min(y0, px[i].y), y1 = std::max(y1, px[i].y);
    }
    // The lowest surface gets 0.65 of its colour and the highest 1.10, capped at 1 per channel
    // below. With tops from 0 to 4, a top at 3 gets about 0.99.
    const float shade = q.overlay ? 1.0f : 0.65f + 0.45f * std::clamp((q.top - lowest) / range, 0.0f, 1.0f);
    const sf::Color c{std::min(1.0f, q.color.r * shade), std::min(1.0f, q.color.g * shade),
                      std::min(1.0f, q.color.b * shade), q.color.a};
    // Limits the loops to the quad's bounding box within the picture.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(w - 1, static_cast<int>(std::ceil(x1)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y)
      for (int x = ix0; x <= ix1; ++x) {
        // Tests the pixel's centre, hence the added half.
        if (!inside(px, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) continue;
        sf::Color& dst = image[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        // A site's alpha of 0.55 leaves 45 percent of what was drawn beneath; other quads replace
        // it.
        dst = q.overlay ? sf::Color::lerp(dst, sf::Color{c.r, c.g, c.b, 1}, c.a) : sf::Color{c.r, c.g, c.b, 1};
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pic->setPixel(x, y, sf::Color32::from(image[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]));
  return pic;
}

}  // namespace sitefall::content

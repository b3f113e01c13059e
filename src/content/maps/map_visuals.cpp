/*
 * Turns map materials, light nodes and environment settings into render components on objects the
 * caller has already created. Each attach function adds one component and fills it with values
 * from the document.
 */
#include "content/maps/map_visuals.h"

#include "platform/render/components.h"

namespace sf::maps::detail {

namespace {
// Unknown names give None. The search stops at Camo, so a pattern placed after it in the enum
// would not be found.
Pattern patternByName(const std::string& name) {
  for (int i = 0; i <= static_cast<int>(Pattern::Camo); ++i)
    if (name == patternName(static_cast<Pattern>(i))) return static_cast<Pattern>(i);
  return Pattern::None;
}
}  // namespace

void attachBoxVisual(GameObject& object, const MapMaterial& m, Color tint) {
  const Color color = m.color * tint;
  Material mat = Material::patterned(patternByName(m.pattern), color, m.repeat);
  mat.scroll = m.scroll;
  mat.unlit = m.unlit;
  mat.emission = m.emission;
  // The tint counts too: an opaque material with a tint alpha of 0.5 is blended, drawn
  // double-sided and casts no shadow.
  if (m.transparent || color.a < 1.0f) {
    mat.blend = BlendMode::AlphaBlend;
    mat.doubleSided = true;
  }
  auto& r = object.addComponent<MeshRenderer>(PrimitiveType::Box, mat);
  r.castShadows = !(m.transparent || color.a < 1.0f);
}

void attachLight(GameObject& object, const MapNode& node) {
  auto& l = object.addComponent<Light>();
  l.type = node.light == MapLightType::Directional ? LightType::Directional
                                                   : (node.light == MapLightType::Spot ? LightType::Spot : LightType::Point);
  l.color = node.color;
  l.intensity = node.intensity;
  l.range = node.range;
  l.spotAngle = node.spotAngle;
  l.shadows = node.shadows;
}

void attachEnvironment(GameObject& object, const MapEnvironment& e) {
  auto& s = object.addComponent<SceneSettings>();
  s.skyColor = e.sky;
  s.horizonColor = e.horizon;
  s.groundColor = e.ground;
  s.ambientColor = e.ambient;
  s.fog = e.fog;
  // Linear mode is fixed here because the map describes fog by start and end distances.
  s.fogMode = FogMode::Linear;
  s.fogColor = e.fogColor;
  s.fogStart = e.fogStart;
  s.fogEnd = e.fogEnd;
}

}  // namespace sf::maps::detail

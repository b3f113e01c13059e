#pragma once
// Short-lived effects built in code: bullet impacts (concrete dust, metal sparks, blood), the
// grenade and bomb explosions and the flashbang's burst, each a template that plays on
// creation, sounds where it has a sound of its own and removes itself. Every template carries
// a mesh whose object name says what it is ("ConcreteImpact", "GrenadeExplosion"...), so the
// render record shows which effect was drawn.

#include <string>

#include "platform/core/component.h"
#include "platform/render/components.h"

namespace sitefall::content {

inline constexpr const char* kConcreteImpact = "ConcreteImpact";
inline constexpr const char* kMetalImpact = "MetalImpact";
inline constexpr const char* kBloodImpact = "BloodImpact";
inline constexpr const char* kGrenadeExplosion = "GrenadeExplosion";
inline constexpr const char* kFlashEffect = "FlashEffect";
inline constexpr const char* kBombExplosion = "C4Explosion";
inline constexpr const char* kTracer = "Tracer";

// Registers every effect template above (once per device).
void registerEffectTemplates(sf::Device& device);

// Grows its object's scale from `from` to `to` over `seconds` while fading the mesh's colour
// alpha to 0 (fireballs, flashes, tracers).
class GrowAndFade : public sf::Behaviour {
 public:
  float from = 0.2f, to = 1.0f, seconds = 0.5f;

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  float age_ = 0;
  sf::Color start_;
};

}  // namespace sitefall::content

#pragma once
// Templates of the thrown grenade ("Grenade1" / "Grenade2", named by the thrower's team so the
// blast can spare that team in team modes) and the thrown flashbang ("FlashBang"): a small
// sphere with a rigid body on the throwables' layer and the behaviour; the thrower's weapon
// instantiates one on every device, sets Grenade::kilrID and gives the rigid body its throw.

#include "platform/core/device.h"

namespace sitefall::content {

inline constexpr const char* kGrenadeTemplateTeamA = "Grenade1";
inline constexpr const char* kGrenadeTemplateTeamB = "Grenade2";
inline constexpr const char* kFlashBangTemplate = "FlashBang";

void registerThrowableTemplates(sf::Device& device);

}  // namespace sitefall::content

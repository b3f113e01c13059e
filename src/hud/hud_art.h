#pragma once
// The HUD's pictures, painted in code: plates, pad, bars, banners, crosshair and hit markers,
// the button icons and the weapon-slot pictures. Every picture is straight RGBA and
// antialiased; sizes are chosen so the canvas scales them down, never up, on a 1000-pixel
// wide screen.

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/assets.h"

namespace sitefall::hud {

struct HudArt {
  sf::PictureRef whiteTexture, hitDetectorTexture, buyTexture, roundTexture, roundFFATexture;
  sf::PictureRef Bomb, BombBorder;
  sf::PictureRef navigationCircle, navigationButton, navigationSke;
  sf::PictureRef gunFireIcon, gunReloadIcon, gunAimIcon, jumpIcon, crouchIcon;
  sf::PictureRef C4Icon, C4IconBack, DiffuseIcon, GrenadeIcon, FlashIcon;
  sf::PictureRef Gun1, Gun2, Gun3, ChatSp, Lookicon, knife;
};

// The whole set, painted once per process (about 100 ms under AddressSanitizer) the first time
// any device asks and shared by all of them afterwards: the pictures are immutable, so sharing
// them is safe across devices and threads.
const HudArt& sharedHudArt();
// A copy of the shared set (the pointers, not the pixels).
HudArt paintHudArt();

// A side view of a weapon for the slot pictures: a rifle, a sniper rifle, a shotgun, a
// pistol or a machine gun silhouette picked from the name. Used when the assets have no
// picture under a weapon's name.
std::shared_ptr<sf::Picture> paintWeaponPicture(const std::string& weaponName);
// The painted picture of a weapon the chat and kill feed name by tag ("AK47", "KNIFE", "C4",
// "SK" ...), painted once per process like the HUD art and shared by every device (immutable
// pixels); nullptr for any other name.
sf::PictureRef sharedWeaponPicture(std::string_view weaponName);
// The picture shown for a weapon named `weaponName` on a device: its own picture file under that
// name, else the process's shared painted one, else one painted for the device (kept in its
// assets, so it is painted once).
sf::PictureRef weaponPictureFor(sf::Assets& assets, const std::string& weaponName);

}  // namespace sitefall::hud

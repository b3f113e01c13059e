// Weapon models are built where they are seen: a player's first-person models on his own
// device only, a third-person model once its owner takes that weapon out. What the players
// see does not change: each sees his own gun in hand and the other's gun on his body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/room_controller.h"
#include "platform/render/components.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "support/journey.h"

namespace sitefall {
namespace {

using testing::Journey;

// Mesh parts below an object, inactive ones included.
size_t partsBelow(const sf::GameObject* o) {
  return o ? o->getComponentsInChildren<sf::MeshRenderer>(true).size() : 0;
}

// Names of the weapons of a rig's inventory with a model built, first or third person.
std::vector<std::string> builtModels(const PlayerWeapons& w, bool firstPerson) {
  std::vector<std::string> out;
  for (const auto* list : {&w.primaryWeapons, &w.secondaryWeapons, &w.specialWeapons, &w.Grenade, &w.Flash, &w.C4})
    for (const WeaponSet& set : *list) {
      const FPSWeapon* copy = firstPerson ? set.firstPersonWeapon.get() : set.thirdPersonWeapon.get();
      if (copy && partsBelow(&copy->gameObject()) > 0) out.push_back(set.name);
    }
  return out;
}

TEST(WeaponModelsJourney, FirstPersonModelsOnlyOnTheOwnersDeviceAndCopiesOnlyOfWeaponsTakenOut) {
  Journey j;
  sf::Device& alice = j.addReturningPlayer({.name = "alice"});
  sf::Device& bob = j.addReturningPlayer({.name = "bob"});
  ASSERT_TRUE(j.meetInABombRound(alice, bob)) << Journey::why(alice) << Journey::describeScreen(bob);
  j.pressKey(bob, sf::Key::Alpha2);  // bob takes his pistol out
  j.step(70);

  PlayerNetwork* me = Journey::localPlayer(alice);
  PlayerNetwork* bobOnAlice = Journey::copyOf(alice, bob);
  PlayerNetwork* bobAtHome = Journey::localPlayer(bob);
  ASSERT_TRUE(me && bobOnAlice && bobAtHome);
  FPSWeapon* held = me->playerWeapons->currentSelectedWeapon.get();
  FPSWeapon* bobHeld = bobAtHome->playerWeapons->currentSelectedWeapon.get();
  ASSERT_TRUE(held && bobHeld);

  // Alice holds her gun in first person and sees it; her other side's rig was never set up.
  EXPECT_GT(partsBelow(&held->gameObject()), 2u);
  EXPECT_TRUE(Journey::drewMesh(alice, held->weaponName)) << held->weaponName;
  EXPECT_EQ(partsBelow(me->WeaponT.get()), 0u);

  // Bob's copy on alice's device: no first-person model in either rig...
  EXPECT_EQ(partsBelow(bobOnAlice->WeaponC.get()), 0u);
  EXPECT_EQ(partsBelow(bobOnAlice->WeaponT.get()), 0u);
  // ...and on his body the models of what he took out, his pistol shown.
  const PlayerWeapons* copyWeapons = bobOnAlice->WeaponT->getComponent<PlayerWeapons>();
  ASSERT_TRUE(copyWeapons);
  const std::vector<std::string> onBody = builtModels(*copyWeapons, false);
  EXPECT_NE(std::find(onBody.begin(), onBody.end(), bobHeld->weaponName), onBody.end())
      << bobHeld->weaponName << " missing on bob's body";
  EXPECT_LE(onBody.size(), 3u) << "models built for weapons never taken out";
  EXPECT_TRUE(Journey::drewMesh(alice, bobHeld->weaponName + "Slide")) << "alice does not see bob's pistol";
  EXPECT_TRUE(builtModels(*copyWeapons, true).empty());

  // Bob's own device holds his first-person models of what he took out, none of alice's.
  EXPECT_GT(partsBelow(&bobHeld->gameObject()), 2u);
  EXPECT_TRUE(Journey::drewMesh(bob, bobHeld->weaponName + "Slide"));
  PlayerNetwork* aliceOnBob = Journey::copyOf(bob, alice);
  ASSERT_TRUE(aliceOnBob);
  EXPECT_EQ(partsBelow(aliceOnBob->WeaponC.get()), 0u);
}

}  // namespace
}  // namespace sitefall

#pragma once
// The physics module: one PhysicsWorld per device (Bullet behind it), colliders, the capsule
// character mover and rigid bodies. Include this header to get all of it.

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

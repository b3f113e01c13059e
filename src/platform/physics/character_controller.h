#pragma once
// The capsule character mover. Its capsule always stands upright (world y), whatever the
// object's rotation; `center` is a local offset from the object's origin (players put the
// origin at their feet with center (0, height / 2, 0)).
//
// move(displacement) collides and slides: it climbs steps up to `stepOffset`, walks slopes
// up to `slopeLimit` degrees and treats steeper ones as walls, keeps `skinWidth` away from
// surfaces, cannot tunnel (every part of the move is a swept test), and pushes itself out of
// geometry it was placed in. It collides with every non-trigger collider of the world
// except those of its own object and its children, and those on layers its layer ignores.
//
// The mover is also a collider: rays hit it (players keep it on the ignore-raycast layer so
// default casts pass it) and it enters and leaves trigger volumes in the fixed step, also
// while it is only placed by its transform (remote copies).

#include "platform/physics/collider.h"

namespace sf {

class CharacterController : public Collider {
 public:
  CharacterController() = default;
  CharacterController(float height, float radius, Vec3 center) : center_(center), height_(height), radius_(radius) {}

  // Moves by `motion` (world units) and returns where the mover touched something.
  // Moves shorter than minMoveDistance do nothing and keep the previous flags.
  std::uint8_t move(Vec3 motion);
  // Moves at `speed` (units per second, y ignored) for this frame's time, with gravity
  // applied by the world; true when grounded afterwards.
  bool simpleMove(Vec3 speed);

  // The last move ended touching something below (the floor, a slope of any angle).
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  std::uint8_t collisionFlags() const { return flags_; }
  // Displacement of the last move divided by the frame time.
  Vec3 velocity() const { return velocity_; }

  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  // End to end; kept at least twice the radius.
  float height() const { return height_; }
  void setHeight(float h);
  float radius() const { return radius_; }
  void setRadius(float r);
  // Degrees, 0..180.
  float slopeLimit() const { return slopeLimit_; }
  void setSlopeLimit(float degrees);
  float stepOffset() const { return stepOffset_; }
  void setStepOffset(float offset);
  float skinWidth() const { return skinWidth_; }
  void setSkinWidth(float width);
  float minMoveDistance() const { return minMoveDistance_; }
  void setMinMoveDistance(float d);
  // When false, move() passes through everything (but still reports nothing).
  bool detectCollisions() const { return detectCollisions_; }
  void setDetectCollisions(bool on) { detectCollisions_ = on; }

  ColliderGeometry geometry() const override;

 private:
  friend struct physics_detail::WorldImpl;
  Vec3 center_{0, 1, 0};
  float height_ = 2.0f;
  float radius_ = 0.5f;
  float slopeLimit_ = 45.0f;
  float stepOffset_ = 0.3f;
  float skinWidth_ = 0.08f;
  float minMoveDistance_ = 0.001f;
  bool detectCollisions_ = true;
  std::uint8_t flags_ = kCollidedNone;
  bool onWalkableGround_ = false;  // the last move ended on ground it may step from
  Vec3 velocity_;
  Vec3 simpleFallSpeed_;
};

}  // namespace sf

#pragma once
// A pose source decides the local values of some transforms (the bones of a rig) before it
// writes them: a lazily posed animation keeps the pose it computed for the frame and writes a
// bone only when somebody reads or overwrites that bone, or reads anything below it.
//
// A bone it owns carries it (Transform::setPoseSource) and is marked pending
// (Transform::setPosePending); the transform asks the source for its values before any read or
// write of its own local or world pose, so whoever looks sees what eager posing would have left.
//
// The root of such a rig may also carry the source as its pose group
// (Transform::setPoseGroup): everything below the root, in every pose the source can produce,
// lies within boundRadius() of the root's position (scaled by the root's largest world scale),
// so a system that mirrors poses (physics) can leave a group it provably cannot reach unposed.

namespace sf {

class Transform;

class PoseSource {
 public:
  // Writes the pending local values of `bone` (the transform already cleared its pending mark).
  virtual void poseBone(Transform& bone) = 0;
  // Writes every pending bone.
  virtual void poseAll() = 0;
  // The radius around the group root that holds everything below it in any pose, in the root's
  // own units.
  virtual float boundRadius() const = 0;

  virtual ~PoseSource() = default;
};

}  // namespace sf

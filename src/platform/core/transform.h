#pragma once
// Position, rotation and scale of a scene object, local to its parent, and the
// parent/child tree. World values are computed through the parent chain on demand.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace sf {

class GameObject;
class PoseSource;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  // Local values.
  Vec3 localPosition() const {
    needPose();
    return localPosition_;
  }
  void setLocalPosition(Vec3 p) {
    needPose();
    storeLocalPosition(p);
  }
  Quat localRotation() const {
    needPose();
    return localRotation_;
  }
  void setLocalRotation(Quat q) {
    needPose();
    storeLocalRotation(q.normalized());
  }
  Vec3 localScale() const {
    needPose();
    return localScale_;
  }
  void setLocalScale(Vec3 s) {
    needPose();
    storeLocalScale(s);
  }
  Vec3 localEulerAngles() const {
    needPose();
    return localRotation_.eulerAngles();
  }
  void setLocalEulerAngles(Vec3 e) {
    needPose();
    storeLocalRotation(Quat::euler(e));
  }

  // World values.
  Vec3 position() const;
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  void setPositionAndRotation(Vec3 p, Quat q) { setPosition(p); setRotation(q); }
  // Product of the scales up the chain (exact without rotated, non-uniformly scaled parents).
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  void setForward(Vec3 f) { setRotation(Quat::lookRotation(f, Vec3::up())); }

  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  // Directions rotate only; vectors are also scaled.
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return Quat::inverse(rotation()) * world; }
  Vec3 transformVector(Vec3 local) const;
  Vec3 inverseTransformVector(Vec3 world) const;
  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

  void translate(Vec3 delta, bool worldSpace = false);
  // Rotates by Euler angles, in local space unless worldSpace.
  void rotate(Vec3 eulerDegrees, bool worldSpace = false);
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());
  void lookAt(const Transform& target, Vec3 worldUp = Vec3::up()) { lookAt(target.position(), worldUp); }

  // Tree.
  Transform* parent() const { return parent_; }
  // Keeps the world pose when worldPositionStays, else keeps the local values.
  void setParent(Transform* newParent, bool worldPositionStays = true);
  Transform& root();
  int childCount() const { return static_cast<int>(children_.size()); }
  // nullptr for an index out of range.
  Transform* child(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // Path of child names below this transform ("A/B/C"), inactive children included.
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& other) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void detachChildren();
  // "Root/Child/Leaf" from the root down to this transform.
  std::string path() const;

  // Deferred poses (see pose_source.h). The source that writes this transform's local values
  // late, if any; setting it clears the pending mark.
  PoseSource* poseSource() const { return poseSource_; }
  void setPoseSource(PoseSource* source);
  // Marks the local values as decided but not written: the next read or write of this
  // transform's pose, or a read of the world pose of anything below it, first has the source
  // write them. Needs a source.
  void setPosePending();
  bool posePending() const { return posePending_; }
  // Has the source write pending values now.
  void resolvePose() const { needPose(); }
  // For the source when it writes the values by itself.
  void clearPosePending() { posePending_ = false; }
  // The source whose bound holds everything below this transform (a rig root), if any.
  PoseSource* poseGroup() const { return poseGroup_; }
  void setPoseGroup(PoseSource* source);

 private:
  friend class GameObject;
  friend class Device;
  void needPose() const {
    if (posePending_) bringPose();
  }
  void bringPose() const;
  void hierarchyChanged() {
    if (hierarchy_) ++*hierarchy_;
  }
  // Counts every change of a pose or a parent on the device, so systems that mirror poses
  // (physics) can tell that nothing moved since they last looked, and marks the world pose of
  // this transform and everything below it for recomputing.
  void touch() {
    if (changes_) ++*changes_;
    if (!worldDirty_) invalidateWorld();
  }
  // Every setter stores through these: a write of the bits already stored (a still remote copy's
  // position, the look while the mouse rests, written every frame) changes nothing, so it marks
  // nothing below it and counts as no move for the systems that mirror poses.
  static bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
  static bool sameBits(Vec3 a, Vec3 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z); }
  static bool sameBits(Quat a, Quat b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
  }
  void storeLocalPosition(Vec3 p) {
    if (sameBits(localPosition_, p)) return;
    localPosition_ = p;
    touch();
  }
  void storeLocalRotation(Quat q) {
    if (sameBits(localRotation_, q)) return;
    localRotation_ = q;
    touch();
  }
  void storeLocalScale(Vec3 s) {
    if (sameBits(localScale_, s)) return;
    localScale_ = s;
    touch();
  }
  // Marks a clean transform and its clean descendants, leaving its parent's list of clean children.
  void invalidateWorld();
  void markSubtreeDirty();
  // The world pose, recomputed from the parent's on first use after a change. A dirty transform
  // has only dirty descendants, so invalidating visits only the clean ones: each transform lists
  // its children whose pose is cached (`cleanChildren_`), so the many children nobody reads (an
  // inventory's inactive weapons) cost nothing when their parent moves.
  struct World {
    Mat4 matrix;  // parent's matrix * trs(local), as localToWorldMatrix has always composed it
    Quat rotation;
    Vec3 scale;
  };
  const World& world() const {
    if (worldDirty_) updateWorld();
    return world_;
  }
  void updateWorld() const;

 public:
  // Bumped whenever the world pose may have changed (this transform's or an ancestor's local
  // values, or the parent). Reading it brings the cached pose up to date, so a caller that
  // keeps the number and reads the pose in one go sees every later change as a new number.
  std::uint64_t worldVersion() const {
    if (worldDirty_) updateWorld();
    return worldVersion_;
  }

 private:
  GameObject* owner_;
  std::uint64_t* changes_ = nullptr;
  std::uint64_t* hierarchy_ = nullptr;  // the device's count of parent and pose group changes
  PoseSource* poseSource_ = nullptr;
  PoseSource* poseGroup_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  mutable World world_;
  mutable std::vector<Transform*> cleanChildren_;  // exactly the children with worldDirty_ false
  mutable bool worldDirty_ = true;
  mutable bool posePending_ = false;  // implies worldDirty_
  std::uint64_t worldVersion_ = 1;
};

}  // namespace sf

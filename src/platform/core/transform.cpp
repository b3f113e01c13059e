/*
 * Stores each transform's pose as local values and derives world values lazily. A change marks the
 * transform and its clean descendants dirty; updateWorld later rebuilds the cache from the
 * parent's world values. World-space setters convert their argument into the parent's space before
 * storing it. Bones may have a pose pending in a PoseSource, so needPose comes before direct use
 * of local fields.
 */
#include "platform/core/transform.h"

#include <algorithm>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/pose_source.h"

namespace sf {

void Transform::invalidateWorld() {
  if (parent_) {
    auto& list = parent_->cleanChildren_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  markSubtreeDirty();
}

// Visits clean children only: a dirty child has no clean descendants, because updating a child
// brings its parent up to date first. It recurses directly, as invalidateWorld would erase entries
// from the list being walked.
void Transform::markSubtreeDirty() {
  worldDirty_ = true;
  ++worldVersion_;
  for (Transform* c : cleanChildren_) c->markSubtreeDirty();
  cleanChildren_.clear();
}

namespace {
// Mat4::trs(t, q, s) is [R(q) * S | t] with the bottom row (0, 0, 0, 1); world matrices are
// products of such, so composing with the parent needs only the affine terms (the same terms in
// the same order as the general product, without the three products trs itself does).
Mat4 localMatrix(Vec3 t, Quat q, Vec3 s) {
  Mat4 m = Mat4::rotation(q);
  for (int row = 0; row < 3; ++row) {
    m.m[0][row] *= s.x;
    m.m[1][row] *= s.y;
    m.m[2][row] *= s.z;
  }
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  return m;
}

Mat4 affineProduct(const Mat4& p, const Mat4& l) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 3; ++row) r.m[c][row] = p.m[0][row] * l.m[c][0] + p.m[1][row] * l.m[c][1] + p.m[2][row] * l.m[c][2];
  // Adds the parent's position to the translation column alone: a child at x = 3 under an
  // unrotated parent at x = 10 with scale 2 lands at 2 * 3 + 10 = 16.
  for (int row = 0; row < 3; ++row) r.m[3][row] += p.m[3][row];
  return r;
}
}  // namespace

void Transform::updateWorld() const {
  needPose();
  const Mat4 local = localMatrix(localPosition_, localRotation_, localScale_);
  if (parent_) {
    const World& p = parent_->world();
    world_.matrix = affineProduct(p.matrix, local);
    world_.rotation = p.rotation * localRotation_;
    world_.scale = Vec3::scale(localScale_, p.scale);
  } else {
    world_.matrix = local;
    world_.rotation = localRotation_;
    world_.scale = localScale_;
  }
  worldDirty_ = false;
  // Without this entry a later move of the parent would leave the cached matrix stale. Running
  // again while clean would list the transform twice.
  if (parent_) parent_->cleanChildren_.push_back(const_cast<Transform*>(this));
}

Vec3 Transform::position() const {
  const Mat4& m = world().matrix;
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void Transform::setPosition(Vec3 p) {
  needPose();
  storeLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

Quat Transform::rotation() const { return world().rotation; }

void Transform::setRotation(Quat q) {
  needPose();
  // World rotation is parent * local, so the parent's inverse goes on the left: under a parent
  // turned 30 degrees about y, a target of 90 about y stores 60.
  storeLocalRotation((parent_ ? Quat::inverse(parent_->rotation()) * q.normalized() : q.normalized()).normalized());
}

Vec3 Transform::lossyScale() const { return world().scale; }

Vec3 Transform::transformPoint(Vec3 local) const {
  const Mat4& m = world().matrix;
  return {m.m[0][0] * local.x + m.m[1][0] * local.y + m.m[2][0] * local.z + m.m[3][0],
          m.m[0][1] * local.x + m.m[1][1] * local.y + m.m[2][1] * local.z + m.m[3][1],
          m.m[0][2] * local.x + m.m[1][2] * local.y + m.m[2][2] * local.z + m.m[3][2]};
}

namespace {
Vec3 divide(Vec3 v, Vec3 s) {
  // A zero scale has no inverse, so that axis yields 0 instead of infinity or NaN.
  return {s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f};
}
}  // namespace

// Works from the root down, undoing translation, rotation and then scale at each level. For an
// unrotated root at x = 1 with scale 2, world x = 7 gives (7 - 1) / 2 = 3.
Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  needPose();
  const Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
  return divide(Quat::inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vec3 Transform::transformVector(Vec3 local) const {
  const Mat4& m = world().matrix;
  return {m.m[0][0] * local.x + m.m[1][0] * local.y + m.m[2][0] * local.z,
          m.m[0][1] * local.x + m.m[1][1] * local.y + m.m[2][1] * local.z,
          m.m[0][2] * local.x + m.m[1][2] * local.y + m.m[2][2] * local.z};
}

Vec3 Transform::inverseTransformVector(Vec3 world) const {
  needPose();
  const Vec3 inParent = parent_ ? parent_->inverseTransformVector(world) : world;
  return divide(Quat::inverse(localRotation_) * inParent, localScale_);
}

Mat4 Transform::localToWorldMatrix() const { return world().matrix; }

void Transform::translate(Vec3 delta, bool worldSpace) {
  if (worldSpace)
    setPosition(position() + delta);
  else
    setPosition(position() + rotation() * delta);
}

void Transform::rotate(Vec3 eulerDegrees, bool worldSpace) {
  const Quat r = Quat::euler(eulerDegrees);
  if (worldSpace)
    setRotation(r * rotation());
  else {
    needPose();
    storeLocalRotation((localRotation_ * r).normalized());
  }
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  const Quat r = Quat::angleAxis(degrees, axis);
  setPosition(point + r * (position() - point));
  setRotation(r * rotation());
}

void Transform::lookAt(Vec3 worldTarget, Vec3 worldUp) {
  const Vec3 dir = worldTarget - position();
  if (dir.sqrMagnitude() < 1e-12f) return;
  setRotation(Quat::lookRotation(dir, worldUp));
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // Refuse cycles: a transform cannot be parented under itself or its descendants.
  for (Transform* t = newParent; t; t = t->parent_)
    if (t == this) return;
  // Read while the old parent is still attached; after the switch they would be computed under the
  // new one.
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  const bool wasActive = owner_->activeInHierarchy();
  hierarchyChanged();
  touch();  // leaves the old parent's list of clean children
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    // Matches scale per axis only: world scale 6 under a parent of scale 2 stores 3.
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::one();
    localScale_ = divide(ws, ps);
  }
  owner_->refreshActiveInHierarchy();
  const bool nowActive = owner_->activeInHierarchy();
  if (wasActive != nowActive) owner_->propagateActive(nowActive);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::child(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)];
}

// Walks one name per level, taking the first matching child not pending destruction. It does not
// backtrack: if the first "Arm" has no "Hand", "Arm/Hand" fails even when a second "Arm" has one.
// An empty path gives null.
Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->owner_->name() == part && !c->owner_->pendingDestroy()) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return cur == this ? nullptr : const_cast<Transform*>(cur);
}

bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  const auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after the removal, so the size is the last valid slot: with four siblings, index 9
  // becomes 3.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::detachChildren() {
  // Iterates over a copy because setParent erases each child from children_.
  auto copy = children_;
  for (Transform* c : copy) c->setParent(nullptr, true);
}

void Transform::bringPose() const {
  // Cleared before the call, so the source can read or write this bone without asking for the same
  // pose again.
  posePending_ = false;
  if (poseSource_) poseSource_->poseBone(const_cast<Transform&>(*this));
}

void Transform::setPoseSource(PoseSource* source) {
  poseSource_ = source;
  // A pose still pending from the previous source is dropped, leaving the local values as they
  // are.
  posePending_ = false;
}

void Transform::setPosePending() {
  if (!poseSource_ || posePending_) return;
  posePending_ = true;
  // Counted as a change now, as writing the pose would be, so mirrors that skip work while
  // nothing changed look again; the world pose below is stale until the source writes.
  if (changes_) ++*changes_;
  // If already dirty, the transform is off its parent's clean list and its descendants are dirty
  // too, so nothing is left to mark.
  if (!worldDirty_) invalidateWorld();
}

void Transform::setPoseGroup(PoseSource* source) {
  // Setting the same group again does not count as a hierarchy change.
  if (poseGroup_ == source) return;
  poseGroup_ = source;
  hierarchyChanged();
}

std::string Transform::path() const {
  std::string p = owner_->name();
  for (const Transform* t = parent_; t; t = t->parent_) p = t->owner_->name() + "/" + p;
  return p;
}

}  // namespace sf

/*
 * Plays clips on a transform hierarchy: states advance in time and weight, are bound to bones by
 * name, ordered by layer, then blended into local positions and rotations. AnimationSystem drives
 * advance, which either writes the pose at once through sample or, in lazy mode, keeps it in
 * decided_ through deferPose. A kept pose is written later, bone by bone in poseBone or in one
 * pass by poseAll. addClip, removeClip and rebind flush it first, because decided_ points at
 * states whose bindings index bones_.
 */
#include "platform/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/core/device.h"

namespace sf {

namespace {

// Position of `time` among sorted keys: index i with keys[i].time <= time < keys[i+1].time.
template <class T>
std::size_t segment(const std::vector<Keyframe<T>>& keys, float time) {
  // upper_bound gives the first key later than `time`, so the one before it starts the segment:
  // keys at 0, 1, 2 and time 1 give index 1. A time before the first key would wrap the unsigned
  // result; the early returns in evaluate rule that out and also guarantee that key i + 1 exists.
  auto it = std::upper_bound(keys.begin(), keys.end(), time,
                             [](float t, const Keyframe<T>& k) { return t < k.time; });
  return static_cast<std::size_t>(it - keys.begin()) - 1;
}

// Automatic tangent at key i: the slope between its neighbours, flat at both ends.
template <class T, class Diff>
T tangent(const std::vector<Keyframe<T>>& keys, std::size_t i, Diff diff, T zero) {
  if (i == 0 || i + 1 >= keys.size()) return zero;
  // The slope is per second: values 0 and 8 in the neighbours at times 0 and 4 give 2, whatever
  // key i itself holds.
  const float dt = keys[i + 1].time - keys[i - 1].time;
  return dt > 0 ? diff(keys[i + 1].value, keys[i - 1].value, 1.0f / dt) : zero;
}

// Cubic Hermite weights at fraction u of a segment: h00 and h01 for the two values, h10 and h11
// for their tangents. At u = 0.5 they are 0.5, 0.125, 0.5 and -0.125; h00 and h01 always sum to 1.
struct Hermite {
  float h00, h10, h01, h11;
  explicit Hermite(float u) {
    const float u2 = u * u, u3 = u2 * u;
    h00 = 2 * u3 - 3 * u2 + 1;
    h10 = u3 - 2 * u2 + u;
    h01 = -2 * u3 + 3 * u2;
    h11 = u3 - u2;
  }
};

Quat scaled(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
Quat added(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

// A name with a slash goes whole to Transform::find. A plain name is searched depth first,
// starting with the root itself, so when several objects share it the first in child order wins.
Transform* findBelow(Transform& root, std::string_view name) {
  if (name.find('/') != std::string_view::npos) return root.find(name);
  if (root.gameObject().name() == name) return &root;
  for (Transform* c : root.children())
    if (Transform* t = findBelow(*c, name)) return t;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Curves

void Vec3Curve::addKey(float time, Vec3 value) {
  // Keys stay sorted with one key per time, which the binary search in segment depends on; a
  // second key at the same time replaces the value.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), time,
                             [](const Keyframe<Vec3>& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == time) {
    it->value = value;
  } else {
    keys_.insert(it, Keyframe<Vec3>{time, value});
  }
}

Vec3 Vec3Curve::evaluate(float time) const {
  if (keys_.empty()) return {};
  // Outside the keyed range the end values hold, with no extrapolation.
  if (time <= keys_.front().time || keys_.size() == 1) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  const std::size_t i = segment(keys_, time);
  const auto& a = keys_[i];
  const auto& b = keys_[i + 1];
  const float span = b.time - a.time;
  const float u = span > 0 ? (time - a.time) / span : 0.0f;
  switch (interpolation) {
    case Interpolation::Step: return a.value;
    case Interpolation::Linear: return Vec3::lerpUnclamped(a.value, b.value, u);
    case Interpolation::Smooth: break;
  }
  auto diff = [](Vec3 p, Vec3 q, float inv) { return (p - q) * inv; };
  const Vec3 m0 = tangent(keys_, i, diff, Vec3{});
  const Vec3 m1 = tangent(keys_, i + 1, diff, Vec3{});
  const Hermite h(u);
  // Tangents are per second while u runs from 0 to 1, so each is scaled by the segment's length in
  // seconds.
  return a.value * h.h00 + m0 * (h.h10 * span) + b.value * h.h01 + m1 * (h.h11 * span);
}

void QuatCurve::addKey(float time, Quat value) {
  // evaluate returns stored keys as they are at the ends and in Step mode, so they must already be
  // unit length. The sign pass below walks the whole list, since flipping one key can put the next
  // in the opposite hemisphere.
  value = value.normalized();
  auto it = std::lower_bound(keys_.begin(), keys_.end(), time,
                             [](const Keyframe<Quat>& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == time) {
    it->value = value;
  } else {
    keys_.insert(it, Keyframe<Quat>{time, value});
  }
  // Neighbours in one hemisphere, so interpolation takes the short way round.
  for (std::size_t i = 1; i < keys_.size(); ++i)
    if (Quat::dot(keys_[i - 1].value, keys_[i].value) < 0) keys_[i].value = scaled(keys_[i].value, -1.0f);
}

Quat QuatCurve::evaluate(float time) const {
  if (keys_.empty()) return Quat::identity();
  if (time <= keys_.front().time || keys_.size() == 1) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  const std::size_t i = segment(keys_, time);
  const auto& a = keys_[i];
  const auto& b = keys_[i + 1];
  const float span = b.time - a.time;
  const float u = span > 0 ? (time - a.time) / span : 0.0f;
  switch (interpolation) {
    case Interpolation::Step: return a.value;
    case Interpolation::Linear: return Quat::slerp(a.value, b.value, u);
    case Interpolation::Smooth: break;
  }
  // Component-wise cubic, renormalised.
  auto diff = [](Quat p, Quat q, float inv) { return scaled(added(p, scaled(q, -1.0f)), inv); };
  // A tangent is a rate of change, not a rotation, so a flat end is all zeros rather than the
  // identity.
  const Quat zero{0, 0, 0, 0};
  const Quat m0 = tangent(keys_, i, diff, zero);
  const Quat m1 = tangent(keys_, i + 1, diff, zero);
  const Hermite h(u);
  Quat q = added(added(scaled(a.value, h.h00), scaled(m0, h.h10 * span)),
                 added(scaled(b.value, h.h01), scaled(m1, h.h11 * span)));
  return q.normalized();
}

// ---------------------------------------------------------------------------------------
// Clips

float AnimationClip::length() const {
  // A set length wins over the keys. Otherwise the latest key of any bone decides, read from the
  // back because the keys are sorted; a clip without keys has length 0.
  if (length_ > 0) return length_;
  float end = 0;
  for (const auto& b : bones_) {
    if (!b.position.empty()) end = std::max(end, b.position.keys().back().time);
    if (!b.rotation.empty()) end = std::max(end, b.rotation.keys().back().time);
  }
  return end;
}

// Finds or creates, so the first key that rotate or move adds for a name also makes its entry, and
// each name keeps a single entry.
BoneCurves& AnimationClip::bone(std::string_view boneName) {
  for (auto& b : bones_)
    if (b.bone == boneName) return b;
  bones_.push_back(BoneCurves{std::string(boneName), {}, {}});
  return bones_.back();
}

const BoneCurves* AnimationClip::findBone(std::string_view boneName) const {
  for (const auto& b : bones_)
    if (b.bone == boneName) return &b;
  return nullptr;
}

AnimationClip& AnimationClip::rotate(std::string_view boneName, float time, Vec3 eulerDegrees) {
  return rotate(boneName, time, Quat::euler(eulerDegrees));
}

AnimationClip& AnimationClip::rotate(std::string_view boneName, float time, Quat rotation) {
  bone(boneName).rotation.addKey(time, rotation);
  return *this;
}

AnimationClip& AnimationClip::move(std::string_view boneName, float time, Vec3 localPosition) {
  bone(boneName).position.addKey(time, localPosition);
  return *this;
}

AnimationClip& AnimationClip::setInterpolation(Interpolation interpolation) {
  // Reaches only the bones present now, so call it after the last new bone is keyed.
  for (auto& b : bones_) {
    b.position.interpolation = interpolation;
    b.rotation.interpolation = interpolation;
  }
  return *this;
}

void sampleAnimation(const AnimationClip& clip, GameObject& root, float time) {
  // Poses the hierarchy directly, with no component or blending. Time is clamped, not wrapped;
  // bones that are not found are skipped, and a channel without keys leaves the transform's value
  // alone.
  time = mathf::clamp(time, 0.0f, clip.length());
  for (const auto& b : clip.bones()) {
    Transform* t = findBelow(root.transform(), b.bone);
    if (!t) continue;
    if (!b.position.empty()) t->setLocalPosition(b.position.evaluate(time));
    if (!b.rotation.empty()) t->setLocalRotation(b.rotation.evaluate(time));
  }
}

// ---------------------------------------------------------------------------------------
// States

float AnimationState::normalizedTime() const {
  // Not wrapped: a looping state at 3 s of a 2 s clip reports 1.5.
  const float l = length();
  return l > 0 ? time / l : 0.0f;
}

void AnimationState::setNormalizedTime(float t) { time = t * length(); }

void AnimationState::addMixingTransform(Transform& bone, bool recursive) {
  GameObject* go = &bone.gameObject();
  // Adding a bone again only updates its recursive flag. Clearing bound_ makes the next bind work
  // out afresh which curves may play.
  for (auto& m : mix_)
    if (m.bone.get() == go) {
      m.recursive = recursive;
      bound_ = false;
      return;
    }
  mix_.push_back(Mix{Ref<GameObject>(go), recursive});
  bound_ = false;
}

void AnimationState::removeMixingTransform(Transform& bone) {
  GameObject* go = &bone.gameObject();
  // Entries whose object has died go as well. Once the list is empty, bind lets all curves play
  // again.
  std::erase_if(mix_, [&](const Mix& m) { return m.bone.get() == go || !m.bone.alive(); });
  bound_ = false;
}

float AnimationState::sampleTime() const {
  // Maps the free-running time into the clip without changing it: with a 2 s clip at time 2.5,
  // Loop samples 0.5 and PingPong 1.5. The zero-length tests keep repeat and pingPong from a zero
  // period.
  const float l = length();
  switch (wrapMode) {
    case WrapMode::Loop: return l > 0 ? mathf::repeat(time, l) : 0.0f;
    case WrapMode::PingPong: return l > 0 ? mathf::pingPong(time, l) : 0.0f;
    default: return mathf::clamp(time, 0.0f, l);
  }
}

// ---------------------------------------------------------------------------------------
// Animation

Animation::Animation() = default;

Animation::~Animation() {
  // Bones that outlive the component keep what it decided; none may call it afterwards.
  if (!lazy_) return;
  poseAll();
  for (Bone& b : bones_)
    if (b.object.alive() && b.transform->poseSource() == this) b.transform->setPoseSource(nullptr);
  if (groupRoot_ && groupRoot_->poseGroup() == this) groupRoot_->setPoseGroup(nullptr);
}

void Animation::claim(Transform* bone) {
  // The first source to claim a bone keeps it. A bone owned by another source is never deferred
  // here; deferPose writes it at once.
  if (lazy_ && bone && !bone->poseSource()) bone->setPoseSource(this);
}

void Animation::setLazyPose(bool lazy, float radius) {
  boundRadius_ = radius > 0 ? radius : 0.0f;
  if (lazy != lazy_) {
    if (!lazy) {
      // Pending values are written while this component is still the bones' source. Clearing
      // decided_ afterwards makes later poseAll calls return immediately.
      poseAll();
      for (Bone& b : bones_)
        if (b.object.alive() && b.transform->poseSource() == this) b.transform->setPoseSource(nullptr);
      decided_.clear();
    }
    // Must be set before the loop, because claim tests it; when lazy posing is turned off the loop
    // claims nothing.
    lazy_ = lazy;
    for (Bone& b : bones_)
      if (b.object.alive()) claim(b.transform);
  }
  Transform* root = &gameObject().transform();
  // A radius of zero or less means no group, even in lazy mode. A root that already has another
  // group keeps it.
  const bool group = lazy_ && boundRadius_ > 0;
  if (group && !root->poseGroup()) {
    root->setPoseGroup(this);
    groupRoot_ = root;
  } else if (!group && root->poseGroup() == this) {
    root->setPoseGroup(nullptr);
    groupRoot_ = nullptr;
  }
}

void Animation::poseBone(Transform& bone) {
  // Readers that take one bone usually go on to the rest (a renderer, a body's hit boxes):
  // past a few single bones, write them all in one pass.
  if (++singles_ > 3) {
    // The fourth request since the last deferPose ends up here; the first three are served singly.
    poseAll();
    return;
  }
  bool any = false;
  int count = 0;
  std::size_t last = 0;
  for (std::size_t b = 0; b < bones_.size() && b < pending_.size(); ++b) {
    // The search goes on after a match, because one transform can have two entries, found once by
    // plain name and once by path. Only a lone match may use the single-bone shortcut below.
    if (bones_[b].transform != &bone || !pending_[b]) continue;
    if (!any) only_.assign(bones_.size(), 0);
    ++count;
    last = b;
    pending_[b] = 0;
    only_[b] = 1;
    any = true;
  }
  if (any) applySampled(decided_, &only_, count == 1 ? static_cast<int>(last) : -1);
}

void Animation::poseAll() {
  if (decided_.empty()) return;
  bool any = false;
  only_.assign(bones_.size(), 0);
  // pending_ can be shorter than bones_, since binding adds bones and only deferPose resizes it.
  for (std::size_t b = 0; b < pending_.size() && b < bones_.size(); ++b) {
    if (!pending_[b]) continue;
    pending_[b] = 0;
    // A destroyed bone just loses its pending bits.
    if (!bones_[b].object.alive()) continue;
    bones_[b].transform->clearPosePending();
    only_[b] = 1;
    any = true;
  }
  if (any) applySampled(decided_, &only_);
}

void Animation::computeChannels() {
  // Bit 1 means some sampled state writes the bone's position, bit 2 its rotation. Curves shut out
  // by mixing transforms do not count.
  channels_.assign(bones_.size(), 0);
  for (const Sampled& e : sampled_) {
    const auto& curves = e.state->clip_->bones();
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (!e.state->curveAllowed_[i] || e.state->curveBone_[i] < 0) continue;
      auto& c = channels_[static_cast<std::size_t>(e.state->curveBone_[i])];
      if (!curves[i].position.empty()) c |= 1;
      if (!curves[i].rotation.empty()) c |= 2;
    }
  }
}

void Animation::deferPose() {
  active_.clear();
  for (auto& s : states_)
    if (s->enabled && s->weight > 0 && s->clip_) active_.push_back(s.get());
  // A binding about to change would change what the pending pose means: write it first.
  for (const Sampled& e : decided_)
    if (!e.state->bound_) {
      poseAll();
      break;
    }
  bool rebound = false;
  for (AnimationState* st : active_) {
    // Noted before bind sets the flag; a fresh binding may map curves to other bones even when the
    // states are the same.
    rebound |= !st->bound_;
    bind(*st);
  }
  order(active_, sampled_);
  singles_ = 0;
  // The channels the new pose writes, per bone (the same as last time for the same states).
  bool same = !rebound && channels_.size() == bones_.size() && channelStates_.size() == sampled_.size();
  for (std::size_t i = 0; same && i < sampled_.size(); ++i) same = channelStates_[i] == sampled_[i].state;
  if (!same) {
    channelStates_.clear();
    for (const Sampled& e : sampled_) channelStates_.push_back(e.state);
    computeChannels();
  }
  // Old bits survive the resize and new bones start at 0. For the test below, a bone with both
  // channels pending (3) whose new pose writes only rotation (2) gives 3 & ~2 = 1, so its old
  // position is written first.
  pending_.resize(bones_.size(), 0);
  // A channel pending from the last pose that the new one leaves alone keeps that value, as
  // it would have eagerly: write those bones from the old pose now.
  for (std::size_t b = 0; b < bones_.size(); ++b)
    if ((pending_[b] & ~channels_[b]) != 0 && bones_[b].object.alive()) bones_[b].transform->resolvePose();
  // The new pose takes over only now, since the writes above needed the old one.
  decided_.swap(sampled_);
  bool eager = false;
  for (std::size_t b = 0; b < bones_.size(); ++b) {
    pending_[b] = 0;
    if (!channels_[b] || !bones_[b].object.alive()) continue;
    Transform* t = bones_[b].transform;
    if (t->poseSource() == this) {
      pending_[b] = channels_[b];
      t->setPosePending();
    } else {
      // Another source owns this bone: it takes the pose now.
      if (!eager) only_.assign(bones_.size(), 0);
      only_[b] = 1;
      eager = true;
    }
  }
  if (eager) applySampled(decided_, &only_);
}

AnimationState& Animation::addClip(AnimationClipRef clip, std::string name) {
  // The pending pose refers to the states as they are.
  poseAll();
  // A name already in use resets that state completely, including its mixing transforms, time and
  // weight.
  if (name.empty() && clip) name = clip->name();
  AnimationState* s = state(name);
  if (!s) {
    states_.push_back(std::make_unique<AnimationState>());
    s = states_.back().get();
  } else {
    // Keep the object, so pointers game code holds to the state stay valid.
    *s = AnimationState{};
  }
  s->name_ = std::move(name);
  s->clip_ = std::move(clip);
  const WrapMode m = s->clip_ ? s->clip_->wrapMode() : WrapMode::Default;
  // A clip that names no wrap mode plays once and stops.
  s->wrapMode = m == WrapMode::Default ? WrapMode::Once : m;
  // The first named clip becomes the one onStart may play.
  if (defaultClip_.empty()) defaultClip_ = s->name_;
  return *s;
}

void Animation::removeClip(std::string_view name) {
  poseAll();
  // decided_ holds raw pointers to states, so it must be emptied before any are destroyed.
  decided_.clear();
  std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->name_ == name; });
}

AnimationState* Animation::state(std::string_view name) const {
  for (const auto& s : states_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

void Animation::stopState(AnimationState& s) {
  // The weight is left as it was: play sets it to 1, and crossFade and blend set it to 0 before
  // enabling a stopped state.
  s.enabled = false;
  s.time = 0;
  s.fading_ = false;
  s.stopWhenFaded_ = false;
  s.endReached_ = false;
}

bool Animation::play(std::string_view name, PlayMode mode) {
  AnimationState* s = state(name);
  if (!s) return false;
  // An unknown name has already returned, so a failed call stops nothing.
  for (auto& o : states_)
    if (o.get() != s && (mode == PlayMode::StopAll || o->layer == s->layer)) stopState(*o);
  // Time is not touched, so playing a running state does not restart it; stopState has already
  // rewound a stopped one.
  s->enabled = true;
  s->weight = 1.0f;
  s->fading_ = false;
  s->stopWhenFaded_ = false;
  return true;
}

bool Animation::crossFade(std::string_view name, float fadeLength, PlayMode mode) {
  // Written as a negation so that NaN also takes the immediate path instead of reaching the
  // divisions.
  if (!(fadeLength > 0)) return play(name, mode);
  AnimationState* s = state(name);
  if (!s) return false;
  if (!s->enabled) {
    s->enabled = true;
    s->weight = 0.0f;
  }
  s->stopWhenFaded_ = false;
  s->fadeTarget_ = 1.0f;
  // Speed comes from the distance still to go: weight 0.25 over 0.5 s gives 1.5 per second. blend
  // can leave a weight above 1, hence the absolute value.
  s->fadeSpeed_ = std::fabs(1.0f - s->weight) / fadeLength;
  s->fading_ = s->weight != 1.0f;
  for (auto& o : states_) {
    if (o.get() == s || !(mode == PlayMode::StopAll || o->layer == s->layer) || !o->enabled) continue;
    // Nothing to fade out, so it stops and rewinds now.
    if (o->weight <= 0) {
      stopState(*o);
      continue;
    }
    o->fading_ = true;
    o->fadeTarget_ = 0.0f;
    // Each state fades from its own weight, so all of them reach zero after the same fadeLength.
    o->fadeSpeed_ = o->weight / fadeLength;
    o->stopWhenFaded_ = true;
  }
  return true;
}

bool Animation::blend(std::string_view name, float targetWeight, float fadeLength) {
  AnimationState* s = state(name);
  if (!s) return false;
  // Negative targets become 0, but there is no upper limit. Other states are untouched, and a
  // state blended to 0 stays enabled because stopWhenFaded_ is off.
  targetWeight = std::max(0.0f, targetWeight);
  if (!s->enabled) {
    s->enabled = true;
    s->weight = 0.0f;
  }
  s->stopWhenFaded_ = false;
  if (!(fadeLength > 0)) {
    s->weight = targetWeight;
    s->fading_ = false;
    return true;
  }
  s->fadeTarget_ = targetWeight;
  s->fadeSpeed_ = std::fabs(targetWeight - s->weight) / fadeLength;
  s->fading_ = s->weight != targetWeight;
  return true;
}

void Animation::stop() {
  for (auto& s : states_) stopState(*s);
}

void Animation::stop(std::string_view name) {
  if (AnimationState* s = state(name)) stopState(*s);
}

void Animation::rewind() {
  for (auto& s : states_) s->time = 0;
}

void Animation::rewind(std::string_view name) {
  if (AnimationState* s = state(name)) s->time = 0;
}

bool Animation::isPlaying() const {
  // Only the enabled flag counts: a ClampForever state past its end is still playing, and so is
  // one at weight 0.
  return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

bool Animation::isPlaying(std::string_view name) const {
  const AnimationState* s = state(name);
  return s && s->enabled;
}

void Animation::advance(float dt) {
  for (auto& sp : states_) {
    AnimationState& s = *sp;
    if (!s.enabled) continue;
    s.time += dt * s.speed;
    if (s.wrapMode == WrapMode::Once) {
      const float l = s.length();
      // Only Once states end by themselves. Played backwards, the end is time 0, so a state with
      // negative speed must be given a later time first or it ends in its first step.
      if (s.speed >= 0 && s.time >= l) {
        s.time = l;
        s.endReached_ = true;
      } else if (s.speed < 0 && s.time <= 0) {
        s.time = 0;
        s.endReached_ = true;
      }
    }
  }
  for (auto& sp : states_) {
    AnimationState& s = *sp;
    if (!s.fading_) continue;
    // The equality test below relies on moveTowards landing exactly on the target. A state faded
    // to zero stops here, before the pose is taken.
    s.weight = mathf::moveTowards(s.weight, s.fadeTarget_, s.fadeSpeed_ * dt);
    if (s.weight == s.fadeTarget_) {
      s.fading_ = false;
      if (s.stopWhenFaded_ && s.fadeTarget_ <= 0) stopState(s);
    }
  }
  // Both paths take the pose before ended states are rewound. The deferred one holds copies of
  // time and weight, so stopState below does not alter it.
  if (lazy_)
    deferPose();
  else
    sample();
  // A Once state shows its end pose in the step it ends, then stops and rewinds.
  for (auto& sp : states_)
    if (sp->endReached_) stopState(*sp);
}

void Animation::sample() {
  // Channels the new pose does not write must keep their last decided value, so that is written
  // first.
  poseAll();
  active_.clear();
  for (auto& s : states_)
    if (s->enabled && s->weight > 0 && s->clip_) active_.push_back(s.get());
  apply(active_);
}

void Animation::sampleClip(std::string_view name, float time) {
  AnimationState* s = state(name);
  if (!s || !s->clip_) return;
  poseAll();
  // A throwaway state with the same clip and binding, at full weight.
  AnimationState tmp;
  // Its mixing list is empty, so every curve of the clip is posed even if the named state is
  // limited to some bones.
  tmp.name_ = s->name_;
  tmp.clip_ = s->clip_;
  tmp.enabled = true;
  tmp.weight = 1.0f;
  // A time past the end shows the last pose instead of wrapping.
  tmp.wrapMode = WrapMode::ClampForever;
  tmp.time = time;
  apply({&tmp});
}

void Animation::onStart() {
  // Whatever set-up code already started wins over the default clip.
  if (playAutomatically && !defaultClip_.empty() && !isPlaying()) play(defaultClip_);
}

void Animation::onAwake() { AnimationSystem::of(device()).add(*this); }

AnimationSystem& AnimationSystem::of(Device& device) {
  // Made on first use and shared by all animations of the device.
  if (auto* s = device.system<AnimationSystem>()) return *s;
  return device.addSystem<AnimationSystem>();
}

void AnimationSystem::add(Animation& a) { animations_.emplace_back(&a); }

void AnimationSystem::onAnimate() {
  bool dead = false;
  // Dead entries are only noted here and erased after the loop, so the indices stay valid.
  for (size_t i = 0; i < animations_.size(); ++i) {
    Animation* a = animations_[i].get();
    if (!a) {
      dead = true;
      continue;
    }
    // Before start there is nothing to advance, as onStart is what begins the default clip.
    if (a->started() && a->isActiveAndEnabled()) a->advance(a->device().time().deltaTime());
  }
  if (dead)
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                     [](const Ref<Animation>& r) { return !r.alive(); }),
                      animations_.end());
}

void Animation::rebind() {
  // Flushed while bones_ still exists, because the pending bits and the states' bindings are
  // indices into it. The next bind looks all names up again.
  poseAll();
  decided_.clear();
  pending_.clear();
  bones_.clear();
  for (auto& s : states_) s->bound_ = false;
}

Transform* Animation::findBone(std::string_view name) const { return findBelow(transform(), name); }

int Animation::boneIndex(const std::string& name) {
  // Entries stay in place until rebind, so the indices kept in curveBone_ remain valid while
  // others are added.
  for (std::size_t i = 0; i < bones_.size(); ++i)
    if (bones_[i].name == name) {
      Bone& b = bones_[i];
      if (!b.object.alive()) {
        // The bone was destroyed (or never found): look again, quietly.
        Transform* t = findBone(name);
        b.object = t ? Ref<GameObject>(&t->gameObject()) : Ref<GameObject>();
        b.transform = t;
        claim(t);
      }
      return static_cast<int>(i);
    }
  Transform* t = findBone(name);
  if (!t)
    device().log().warning("animation: no bone \"" + name + "\" below \"" + gameObject().name() + "\"");
  // A missing bone gets an entry too, with no object, so it is warned about once and its later
  // lookups are quiet.
  bones_.push_back(Bone{name, t ? Ref<GameObject>(&t->gameObject()) : Ref<GameObject>(), t});
  claim(t);
  return static_cast<int>(bones_.size() - 1);
}

void Animation::bind(AnimationState& s) {
  if (s.bound_) return;
  const auto& curves = s.clip_->bones();
  // Resolves each curve's bone name to an index and decides whether it may play. Callers pass only
  // states that have a clip.
  s.curveBone_.assign(curves.size(), -1);
  s.curveAllowed_.assign(curves.size(), 1);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const int b = boneIndex(curves[i].bone);
    s.curveBone_[i] = b;
    // No mixing transforms means all curves play.
    if (s.mix_.empty()) continue;
    const Transform* bt = bones_[static_cast<std::size_t>(b)].transform;
    bool allowed = false;
    for (const auto& m : s.mix_) {
      GameObject* mg = m.bone.get();
      if (!mg || !bt) continue;
      const Transform& mt = mg->transform();
      // The listed bone itself counts; its descendants count only when the entry is recursive.
      if (bt == &mt || (m.recursive && bt->isChildOf(mt))) {
        allowed = true;
        break;
      }
    }
    s.curveAllowed_[i] = allowed ? 1 : 0;
  }
  // Sized after the lookups above, which can grow bones_. Bones added later by other states lie
  // beyond its end, so applySampled checks the size.
  s.boneCurve_.assign(bones_.size(), -1);
  s.multiCurve_ = false;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (!s.curveAllowed_[i] || s.curveBone_[i] < 0) continue;
    int& first = s.boneCurve_[static_cast<std::size_t>(s.curveBone_[i])];
    // With two curves on one bone the table remembers only the last, so this flag sends
    // single-bone requests through the full loop.
    if (first >= 0) s.multiCurve_ = true;
    first = static_cast<int>(i);
  }
  s.bound_ = true;
}

void Animation::apply(const std::vector<AnimationState*>& active) {
  if (active.empty()) return;
  for (AnimationState* s : active) bind(*s);
  order(active, sampled_);
  applySampled(sampled_, nullptr);
}

void Animation::order(const std::vector<AnimationState*>& active, std::vector<Sampled>& out) {
  order_.assign(active.begin(), active.end());
  // Highest layer first, as applySampled lets upper layers take their share before lower ones. The
  // stable sort keeps states within a layer in the order given.
  std::stable_sort(order_.begin(), order_.end(),
                   [](const AnimationState* a, const AnimationState* b) { return a->layer > b->layer; });
  out.clear();
  // Time and weight are copied, so a deferred pose stays as decided while the states move on.
  for (AnimationState* s : order_) out.push_back(Sampled{s, s->sampleTime(), s->weight, s->layer});
}

void Animation::applySampled(const std::vector<Sampled>& order, const std::vector<std::uint8_t>* only, int single) {
  if (order.empty()) return;
  if (single >= 0) {
    // Only this bone's sums are read or written below.
    if (acc_.size() < bones_.size()) acc_.resize(bones_.size());
    acc_[static_cast<std::size_t>(single)] = Acc{};
  } else {
    acc_.assign(bones_.size(), Acc{});
  }

  // The passes below share this filter, so they visit exactly the same curves.
  auto forCurves = [only, single](const AnimationState& s, auto&& fn) {
    const auto& curves = s.clip_->bones();
    if (single >= 0 && !s.multiCurve_) {
      // One bone: its one curve of the state, if any (the same curve the loop below would take).
      const auto b = static_cast<std::size_t>(single);
      if (b < s.boneCurve_.size() && s.boneCurve_[b] >= 0) fn(curves[static_cast<std::size_t>(s.boneCurve_[b])], b);
      return;
    }
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (!s.curveAllowed_[i] || s.curveBone_[i] < 0) continue;
      const auto b = static_cast<std::size_t>(s.curveBone_[i]);
      if (only && !(*only)[b]) continue;
      fn(curves[i], b);
    }
  };

  std::size_t i = 0;
  while (i < order.size()) {
    // Equal layers are adjacent after the sort, so [i, j) is one whole layer.
    std::size_t j = i;
    while (j < order.size() && order[j].layer == order[i].layer) ++j;
    // The weight each channel's states ask for in this layer.
    for (std::size_t k = i; k < j; ++k) {
      const float w = order[k].weight;
      forCurves(*order[k].state, [&](const BoneCurves& c, std::size_t b) {
        if (!c.position.empty()) acc_[b].posLayer += w;
        if (!c.rotation.empty()) acc_[b].rotLayer += w;
      });
    }
    // Each state's share of what the higher layers left.
    for (std::size_t k = i; k < j; ++k) {
      const AnimationState& s = *order[k].state;
      const float sw = order[k].weight;
      const float t = order[k].time;
      forCurves(s, [&](const BoneCurves& c, std::size_t b) {
        Acc& a = acc_[b];
        if (!c.position.empty() && a.posLayer > 0) {
          const float take = std::min(a.posLayer, a.posLeft);
          // If the layer asks for more than is left, its states share it in proportion: two states
          // at weight 1 with 1 left get 0.5 each. A lone state at 0.6 takes 0.6, leaving 0.4 for
          // lower layers.
          const float ew = sw * take / a.posLayer;
          if (ew > 0) {
            a.pos += c.position.evaluate(t) * ew;
            a.posW += ew;
          }
        }
        if (!c.rotation.empty() && a.rotLayer > 0) {
          const float take = std::min(a.rotLayer, a.rotLeft);
          const float ew = sw * take / a.rotLayer;
          if (ew > 0) {
            Quat q = c.rotation.evaluate(t);
            // q and -q are the same rotation, but summed with opposite signs they would cancel.
            if (a.rotW > 0 && Quat::dot(a.rot, q) < 0) q = scaled(q, -1.0f);
            a.rot = added(a.rot, scaled(q, ew));
            a.rotW += ew;
          }
        }
      });
    }
    // Close the layer: what it took is gone for the layers below.
    for (std::size_t k = i; k < j; ++k) {
      // A separate pass, since all states of the layer had to share the same remainder. The first
      // visit to a bone subtracts and zeroes the sum, so further visits change nothing.
      forCurves(*order[k].state, [&](const BoneCurves&, std::size_t b) {
        Acc& a = acc_[b];
        if (a.posLayer > 0) {
          a.posLeft = std::max(0.0f, a.posLeft - a.posLayer);
          a.posLayer = 0;
        }
        if (a.rotLayer > 0) {
          a.rotLeft = std::max(0.0f, a.rotLeft - a.rotLayer);
          a.rotLayer = 0;
        }
      });
    }
    i = j;
  }

  const std::size_t from = single >= 0 ? static_cast<std::size_t>(single) : 0;
  const std::size_t to = single >= 0 ? from + 1 : bones_.size();
  for (std::size_t b = from; b < to; ++b) {
    const Acc& a = acc_[b];
    if (only && !(*only)[b]) continue;
    // A bone no state contributed to keeps its current transform.
    if (a.posW <= 0 && a.rotW <= 0) continue;
    if (!bones_[b].object.alive()) continue;
    Transform* t = bones_[b].transform;
    // Dividing by the weight gathered means a state alone at weight 0.3 still poses the bone
    // fully; it is not mixed with the old position. Normalising does the same for rotation.
    if (a.posW > 0) t->setLocalPosition(a.pos / a.posW);
    if (a.rotW > 0) t->setLocalRotation(a.rot.normalized());
  }
}

}  // namespace sf

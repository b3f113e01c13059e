#pragma once
// Clip animation of a bone hierarchy: keyframed local positions and rotations on named
// bones, played by an Animation component through named states with weights, speeds,
// layers, wrap modes, cross-fades and mixing transforms.
//
// Blending, per bone and per channel (position, rotation):
//   - Only enabled states with weight > 0 take part, and of those only the ones whose clip
//     animates that channel of the bone and whose mixing transforms (if any) cover the bone.
//   - Layers are served from the highest down. A layer takes as much of the remaining
//     weight (starting at 1) as the sum of its states' weights, at most all of it; when its
//     states ask for more than remains, they share what remains in proportion to their
//     weights. So a higher layer at full weight hides the lower ones, and one at weight 0.5
//     shows half over them.
//   - The results are then normalised by the weight that was handed out, so a lone state
//     shows in full whatever its weight. A channel no state touches keeps whatever value
//     its transform has (game code may turn such bones freely).
//
// Evaluation runs in the component's per-frame update (advance(deltaTime)), so a late update
// sees the animated pose and may override bones after it, as aiming code does.
//
// A lazily posed animation (setLazyPose) advances the same way but only decides the pose: each
// bone keeps its decided values pending and writes them when somebody reads or overwrites that
// bone's pose, or reads the world pose of anything below it (see platform/core/pose_source.h).
// What anybody sees is what eager posing would have left at that point; a rig nobody looks at
// costs only the advance.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/core/object.h"
#include "platform/core/pose_source.h"
#include "platform/math/math.h"

namespace sf {

class Animation;

enum class WrapMode : std::uint8_t {
  Default = 0,       // a state takes its clip's mode; a clip's Default means Once
  Once = 1,          // stops (and rewinds) at the end, leaving the bones at the end pose
  Clamp = 1,
  Loop = 2,
  PingPong = 4,      // forwards, backwards, forwards...
  ClampForever = 8,  // holds the end pose and keeps playing
};

enum class Interpolation : std::uint8_t {
  Linear,  // straight lines between keys (rotations: spherical)
  Smooth,  // cubic through the keys with automatic tangents, flat at the first and last key
  Step,    // holds each key until the next
};

template <class T>
struct Keyframe {
  float time = 0;
  T value{};
};

// Keys sorted by time; a key at an existing time replaces it. Before the first key the
// first value holds, after the last the last one.
class Vec3Curve {
 public:
  void addKey(float time, Vec3 value);
  Vec3 evaluate(float time) const;
  bool empty() const { return keys_.empty(); }
  const std::vector<Keyframe<Vec3>>& keys() const { return keys_; }
  Interpolation interpolation = Interpolation::Smooth;

 private:
  std::vector<Keyframe<Vec3>> keys_;
};

class QuatCurve {
 public:
  void addKey(float time, Quat value);
  Quat evaluate(float time) const;
  bool empty() const { return keys_.empty(); }
  const std::vector<Keyframe<Quat>>& keys() const { return keys_; }
  Interpolation interpolation = Interpolation::Smooth;

 private:
  std::vector<Keyframe<Quat>> keys_;  // neighbours kept in the same hemisphere
};

// The curves of one bone. `bone` is a name searched below the animated object (depth first,
// the object itself included), or a path from it when it contains '/'.
struct BoneCurves {
  std::string bone;
  Vec3Curve position;
  QuatCurve rotation;
};

class AnimationClip {
 public:
  explicit AnimationClip(std::string name, float length = 0.0f) : name_(std::move(name)), length_(length) {}

  const std::string& name() const { return name_; }
  // The given length, or the time of the last key when none was given.
  float length() const;
  void setLength(float seconds) { length_ = seconds < 0 ? 0 : seconds; }
  WrapMode wrapMode() const { return wrapMode_; }
  void setWrapMode(WrapMode m) { wrapMode_ = m; }

  // The curves of a bone, created on first use.
  BoneCurves& bone(std::string_view boneName);
  const BoneCurves* findBone(std::string_view boneName) const;
  const std::vector<BoneCurves>& bones() const { return bones_; }

  // Key helpers: local rotation from Euler degrees, local position.
  AnimationClip& rotate(std::string_view boneName, float time, Vec3 eulerDegrees);
  AnimationClip& rotate(std::string_view boneName, float time, Quat rotation);
  AnimationClip& move(std::string_view boneName, float time, Vec3 localPosition);
  // Sets the interpolation of every curve of the clip.
  AnimationClip& setInterpolation(Interpolation interpolation);

 private:
  std::string name_;
  float length_ = 0;
  WrapMode wrapMode_ = WrapMode::Default;
  std::vector<BoneCurves> bones_;
};
using AnimationClipRef = std::shared_ptr<const AnimationClip>;

// Poses the bones below `root` with the clip at `time` (clamped into the clip), at full
// weight, without any Animation component. Bones the clip names but the hierarchy lacks
// are skipped.
void sampleAnimation(const AnimationClip& clip, GameObject& root, float time);

enum class PlayMode : std::uint8_t { StopSameLayer, StopAll };

class AnimationState {
 public:
  const std::string& name() const { return name_; }
  const AnimationClipRef& clip() const { return clip_; }
  float length() const { return clip_ ? clip_->length() : 0.0f; }

  // Playing. Setting it by hand starts or pauses the state without touching the others
  // (a state that never played also needs a weight to show).
  bool enabled = false;
  float weight = 0.0f;
  // Playback rate; negative plays backwards.
  float speed = 1.0f;
  // Seconds; keeps growing while a looping state plays (it is wrapped when sampled).
  float time = 0.0f;
  int layer = 0;
  WrapMode wrapMode = WrapMode::Once;

  float normalizedTime() const;
  void setNormalizedTime(float t);

  // Limits the state to `bone` (and, when recursive, everything below it). Several calls
  // add up; without any the state animates every bone of its clip.
  void addMixingTransform(Transform& bone, bool recursive = true);
  void removeMixingTransform(Transform& bone);
  bool hasMixingTransforms() const { return !mix_.empty(); }

 private:
  friend class Animation;
  struct Mix {
    Ref<GameObject> bone;
    bool recursive = true;
  };
  // Time at which the clip is sampled, after the wrap mode.
  float sampleTime() const;

  std::string name_;
  AnimationClipRef clip_;
  std::vector<Mix> mix_;
  // Weight fade (cross-fade and blend).
  bool fading_ = false;
  float fadeTarget_ = 0, fadeSpeed_ = 0;
  bool stopWhenFaded_ = false;
  bool endReached_ = false;  // a Once state hit its end this step
  // Per curve of the clip: the bone index in the owner's table (-1 missing) and whether the
  // mixing transforms let it through. Rebuilt when the binding is reset.
  std::vector<int> curveBone_;
  std::vector<char> curveAllowed_;
  // Per bone index (as of the binding) the allowed curve animating it, -1 none; multiCurve_
  // when some bone has more than one.
  std::vector<int> boneCurve_;
  bool multiCurve_ = false;
  bool bound_ = false;
};

// Advances every enabled Animation of the device in the animation phase of the frame (after
// the updates and timed sequences, before the late update), in creation order.
class AnimationSystem : public DeviceSystem {
 public:
  static AnimationSystem& of(Device& device);
  void onAnimate() override;
  void add(Animation& a);

 private:
  std::vector<Ref<Animation>> animations_;
};

class Animation : public Behaviour, public PoseSource {
 public:
  Animation();
  ~Animation() override;

  // Lazy posing (for rigs seldom looked at, as other players' bodies). `boundRadius` > 0 also
  // makes this object a pose group: everything below it stays within that radius of it in
  // every pose, in its own units, so physics leaves the rig unposed while a query or step
  // cannot reach it. Turning it off writes what is pending.
  void setLazyPose(bool lazy, float boundRadius = 0.0f);
  bool lazyPose() const { return lazy_; }
  // PoseSource: writes the pending values of one bone, or of every bone.
  void poseBone(Transform& bone) override;
  void poseAll() override;
  float boundRadius() const override { return boundRadius_; }

  // Adds a state for the clip under `name` (the clip's name when empty), replacing a state of
  // that name; the state takes the clip's wrap mode.
  AnimationState& addClip(AnimationClipRef clip, std::string name = {});
  void removeClip(std::string_view name);
  int clipCount() const { return static_cast<int>(states_.size()); }
  // nullptr for an unknown name.
  AnimationState* state(std::string_view name) const;
  AnimationState* operator[](std::string_view name) const { return state(name); }
  const std::vector<std::unique_ptr<AnimationState>>& states() const { return states_; }

  // The default clip, played at start when playAutomatically is set and nothing plays yet.
  const std::string& defaultClip() const { return defaultClip_; }
  void setDefaultClip(std::string name) { defaultClip_ = std::move(name); }
  bool playAutomatically = true;

  // Starts the state at full weight (keeping its time if it already plays) and stops the
  // states of its layer, or all others with StopAll. False for an unknown name.
  bool play(std::string_view name, PlayMode mode = PlayMode::StopSameLayer);
  bool play(PlayMode mode = PlayMode::StopSameLayer) { return play(defaultClip_, mode); }
  // Fades the state in to weight 1 and the other playing states of its layer (or all) out to
  // 0 over `fadeLength` seconds; those stop once faded out. A stopped state fades in from
  // weight 0 at its current time. fadeLength <= 0 acts as play().
  bool crossFade(std::string_view name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
  // Fades one state's weight to `targetWeight` over `fadeLength` seconds, starting it if
  // needed (from weight 0); the others are left alone.
  bool blend(std::string_view name, float targetWeight = 1.0f, float fadeLength = 0.3f);
  // Stopping disables and rewinds; the weight is kept.
  void stop();
  void stop(std::string_view name);
  void rewind();
  void rewind(std::string_view name);
  bool isPlaying() const;
  bool isPlaying(std::string_view name) const;

  // One step of the per-frame work: times, wrap modes, fades, then the pose.
  void advance(float dt);
  // Applies the current state to the bones without moving time.
  void sample();
  // Poses the bones with one state's clip at `time` at full weight; states are untouched.
  void sampleClip(std::string_view name, float time);

  // Finds the bones again (after the hierarchy below changed).
  void rebind();
  // A bone by the rules of BoneCurves::bone; nullptr when missing.
  Transform* findBone(std::string_view name) const;

 protected:
  void onAwake() override;
  void onStart() override;

 private:
  struct Bone {
    std::string name;
    Ref<GameObject> object;
    Transform* transform = nullptr;
  };
  // One state as a pose takes it: its sample time, weight and layer at that moment.
  struct Sampled {
    AnimationState* state = nullptr;
    float time = 0, weight = 0;
    int layer = 0;
  };
  int boneIndex(const std::string& name);
  void bind(AnimationState& s);
  void stopState(AnimationState& s);
  void apply(const std::vector<AnimationState*>& active);
  // The bound active states, highest layer first (stable), as they stand now.
  void order(const std::vector<AnimationState*>& active, std::vector<Sampled>& out);
  // Blends `order` into the bones; with `only`, just the bones whose entry is set (`single`:
  // the one bone set, when only one is).
  void applySampled(const std::vector<Sampled>& order, const std::vector<std::uint8_t>* only, int single = -1);
  // advance's pose step when lazy: decides the pose and leaves it pending on the bones.
  void deferPose();
  // Per bone, the channels the states in sampled_ write.
  void computeChannels();
  void claim(Transform* bone);

  std::vector<std::unique_ptr<AnimationState>> states_;
  std::vector<Bone> bones_;
  std::string defaultClip_;
  // Scratch space of apply(), kept to avoid allocating every frame.
  struct Acc {
    Vec3 pos;
    Quat rot{0, 0, 0, 0};
    float posW = 0, rotW = 0;          // weight handed out so far
    float posLeft = 1, rotLeft = 1;    // weight left for lower layers
    float posLayer = 0, rotLayer = 0;  // sum of the current layer's weights
  };
  std::vector<Acc> acc_;
  std::vector<AnimationState*> active_, order_;
  std::vector<Sampled> sampled_;

  bool lazy_ = false;
  float boundRadius_ = 0;
  Transform* groupRoot_ = nullptr;
  // The pose decided by the last lazy advance, and per bone the channels of it (1 position,
  // 2 rotation) not yet written.
  std::vector<Sampled> decided_;
  std::vector<std::uint8_t> pending_, channels_, only_;
  std::vector<const AnimationState*> channelStates_;  // the states channels_ was computed for
  int singles_ = 0;  // bones written one by one since the last advance
};

}  // namespace sf

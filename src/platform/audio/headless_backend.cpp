// The silent backend: voices are positions on the frame clock.

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/audio/audio.h"

namespace sf {

namespace {

// A voice counts as playing for as long as it has a map entry. advance() is what ends it, by
// erasing the entry when its position reaches the clip's length.
class HeadlessBackend final : public AudioBackend {
 public:
  std::string_view name() const override { return "headless"; }

  VoiceId start(const AudioClipRef& clip, const VoiceParams& params, float startTime) override {
    if (!clip || clip->frames() == 0) return 0;
    const VoiceId id = next_++;
    // A start time past the end is kept as it is, and the next advance() ends a voice that does
    // not loop.
    voices_[id] = Voice{clip, params, std::max(0.0f, startTime)};
    return id;
  }
  void update(VoiceId id, const VoiceParams& params) override {
    if (auto it = voices_.find(id); it != voices_.end()) it->second.params = params;
  }
  void stop(VoiceId id) override { voices_.erase(id); }
  bool playing(VoiceId id) const override { return voices_.contains(id); }
  float position(VoiceId id) const override {
    auto it = voices_.find(id);
    return it == voices_.end() ? 0.0f : static_cast<float>(it->second.position);
  }
  void setListener(const ListenerParams&) override {}
  void advance(double seconds) override {
    for (auto it = voices_.begin(); it != voices_.end();) {
      Voice& v = it->second;
      const double length = v.clip->length();
      // Pitch scales speed: a 1 s clip at pitch 2 ends after 0.5 s. The lower bound keeps a voice
      // with zero or negative pitch creeping forward.
      v.position += seconds * std::clamp(static_cast<double>(v.params.pitch), 0.01, 8.0);
      if (v.position >= length) {
        if (v.params.loop && length > 0) {
          // Keeps the overshoot: position 2.3 in a 2 s loop becomes 0.3, even after several rounds
          // in one step.
          v.position = std::fmod(v.position, length);
        } else {
          // erase() already returns the next entry, so the increment below must be skipped.
          it = voices_.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
  std::size_t liveVoices() const override { return voices_.size(); }

 private:
  struct Voice {
    AudioClipRef clip;
    VoiceParams params;
    double position = 0;
  };
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
};

}  // namespace

std::unique_ptr<AudioBackend> makeHeadlessAudioBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace sf

#pragma once
// Sound for one device: AudioSource components play clips, the AudioListener on the camera
// hears them, and the AudioSystem (a DeviceSystem) mixes through one of its backends:
//
//   Headless  nothing is heard; voices run on the device's frame clock (unscaled), so
//             isPlaying() follows clip lengths exactly in a stepped test.
//   Default   OpenAL Soft on the default output device (or AudioConfig::deviceName). When no
//             device opens, the system logs one line and runs headless.
//   Loopback  OpenAL Soft's ALC_SOFT_loopback device: real mixing into memory, advanced only
//             by renderLoopback(), without a sound card. For tests of what is really heard.
//
// Whatever the backend, the system keeps a record of what was played and stopped (clip,
// source object, device time, volume...), which tests and the match log read.
//
// Game code uses AudioSource and AudioListener only; nothing outside src/platform/audio
// calls OpenAL. Every OpenAL call makes this system's context current first, so several
// devices in one process each keep their own context.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace sf {

class AudioSystem;

// ---------------------------------------------------------------------------------------
// Backend interface (implementations live in the .cpp files).

using VoiceId = std::uint64_t;  // 0: no voice

struct VoiceParams {
  float volume = 1.0f;  // 0..1 (clamped), times the listener volume
  float pitch = 1.0f;   // playback rate, clamped to 0.01..8
  bool loop = false;
  bool spatial = false;  // placed at `position` relative to the listener (mono clips only)
  Vec3 position;
  float minDistance = 1.0f;    // full volume up to here
  float maxDistance = 500.0f;  // attenuation stops growing beyond here
};

struct ListenerParams {
  Vec3 position;
  Quat rotation;
  float volume = 1.0f;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string_view name() const = 0;
  // Starts the clip `startTime` seconds in; 0 when it cannot play.
  virtual VoiceId start(const AudioClipRef& clip, const VoiceParams& params, float startTime) = 0;
  virtual void update(VoiceId id, const VoiceParams& params) = 0;
  virtual void stop(VoiceId id) = 0;
  virtual bool playing(VoiceId id) const = 0;
  // Seconds into the clip; 0 for a finished or unknown voice.
  virtual float position(VoiceId id) const = 0;
  virtual void setListener(const ListenerParams& listener) = 0;
  // Frame time passing (the headless clock); mixing backends keep their own time.
  virtual void advance(double /*seconds*/) {}
  // Releases the resources of finished voices.
  virtual void collect() {}
  virtual std::size_t liveVoices() const = 0;
};

// ---------------------------------------------------------------------------------------

struct AudioEvent {
  enum class Kind { Play, OneShot, Stop };
  Kind kind = Kind::Play;
  std::string clip;    // clip name
  std::string source;  // name of the source's object
  int sourceObjectId = 0;
  double time = 0;     // device time, scaled seconds
  float volume = 1.0f; // the source's volume (times the one-shot's scale)
  float pitch = 1.0f;
  bool loop = false;
  bool spatial = false;
  Vec3 position;       // the source's world position
};
const char* audioEventKindName(AudioEvent::Kind kind);

enum class AudioMode { Headless, Default, Loopback };

struct AudioConfig {
  AudioMode mode = AudioMode::Headless;
  std::string deviceName;           // Default mode: empty opens the default output device
  int loopbackSampleRate = 44100;   // Loopback mode
  std::size_t recordCapacity = 4096;  // oldest events are dropped beyond this
};

// Plays clips from its object's position:
// play() starts `clip` from the beginning (restarting it if it plays); playOneShot() layers
// an extra voice that ignores `loop` and is not reported by isPlaying(); stop() ends both.
// Disabling or destroying the source stops it.
class AudioSource : public Component {
 public:
  ~AudioSource() override;

  const AudioClipRef& clip() const { return clip_; }
  // Changing the clip stops what the main voice plays.
  void setClip(AudioClipRef clip);

  void play();
  void playOneShot(const AudioClipRef& clip, float volumeScale = 1.0f);
  void stop();
  // The main voice (play()) is running.
  bool isPlaying() const;
  // Seconds into the main voice's clip.
  float time() const;

  float volume() const { return volume_; }
  void setVolume(float v);
  float pitch() const { return pitch_; }
  void setPitch(float p);
  bool loop() const { return loop_; }
  void setLoop(bool l);
  bool spatial() const { return spatial_; }
  void setSpatial(bool s);
  float minDistance() const { return minDistance_; }
  float maxDistance() const { return maxDistance_; }
  void setDistances(float minDistance, float maxDistance);
  bool mute() const { return mute_; }
  void setMute(bool m);

 protected:
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class AudioSystem;
  AudioSystem* audio() const;
  VoiceParams params(float volumeScale) const;
  void sync();
  void stopVoices(bool record);

  AudioClipRef clip_;
  float volume_ = 1.0f, pitch_ = 1.0f;
  bool loop_ = false, spatial_ = false, mute_ = false;
  float minDistance_ = 1.0f, maxDistance_ = 500.0f;
  VoiceId main_ = 0;
  struct OneShot {
    VoiceId id;
    float scale;
  };
  std::vector<OneShot> oneShots_;
  // Set while the source is registered with a system (the token tells whether it still exists).
  AudioSystem* system_ = nullptr;
  std::shared_ptr<Life> systemLife_;
};

// Where the device hears from; put it on the camera. With several, the last one enabled wins;
// with none, the listener stands at the origin looking along +z.
class AudioListener : public Component {
 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  AudioSystem* system_ = nullptr;
  std::shared_ptr<Life> systemLife_;
};

class AudioSystem : public DeviceSystem {
 public:
  explicit AudioSystem(Device& device, AudioConfig config = {});
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  Device& device() const { return device_; }
  AudioClipRegistry& clips() { return clips_; }
  // clips().clip(name)
  AudioClipRef clip(const std::string& name) { return clips_.clip(name); }

  // "headless", "openal" or "openal-loopback".
  std::string_view backendName() const { return backend_->name(); }
  AudioMode mode() const { return mode_; }
  bool isHeadless() const { return mode_ == AudioMode::Headless; }

  // Listener volume 0..1 for every source of the device.
  float volume() const { return volume_; }
  void setVolume(float v);

  const std::deque<AudioEvent>& record() const { return record_; }
  void clearRecord() { record_.clear(); }
  // Play and one-shot events of a clip, oldest first.
  std::vector<AudioEvent> played(std::string_view clipName) const;
  std::size_t liveVoices() const { return backend_->liveVoices(); }

  // Loopback mode: mixes `frames` stereo frames and returns them interleaved (left, right) as
  // floats in -1..1. Empty in the other modes.
  std::vector<float> renderLoopback(int frames);
  int loopbackSampleRate() const { return mode_ == AudioMode::Loopback ? loopbackRate_ : 0; }

  // Phase hooks: the headless clock advances with the frame's input phase; source positions
  // and the listener are sent once the frame's movement is done.
  void onInput() override;
  void onEndOfFrame() override;
  int order() const override { return 50; }

  // Used by AudioSource and AudioListener.
  const std::shared_ptr<Life>& lifeToken() const { return life_; }
  AudioBackend& backend() { return *backend_; }
  void registerSource(AudioSource& source);
  void addListener(AudioListener& listener);
  void removeListener(AudioListener& listener);
  void recordEvent(AudioEvent event);

 private:
  void syncListener();

  Device& device_;
  AudioMode mode_;
  int loopbackRate_ = 44100;
  std::size_t recordCapacity_;
  AudioClipRegistry clips_;
  std::unique_ptr<AudioBackend> backend_;
  float volume_ = 1.0f;
  std::deque<AudioEvent> record_;
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

// Backends (for the system and for tests that drive one directly).
std::unique_ptr<AudioBackend> makeHeadlessAudioBackend();
// nullptr and an error text when OpenAL cannot open the device.
std::unique_ptr<AudioBackend> makeOpenAlBackend(const std::string& deviceName, std::string* error);
std::unique_ptr<AudioBackend> makeOpenAlLoopbackBackend(int sampleRate, std::string* error);
// Mixes `frames` stereo frames from a loopback backend; other backends give an empty buffer.
std::vector<float> renderOpenAlLoopback(AudioBackend& backend, int frames);

}  // namespace sf

// OpenAL Soft: the default output device, or the loopback device that mixes into memory.
//
// OpenAL routes every al* call to the process's current context, so each entry point here
// makes this backend's context current first; that keeps several devices (each with its
// own backend) in one process apart.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/audio/audio.h"

namespace sf {

namespace {

ALfloat clampVolume(float v) { return static_cast<ALfloat>(std::clamp(v, 0.0f, 1.0f)); }
// The same range as in the headless backend, so pitch changes a clip's duration alike in both.
ALfloat clampPitch(float p) { return static_cast<ALfloat>(std::clamp(p, 0.01f, 8.0f)); }

// The game's space is left-handed (x right, y up, z forward); OpenAL's is right-handed.
void toAl(Vec3 v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  // Flipping one axis changes the handedness: (1, 2, 3) becomes (1, 2, -3).
  out[2] = -v.z;
}

// Owns one device, one context and the AL objects made in it. Each voice id maps to its own AL
// source, while buffers are shared by voices of the same clip and live until the backend is
// destroyed.
class OpenAlBackend final : public AudioBackend {
 public:
  // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
  // source. The context is released before it is destroyed, and the device is closed last. A
  // failed open can leave the context or both handles null, hence the separate checks.
  ~OpenAlBackend() override {
    if (context_) {
      alcMakeContextCurrent(context_);
      for (auto& [id, src] : voices_) alDeleteSources(1, &src);
      voices_.clear();
      for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
      buffers_.clear();
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
  }

  bool openDefault(const std::string& deviceName, std::string* error) {
    device_ = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device_) {
      if (error) *error = deviceName.empty() ? "no default output device" : "no output device \"" + deviceName + "\"";
      return false;
    }
    return makeContext(nullptr, error);
  }

  // The loopback entry points belong to an extension and are looked up at run time. A failure
  // after the device has opened leaves it in device_, and the destructor closes it when the
  // factory drops the object.
  bool openLoopback(int sampleRate, std::string* error) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      if (error) *error = "ALC_SOFT_loopback is not available";
      return false;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !render_) {
      if (error) *error = "ALC_SOFT_loopback functions are missing";
      return false;
    }
    device_ = open(nullptr);
    if (!device_) {
      if (error) *error = "cannot open a loopback device";
      return false;
    }
    // Clamped before both the format query and the context attributes, so the two agree on the
    // rate: 4000 becomes 8000.
    sampleRate = std::clamp(sampleRate, 8000, 192000);
    if (!supported(device_, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      if (error) *error = "loopback device does not render stereo float";
      return false;
    }
    // Pairs of key and value ended by a 0. They must name the format just checked, since render()
    // hands over a buffer of stereo floats.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, sampleRate, 0};
    loopback_ = true;
    return makeContext(attrs, error);
  }

  std::string_view name() const override { return loopback_ ? "openal-loopback" : "openal"; }

  VoiceId start(const AudioClipRef& clip, const VoiceParams& params, float startTime) override {
    if (!clip || clip->frames() == 0) return 0;
    current();
    const ALuint buffer = bufferFor(clip);
    if (!buffer) return 0;
    // Clears an older error, so the check after alGenSources() reports that call alone.
    alGetError();
    ALuint src = 0;
    alGenSources(1, &src);
    if (alGetError() != AL_NO_ERROR) return 0;  // out of sources: the sound is dropped
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
    apply(src, params);
    if (startTime > 0) alSourcef(src, AL_SEC_OFFSET, std::min(startTime, clip->length()));
    alSourcePlay(src);
    const VoiceId id = next_++;
    voices_[id] = src;
    return id;
  }

  void update(VoiceId id, const VoiceParams& params) override {
    // The voice may have been collected since the caller last asked, so an unknown id is ignored.
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    current();
    apply(it->second, params);
  }

  void stop(VoiceId id) override {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    current();
    alSourceStop(it->second);
    alDeleteSources(1, &it->second);
    voices_.erase(it);
  }

  bool playing(VoiceId id) const override {
    auto it = voices_.find(id);
    if (it == voices_.end()) return false;
    current();
    ALint state = AL_STOPPED;
    alGetSourcei(it->second, AL_SOURCE_STATE, &state);
    // Only a stopped source has ended. collect() uses the same test when it deletes sources.
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_INITIAL;
  }

  float position(VoiceId id) const override {
    auto it = voices_.find(id);
    // playing() also makes the context current, which the query below relies on.
    if (it == voices_.end() || !playing(id)) return 0.0f;
    ALfloat sec = 0;
    alGetSourcef(it->second, AL_SEC_OFFSET, &sec);
    return sec;
  }

  // AL_ORIENTATION takes six floats, forward and then up. Both pass through toAl() like the
  // position, or the listener would face the wrong way along z. The listener's gain scales the
  // whole mix, which makes it the master volume.
  void setListener(const ListenerParams& l) override {
    current();
    ALfloat pos[3];
    toAl(l.position, pos);
    alListenerfv(AL_POSITION, pos);
    ALfloat orientation[6];
    toAl(l.rotation * Vec3::forward(), orientation);
    toAl(l.rotation * Vec3::up(), orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, clampVolume(l.volume));
  }

  // Returns ended sources to OpenAL's limited supply. Their ids leave the map as well, so
  // playing() then answers false for them.
  void collect() override {
    current();
    for (auto it = voices_.begin(); it != voices_.end();) {
      ALint state = AL_STOPPED;
      alGetSourcei(it->second, AL_SOURCE_STATE, &state);
      if (state == AL_STOPPED) {
        alDeleteSources(1, &it->second);
        it = voices_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Asks OpenAL about each voice, because ended ones stay in the map until collect() runs.
  std::size_t liveVoices() const override {
    std::size_t n = 0;
    for (const auto& [id, src] : voices_)
      if (playing(id)) ++n;
    return n;
  }

  // A loopback device mixes only when asked, so this call is also what moves its voices forward.
  // The result is interleaved stereo: 512 frames give 1024 floats.
  std::vector<float> render(int frames) {
    std::vector<float> out;
    if (!loopback_ || frames <= 0) return out;
    current();
    out.resize(static_cast<std::size_t>(frames) * 2);
    render_(device_, out.data(), frames);
    return out;
  }

 private:
  bool makeContext(const ALCint* attrs, std::string* error) {
    context_ = alcCreateContext(device_, attrs);
    if (!context_) {
      if (error) *error = "cannot create an OpenAL context";
      return false;
    }
    current();
    // The distance model is state of the context, so setting it once here covers sources made
    // later.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
  }

  void current() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  }

  // Uploads a clip on its first use and hands out the same buffer afterwards. On failure it
  // returns 0 and caches nothing, so the next start tries again.
  ALuint bufferFor(const AudioClipRef& clip) {
    if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.id;
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return 0;
    const ALenum format = clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // The size is in bytes: 22050 mono samples make 44100.
    alBufferData(id, format, clip->samples.data(), static_cast<ALsizei>(clip->samples.size() * sizeof(std::int16_t)),
                 clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &id);
      return 0;
    }
    // The clip is kept alive with its buffer, so the key cannot be reused by another clip.
    buffers_[clip.get()] = Buffer{clip, id};
    return id;
  }

  // Both branches set the relative flag, position and rolloff, so a playing voice can switch
  // between spatial and flat. With the clamped inverse model and rolloff 1, a minimum distance of
  // 2 gives full gain up to 2 and a quarter at 8, and the gain stops falling at the maximum
  // distance.
  static void apply(ALuint src, const VoiceParams& p) {
    alSourcef(src, AL_GAIN, clampVolume(p.volume));
    alSourcef(src, AL_PITCH, clampPitch(p.pitch));
    alSourcei(src, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    if (p.spatial) {
      ALfloat pos[3];
      toAl(p.position, pos);
      alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
      alSourcefv(src, AL_POSITION, pos);
      alSourcef(src, AL_REFERENCE_DISTANCE, std::max(0.01f, p.minDistance));
      alSourcef(src, AL_MAX_DISTANCE, std::max(p.minDistance, p.maxDistance));
      alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
      // Sits on the listener and moves with it, and zero rolloff takes distance out of the gain.
      const ALfloat zero[3] = {0, 0, 0};
      alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcefv(src, AL_POSITION, zero);
      alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
    }
  }

  struct Buffer {
    AudioClipRef clip;
    ALuint id = 0;
  };
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  std::map<const AudioClip*, Buffer> buffers_;
  std::map<VoiceId, ALuint> voices_;
  VoiceId next_ = 1;
};

}  // namespace

std::unique_ptr<AudioBackend> makeOpenAlBackend(const std::string& deviceName, std::string* error) {
  auto b = std::make_unique<OpenAlBackend>();
  // Dropping b here runs the destructor, which closes whatever was opened.
  if (!b->openDefault(deviceName, error)) return nullptr;
  return b;
}

std::unique_ptr<AudioBackend> makeOpenAlLoopbackBackend(int sampleRate, std::string* error) {
  auto b = std::make_unique<OpenAlBackend>();
  if (!b->openLoopback(sampleRate, error)) return nullptr;
  return b;
}

std::vector<float> renderOpenAlLoopback(AudioBackend& backend, int frames) {
  // A backend of another type gives an empty result.
  if (auto* al = dynamic_cast<OpenAlBackend*>(&backend)) return al->render(frames);
  return {};
}

}  // namespace sf

/*
 * Ties scene objects that make or hear sound to one audio backend and keeps a bounded log of what
 * was played. A source finds the system on its first play and caches the raw pointer with a life
 * token, which audio() checks before handing the pointer out. Playing starts a backend voice,
 * lists the source for syncing and logs an event. onInput() moves the backend's clock on, and
 * onEndOfFrame() drops ended voices, sends current parameters to the live ones and places the
 * listener.
 */
#include <algorithm>

#include "platform/audio/audio.h"

namespace sf {

const char* audioEventKindName(AudioEvent::Kind kind) {
  switch (kind) {
    case AudioEvent::Kind::Play: return "play";
    case AudioEvent::Kind::OneShot: return "one-shot";
    case AudioEvent::Kind::Stop: return "stop";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------
// AudioSystem

AudioSystem::AudioSystem(Device& device, AudioConfig config)
    : device_(device),
      mode_(config.mode),
      loopbackRate_(config.loopbackSampleRate),
      recordCapacity_(std::max<std::size_t>(1, config.recordCapacity)),
      clips_(device.log(), device.config().assetRoot) {
  std::string error;
  if (mode_ == AudioMode::Default) {
    backend_ = makeOpenAlBackend(config.deviceName, &error);
    if (!backend_) {
      device.log().warning("audio: " + error + ", sound is off");
      mode_ = AudioMode::Headless;
    }
  } else if (mode_ == AudioMode::Loopback) {
    backend_ = makeOpenAlLoopbackBackend(config.loopbackSampleRate, &error);
    if (!backend_) {
      device.log().warning("audio: " + error + ", sound is off");
      mode_ = AudioMode::Headless;
    }
  }
  // Reached in headless mode and after a failed OpenAL attempt, so backend_ is non-null from here
  // on and the other methods use it unchecked.
  if (!backend_) backend_ = makeHeadlessAudioBackend();
}

AudioSystem::~AudioSystem() {
  // Sources that outlive the system (objects destroyed after it) see the dead token.
  life_->alive = false;
}

void AudioSystem::setVolume(float v) {
  volume_ = mathf::clamp01(v);
  syncListener();
}

// Stop events carry a clip name too but are left out, so a play followed by a stop counts once.
// Events already pushed out by the capacity limit are not found.
std::vector<AudioEvent> AudioSystem::played(std::string_view clipName) const {
  std::vector<AudioEvent> out;
  for (const auto& e : record_)
    if (e.kind != AudioEvent::Kind::Stop && e.clip == clipName) out.push_back(e);
  return out;
}

std::vector<float> AudioSystem::renderLoopback(int frames) {
  if (mode_ != AudioMode::Loopback) return {};
  return renderOpenAlLoopback(*backend_, frames);
}

// Takes unscaled time, so headless voices still move on and end while the time scale is 0.
void AudioSystem::onInput() { backend_->advance(device_.time().unscaledDeltaTime()); }

// The order matters: collect() frees ended voices, sync() then clears the ids that no longer play,
// and only after that can the second erase tell which sources have nothing left.
void AudioSystem::onEndOfFrame() {
  backend_->collect();
  std::erase_if(sources_, [](const Ref<AudioSource>& s) { return !s.alive(); });
  // Iterate by index: syncing never adds sources, but keep it safe against re-entry.
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (AudioSource* s = sources_[i].get()) s->sync();
  // A source dropped here is not lost: its next play() or playOneShot() registers it again.
  std::erase_if(sources_, [](const Ref<AudioSource>& s) {
    return !s.alive() || (s->main_ == 0 && s->oneShots_.empty());
  });
  syncListener();
}

void AudioSystem::registerSource(AudioSource& source) {
  for (const auto& s : sources_)
    if (s.get() == &source) return;
  sources_.emplace_back(&source);
}

// Removing first keeps the entry single and moves a re-enabled listener to the back, where
// syncListener() looks first, so the listener enabled last wins.
void AudioSystem::addListener(AudioListener& listener) {
  removeListener(listener);
  listeners_.emplace_back(&listener);
  syncListener();
}

// Also sweeps out dead references. The backend hears of the change at the next syncListener(), at
// the latest at the end of the frame.
void AudioSystem::removeListener(AudioListener& listener) {
  std::erase_if(listeners_, [&](const Ref<AudioListener>& l) { return !l.alive() || l.get() == &listener; });
}

// With a capacity of 3, a fourth event pushes out the first. The constructor's minimum of 1 means
// the newest event is kept.
void AudioSystem::recordEvent(AudioEvent event) {
  record_.push_back(std::move(event));
  while (record_.size() > recordCapacity_) record_.pop_front();
}

void AudioSystem::syncListener() {
  ListenerParams p;
  p.volume = volume_;
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
    if (AudioListener* l = it->get()) {
      p.position = l->transform().position();
      p.rotation = l->transform().rotation();
      break;
    }
  }
  backend_->setListener(p);
}

// ---------------------------------------------------------------------------------------
// AudioSource

AudioSource::~AudioSource() = default;

// system_ is a raw pointer and may be followed only while the token, which the system clears in
// its destructor, still says alive.
AudioSystem* AudioSource::audio() const {
  if (system_ && systemLife_ && systemLife_->alive) return system_;
  return nullptr;
}

void AudioSource::onDisable() { stopVoices(false); }
void AudioSource::onDestroy() { stopVoices(false); }

// Muting sends volume 0 instead of stopping, so the voice runs on and is heard mid-clip once
// unmuted. Volume 0.8 with scale 0.5 gives 0.4, and 0.8 with scale 2 is capped at 1. The system's
// own volume is not included, because it goes out with the listener.
VoiceParams AudioSource::params(float volumeScale) const {
  VoiceParams p;
  p.volume = mute_ ? 0.0f : mathf::clamp01(volume_ * volumeScale);
  p.pitch = pitch_;
  p.loop = loop_;
  p.spatial = spatial_;
  p.position = transform().position();
  p.minDistance = minDistance_;
  p.maxDistance = maxDistance_;
  return p;
}

// A new clip ends the main voice without logging a stop and does not start playing by itself.
// One-shots keep running, and setting the same clip again interrupts nothing.
void AudioSource::setClip(AudioClipRef clip) {
  if (clip == clip_) return;
  if (main_) {
    if (AudioSystem* a = audio()) a->backend().stop(main_);
    main_ = 0;
  }
  clip_ = std::move(clip);
}

void AudioSource::play() {
  AudioSystem* a = audio();
  if (!a) {
    a = device().system<AudioSystem>();
    if (!a) return;  // a device without sound plays nothing
    system_ = a;
    systemLife_ = a->lifeToken();
  }
  // Comes before the clip and enabled checks, so play() on a disabled source or one without a clip
  // still ends the old voice.
  if (main_) a->backend().stop(main_);
  main_ = 0;
  if (!clip_ || !isActiveAndEnabled()) return;
  // May yield 0, for example for a clip without frames. The event below is logged all the same, so
  // the log tells what was asked for.
  main_ = a->backend().start(clip_, params(1.0f), 0.0f);
  a->registerSource(*this);
  AudioEvent e;
  e.kind = AudioEvent::Kind::Play;
  e.clip = clip_->name;
  e.source = name();
  e.sourceObjectId = gameObject().instanceId();
  e.time = device().time().timeAsDouble();
  e.volume = volume_;
  e.pitch = pitch_;
  e.loop = loop_;
  e.spatial = spatial_;
  e.position = transform().position();
  a->recordEvent(std::move(e));
}

void AudioSource::playOneShot(const AudioClipRef& clip, float volumeScale) {
  if (!clip || !isActiveAndEnabled()) return;
  AudioSystem* a = audio();
  if (!a) {
    a = device().system<AudioSystem>();
    if (!a) return;
    system_ = a;
    systemLife_ = a->lifeToken();
  }
  VoiceParams p = params(volumeScale);
  // params() copies the source's loop flag, which would keep a one-shot running until stopped.
  // sync() has to clear it again for the same reason.
  p.loop = false;
  // The scale is stored with the id so that sync() can work out the volume anew when the source's
  // own volume changes.
  if (VoiceId id = a->backend().start(clip, p, 0.0f)) oneShots_.push_back({id, volumeScale});
  a->registerSource(*this);
  AudioEvent e;
  e.kind = AudioEvent::Kind::OneShot;
  e.clip = clip->name;
  e.source = name();
  e.sourceObjectId = gameObject().instanceId();
  e.time = device().time().timeAsDouble();
  e.volume = mathf::clamp01(volume_ * volumeScale);
  e.pitch = pitch_;
  e.spatial = spatial_;
  e.position = transform().position();
  a->recordEvent(std::move(e));
}

void AudioSource::stop() { stopVoices(true); }

// Logs at most one Stop event, and only if some voice was still playing. The event names the
// source's clip even when only a one-shot was running.
void AudioSource::stopVoices(bool record) {
  AudioSystem* a = audio();
  // The voices went with the system, so their ids are just forgotten.
  if (!a) {
    main_ = 0;
    oneShots_.clear();
    return;
  }
  bool stoppedSomething = false;
  if (main_) {
    stoppedSomething = a->backend().playing(main_);
    a->backend().stop(main_);
    main_ = 0;
  }
  for (const auto& o : oneShots_) {
    // The short circuit skips only the query; stop() below still runs for each one-shot.
    stoppedSomething = stoppedSomething || a->backend().playing(o.id);
    a->backend().stop(o.id);
  }
  oneShots_.clear();
  if (record && stoppedSomething) {
    AudioEvent e;
    e.kind = AudioEvent::Kind::Stop;
    e.clip = clip_ ? clip_->name : std::string();
    e.source = name();
    e.sourceObjectId = gameObject().instanceId();
    e.time = device().time().timeAsDouble();
    e.volume = volume_;
    e.position = transform().position();
    a->recordEvent(std::move(e));
  }
}

bool AudioSource::isPlaying() const {
  AudioSystem* a = audio();
  return a && main_ && a->backend().playing(main_);
}

float AudioSource::time() const {
  AudioSystem* a = audio();
  return a && main_ ? a->backend().position(main_) : 0.0f;
}

// Ended voices are dropped before the update. The setters call this too, so a change reaches the
// backend at once instead of at the end of the frame.
void AudioSource::sync() {
  AudioSystem* a = audio();
  if (!a) return;
  AudioBackend& b = a->backend();
  if (main_ && !b.playing(main_)) main_ = 0;
  std::erase_if(oneShots_, [&](const OneShot& o) { return !b.playing(o.id); });
  if (main_) b.update(main_, params(1.0f));
  for (const auto& o : oneShots_) {
    VoiceParams p = params(o.scale);
    p.loop = false;
    b.update(o.id, p);
  }
}

void AudioSource::setVolume(float v) {
  volume_ = mathf::clamp01(v);
  sync();
}
void AudioSource::setPitch(float p) {
  pitch_ = p;
  sync();
}
void AudioSource::setLoop(bool l) {
  loop_ = l;
  sync();
}
void AudioSource::setSpatial(bool s) {
  spatial_ = s;
  sync();
}
void AudioSource::setDistances(float minDistance, float maxDistance) {
  // Keeps 0.01 <= minimum <= maximum: (0, 0) becomes (0.01, 0.01) and (5, 2) becomes (5, 5).
  minDistance_ = std::max(0.01f, minDistance);
  maxDistance_ = std::max(minDistance_, maxDistance);
  sync();
}
void AudioSource::setMute(bool m) {
  mute_ = m;
  sync();
}

// ---------------------------------------------------------------------------------------
// AudioListener

void AudioListener::onEnable() {
  if (auto* a = device().system<AudioSystem>()) {
    system_ = a;
    systemLife_ = a->lifeToken();
    a->addListener(*this);
  }
}

void AudioListener::onDisable() {
  // Once the token is dead the system's listener list is gone as well, so there is nothing to
  // leave.
  if (system_ && systemLife_ && systemLife_->alive) system_->removeListener(*this);
  system_ = nullptr;
  systemLife_.reset();
}

}  // namespace sf

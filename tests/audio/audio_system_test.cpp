/*
 * Tests audio sources and the audio system in two forms. Headless, nothing is mixed: the system
 * keeps a record of events, and voices age with the device's frames. In loopback the mixer renders
 * into memory, and the tests measure loudness and pitch in the samples they get back. There, sound
 * advances by rendering, while device frames are run after the listener or speaker has moved.
 * Loopback tests skip themselves where that mode cannot be opened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/device.h"

namespace sf {
namespace {

constexpr float kPi = 3.14159265f;

// The sample count is cut to a whole number: 0.25 s at 22050 Hz gives 5512 samples, not 5512.5.
std::shared_ptr<AudioClip> sine(const char* name, float hz, float seconds, int rate = 22050, float amp = 0.5f) {
  std::vector<float> s(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = amp * std::sin(2 * kPi * hz * static_cast<float>(i) / static_cast<float>(rate));
  return AudioClip::fromFloats(name, rate, s);
}

// Loudness of one side of interleaved stereo: channel 0 is left, 1 is right. An empty buffer gives
// 0 instead of dividing by zero.
float rms(const std::vector<float>& interleaved, int channel) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size(); i += 2, ++n)
    sum += static_cast<double>(interleaved[i]) * interleaved[i];
  return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

// Looks at the left channel only. Zero counts as positive, so pure silence has no crossings.
int zeroCrossings(const std::vector<float>& interleaved) {
  int c = 0;
  for (std::size_t i = 2; i < interleaved.size(); i += 2)
    if ((interleaved[i - 2] < 0) != (interleaved[i] < 0)) ++c;
  return c;
}

// ---- headless: the record and the frame clock -------------------------------------------

class HeadlessAudio : public ::testing::Test {
 protected:
  Device device;
  AudioSystem& audio = device.addSystem<AudioSystem>(device);
  GameObject& speaker = device.createObject("Speaker");
  AudioSource& source = speaker.addComponent<AudioSource>();

  void SetUp() override {
    audio.clips().add(sine("beep", 440, 0.5f));
    audio.clips().add(sine("blip", 880, 0.1f));
    source.setClip(audio.clip("beep"));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) device.frame(0.1);
  }
};

TEST_F(HeadlessAudio, RecordsWhatPlayedWithSourceTimeAndVolume) {
  EXPECT_EQ(audio.backendName(), "headless");
  frames(2);
  speaker.transform().setPosition({1, 2, 3});
  source.setVolume(0.7f);
  source.setSpatial(true);
  source.play();
  source.playOneShot(audio.clip("blip"), 0.5f);
  ASSERT_EQ(audio.record().size(), 2u);
  const AudioEvent& e = audio.record()[0];
  EXPECT_EQ(e.kind, AudioEvent::Kind::Play);
  EXPECT_EQ(e.clip, "beep");
  EXPECT_EQ(e.source, "Speaker");
  EXPECT_EQ(e.sourceObjectId, speaker.instanceId());
  // Two frames of 0.1 s ran before the play, so the event carries the device's time.
  EXPECT_NEAR(e.time, 0.2, 1e-9);
  EXPECT_FLOAT_EQ(e.volume, 0.7f);
  EXPECT_TRUE(e.spatial);
  EXPECT_EQ(e.position, Vec3(1, 2, 3));
  const AudioEvent& o = audio.record()[1];
  EXPECT_EQ(o.kind, AudioEvent::Kind::OneShot);
  EXPECT_EQ(o.clip, "blip");
  // A one-shot's own volume multiplies the source's: 0.7 * 0.5 = 0.35.
  EXPECT_FLOAT_EQ(o.volume, 0.35f);
  EXPECT_EQ(audio.played("beep").size(), 1u);
  EXPECT_EQ(audio.liveVoices(), 2u);

  // Stopping a source that plays is recorded; stopping a silent one is not.
  source.stop();
  source.stop();
  ASSERT_EQ(audio.record().size(), 3u);
  EXPECT_EQ(audio.record()[2].kind, AudioEvent::Kind::Stop);
  // No frame has run since the plays, so it was stop that ended the one-shot along with the main
  // voice.
  EXPECT_EQ(audio.liveVoices(), 0u);
}

TEST_F(HeadlessAudio, VoicesRunOnTheFrameClock) {
  struct Case {
    bool loop;
    float pitch;
    int frames;  // of 0.1 s after play
    bool playing;
  };
  // The beep lasts 0.5 s: still playing after four frames, over after five. At pitch 2 it lasts
  // 0.25 s, so it plays after two frames and is over after three. The looped one is still going
  // after 2.5 s.
  const Case cases[] = {
      {false, 1, 4, true}, {false, 1, 5, false}, {true, 1, 25, true},
      {false, 2, 2, true}, {false, 2, 3, false},
  };
  for (const Case& c : cases) {
    source.stop();
    source.setLoop(c.loop);
    source.setPitch(c.pitch);
    source.play();
    frames(c.frames);
    EXPECT_EQ(source.isPlaying(), c.playing) << "loop " << c.loop << " pitch " << c.pitch << " frames " << c.frames;
  }
  // One-shots play beside the main voice and are not what isPlaying reports.
  source.stop();
  source.playOneShot(audio.clip("beep"));
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(audio.liveVoices(), 1u);
  frames(6);
  EXPECT_EQ(audio.liveVoices(), 0u);
}

TEST_F(HeadlessAudio, PlayRestartsAndDisablingOrDestroyingStops) {
  source.play();
  frames(3);
  EXPECT_NEAR(source.time(), 0.3f, 1e-4f);
  source.play();  // from the start again
  EXPECT_NEAR(source.time(), 0.0f, 1e-6f);
  frames(3);
  EXPECT_TRUE(source.isPlaying());

  speaker.setActive(false);
  EXPECT_FALSE(source.isPlaying());
  source.play();  // an inactive source plays nothing
  // The first play and the restart; the attempt while inactive leaves no record.
  EXPECT_EQ(audio.played("beep").size(), 2u);
  speaker.setActive(true);

  // A looping voice never ends by itself, so only the destruction can bring the count to zero.
  source.setLoop(true);
  source.play();
  device.destroy(&speaker);
  frames(1);
  EXPECT_EQ(audio.liveVoices(), 0u);
}

TEST(AudioSystemForms, WithoutASystemOrADeviceSourcesStaySilent) {
  Device device;
  auto& src = device.createObject("S").addComponent<AudioSource>();
  src.setClip(sine("x", 440, 0.1f));
  src.play();
  EXPECT_FALSE(src.isPlaying());

  AudioConfig cfg;
  cfg.mode = AudioMode::Default;
  cfg.deviceName = "no such sound device";
  auto& audio = device.addSystem<AudioSystem>(device, cfg);
  // A named output that cannot be found does not fail the system: it falls back to headless and
  // logs one line saying why.
  EXPECT_EQ(audio.mode(), AudioMode::Headless);
  EXPECT_EQ(audio.backendName(), "headless");
  EXPECT_EQ(device.log().lines().size(), 1u);
  EXPECT_TRUE(device.log().containsSubstring("no output device \"no such sound device\""));
  // The source was created before the system and still finds it when it plays.
  src.play();
  EXPECT_TRUE(src.isPlaying());
}

// ---- loopback: real mixing into memory --------------------------------------------------

class LoopbackAudio : public ::testing::Test {
 protected:
  Device device;
  AudioSystem* audio = nullptr;
  GameObject* ear = nullptr;
  GameObject* speaker = nullptr;
  AudioSource* source = nullptr;

  void SetUp() override {
    AudioConfig cfg;
    cfg.mode = AudioMode::Loopback;
    cfg.loopbackSampleRate = 44100;
    audio = &device.addSystem<AudioSystem>(device, cfg);
    // The system may have fallen back to another mode, so this is checked before anything else is
    // made. Skipping here also keeps the test body from running with source still null.
    if (audio->mode() != AudioMode::Loopback) GTEST_SKIP() << "no OpenAL loopback device: " << device.log().texts().back();
    ear = &device.createObject("Camera");
    ear->addComponent<AudioListener>();
    speaker = &device.createObject("Speaker");
    source = &speaker->addComponent<AudioSource>();
    source->setClip(sine("tone", 440, 0.25f));
  }
  // Advances the mixer by this much sound without a device frame. 0.1 s is 4410 frames, or 8820
  // floats as left and right alternate.
  std::vector<float> render(float seconds) { return audio->renderLoopback(static_cast<int>(seconds * 44100)); }
};

TEST_F(LoopbackAudio, RendersTheClipAndSilenceAfterStopOrEnd) {
  EXPECT_EQ(audio->backendName(), "openal-loopback");
  EXPECT_LT(rms(render(0.05f), 0), 1e-4f);

  source->play();
  auto playing = render(0.1f);
  // A 0.5 amplitude sine: RMS 0.35 in each channel of a centred source.
  EXPECT_GT(rms(playing, 0), 0.15f);
  EXPECT_GT(rms(playing, 1), 0.15f);
  // 440 Hz over 0.1 s: 88 zero crossings (the clip's own rate was honoured).
  EXPECT_NEAR(zeroCrossings(playing), 88, 3);
  EXPECT_TRUE(source->isPlaying());

  source->stop();
  render(0.02f);  // the mixer may ramp a stopped voice down
  EXPECT_LT(rms(render(0.05f), 0), 1e-4f);

  // Played to its end: silent after 0.25 s, and no longer playing.
  source->play();
  render(0.3f);
  EXPECT_LT(rms(render(0.05f), 0), 1e-4f);
  // No device frame runs in this test, so the voice's end has to be noticed from the rendered
  // sound alone.
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(LoopbackAudio, VolumeAndMuteScaleTheOutput) {
  // Looped because the tone lasts 0.25 s, less than the test renders in all.
  source->setLoop(true);
  source->play();
  render(0.02f);
  const float full = rms(render(0.1f), 0);
  source->setVolume(0.5f);
  // Thrown away, so that a ramp between the old and new volume stays out of the measurement.
  render(0.02f);
  EXPECT_NEAR(rms(render(0.1f), 0) / full, 0.5f, 0.05f);
  audio->setVolume(0.5f);
  render(0.02f);
  // Source and system volume multiply: 0.5 * 0.5 leaves a quarter of the full level.
  EXPECT_NEAR(rms(render(0.1f), 0) / full, 0.25f, 0.04f);
  source->setMute(true);
  render(0.02f);
  EXPECT_LT(rms(render(0.1f), 0), 1e-4f);
}

TEST_F(LoopbackAudio, SpatialSourcesPanAndFadeWithDistance) {
  source->setLoop(true);
  source->setSpatial(true);
  // The listener looks along +z; a source on its right (+x) is louder on the right.
  speaker->transform().setPosition({3, 0, 0});
  source->play();
  render(0.02f);
  auto right = render(0.1f);
  EXPECT_GT(rms(right, 1), 1.5f * rms(right, 0));

  // Turning the listener round swaps the sides.
  ear->transform().setRotation(Quat::euler(0, 180, 0));
  // Run between the turn and the rendering so that the listener's new direction reaches the mixer.
  device.frame(0.02);
  render(0.02f);
  auto turned = render(0.1f);
  EXPECT_GT(rms(turned, 0), 1.5f * rms(turned, 1));

  // Farther is quieter.
  ear->transform().setRotation(Quat::identity());
  // Straight ahead, so panning does not change between the two distances and one channel is enough
  // to compare them.
  speaker->transform().setPosition({0, 0, 2});
  device.frame(0.02);
  render(0.02f);
  const float near = rms(render(0.1f), 0);
  speaker->transform().setPosition({0, 0, 20});
  device.frame(0.02);
  render(0.02f);
  const float far = rms(render(0.1f), 0);
  EXPECT_LT(far, near * 0.3f);
}

TEST(LoopbackDevices, TwoDevicesInOneProcessMixApart) {
  Device a, b;
  AudioConfig cfg;
  cfg.mode = AudioMode::Loopback;
  auto& audioA = a.addSystem<AudioSystem>(a, cfg);
  auto& audioB = b.addSystem<AudioSystem>(b, cfg);
  if (audioA.mode() != AudioMode::Loopback || audioB.mode() != AudioMode::Loopback) GTEST_SKIP() << "no loopback";
  auto& src = a.createObject("S").addComponent<AudioSource>();
  src.setClip(sine("tone", 440, 0.5f));
  src.play();
  // Rendered while the source on the other device is already playing, so a voice shared between
  // the two would be heard here. The line after it shows that the tone really was sounding.
  EXPECT_LT(rms(audioB.renderLoopback(2205), 0), 1e-4f);
  EXPECT_GT(rms(audioA.renderLoopback(2205), 0), 0.15f);
}

}  // namespace
}  // namespace sf

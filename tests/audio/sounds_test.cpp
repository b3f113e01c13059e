/*
 * Checks the generated sounds from three sides: the raw samples of each listed clip, how far apart
 * clips lie that must not be confused, and their installation on a device. For the second,
 * fingerprint reduces a clip to a fixed-length vector and distance compares two of them. The first
 * two tests call generateSound directly, while the last goes through the AudioSystem that
 * installSounds returns and plays one clip to find it in the record of played sounds.
 */
#include "content/sounds/sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/core/device.h"

namespace sf::sounds {
namespace {

// A coarse picture of a sound: loudness and brightness (zero-crossing rate) in 24 slices,
// scaled so the loudest slice is 1.
std::vector<float> fingerprint(const AudioClip& c) {
  constexpr int kSlices = 24;
  std::vector<float> loud(kSlices), bright(kSlices);
  const std::size_t n = c.samples.size();
  for (int s = 0; s < kSlices; ++s) {
    // Multiplying before dividing spreads the remainder, so the slices cover every sample without
    // gap or overlap: with n = 100, slice 0 is [0, 4), slice 1 is [4, 8) and slice 23 is [95,
    // 100).
    const std::size_t a = n * static_cast<std::size_t>(s) / kSlices, b = n * static_cast<std::size_t>(s + 1) / kSlices;
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = a; i < b; ++i) {
      sum += static_cast<double>(c.samples[i]) * c.samples[i];
      // A crossing is a change of sign from the previous sample, with 0 counted as positive. The
      // test i > a keeps the comparison inside the slice and stops the first one from reading
      // before the array.
      if (i > a && (c.samples[i] < 0) != (c.samples[i - 1] < 0)) ++crossings;
    }
    // With fewer samples than slices some slices are empty; a length of 1 makes them 0 instead of
    // dividing by zero.
    const double len = static_cast<double>(std::max<std::size_t>(1, b - a));
    loud[static_cast<std::size_t>(s)] = static_cast<float>(std::sqrt(sum / len));
    bright[static_cast<std::size_t>(s)] = static_cast<float>(crossings / len);
  }
  // The tiny starting value keeps the division below defined for a silent clip.
  float peak = 1e-6f;
  for (float v : loud) peak = std::max(peak, v);
  std::vector<float> out;
  for (float v : loud) out.push_back(v / peak);
  // Weights brightness against loudness: 0.1 crossings per sample counts as 0.4.
  for (float v : bright) out.push_back(v * 4.0f);
  out.push_back(c.length());  // seconds weigh in as well
  return out;
}

// Euclidean distance. The loop runs to a's size, so b must be at least as long; fingerprint gives
// 49 numbers for any clip (24 + 24 + 1).
float distance(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return static_cast<float>(std::sqrt(d));
}

TEST(GeneratedSounds, EveryClipIsCleanAudibleAndRepeatable) {
  const auto names = generatedSoundNames();
  ASSERT_GE(names.size(), 40u);
  for (const std::string& name : names) {
    auto clip = generateSound(name);
    ASSERT_TRUE(clip) << name;
    EXPECT_EQ(clip->name, name);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_GT(clip->length(), 0.03f) << name;
    EXPECT_LT(clip->length(), 6.0f) << name;
    int peak = 0, saturated = 0;
    double sum = 0;
    for (std::int16_t s : clip->samples) {
      peak = std::max(peak, std::abs(static_cast<int>(s)));
      if (std::abs(static_cast<int>(s)) >= 32767) ++saturated;
      sum += static_cast<double>(s) * s;
    }
    const double rms = std::sqrt(sum / static_cast<double>(clip->samples.size())) / 32767.0;
    // In whole numbers the limit is 9830, about 30% of full scale.
    EXPECT_GT(peak, 32767 * 3 / 10) << name << " is too quiet";
    EXPECT_LE(saturated, 2) << name << " clips";
    EXPECT_GT(rms, 0.005) << name;
    // Faded at both ends: no click when it starts or stops.
    EXPECT_LT(std::abs(static_cast<int>(clip->samples.front())), 600) << name;
    EXPECT_LT(std::abs(static_cast<int>(clip->samples.back())), 600) << name;
    EXPECT_EQ(generateSound(name)->samples, clip->samples) << name << " is not deterministic";
  }
  EXPECT_EQ(generateSound("no such sound"), nullptr);
}

TEST(GeneratedSounds, AnnouncerWordsAndGunshotsAreDistinguishable) {
  const std::vector<std::vector<std::string>> groups = {
      {"headShot", "killingSpree", "DoubleKill", "Hattrick", "Unstoppable", "MonsterKill", "MegaKill", "UltraKill",
       "GodLike", "DiffuseTake", "Diffuse", "ctWin", "tWin"},
      {"fire_rifle", "fire_pistol", "fire_shotgun", "fire_sniper", "fire_autosniper", "fire_smg", "fire_dual",
       "fire_m246"},
      {"step_1", "ladder_1", "hit", "click", "clip_out", "clip_in", "clip_pull", "empty_click", "bomb_beep"},
  };
  for (const auto& group : groups) {
    std::vector<std::vector<float>> prints;
    for (const auto& n : group) prints.push_back(fingerprint(*generateSound(n)));
    for (std::size_t i = 0; i < group.size(); ++i)
      for (std::size_t j = i + 1; j < group.size(); ++j)
        EXPECT_GT(distance(prints[i], prints[j]), 0.25f) << group[i] << " vs " << group[j];
  }
  // Variants of one sound differ, so repeated steps do not sound like a loop.
  for (const char* a : {"step_1", "step_2", "step_3", "step_4", "ladder_1", "ladder_2", "ladder_3"})
    for (const char* b : {"step_1", "step_2", "step_3", "step_4", "ladder_1", "ladder_2", "ladder_3"})
      if (std::string(a) < b) {
        // The string comparison lets each pair through once and never a name with itself.
        EXPECT_NE(generateSound(a)->samples, generateSound(b)->samples) << a << " vs " << b;
      }
}

TEST(GeneratedSounds, InstalledOnADeviceAndGeneratedOnFirstUse) {
  Device device;
  AudioSystem& audio = installSounds(device);
  EXPECT_EQ(&installSounds(device), &audio);  // a second call reuses the system
  for (const auto& n : generatedSoundNames()) EXPECT_TRUE(audio.clips().has(n)) << n;
  auto c = audio.clip("GodLike");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "GodLike");
  // The same pointer comes back, so a second request does not make a second clip.
  EXPECT_EQ(audio.clip("GodLike"), c);

  auto& announcer = device.createObject("VeltraxX").addComponent<AudioSource>();
  announcer.setClip(c);
  announcer.play();
  ASSERT_EQ(audio.played("GodLike").size(), 1u);
  EXPECT_EQ(audio.played("GodLike")[0].source, "VeltraxX");
  EXPECT_TRUE(device.log().lines().empty());
}

}  // namespace
}  // namespace sf::sounds

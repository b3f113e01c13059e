#pragma once
// A small synthesis toolkit for the generated sounds: mono float buffers at one sample rate,
// seeded noise, oscillators, envelopes, filters and a formant voice. Everything is
// deterministic for given parameters and seeds.

#include <cstdint>
#include <string_view>
#include <vector>

namespace sf::sounds {

inline constexpr int kRate = 22050;
using Buffer = std::vector<float>;

inline int samplesFor(float seconds) { return seconds > 0 ? static_cast<int>(seconds * kRate + 0.5f) : 0; }
inline float timeOf(int sample) { return static_cast<float>(sample) / kRate; }

// White noise in -1..1 from a seeded xorshift generator.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  float next();
  // 0..1
  float uniform() { return next() * 0.5f + 0.5f; }

 private:
  std::uint32_t state_;
};

// RBJ biquad. set*() may be called every sample for sweeps.
class Biquad {
 public:
  void lowpass(float hz, float q = 0.707f);
  void highpass(float hz, float q = 0.707f);
  // Constant 0 dB peak gain.
  void bandpass(float hz, float q);
  float process(float x);

 private:
  void set(float b0, float b1, float b2, float a0, float a1, float a2);
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Oscillators keep their phase, so frequency may change per sample.
class Osc {
 public:
  enum class Shape { Sine, Saw, Square, Triangle };
  explicit Osc(Shape shape = Shape::Sine, float phase = 0) : shape_(shape), phase_(phase) {}
  float next(float hz);

 private:
  Shape shape_;
  float phase_;
};

// Envelope shapes over time t (seconds).
float expDecay(float t, float tau);
// Linear attack over `attack`, then exponential decay with `tau`.
float attackDecay(float t, float attack, float tau);
// 0 -> 1 -> 0 over `length`, sine-shaped.
float bell(float t, float length);

// Buffer helpers.
void mixInto(Buffer& dst, const Buffer& src, float atSeconds, float gain = 1.0f);
// Scales so the largest magnitude becomes `peak` (silence stays silence).
void normalize(Buffer& b, float peak);
// Short fades at both ends so a clip never starts or stops with a click.
void fadeEdges(Buffer& b, float inSeconds = 0.002f, float outSeconds = 0.01f);
// A few feedback delay lines, for a sense of space.
void addRoom(Buffer& b, float mix, float decaySeconds, std::uint32_t seed);

// ---- voice ------------------------------------------------------------------------------

// One sound of a spoken word. Vowels and voiced consonants are a pulse train through three
// formant filters; fricatives and bursts are filtered noise.
struct Phone {
  enum class Kind { Vowel, Nasal, Fricative, VoicedFricative, Plosive, Silence };
  Kind kind = Kind::Vowel;
  float f1 = 500, f2 = 1500, f3 = 2500;  // formants (vowels, nasals)
  float length = 0.1f;                   // seconds
  float noiseHz = 4000;                  // centre of the noise (fricatives, plosives)
  float loudness = 1.0f;
  float pitch = 1.0f;                    // times the word's base pitch (stress)
};

// A phone from a compact code: vowels "a" "e" "i" "o" "u" "ae" "uh" "er" "ih" "ai" "au" "l"
// "w", nasals "m" "n" "ng", fricatives "s" "sh" "f" "h", voiced "z" "v", plosives "p" "t" "k"
// "b" "d" "g", and "_" silence. Unknown codes give a short silence.
Phone phone(std::string_view code, float length = 0.1f, float pitch = 1.0f);

struct VoiceStyle {
  float basePitch = 118;      // Hz
  float declination = 0.15f;  // pitch falls by this fraction over the word
  float vibrato = 0.012f;     // depth, as a fraction of pitch
  float breath = 0.04f;       // noise mixed into the voiced source
};

Buffer speak(const std::vector<Phone>& phones, const VoiceStyle& style, std::uint32_t seed);

// ---- music ------------------------------------------------------------------------------

float midiToHz(float note);
// A brass-like note: detuned saws through a lowpass that opens with the attack.
Buffer brassNote(float hz, float length, float brightness, std::uint32_t seed);
// A soft bell or chime.
Buffer chime(float hz, float length);

}  // namespace sf::sounds

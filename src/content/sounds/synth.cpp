/*
 * Builds mono sample buffers from noise, oscillators, biquad filters and envelopes, and shapes
 * whole buffers afterwards. Sources and filters hold state that moves on by one sample per call,
 * so the number and order of calls decide the result, and equal seeds and parameters repeat it.
 * speak() sends the phones made by phone() through these parts: a saw with breath noise feeds
 * three parallel formant filters, while separate noise paths make hisses and bursts. brassNote()
 * and chime() use the same per-sample pattern. mixInto() and addRoom() can lengthen the buffer
 * they are given, so fades and peak levels set earlier no longer hold after them.
 */
#include "content/sounds/synth.h"

#include <algorithm>
#include <cmath>

namespace sf::sounds {

namespace {
constexpr float kTwoPi = 6.28318530718f;
// 9922.5 Hz, a little under the 11025 Hz limit of this rate. Staying below it keeps sin(w)
// positive in the filters, so alpha cannot reach zero or change sign.
constexpr float kNyquistGuard = kRate * 0.45f;

float clampHz(float hz) { return std::clamp(hz, 10.0f, kNyquistGuard); }

// Band-limited step correction for saw and square edges.
float polyBlep(float t, float dt) {
  // t is the phase in 0..1 and dt the phase step per sample; just the samples within one step of
  // the wrap are changed. At t = 0 the result is -1, which moves the saw from -1 to 0, the middle
  // of its jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}
}  // namespace

float Noise::next() {
  // Xorshift would stay at zero forever from a zero state, which is why the constructor replaces a
  // zero seed.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so the
  // result includes -1 but stays below 1.
  return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
}

void Biquad::set(float b0, float b1, float b2, float a0, float a1, float a2) {
  // Dividing by a0 here spares process() that term. The sample history is left alone, so a filter
  // can be retuned in mid-sound without restarting.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::lowpass(float hz, float q) {
  const float w = kTwoPi * clampHz(hz) / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::highpass(float hz, float q) {
  const float w = kTwoPi * clampHz(hz) / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::bandpass(float hz, float q) {
  const float w = kTwoPi * clampHz(hz) / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

float Biquad::process(float x) {
  const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  // The output feeds back into the next two samples, so one NaN or infinity would otherwise stay
  // in the filter for good.
  y1_ = std::isfinite(y) ? y : 0.0f;
  return y1_;
}

float Osc::next(float hz) {
  // With the step capped at 0.45 of a cycle, the single subtraction below is enough to bring the
  // phase back under 1.
  const float dt = std::clamp(hz, 0.0f, kNyquistGuard) / kRate;
  float v = 0;
  switch (shape_) {
    case Shape::Sine: v = std::sin(kTwoPi * phase_); break;
    case Shape::Saw: v = 2.0f * phase_ - 1.0f - polyBlep(phase_, dt); break;
    case Shape::Square: {
      v = phase_ < 0.5f ? 1.0f : -1.0f;
      v += polyBlep(phase_, dt);
      // The falling edge sits at phase 0.5. Shifting by half a cycle puts that edge at 0, where
      // polyBlep expects it, and the minus sign matches its downward direction.
      v -= polyBlep(std::fmod(phase_ + 0.5f, 1.0f), dt);
      break;
    }
    case Shape::Triangle: v = 1.0f - 4.0f * std::fabs(phase_ - 0.5f); break;
  }
  phase_ += dt;
  if (phase_ >= 1.0f) phase_ -= 1.0f;
  return v;
}

float expDecay(float t, float tau) { return t < 0 ? 0.0f : std::exp(-t / tau); }

float attackDecay(float t, float attack, float tau) {
  if (t < 0) return 0;
  // With an attack of 0 this line is skipped for every t that reaches it, so there is no division
  // by zero and the envelope starts at 1.
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

float bell(float t, float length) {
  if (t < 0 || t > length || length <= 0) return 0;
  return std::sin(3.14159265f * t / length);
}

void mixInto(Buffer& dst, const Buffer& src, float atSeconds, float gain) {
  // A negative time is placed at 0. At 0.5 s the start is sample 11025, so mixing 100 samples into
  // an empty buffer gives 11125, silent up to the start.
  const auto start = static_cast<std::size_t>(std::max(0, samplesFor(atSeconds)));
  if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0f);
  for (std::size_t i = 0; i < src.size(); ++i) dst[start + i] += src[i] * gain;
}

void normalize(Buffer& b, float peak) {
  float m = 0;
  for (float v : b) m = std::max(m, std::fabs(v));
  // Near-silent buffers are left as they are; scaling them would divide by almost zero.
  if (m < 1e-6f) return;
  const float s = peak / m;
  for (float& v : b) v *= s;
}

void fadeEdges(Buffer& b, float inSeconds, float outSeconds) {
  const int n = static_cast<int>(b.size());
  // Both fades are cut to the buffer's length. In a very short clip they overlap and their gains
  // multiply.
  const int in = std::min(n, samplesFor(inSeconds)), out = std::min(n, samplesFor(outSeconds));
  for (int i = 0; i < in; ++i) b[static_cast<std::size_t>(i)] *= static_cast<float>(i) / static_cast<float>(in);
  for (int i = 0; i < out; ++i) b[static_cast<std::size_t>(n - 1 - i)] *= static_cast<float>(i) / static_cast<float>(out);
}

void addRoom(Buffer& b, float mix, float decaySeconds, std::uint32_t seed) {
  Noise n(seed);
  // The four delays lie between about 30 and 47 ms and differ from one another, so their repeats
  // spread out instead of landing together. The seed shifts each by up to 3 ms.
  const int delays[4] = {samplesFor(0.0297f + 0.003f * n.uniform()), samplesFor(0.0371f + 0.003f * n.uniform()),
                         samplesFor(0.0411f + 0.003f * n.uniform()), samplesFor(0.0437f + 0.003f * n.uniform())};
  const std::size_t dry = b.size();
  // The buffer grows by the decay time to hold the tail, so the caller gets back a longer clip.
  b.resize(dry + static_cast<std::size_t>(samplesFor(decaySeconds)), 0.0f);
  Buffer wet(b.size(), 0.0f);
  for (int d : delays) {
    // Feedback for a -60 dB decay over decaySeconds; a one-pole lowpass darkens the repeats.
    const float g = std::pow(0.001f, static_cast<float>(d) / (decaySeconds * kRate));
    const auto delay = static_cast<std::size_t>(d);
    // Each line reads the dry signal in b, and wet is added to b after the last one. Adding it
    // earlier would feed one line's echoes into the next. As an example of g, a 0.03 s delay with
    // a 0.5 s decay gives 0.001^0.06, about 0.66 per pass.
    Buffer line(b.size(), 0.0f);
    float lp = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      const float fb = i >= delay ? line[i - delay] : 0.0f;
      lp += 0.4f * (fb - lp);
      const float echo = lp * g;
      line[i] = b[i] + echo;
      wet[i] += echo * 0.25f;
    }
  }
  for (std::size_t i = 0; i < b.size(); ++i) b[i] += wet[i] * mix;
}

// ---- voice ------------------------------------------------------------------------------

Phone phone(std::string_view code, float length, float pitch) {
  Phone p;
  p.length = length;
  p.pitch = pitch;
  auto vowel = [&](float f1, float f2, float f3) {
    p.kind = Phone::Kind::Vowel;
    p.f1 = f1;
    p.f2 = f2;
    p.f3 = f3;
  };
  // The formants are not set here, so "z" and "v" keep Phone's defaults of 500, 1500 and 2500 Hz,
  // which speak() uses as targets for their voiced part.
  auto noise = [&](Phone::Kind k, float hz, float loud) {
    p.kind = k;
    p.noiseHz = hz;
    p.loudness = loud;
  };
  if (code == "a") vowel(730, 1090, 2440);
  else if (code == "e") vowel(530, 1840, 2480);
  else if (code == "i") vowel(280, 2250, 2900);
  else if (code == "o") vowel(570, 840, 2410);
  else if (code == "u") vowel(310, 870, 2240);
  else if (code == "ae") vowel(660, 1720, 2410);
  else if (code == "uh") vowel(560, 1180, 2390);
  else if (code == "er") vowel(490, 1350, 1690);
  else if (code == "ih") vowel(400, 1950, 2550);
  else if (code == "ai") vowel(650, 1500, 2500);  // glides towards "i" through the next phone
  else if (code == "au") vowel(680, 1000, 2400);
  else if (code == "l") {
    vowel(380, 950, 2550);
    p.loudness = 0.7f;
  } else if (code == "w") {
    vowel(300, 650, 2200);
    p.loudness = 0.6f;
  } else if (code == "m" || code == "n" || code == "ng") {
    p.kind = Phone::Kind::Nasal;
    p.f1 = 260;
    p.f2 = code == "m" ? 1000 : (code == "n" ? 1600 : 2000);
    p.f3 = 2500;
    p.loudness = 0.55f;
  } else if (code == "s") noise(Phone::Kind::Fricative, 6500, 0.35f);
  else if (code == "sh") noise(Phone::Kind::Fricative, 2800, 0.4f);
  else if (code == "f") noise(Phone::Kind::Fricative, 4500, 0.15f);
  else if (code == "h") noise(Phone::Kind::Fricative, 1400, 0.15f);
  else if (code == "z") noise(Phone::Kind::VoicedFricative, 6000, 0.3f);
  else if (code == "v") noise(Phone::Kind::VoicedFricative, 3500, 0.2f);
  else if (code == "p") noise(Phone::Kind::Plosive, 1000, 0.5f);
  else if (code == "t") noise(Phone::Kind::Plosive, 4500, 0.5f);
  else if (code == "k") noise(Phone::Kind::Plosive, 2200, 0.55f);
  else if (code == "b") noise(Phone::Kind::Plosive, 700, 0.35f);
  else if (code == "d") noise(Phone::Kind::Plosive, 3500, 0.35f);
  else if (code == "g") noise(Phone::Kind::Plosive, 1800, 0.4f);
  else p.kind = Phone::Kind::Silence;
  // Plosives are kept short whatever the caller's default: 0.1 s becomes 0.05 s, while 0.055 s
  // stays. Callers adding up durations must use p.length, not the length they passed.
  if (p.kind == Phone::Kind::Plosive && length > 0.06f) p.length = 0.05f;
  return p;
}

Buffer speak(const std::vector<Phone>& phones, const VoiceStyle& style, std::uint32_t seed) {
  float total = 0;
  for (const Phone& p : phones) total += p.length;
  // The extra 0.05 s is not written by the loop and stays silent after the last phone.
  const int n = samplesFor(total + 0.05f);
  Buffer out(static_cast<std::size_t>(n), 0.0f);
  Noise noise(seed);
  Osc glottis(Osc::Shape::Saw);
  Osc wobble(Osc::Shape::Sine);
  Biquad f1, f2, f3, fricative, burst, source;
  source.lowpass(3800, 0.6f);
  // Formants and loudness glide between phones over a short transition.
  float cf1 = 500, cf2 = 1500, cf3 = 2500, voiced = 0, hiss = 0;
  int at = 0;
  float elapsed = 0;
  for (std::size_t pi = 0; pi < phones.size(); ++pi) {
    const Phone& p = phones[pi];
    const int len = samplesFor(p.length);
    const bool isVoiced = p.kind == Phone::Kind::Vowel || p.kind == Phone::Kind::Nasal ||
                          p.kind == Phone::Kind::VoicedFricative;
    const float targetVoiced = p.kind == Phone::Kind::Vowel ? p.loudness
                               : p.kind == Phone::Kind::Nasal ? p.loudness
                               : p.kind == Phone::Kind::VoicedFricative ? 0.35f
                                                                        : 0.0f;
    const float targetHiss = (p.kind == Phone::Kind::Fricative || p.kind == Phone::Kind::VoicedFricative) ? p.loudness : 0.0f;
    if (p.kind == Phone::Kind::Fricative || p.kind == Phone::Kind::VoicedFricative) fricative.bandpass(p.noiseHz, 1.2f);
    if (p.kind == Phone::Kind::Plosive) burst.bandpass(p.noiseHz, 0.9f);
    // Unvoiced phones keep the current formants, so the next vowel glides from where the last
    // voiced sound stood.
    const float tf1 = isVoiced ? p.f1 : cf1, tf2 = isVoiced ? p.f2 : cf2, tf3 = isVoiced ? p.f3 : cf3;
    // Each phone's length is rounded to samples on its own, so their sum can differ from n; the
    // test on at keeps writes inside the buffer.
    for (int i = 0; i < len && at < n; ++i, ++at) {
      const float glide = 0.0025f;  // per sample, about 18 ms to settle
      // The combined factor is 0.004, which closes about 63 % of the gap in 250 samples, or 11 ms.
      cf1 += (tf1 - cf1) * glide * 1.6f;
      cf2 += (tf2 - cf2) * glide * 1.6f;
      cf3 += (tf3 - cf3) * glide * 1.6f;
      voiced += (targetVoiced - voiced) * 0.004f;
      hiss += (targetHiss - hiss) * 0.01f;
      const float tWord = elapsed + timeOf(i);
      // With the default style, the pitch sinks from 118 Hz to about 100 Hz at the word's end,
      // before stress and vibrato.
      const float pitch = style.basePitch * p.pitch * (1.0f - style.declination * tWord / std::max(total, 0.01f)) *
                          (1.0f + style.vibrato * wobble.next(5.2f));
      float src = source.process(glottis.next(pitch)) + style.breath * noise.next();
      // Bandwidths of about 80, 110 and 170 Hz; the gains make up for the source's fall-off.
      f1.bandpass(cf1, std::max(2.0f, cf1 / 80.0f));
      f2.bandpass(cf2, std::max(4.0f, cf2 / 110.0f));
      f3.bandpass(cf3, std::max(6.0f, cf3 / 170.0f));
      float v = (f1.process(src) * 1.0f + f2.process(src) * 1.9f + f3.process(src) * 1.3f) * voiced;
      if (p.kind == Phone::Kind::Nasal) v *= 0.8f;
      // The filter runs on every sample, so its state is continuous when a hiss fades in. Before
      // the first fricative tunes it, it passes noise unchanged, but hiss is still 0 then.
      float s = fricative.process(noise.next()) * hiss;
      if (p.kind == Phone::Kind::Plosive) {
        // A closure, then a burst in the last third.
        const float u = static_cast<float>(i) / static_cast<float>(std::max(1, len));
        // The decay runs on the fraction u, not on seconds, so it scales with the phone: at u = 1
        // the burst is down to exp(-3.3), about 4 %.
        if (u > 0.6f) s += burst.process(noise.next()) * p.loudness * expDecay(u - 0.6f, 0.12f);
      }
      out[static_cast<std::size_t>(at)] += v * 3.0f + s;
    }
    elapsed += p.length;
  }
  fadeEdges(out, 0.004f, 0.03f);
  return out;
}

// ---- music ------------------------------------------------------------------------------

float midiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

Buffer brassNote(float hz, float length, float brightness, std::uint32_t seed) {
  Buffer b(static_cast<std::size_t>(samplesFor(length)), 0.0f);
  Noise n(seed);
  // Random start phases keep the two saws from beginning in step, and differ by seed.
  Osc a(Osc::Shape::Saw, n.uniform()), c(Osc::Shape::Saw, n.uniform()), sub(Osc::Shape::Triangle);
  Biquad lp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // The last 0.05 s ramps down to zero, because the decay alone leaves the note audible at its
    // end.
    const float env = attackDecay(t, 0.03f, length * 0.6f) * (t > length - 0.05f ? (length - t) / 0.05f : 1.0f);
    // The cutoff opens and closes with its own envelope. At 440 Hz and brightness 1 it rises from
    // 660 Hz to 3300 Hz in 50 ms, then falls back.
    lp.lowpass(hz * (1.5f + brightness * 6.0f * attackDecay(t, 0.05f, 0.25f)), 0.9f);
    const float v = a.next(hz * 1.003f) + c.next(hz * 0.997f) + 0.5f * sub.next(hz * 0.5f);
    b[i] = lp.process(v) * env * 0.4f;
  }
  return b;
}

Buffer chime(float hz, float length) {
  Buffer b(static_cast<std::size_t>(samplesFor(length)), 0.0f);
  Osc o1, o2(Osc::Shape::Sine, 0.25f), o3(Osc::Shape::Sine, 0.5f);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // The upper partials die away sooner, so the strike is bright and the tail nearly pure. The 2
    // ms attack matters because o2 starts at its crest and would click. Above about 1837 Hz the
    // third partial is held at the oscillator's frequency cap.
    b[i] = (o1.next(hz) * expDecay(t, length * 0.35f) + 0.4f * o2.next(hz * 2.76f) * expDecay(t, length * 0.15f) +
            0.2f * o3.next(hz * 5.4f) * expDecay(t, length * 0.07f)) *
           attackDecay(t, 0.002f, 10.0f) * 0.5f;
  }
  return b;
}

}  // namespace sf::sounds

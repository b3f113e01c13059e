/*
 * Synthesises the game's sounds in code. The kSounds table ties a name to a function that returns
 * raw samples and to a final peak level. Those functions layer small building blocks such as
 * clank, noiseBand, tone and thud with mixInto, and spoken lines add phones run through speak.
 * generateSound looks up a name, runs its function, fades the edges, normalises and wraps the
 * result in a clip. installSounds makes sure an audio system exists and registers one generator
 * per table entry. Noise seeds are fixed numbers, so variation between sounds comes from choosing
 * different seeds.
 */
#include "content/sounds/sounds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "content/sounds/synth.h"

namespace sf::sounds {

namespace {

// ---- building blocks --------------------------------------------------------------------

Buffer silence(float seconds) { return Buffer(static_cast<std::size_t>(samplesFor(seconds)), 0.0f); }

// A struck piece of metal or plastic: a few milliseconds of noise ringing two resonances.
Buffer clank(float f1, float f2, float tau, float grit, std::uint32_t seed, float length) {
  // The noise burst excites two narrow band-pass filters, which go on ringing at f1 and f2 after
  // it has died. tau shortens that ring, and grit sets how much of the raw burst stays audible.
  Buffer b = silence(length);
  Noise n(seed);
  Biquad r1, r2, hp;
  r1.bandpass(f1, 14.0f);
  r2.bandpass(f2, 18.0f);
  hp.highpass(1500);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // Fades within a few milliseconds, so the burst acts as a strike and not as steady noise.
    const float exc = n.next() * expDecay(t, 0.0015f);
    const float ring = (r1.process(exc) * 3.0f + r2.process(exc) * 2.0f) * expDecay(t, tau) * 4.0f;
    b[i] = ring + hp.process(exc) * grit;
  }
  return b;
}

// Filtered noise under an envelope: whooshes, slides, rumbles.
Buffer noiseBand(float hzFrom, float hzTo, float q, float length, float (*env)(float, float), std::uint32_t seed) {
  // env receives the time and the full length, so one envelope function fits any duration.
  Buffer b = silence(length);
  Noise n(seed);
  Biquad bp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    const float u = length > 0 ? t / length : 0;
    // Moves the centre by equal ratios, not equal steps, which the ear hears as an even glide.
    // From 600 to 3800 Hz the halfway point is about 1510 Hz, not 2200. hzFrom must not be zero.
    bp.bandpass(hzFrom * std::pow(hzTo / hzFrom, u), q);
    b[i] = bp.process(n.next()) * env(t, length);
  }
  return b;
}

// These two wrappers give the envelopes the plain two-argument signature that noiseBand takes as a
// function pointer.
float bellEnv(float t, float length) { return bell(t, length); }
// The decay scales with the length: a 0.05 s burst gets 15 ms.
float fastEnv(float t, float length) { return attackDecay(t, 0.003f, length * 0.3f); }

Buffer tone(float hz, float length, Osc::Shape shape, float attack, float release) {
  Buffer b = silence(length);
  Osc o(shape);
  Biquad lp;
  // Rounds off the upper harmonics of the square and triangle shapes. A 1600 Hz tone is cut at
  // 6400 Hz, while 2350 Hz would give 9400 and is held at 8000.
  lp.lowpass(std::min(hz * 4.0f, 8000.0f));
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    float env = 1.0f;
    if (t < attack) env = t / attack;
    // Taking the minimum lets attack and release overlap in a very short tone without a jump. With
    // length 0.09 and release 0.03, the level at 0.075 s is 0.5.
    if (t > length - release) env = std::min(env, std::max(0.0f, (length - t) / release));
    b[i] = lp.process(o.next(hz)) * env * 0.5f;
  }
  return b;
}

// Two equal low-pass filters in series cut more steeply than one. Each needs its own object
// because a filter carries its past samples along.
Buffer thud(float cutoff, float tau, std::uint32_t seed, float length) {
  Buffer b = silence(length);
  Noise n(seed);
  Biquad lp, lp2;
  lp.lowpass(cutoff, 0.9f);
  lp2.lowpass(cutoff, 0.9f);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    b[i] = lp2.process(lp.process(n.next())) * attackDecay(t, 0.002f, tau) * 3.0f;
  }
  return b;
}

// ---- weapons ----------------------------------------------------------------------------

struct Shot {
  // Times are in seconds and frequencies in Hz. shot() fills the fields by position, so their
  // order must match its parameters.
  float length;
  float crack;                   // broadband transient
  float bodyTau;                 // main blast decay
  float cutoffFrom, cutoffTo;    // the blast darkens as it decays
  float thumpHz, thumpGain, thumpTau;
  float tailTau, tailGain;       // the report rolling away
  // Passed to addRoom once the dry shot is complete.
  float room;
  std::uint32_t seed;
};

// Sums four layers per sample: a very short crack, a blast whose filter closes, a pitched thump
// and a slow tail.
Buffer gunshot(const Shot& s) {
  Buffer b = silence(s.length);
  Noise n(s.seed);
  Biquad body, tail, tail2;
  Osc thump;
  tail.lowpass(900, 0.7f);
  tail2.lowpass(700, 0.7f);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // Crack and blast share this one noise value, so they fuse into a single attack. The tail
    // draws its own value further down; adding or moving a draw changes the sound for a given
    // seed.
    const float noise = n.next();
    const float crack = noise * expDecay(t, 0.0012f) * s.crack;
    // Retuned on each sample. For the rifle the cutoff falls from 5000 towards 700 Hz with a decay
    // time of 36 ms, 0.6 of its bodyTau.
    body.lowpass(s.cutoffTo + (s.cutoffFrom - s.cutoffTo) * expDecay(t, s.bodyTau * 0.6f), 0.8f);
    const float blast = body.process(noise) * attackDecay(t, 0.0004f, s.bodyTau) * 1.6f;
    // The pitch drops quickly onto thumpHz: a 120 Hz thump begins at 300 Hz.
    const float boom = thump.next(s.thumpHz * (1.0f + 1.5f * expDecay(t, 0.012f))) * expDecay(t, s.thumpTau) *
                       s.thumpGain;
    const float roll = tail2.process(tail.process(n.next())) * attackDecay(t, 0.01f, s.tailTau) * s.tailGain * 4.0f;
    b[i] = crack + blast + boom + roll;
  }
  // The offset gives the room a seed different from the shot's own noise.
  addRoom(b, s.room, 0.45f, s.seed + 7);
  return b;
}

// Two rising sweeps, the second 50 ms late and at half level. It ends at 0.21 s, inside the 0.24 s
// of the first.
Buffer knifeSlash() {
  Buffer b = noiseBand(600, 3800, 2.5f, 0.24f, bellEnv, 41);
  mixInto(b, noiseBand(1200, 5000, 3.0f, 0.16f, bellEnv, 42), 0.05f, 0.5f);
  return b;
}

// The dull thud carries the sound; the metal ring starts with it at a quarter of its level.
Buffer knifeHit() {
  Buffer b = thud(320, 0.03f, 43, 0.25f);
  mixInto(b, clank(1900, 3300, 0.02f, 0.3f, 44, 0.1f), 0.0f, 0.25f);
  return b;
}

Buffer grenadePin() {
  Buffer b = clank(3200, 4900, 0.06f, 0.4f, 51, 0.35f);
  mixInto(b, clank(2400, 4100, 0.04f, 0.6f, 52, 0.2f), 0.13f, 0.7f);  // the spoon springs off
  return b;
}

// Shared by the grenades and the bomb. lowTau sets how long the rumble lasts, subHz the pitch the
// low tone settles on, and crackle the level of the debris.
Buffer boom(float length, float lowTau, float subHz, float crackle, std::uint32_t seed) {
  Buffer b = silence(length);
  // Debris has its own generator, so the random number of clicks does not shift the noise used for
  // rumble and crack.
  Noise n(seed), sparks(seed + 1);
  Biquad lp, lp2, hp;
  Osc sub;
  hp.highpass(2500);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // Closes from 1740 towards 140 Hz. Both filters must be retuned alike to keep the combined
    // slope.
    lp.lowpass(140 + 1600 * expDecay(t, 0.12f), 0.7f);
    lp2.lowpass(140 + 1600 * expDecay(t, 0.12f), 0.7f);
    const float rumble = lp2.process(lp.process(n.next())) * attackDecay(t, 0.004f, lowTau) * 4.0f;
    // The sub tone starts at 1.8 times its final pitch, so 38 Hz begins near 68 Hz.
    const float low = sub.next(subHz * (1.0f + 0.8f * expDecay(t, 0.08f))) * attackDecay(t, 0.003f, lowTau * 1.2f);
    const float crack = n.next() * expDecay(t, 0.004f) * 1.2f;
    // Debris: sparse clicks, thinning out.
    float debris = 0;
    // A chance per sample, so the number of clicks grows with the sample rate as well as the
    // length. It fades over a quarter of the length, 0.7 s for the 2.8 s explosion.
    if (sparks.uniform() < 0.004f * expDecay(t, length * 0.25f)) debris = sparks.next();
    b[i] = rumble + low + crack + hp.process(debris) * crackle;
  }
  addRoom(b, 0.45f, 0.9f, seed + 3);
  return b;
}

Buffer flashbang() {
  Buffer b = boom(0.8f, 0.12f, 70, 0.6f, 61);
  // The ears ring after the bang.
  Buffer ring = silence(3.0f);
  // Two tones 22 Hz apart beat against each other 22 times a second, which makes the ringing
  // shimmer.
  Osc a, c;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    ring[i] = (a.next(3600) + 0.6f * c.next(3622)) * attackDecay(t, 0.15f, 0.9f) * 0.12f;
  }
  // The ring is 3 s long and the bang 0.8 s, so this layer decides how long the sound lasts.
  mixInto(b, ring, 0.05f);
  return b;
}

Buffer emptyClick() { return clank(2500, 5200, 0.012f, 0.5f, 71, 0.08f); }

// The slide runs 10 ms past clackAt, so the clack lands before it has ended. The clack fills the
// rest of length but gets at least 50 ms, so with a late clackAt the result can be longer than
// asked. In clipOut the slide takes 0.08 s and the clack runs from 0.07 to 0.22 s.
Buffer slideAndClack(float slideHz, float clackA, float clackB, float clackAt, std::uint32_t seed, float length) {
  Buffer b = noiseBand(slideHz * 0.8f, slideHz * 1.3f, 3.0f, clackAt + 0.01f, bellEnv, seed);
  for (float& v : b) v *= 0.35f;
  mixInto(b, clank(clackA, clackB, 0.025f, 0.5f, seed + 1, std::max(0.05f, length - clackAt)), clackAt);
  return b;
}

Buffer clipOut() { return slideAndClack(1800, 900, 2300, 0.07f, 81, 0.22f); }
Buffer clipIn() { return slideAndClack(1500, 600, 1500, 0.06f, 83, 0.2f); }
// The second clank starts at 0.13 s, just after the first ends at 0.12, so the two strokes are
// heard apart.
Buffer clipPull() {
  Buffer b = clank(1200, 3100, 0.03f, 0.5f, 85, 0.12f);
  mixInto(b, clank(1000, 2700, 0.035f, 0.6f, 86, 0.15f), 0.13f);
  return b;
}
Buffer shellIn() { return slideAndClack(2500, 1300, 3400, 0.05f, 87, 0.14f); }
// Two low clanks 0.18 s apart are the two ends of the stroke, with a faint slide between them.
Buffer pump() {
  Buffer b = clank(420, 1100, 0.05f, 0.8f, 88, 0.16f);
  mixInto(b, noiseBand(900, 700, 2.0f, 0.12f, bellEnv, 89), 0.02f, 0.3f);
  mixInto(b, clank(480, 1250, 0.05f, 0.9f, 90, 0.18f), 0.18f);
  return b;
}
Buffer takeIn() {
  Buffer b = noiseBand(2500, 1200, 1.5f, 0.2f, bellEnv, 91);
  // Quietens the noise before the clicks are mixed in, so they keep their own level.
  for (float& v : b) v *= 0.3f;
  mixInto(b, clank(1700, 3900, 0.015f, 0.4f, 92, 0.06f), 0.05f, 0.6f);
  mixInto(b, clank(1400, 3300, 0.02f, 0.4f, 93, 0.08f), 0.16f, 0.9f);
  return b;
}

Buffer keypad(float hz) {
  Buffer b = tone(hz, 0.09f, Osc::Shape::Square, 0.004f, 0.03f);
  // The pitch doubles as the seed, which gives each key a slightly different click.
  mixInto(b, clank(3000, 5000, 0.004f, 0.2f, static_cast<std::uint32_t>(hz), 0.02f), 0.0f, 0.2f);
  return b;
}

// ---- bomb -------------------------------------------------------------------------------

Buffer bombBeep() {
  Buffer a = tone(2350, 0.12f, Osc::Shape::Square, 0.003f, 0.02f);
  Buffer s = tone(2350, 0.12f, Osc::Shape::Sine, 0.003f, 0.02f);
  // The sine at the same pitch strengthens the fundamental under the buzzing square. The sum may
  // go beyond full scale here, because generateSound sets the final level.
  mixInto(a, s, 0.0f, 1.5f);
  return a;
}

// A click followed by two blips, the second at 1.5 times the first pitch, a fifth higher.
Buffer bombPlanted() {
  Buffer b = clank(1400, 3300, 0.02f, 0.5f, 101, 0.06f);
  mixInto(b, tone(1600, 0.1f, Osc::Shape::Square, 0.004f, 0.02f), 0.05f, 0.8f);
  mixInto(b, tone(2400, 0.2f, Osc::Shape::Square, 0.004f, 0.06f), 0.17f, 0.8f);
  return b;
}

Buffer bombDisarm() {
  Buffer b = clank(1500, 3600, 0.02f, 0.4f, 111, 0.06f);
  Buffer blip = silence(0.2f);
  Osc o(Osc::Shape::Triangle);
  for (std::size_t i = 0; i < blip.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // Glides from 900 to 1500 Hz over the 0.2 s, fading in and out with the bell.
    blip[i] = o.next(900 + 3000 * t) * bell(t, 0.2f) * 0.4f;
  }
  mixInto(b, blip, 0.04f);
  return b;
}

// ---- player -----------------------------------------------------------------------------

Buffer footstep(int i) {
  // Seeds for consecutive steps lie 17 apart, so the three used within one step do not collide
  // with the next step's.
  const auto seed = static_cast<std::uint32_t>(200 + i * 17);
  const float fi = static_cast<float>(i);
  // A higher index gives a brighter, longer heel: the cutoff rises from 380 Hz at 0 to 515 Hz at
  // 3.
  Buffer b = thud(380 + 45 * fi, 0.028f + 0.004f * fi, seed, 0.2f);
  Buffer grit = noiseBand(2600 + 300 * fi, 3600, 1.2f, 0.05f, fastEnv, seed + 1);
  mixInto(b, grit, 0.0f, 0.25f);
  Buffer toe = thud(520 + 30 * fi, 0.015f, seed + 2, 0.1f);
  // The toe follows the heel by 30 ms for index 0 and 48 ms for index 3.
  mixInto(b, toe, 0.03f + 0.006f * fi, 0.45f);
  return b;
}

Buffer ladderStep(int i) {
  const auto seed = static_cast<std::uint32_t>(300 + i * 13);
  const float fi = static_cast<float>(i);
  // Both resonances climb with the index, so successive rungs differ in pitch; the thud below adds
  // the weight of the foot.
  Buffer b = clank(640 + 90 * fi, 1850 + 140 * fi, 0.07f, 0.5f, seed, 0.32f);
  mixInto(b, thud(300, 0.03f, seed + 1, 0.15f), 0.0f, 0.6f);
  return b;
}

Buffer hit() {
  Buffer b = thud(260, 0.05f, 401, 0.3f);
  mixInto(b, noiseBand(1300, 900, 1.5f, 0.05f, fastEnv, 402), 0.0f, 0.5f);
  // Uses its own low voice style instead of announcerVoice, so tuning the announcer leaves the
  // grunt alone.
  VoiceStyle grunt;
  grunt.basePitch = 92;
  grunt.declination = 0.3f;
  Buffer g = speak({phone("uh", 0.13f, 1.1f), phone("_", 0.03f)}, grunt, 403);
  mixInto(b, g, 0.02f, 0.35f);
  return b;
}

// ---- interface --------------------------------------------------------------------------

Buffer uiClick() {
  Buffer b = silence(0.05f);
  Osc o;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    b[i] = o.next(1500) * attackDecay(t, 0.0008f, 0.006f) * 0.6f;
  }
  mixInto(b, clank(3200, 6000, 0.003f, 0.2f, 501, 0.02f), 0.0f, 0.3f);
  return b;
}

// A drawer slide and clack, two rising bell notes, then a scatter of coins.
Buffer cashRegister() {
  Buffer b = noiseBand(3000, 2200, 2.0f, 0.08f, bellEnv, 511);
  for (float& v : b) v *= 0.25f;
  mixInto(b, clank(900, 2100, 0.03f, 0.4f, 512, 0.08f), 0.06f, 0.5f);
  mixInto(b, chime(midiToHz(96), 0.55f), 0.1f, 0.8f);   // C7
  mixInto(b, chime(midiToHz(100), 0.55f), 0.19f, 0.8f); // E7
  Noise coins(513);
  // Five short chimes, 50 ms apart from 0.22 s on, at random pitches from 3000 up to 5000 Hz. The
  // fixed seed keeps the pattern the same.
  for (int i = 0; i < 5; ++i)
    mixInto(b, chime(3000 + 2000 * coins.uniform(), 0.08f), 0.22f + 0.05f * static_cast<float>(i), 0.25f);
  return b;
}

// ---- ambience ---------------------------------------------------------------------------

Buffer thunder() {
  Buffer b = silence(3.5f);
  Noise n(601), wob(602);
  Biquad lp, lp2, crackHp;
  lp.lowpass(220, 0.7f);
  lp2.lowpass(220, 0.7f);
  crackHp.highpass(800);
  float swell = 0, target = 1;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float t = timeOf(static_cast<int>(i));
    // Picks a new loudness between 0.3 and 1.3 every 1500 samples. This also runs at sample 0,
    // replacing the starting target.
    if (i % 1500 == 0) target = 0.3f + wob.uniform();  // rolling bumps
    // Glides towards the target instead of jumping, which would click. About 70% of the gap is
    // closed before the next target is chosen.
    swell += (target - swell) * 0.0008f;
    const float rumble = lp2.process(lp.process(n.next())) * swell * attackDecay(t, 0.15f, 1.1f) * 6.0f;
    // Shifting the time delays the crack by 40 ms; until then the envelope is given negative
    // times.
    const float crack = crackHp.process(n.next()) * attackDecay(t - 0.04f, 0.003f, 0.06f) * 0.6f;
    b[i] = rumble + crack;
  }
  return b;
}

// ---- announcer --------------------------------------------------------------------------

VoiceStyle announcerVoice() {
  // Used by each announcer line through word(), so a change here alters them all.
  VoiceStyle v;
  v.basePitch = 104;
  v.declination = 0.18f;
  v.vibrato = 0.01f;
  v.breath = 0.05f;
  return v;
}

Buffer word(std::vector<Phone> phones, std::uint32_t seed) {
  Buffer b = speak(phones, announcerVoice(), seed);
  // Brings words to one level whatever their phones, so the mix against a jingle stays
  // predictable.
  normalize(b, 0.8f);
  return b;
}

// The stinger under a kill word: brass stabs rising with the streak (tier 0 = first kill).
Buffer stinger(int tier) {
  // A MIDI note that rises a whole tone per tier: 50 for tier 0, 64 for tier 7.
  const float root = 50.0f + 2.0f * static_cast<float>(tier);
  // Root, fifth and octave. Higher tiers add the major third and then the fifth above the octave,
  // so the chord grows with the streak.
  std::vector<float> chord = {root, root + 7, root + 12};
  if (tier >= 3) chord.push_back(root + 16);
  if (tier >= 6) chord.push_back(root + 19);
  // Starts empty; its length comes from the notes mixed into it.
  Buffer b;
  const int stabs = tier >= 1 ? 2 : 1;
  for (int s = 0; s < stabs; ++s) {
    const float at = 0.14f * static_cast<float>(s);
    // The last stab is held, and an earlier one is cut to 0.12 s so it ends before the next begins
    // at 0.14 s. That earlier stab is also played five semitones lower and leads up to the final
    // chord.
    const float len = s + 1 == stabs ? 0.45f : 0.12f;
    for (std::size_t k = 0; k < chord.size(); ++k)
      mixInto(b, brassNote(midiToHz(chord[k] + (s + 1 == stabs ? 0.0f : -5.0f)), len, 0.4f + 0.05f * static_cast<float>(tier),
                           static_cast<std::uint32_t>(700 + tier * 10 + static_cast<int>(k))),
              at, 0.35f);
  }
  // Steps of three semitones from two octaves above the root: notes 84, 87, 90 and 93 at tier 5.
  if (tier >= 5)  // an arpeggio climbing over the top
    for (int k = 0; k < 4; ++k)
      mixInto(b, chime(midiToHz(root + 24 + 3.0f * static_cast<float>(k)), 0.3f), 0.05f + 0.06f * static_cast<float>(k), 0.3f);
  return b;
}

Buffer killWord(int tier, std::vector<Phone> phones, std::uint32_t seed) {
  Buffer b = stinger(tier);
  // Kept well below the 0.8 of the word, so the speech stays clear on top of the brass.
  normalize(b, 0.45f);
  Buffer w = word(std::move(phones), seed);
  mixInto(b, w, 0.18f);
  // Applied after mixing, so word and stinger sound as if in the same space.
  addRoom(b, 0.3f, 0.6f, seed + 1);
  return b;
}

Phone P(std::string_view code, float length = 0.1f, float pitch = 1.0f) { return phone(code, length, pitch); }

Buffer headShotWord() {
  Buffer b = killWord(0, {P("h", 0.06f), P("e", 0.16f, 1.15f), P("d", 0.05f), P("sh", 0.13f), P("o", 0.17f, 0.95f),
                          P("t", 0.05f), P("_", 0.05f)},
                      801);
  // Added after killWord has applied its room, so this chime stays dry.
  mixInto(b, chime(1760, 0.5f), 0.0f, 0.3f);
  return b;
}

// Takes the jingle by value, so levelling and mixing work on a private copy. wordsAt is the moment
// in seconds at which speech begins.
Buffer announcerLine(Buffer jingle, float wordsAt, std::vector<Phone> phones, std::uint32_t seed) {
  normalize(jingle, 0.5f);
  mixInto(jingle, word(std::move(phones), seed), wordsAt);
  addRoom(jingle, 0.3f, 0.7f, seed + 1);
  return jingle;
}

Buffer counterWin() {
  Buffer j;
  // A rising C major figure. Notes start 0.15 s apart and last 0.16 s, so they join without a gap;
  // the last one is held over the chord that enters with it at 0.45 s.
  const float notes[] = {67, 72, 76, 79};
  for (int i = 0; i < 4; ++i) {
    const float len = i == 3 ? 0.7f : 0.16f;
    mixInto(j, brassNote(midiToHz(notes[i]), len, 0.6f, 900 + static_cast<std::uint32_t>(i)), 0.15f * static_cast<float>(i));
  }
  for (float n : {60.0f, 64.0f, 67.0f})
    mixInto(j, brassNote(midiToHz(n), 0.75f, 0.4f, 910 + static_cast<std::uint32_t>(n)), 0.45f, 0.6f);
  // The words come in at 1.05 s, while the chord is still sounding until 1.2 s.
  return announcerLine(j, 1.05f,
                       {P("k", 0.05f), P("au", 0.16f, 1.15f), P("n", 0.06f), P("t", 0.05f), P("er", 0.13f),
                        P("_", 0.08f), P("w", 0.06f), P("ih", 0.15f, 1.1f), P("n", 0.06f), P("z", 0.12f)},
                       921);
}

Buffer terroristWin() {
  Buffer j;
  // The A minor counterpart, slower at 0.19 s per note, with a low thud under each one.
  const float notes[] = {57, 60, 64, 69};
  for (int i = 0; i < 4; ++i) {
    const float len = i == 3 ? 0.8f : 0.2f;
    mixInto(j, brassNote(midiToHz(notes[i]), len, 0.3f, 930 + static_cast<std::uint32_t>(i)), 0.19f * static_cast<float>(i));
    mixInto(j, thud(120, 0.08f, 940 + static_cast<std::uint32_t>(i), 0.25f), 0.19f * static_cast<float>(i), 0.5f);
  }
  for (float n : {45.0f, 52.0f, 57.0f})
    mixInto(j, brassNote(midiToHz(n), 0.85f, 0.25f, 950 + static_cast<std::uint32_t>(n)), 0.57f, 0.6f);
  // Here the chord lasts until 1.42 s, so the words start later as well.
  return announcerLine(j, 1.3f,
                       {P("t", 0.05f), P("e", 0.12f, 1.15f), P("er", 0.07f), P("ih", 0.07f), P("s", 0.07f), P("t", 0.04f),
                        P("s", 0.08f), P("_", 0.07f), P("w", 0.06f), P("ih", 0.15f, 1.05f), P("n", 0.13f)},
                       961);
}

// ---- the table --------------------------------------------------------------------------

struct Entry {
  // The lookup key, and also the name given to the finished clip.
  const char* name;
  // A plain function pointer, so lambdas in the table cannot capture anything; their parameters
  // must be written inside the body.
  Buffer (*make)();
  // The level after normalising. Gains inside a maker therefore only balance its layers; to make a
  // whole sound louder, change this value.
  float peak;
};

// Eleven floats in a row are easily swapped without a compiler message, so check the order against
// Shot when editing.
Shot shot(float length, float crack, float bodyTau, float cutoffFrom, float cutoffTo, float thumpHz, float thumpGain,
          float thumpTau, float tailTau, float tailGain, float room, std::uint32_t seed) {
  return Shot{length, crack, bodyTau, cutoffFrom, cutoffTo, thumpHz, thumpGain, thumpTau, tailTau, tailGain, room, seed};
}

// Adding an entry is enough for a sound to be listed, registered and generated. Names must be
// unique, since lookup stops at the first match. Numbered names count from 1 while the variants
// they call count from 0: step_1 is footstep(0).
constexpr Entry kSounds[] = {
    {"fire_rifle", [] { return gunshot(shot(0.55f, 1.0f, 0.06f, 5000, 700, 120, 0.9f, 0.05f, 0.16f, 0.5f, 0.35f, 11)); }, 0.95f},
    {"fire_pistol", [] { return gunshot(shot(0.4f, 1.2f, 0.04f, 6500, 900, 170, 0.5f, 0.03f, 0.1f, 0.35f, 0.3f, 12)); }, 0.9f},
    {"fire_shotgun", [] { return gunshot(shot(0.8f, 1.0f, 0.11f, 3500, 500, 80, 1.2f, 0.08f, 0.28f, 0.7f, 0.4f, 13)); }, 0.95f},
    {"fire_sniper", [] { return gunshot(shot(1.3f, 1.5f, 0.08f, 7000, 600, 60, 1.3f, 0.09f, 0.45f, 0.7f, 0.5f, 14)); }, 0.95f},
    {"fire_autosniper", [] { return gunshot(shot(0.9f, 1.3f, 0.07f, 6500, 650, 75, 1.1f, 0.07f, 0.3f, 0.6f, 0.45f, 15)); }, 0.95f},
    {"fire_smg", [] { return gunshot(shot(0.3f, 0.6f, 0.03f, 3200, 1200, 200, 0.3f, 0.02f, 0.06f, 0.2f, 0.15f, 16)); }, 0.85f},
    {"fire_dual",
     [] {
       Buffer b = gunshot(shot(0.45f, 1.5f, 0.05f, 8000, 1500, 220, 0.4f, 0.03f, 0.14f, 0.4f, 0.35f, 17));
       // Mixed in after the room has been added, so the ring itself stays dry.
       mixInto(b, clank(2900, 4400, 0.05f, 0.2f, 171, 0.2f), 0.0f, 0.35f);  // the slide's ring
       return b;
     },
     0.9f},
    {"fire_m246", [] { return gunshot(shot(0.6f, 0.9f, 0.065f, 3000, 450, 85, 1.2f, 0.06f, 0.22f, 0.7f, 0.4f, 18)); }, 0.95f},
    {"knife_slash", knifeSlash, 0.6f},
    {"knife_hit", knifeHit, 0.7f},
    {"grenade_pin", grenadePin, 0.5f},
    {"grenade_explode", [] { return boom(1.6f, 0.35f, 50, 0.6f, 21); }, 0.95f},
    {"flashbang", flashbang, 0.9f},
    {"empty_click", emptyClick, 0.5f},
    {"clip_out", clipOut, 0.55f},
    {"clip_in", clipIn, 0.6f},
    {"clip_pull", clipPull, 0.6f},
    {"shell_in", shellIn, 0.55f},
    {"pump", pump, 0.7f},
    {"take_in", takeIn, 0.45f},
    {"c4_key1", [] { return keypad(1800); }, 0.35f},
    {"c4_key2", [] { return keypad(2000); }, 0.35f},
    {"c4_key3", [] { return keypad(2250); }, 0.35f},
    {"bomb_beep", bombBeep, 0.6f},
    {"bomb_planted", bombPlanted, 0.6f},
    {"explosion", [] { return boom(2.8f, 0.6f, 38, 0.8f, 22); }, 0.98f},
    {"bomb_disarm", bombDisarm, 0.5f},
    {"step_1", [] { return footstep(0); }, 0.55f},
    {"step_2", [] { return footstep(1); }, 0.55f},
    {"step_3", [] { return footstep(2); }, 0.55f},
    {"step_4", [] { return footstep(3); }, 0.55f},
    {"ladder_1", [] { return ladderStep(0); }, 0.5f},
    {"ladder_2", [] { return ladderStep(1); }, 0.5f},
    {"ladder_3", [] { return ladderStep(2); }, 0.5f},
    {"hit", hit, 0.7f},
    {"click", uiClick, 0.4f},
    {"cash_register", cashRegister, 0.5f},
    {"thunder", thunder, 0.9f},
    {"headShot", headShotWord, 0.85f},
    {"killingSpree",
     [] {
       // Uses tier 0 like headShot, so it gets the single low stab; the tiers climb from
       // DoubleKill on.
       return killWord(0, {P("k", 0.05f), P("ih", 0.1f, 1.1f), P("l", 0.06f), P("ih", 0.08f), P("ng", 0.08f), P("_", 0.05f),
                           P("s", 0.1f), P("p", 0.04f), P("er", 0.07f), P("i", 0.24f, 1.05f)},
                       811);
     },
     0.85f},
    {"DoubleKill",
     [] {
       return killWord(1, {P("d", 0.05f), P("uh", 0.14f, 1.1f), P("b", 0.04f), P("l", 0.1f), P("_", 0.08f), P("k", 0.05f),
                           P("ih", 0.16f, 1.2f), P("l", 0.16f)},
                       812);
     },
     0.85f},
    {"Hattrick",
     [] {
       return killWord(2, {P("h", 0.06f), P("ae", 0.16f, 1.15f), P("t", 0.05f), P("er", 0.07f), P("ih", 0.12f), P("k", 0.05f),
                           P("_", 0.05f)},
                       813);
     },
     0.85f},
    {"Unstoppable",
     [] {
       // The first tier whose chord includes the major third.
       return killWord(3, {P("uh", 0.1f), P("n", 0.06f), P("s", 0.1f), P("t", 0.05f), P("o", 0.16f, 1.2f), P("p", 0.05f),
                           P("uh", 0.07f), P("b", 0.04f), P("l", 0.14f)},
                       814);
     },
     0.85f},
    {"MonsterKill",
     [] {
       return killWord(4, {P("m", 0.07f), P("o", 0.15f, 1.15f), P("n", 0.05f), P("s", 0.08f), P("t", 0.05f), P("er", 0.1f),
                           P("_", 0.07f), P("k", 0.05f), P("ih", 0.15f, 1.2f), P("l", 0.15f)},
                       815);
     },
     0.85f},
    {"MegaKill",
     [] {
       // The first tier with the arpeggio on top.
       return killWord(5, {P("m", 0.07f), P("e", 0.16f, 1.2f), P("g", 0.05f), P("uh", 0.1f), P("_", 0.07f), P("k", 0.05f),
                           P("ih", 0.15f, 1.15f), P("l", 0.15f)},
                       816);
     },
     0.85f},
    {"UltraKill",
     [] {
       return killWord(6, {P("uh", 0.12f, 1.15f), P("l", 0.06f), P("t", 0.05f), P("er", 0.07f), P("uh", 0.1f), P("_", 0.07f),
                           P("k", 0.05f), P("ih", 0.15f, 1.2f), P("l", 0.15f)},
                       817);
     },
     0.85f},
    {"GodLike",
     [] {
       // The highest tier, with all five chord notes and the arpeggio.
       return killWord(7, {P("g", 0.05f), P("o", 0.18f, 1.2f), P("d", 0.05f), P("l", 0.07f), P("a", 0.12f, 1.05f), P("i", 0.14f),
                           P("k", 0.05f), P("_", 0.05f)},
                       818);
     },
     0.85f},
    {"DiffuseTake",
     [] {
       // Speech with no stinger, only a room around it.
       Buffer b = word({P("d", 0.05f), P("i", 0.09f), P("f", 0.08f), P("u", 0.14f, 1.1f), P("z", 0.08f), P("ih", 0.09f),
                        P("ng", 0.12f)},
                       821);
       addRoom(b, 0.3f, 0.6f, 822);
       return b;
     },
     0.8f},
    {"Diffuse",
     [] {
       Buffer b = word({P("b", 0.04f), P("o", 0.14f, 1.1f), P("m", 0.1f), P("_", 0.08f), P("d", 0.05f), P("i", 0.08f),
                        P("f", 0.08f), P("u", 0.16f, 1.15f), P("z", 0.1f), P("d", 0.05f), P("_", 0.05f)},
                       823);
       // Mixed before the room, so the chime reverberates together with the words.
       mixInto(b, chime(midiToHz(84), 0.6f), 0.0f, 0.4f);
       addRoom(b, 0.3f, 0.6f, 824);
       return b;
     },
     0.8f},
    {"ctWin", counterWin, 0.9f},
    {"tWin", terroristWin, 0.9f},
};

}  // namespace

// Returns the names in table order.
std::vector<std::string> generatedSoundNames() {
  std::vector<std::string> out;
  out.reserve(std::size(kSounds));
  for (const Entry& e : kSounds) out.emplace_back(e.name);
  return out;
}

// Synthesises again on each call, since nothing is cached here. An unknown name gives null.
std::shared_ptr<AudioClip> generateSound(std::string_view name) {
  for (const Entry& e : kSounds) {
    if (name != e.name) continue;
    Buffer b = e.make();
    // Fading comes before normalising; done afterwards, it could pull the loudest sample below the
    // wanted peak.
    fadeEdges(b);
    normalize(b, e.peak);
    return AudioClip::fromFloats(e.name, kRate, b);
  }
  return nullptr;
}

// An audio system that is already on the device is reused, and then config has no effect. The
// generators are registered in either case.
AudioSystem& installSounds(Device& device, AudioConfig config) {
  AudioSystem* audio = device.system<AudioSystem>();
  if (!audio) audio = &device.addSystem<AudioSystem>(device, std::move(config));
  registerGeneratedSounds(audio->clips());
  return *audio;
}

void registerGeneratedSounds(AudioClipRegistry& registry) {
  for (const Entry& e : kSounds) {
    std::string name = e.name;
    // The lambda holds its own copy of the name, as it may be called after this loop has ended. No
    // samples are computed here; that work happens when the generator is called.
    registry.addGenerator(name, [name] { return generateSound(name); });
  }
}

}  // namespace sf::sounds

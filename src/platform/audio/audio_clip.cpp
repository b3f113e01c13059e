/*
 * Converts sound between WAV bytes and clips of interleaved 16-bit samples, and serves clips by
 * name from a cache. A lookup tries the cached clips, then a registered generator, then a WAV file
 * under the root folder; what it makes or loads is cached under the requested name. Loading reads
 * the file into memory and hands the bytes to the decoder, which checks the whole format before it
 * allocates samples. Failures come back as null with an error text, which the registry logs once
 * per name.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/log.h"

namespace sf {

namespace {

// Assembles the value byte by byte, low byte first, so it works at unaligned offsets and on a host
// of either byte order. The caller must have checked that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t readU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Scaling by 32767 keeps both ends in range: 1.0 gives 32767, -1.0 gives -32767 and 0.5 rounds to
// 16384. NaN has to be caught first, since the clamp would let it through to lround.
std::int16_t toPcm16(float v) {
  if (!(v == v)) return 0;  // NaN
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}
bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Refuse absurd files instead of allocating for them: 10 minutes of 48 kHz stereo.
constexpr std::size_t kMaxFrames = 48000u * 600u;

}  // namespace

std::shared_ptr<AudioClip> AudioClip::fromFloats(std::string name, int sampleRate, std::span<const float> mono) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->channels = 1;
  clip->samples.reserve(mono.size());
  for (float v : mono) clip->samples.push_back(toPcm16(v));
  return clip;
}

std::shared_ptr<AudioClip> decodeWav(std::span<const std::uint8_t> bytes, std::string name, std::string* error) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  // The size stored at offset 4 is not consulted; the chunk walk is bounded by the real buffer
  // length instead.
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    fail(error, "not a RIFF/WAVE file");
    return nullptr;
  }
  bool haveFormat = false;
  std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* pcm = nullptr;
  std::size_t pcmSize = 0;

  std::size_t pos = 12;
  while (pos + 8 <= size) {
    const std::uint8_t* chunk = data + pos;
    const std::size_t chunkSize = readU32(chunk + 4);
    const std::size_t bodyStart = pos + 8;
    const std::size_t available = size - bodyStart;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The 16 bytes read below must lie inside the buffer, so a short or cut-off format chunk
      // ends the decode.
      if (chunkSize < 16 || chunkSize > available) {
        fail(error, "truncated format chunk");
        return nullptr;
      }
      const std::uint8_t* f = data + bodyStart;
      format = readU16(f);
      channels = readU16(f + 2);
      rate = readU32(f + 4);
      blockAlign = readU16(f + 12);
      bits = readU16(f + 14);
      // The extensible format keeps the real sample format in the first two bytes of its
      // sub-format field, 24 bytes into the chunk.
      if (format == kFormatExtensible && chunkSize >= 26) format = readU16(f + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // Some writers leave the size of a streamed data chunk unset; take what is there.
      pcm = data + bodyStart;
      pcmSize = std::min(chunkSize, available);
      // When the data comes before the format, the walk goes on to look for the format chunk.
      if (haveFormat) break;
    }
    if (chunkSize > available) break;
    // For example, a 5-byte chunk at 12 has its body at 20 and the next header at 26, not 25.
    pos = bodyStart + chunkSize + (chunkSize & 1u);  // chunks are padded to even sizes
  }

  if (!haveFormat) {
    fail(error, "no format chunk");
    return nullptr;
  }
  if (!pcm) {
    fail(error, "no data chunk");
    return nullptr;
  }
  if (channels < 1 || channels > 2) {
    fail(error, "only mono and stereo files are supported");
    return nullptr;
  }
  if (rate < 1000 || rate > 192000) {
    fail(error, "sample rate out of range");
    return nullptr;
  }
  const bool isFloat = format == kFormatFloat;
  if (!(format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) &&
      !(isFloat && bits == 32)) {
    fail(error, "unsupported sample format");
    return nullptr;
  }
  const std::size_t bytesPerSample = bits / 8u;
  // Since channels and bits are already known to be non-zero, this also guarantees that the
  // division below has a non-zero divisor.
  if (blockAlign != bytesPerSample * channels) {
    fail(error, "inconsistent block alignment");
    return nullptr;
  }
  // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
  const std::size_t frameCount = pcmSize / blockAlign;
  if (frameCount > kMaxFrames) {
    fail(error, "file too long");
    return nullptr;
  }

  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = static_cast<int>(rate);
  clip->channels = channels;
  clip->samples.resize(frameCount * channels);
  for (std::size_t i = 0; i < clip->samples.size(); ++i) {
    const std::uint8_t* s = pcm + i * bytesPerSample;
    std::int16_t v = 0;
    if (isFloat) {
      float f;
      std::memcpy(&f, s, 4);
      v = toPcm16(f);
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
      v = static_cast<std::int16_t>((static_cast<int>(s[0]) - 128) * 256);
    } else if (bits == 16) {
      v = static_cast<std::int16_t>(readU16(s));
    } else {
      // 24 and 32 bit: keep the top 16 bits.
      v = static_cast<std::int16_t>(readU16(s + bytesPerSample - 2));
    }
    clip->samples[i] = v;
  }
  return clip;
}

std::shared_ptr<AudioClip> loadWav(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file.string();
    return nullptr;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeWav(bytes, file.stem().string(), error);
}

// Writes a 44-byte header followed by the samples, always as 16-bit PCM.
std::vector<std::uint8_t> encodeWav(const AudioClip& clip) {
  const auto channels = static_cast<std::uint16_t>(std::clamp(clip.channels, 1, 2));
  const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header, hence 44 - 8 = 36: 100 samples take 200 bytes
  // and give 236 here.
  putU32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putU32(out, 16);
  putU16(out, kFormatPcm);
  putU16(out, channels);
  putU32(out, static_cast<std::uint32_t>(clip.sampleRate));
  putU32(out, static_cast<std::uint32_t>(clip.sampleRate) * channels * 2u);
  putU16(out, static_cast<std::uint16_t>(channels * 2));
  putU16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putU32(out, dataBytes);
  for (std::int16_t s : clip.samples) putU16(out, static_cast<std::uint16_t>(s));
  return out;
}

void AudioClipRegistry::add(std::shared_ptr<AudioClip> clip) {
  if (!clip) return;
  std::string key = clip->name;
  clips_[key] = std::move(clip);
}

void AudioClipRegistry::addGenerator(std::string name, std::function<std::shared_ptr<AudioClip>()> generate) {
  // Dropping the cached clip makes the next lookup run the new generator.
  clips_.erase(name);
  generators_[std::move(name)] = std::move(generate);
}

AudioClipRef AudioClipRegistry::clip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  if (auto g = generators_.find(name); g != generators_.end()) {
    // An empty function counts as a failed generator. A failure returns without trying the sound
    // file, and is not cached, so the next lookup runs the generator again.
    std::shared_ptr<AudioClip> made = g->second ? g->second() : nullptr;
    if (made) {
      made->name = name;
      clips_[name] = made;
      return made;
    }
    if (!reportedMissing_[name]) log_.error("sound \"" + name + "\" could not be generated");
    reportedMissing_[name] = true;
    return nullptr;
  }
  if (!root_.empty()) {
    const auto file = root_ / "sounds" / (name + ".wav");
    std::error_code ec;
    // The error_code overload does not throw; a failed check falls through to the "not found"
    // warning.
    if (std::filesystem::exists(file, ec)) {
      std::string error;
      if (auto loaded = loadWav(file, &error)) {
        // loadWav names the clip after the file stem, so "ui/click" would be left as "click"; the
        // full key is restored here.
        loaded->name = name;
        clips_[name] = loaded;
        return loaded;
      }
      if (!reportedMissing_[name]) log_.error("sound \"" + name + "\" does not decode: " + error);
      reportedMissing_[name] = true;
      return nullptr;
    }
  }
  if (!reportedMissing_[name]) log_.warning("sound \"" + name + "\" not found");
  reportedMissing_[name] = true;
  return nullptr;
}

// Does not look on disk: a sound that exists only as a file is reported once clip() has loaded it.
// names() follows the same rule.
bool AudioClipRegistry::has(const std::string& name) const {
  return clips_.contains(name) || generators_.contains(name);
}

std::vector<std::string> AudioClipRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [n, c] : clips_) out.push_back(n);
  for (const auto& [n, g] : generators_)
    if (!clips_.contains(n)) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace sf

#pragma once
// Sound clips: decoded 16-bit PCM in memory, mono or stereo, shared between sources.
// Clips are immutable once made; sources and backends hold them through AudioClipRef.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sf {

class Log;

struct AudioClip {
  std::string name;
  int sampleRate = 22050;              // frames per second, 1000..192000
  int channels = 1;                    // 1 or 2; only mono clips are placed in 3D
  std::vector<std::int16_t> samples;   // interleaved frames

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  // Seconds.
  float length() const {
    return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0.0f;
  }

  // A mono clip from float samples in -1..1 (values outside are clipped).
  static std::shared_ptr<AudioClip> fromFloats(std::string name, int sampleRate, std::span<const float> mono);
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

// RIFF/WAVE with PCM 8, 16, 24 or 32 bit or IEEE float 32 bit, in 1 or 2 channels (more
// channels are rejected). nullptr and an error text on anything malformed; never reads
// outside the buffer.
std::shared_ptr<AudioClip> decodeWav(std::span<const std::uint8_t> bytes, std::string name, std::string* error);
std::shared_ptr<AudioClip> loadWav(const std::filesystem::path& file, std::string* error);
// 16-bit PCM RIFF/WAVE.
std::vector<std::uint8_t> encodeWav(const AudioClip& clip);

// Clips by name, per device: registered clips, generators that run on first request, and
// WAV files found on demand under "<root>/sounds/<name>.wav".
class AudioClipRegistry {
 public:
  AudioClipRegistry(Log& log, std::filesystem::path root) : log_(log), root_(std::move(root)) {}

  // Replaces a clip of the same name.
  void add(std::shared_ptr<AudioClip> clip);
  // The generator's clip takes the registered name, whatever it called itself.
  void addGenerator(std::string name, std::function<std::shared_ptr<AudioClip>()> generate);
  // nullptr when nothing has that name or its file does not decode (logged once per name).
  AudioClipRef clip(const std::string& name);
  bool has(const std::string& name) const;
  // Registered and generator names, sorted (files on disk are not listed).
  std::vector<std::string> names() const;

 private:
  Log& log_;
  std::filesystem::path root_;
  std::map<std::string, AudioClipRef, std::less<>> clips_;
  std::map<std::string, std::function<std::shared_ptr<AudioClip>()>, std::less<>> generators_;
  std::map<std::string, bool, std::less<>> reportedMissing_;
};

}  // namespace sf

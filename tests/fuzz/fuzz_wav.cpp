// libFuzzer target over the WAV decoder: a clip or an error, never a read outside the buffer;
// a decoded clip encodes and decodes again to the same samples.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/audio/audio_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto clip = sf::decodeWav(std::span<const std::uint8_t>(data, size), "fuzz", &error);
  if (!clip) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (clip->channels < 1 || clip->channels > 2 || clip->samples.size() % static_cast<std::size_t>(clip->channels) != 0)
    std::abort();
  auto bytes = sf::encodeWav(*clip);
  auto again = sf::decodeWav(bytes, "again", &error);
  if (!again || again->samples != clip->samples || again->channels != clip->channels ||
      again->sampleRate != clip->sampleRate)
    std::abort();
  return 0;
}

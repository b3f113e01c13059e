/*
 * Tests decoding and encoding of WAV data and the registry that hands out clips by name. The wav
 * helper assembles files byte by byte in memory, so both valid and malformed headers can be fed to
 * decodeWav without fixtures on disk. The registry test writes real files to a temporary folder,
 * because there the lookup by file name is part of what is checked.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/core/log.h"

namespace sf {
namespace {

// Builds a complete file around the given sample bytes. The default dataSizeField means the true
// size of data; another value is written as it stands, which lets a test claim more bytes than
// follow.
std::vector<std::uint8_t> wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                              const std::vector<std::uint8_t>& data, std::uint32_t dataSizeField = 0xFFFFFFFFu) {
  std::vector<std::uint8_t> out;
  auto u32 = [&](std::uint32_t v) {
    // Lowest byte first, as RIFF requires, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  u32(36 + static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  // An unknown chunk first, with an odd size, to exercise chunk skipping and padding.
  out.insert(out.end(), {'L', 'I', 'S', 'T'});
  // The size says 3 but four bytes follow: the last is padding that the size leaves out. A reader
  // that advances by 3 would look for the next chunk one byte early.
  u32(3);
  out.insert(out.end(), {1, 2, 3, 0});
  out.insert(out.end(), {'f', 'm', 't', ' '});
  u32(16);
  u16(format);
  u16(channels);
  u32(rate);
  u32(rate * channels * bits / 8);
  u16(static_cast<std::uint16_t>(channels * bits / 8));
  u16(bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataSizeField == 0xFFFFFFFFu ? static_cast<std::uint32_t>(data.size()) : dataSizeField);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(Wav, DecodesEverySupportedSampleFormat) {
  struct Case {
    std::uint16_t format, channels, bits;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> expected;
  };
  float half = 0.5f, minusOne = -1.0f;
  std::vector<std::uint8_t> floats(8);
  std::memcpy(floats.data(), &half, 4);
  std::memcpy(floats.data() + 4, &minusOne, 4);
  // Every format comes out as 16-bit samples. Eight-bit data is unsigned around 128, so 255 gives
  // 127 * 256 and 0 gives -32768. The 24-bit and 32-bit integers keep their top two bytes, so the
  // 0xaa is dropped. Floats scale by 32767: 0.5 gives 16383.5, rounded to 16384, and -1 gives
  // -32767.
  const Case cases[] = {
      {1, 1, 8, {128, 255, 0}, {0, 127 * 256, -32768}},
      {1, 1, 16, {0x34, 0x12, 0xff, 0xff}, {0x1234, -1}},
      {1, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0}, {1, 2, 3, 4}},
      {1, 1, 24, {0xaa, 0x34, 0x12}, {0x1234}},
      {1, 1, 32, {0xaa, 0xbb, 0x00, 0x80}, {-32768}},
      {3, 1, 32, floats, {16384, -32767}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto clip = decodeWav(wav(c.format, c.channels, 22050, c.bits, c.data), "x", &error);
    ASSERT_TRUE(clip) << error << " bits " << c.bits;
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_EQ(clip->samples, c.expected) << "bits " << c.bits;
  }
}

TEST(Wav, RejectsMalformedFilesWithAReason) {
  const std::vector<std::uint8_t> pcm = {0, 0, 1, 0};
  auto good = wav(1, 1, 22050, 16, pcm);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not riff", std::vector<std::uint8_t>(good.begin() + 4, good.end())},
      {"three channels", wav(1, 3, 22050, 16, pcm)},
      {"12-bit", wav(1, 1, 22050, 12, pcm)},
      {"a-law", wav(6, 1, 22050, 8, pcm)},
      {"rate zero", wav(1, 1, 0, 16, pcm)},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)},
  };
  // Format chunk cut short.
  auto cut = good;
  // Keeps the 12-byte RIFF header, the 12-byte padded LIST chunk, the 8-byte fmt header and 10 of
  // its 16 bytes, so the bit depth is never reached.
  cut.resize(12 + 12 + 8 + 10);
  cases.push_back({"truncated format", cut});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(decodeWav(c.bytes, "x", &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A data chunk claiming more than the file holds keeps what is there.
  std::string error;
  auto clip = decodeWav(wav(1, 1, 22050, 16, pcm, 1000000), "x", &error);
  ASSERT_TRUE(clip) << error;
  // The header claims 1000000 bytes but only four are there: two mono frames of 16 bits.
  EXPECT_EQ(clip->frames(), 2u);
}

TEST(Wav, EncodeRoundTrips) {
  AudioClip clip;
  clip.name = "rt";
  clip.sampleRate = 44100;
  clip.channels = 2;
  // Six values in two channels make three frames, hence the length of 3 / 44100 s below. Both
  // 16-bit extremes must come back unchanged.
  clip.samples = {0, 1, -1, 32767, -32768, 1234};
  std::string error;
  auto back = decodeWav(encodeWav(clip), "rt", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->samples, clip.samples);
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->sampleRate, 44100);
  EXPECT_NEAR(back->length(), 3.0f / 44100.0f, 1e-7f);
}

TEST(ClipRegistry, GeneratesOnceLoadsFilesAndReportsMissingOnce) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() / ("sitefall_audio_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "sounds");
  {
    AudioClip c;
    c.samples = {1, 2, 3};
    auto bytes = encodeWav(c);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the registry looks for it.
    std::ofstream(root / "sounds" / "disk.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(root / "sounds" / "broken.wav") << "not a wav";
  }
  Log log;
  AudioClipRegistry reg(log, root);
  int runs = 0;
  reg.addGenerator("gen", [&] {
    ++runs;
    const float s[] = {0.1f, -0.1f};
    return AudioClip::fromFloats("whatever", 22050, s);
  });
  auto a = reg.clip("gen");
  auto b = reg.clip("gen");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(runs, 1);
  // The registered name replaces the "whatever" that the generator gave its clip.
  EXPECT_EQ(a->name, "gen");

  auto disk = reg.clip("disk");
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->samples.size(), 3u);

  EXPECT_EQ(reg.clip("broken"), nullptr);
  EXPECT_EQ(reg.clip("nothing"), nullptr);
  EXPECT_EQ(reg.clip("nothing"), nullptr);
  EXPECT_EQ(log.lines().size(), 2u);  // one line per bad name, not per request
  EXPECT_TRUE(log.containsSubstring("\"broken\" does not decode"));
  // Only names that produced a clip are listed; broken.wav is on disk and still left out.
  EXPECT_EQ(reg.names(), (std::vector<std::string>{"disk", "gen"}));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace sf

/*
 * Makes and compares seat tokens, and logs sent packets under running frame numbers so that the
 * part a peer has missed can be sent again. A frame is a 3-byte header, whose last two bytes hold
 * the payload length, low byte first, and then the payload. Packets join the log at the back and
 * leave it whole from the front; a replay works only while the log reaches from the first missing
 * frame to the last one counted.
 */
#include "service/held_seat.h"

#include "service/protocol.h"

namespace sf::service {

// One 32-bit draw yields eight digits, lowest four bits first; the inner size check cuts the last
// draw short at the exact length.
std::string newSeatToken(std::random_device& entropy) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(kSeatTokenBytes);
  while (token.size() < kSeatTokenBytes) {
    std::uint32_t bits = entropy();
    for (int i = 0; i < 8 && token.size() < kSeatTokenBytes; ++i, bits >>= 4) token.push_back(kHex[bits & 0xF]);
  }
  return token;
}

bool sameToken(const std::string& a, const std::string& b) {
  // An empty token matches nothing, not even another empty one.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::uint32_t countFrames(std::span<const std::uint8_t> packet) {
  std::uint32_t n = 0;
  std::size_t pos = 0;
  while (pos + 3 <= packet.size()) {
    const std::size_t len = static_cast<std::size_t>(packet[pos + 1]) | (static_cast<std::size_t>(packet[pos + 2]) << 8);
    // A length running past the end stops the count: a 2-byte payload frame followed by a header
    // claiming 5 bytes with 1 present counts as 1.
    if (pos + 3 + len > packet.size()) break;
    pos += 3 + len;
    ++n;
  }
  return n;
}

std::uint32_t SentFrames::record(std::span<const std::uint8_t> packet, double now, bool keep) {
  const std::uint32_t frames = countFrames(packet);
  if (frames == 0) return 0;
  if (keep) {
    // The number is taken before count_ moves on, so after 3 frames this packet starts at 4.
    packets_.push_back(Packet{count_ + 1, frames, now, {packet.begin(), packet.end()}});
    bytes_ += packet.size();
  }
  count_ += frames;
  return frames;
}

void SentFrames::trim(double now, double window, std::size_t maxBytes) {
  while (!packets_.empty() && (packets_.front().at < now - window || bytes_ > maxBytes)) {
    bytes_ -= packets_.front().data.size();
    packets_.pop_front();
  }
}

bool SentFrames::framesAfter(std::uint32_t received, std::vector<std::uint8_t>& out) const {
  if (received > count_) return false;
  // Nothing is missing, which is success with nothing appended.
  if (received == count_) return true;
  // The first frame wanted must be kept, and every one after it (packets are kept in order,
  // without gaps, because only the oldest are ever forgotten).
  if (packets_.empty() || packets_.front().first > received + 1) return false;
  // Frames counted without being kept leave the log short of count_, so the request fails.
  if (packets_.back().first + packets_.back().frames - 1 != count_) return false;
  for (const Packet& p : packets_) {
    if (p.first + p.frames - 1 <= received) continue;
    // Skips frames inside the packet that already arrived: with frames 4 to 6 and received 5, two
    // are stepped over and the copy starts at 6.
    std::size_t pos = 0;
    for (std::uint32_t n = p.first; n <= received; ++n)
      pos += 3 + (static_cast<std::size_t>(p.data[pos + 1]) | (static_cast<std::size_t>(p.data[pos + 2]) << 8));
    out.insert(out.end(), p.data.begin() + static_cast<std::ptrdiff_t>(pos), p.data.end());
  }
  return true;
}

}  // namespace sf::service

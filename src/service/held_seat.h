#pragma once
// What lets a player whose connection dropped take his seat back (docs/protocol.md, "Held
// seats"): the seat token, and the record of reliable frames sent on one connection.
//
// Both ends number the reliable frames of a connection from 1 (the first frame sent on it) and
// keep what they sent lately. A rejoin names how many frames of the lost connection arrived, so
// the other end sends the rest again on the new connection and no reliable message is lost or
// doubled by the change of connection.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace sf::service {

// 128 bits from the system's entropy source, in lower-case hexadecimal (kSeatTokenBytes chars).
std::string newSeatToken(std::random_device& entropy);
// Compares in time independent of where the strings differ.
bool sameToken(const std::string& a, const std::string& b);

class SentFrames {
 public:
  // Counts the frames of a packet just sent (or, for a held seat, kept instead of sent) and
  // keeps a copy when `keep` is set. Returns the number of frames in the packet.
  std::uint32_t record(std::span<const std::uint8_t> packet, double now, bool keep);
  // Forgets what was sent before `now - window` and, beyond `maxBytes`, the oldest packets.
  void trim(double now, double window, std::size_t maxBytes);
  void clear() { packets_.clear(); bytes_ = 0; }

  // Frames counted so far on this connection.
  std::uint32_t count() const { return count_; }
  std::size_t bytes() const { return bytes_; }
  // Appends to `out` the frames after the first `received` ones, whole; false (out unchanged)
  // when they are no longer all kept, or `received` is more than was sent.
  bool framesAfter(std::uint32_t received, std::vector<std::uint8_t>& out) const;

 private:
  struct Packet {
    std::uint32_t first = 0;  // number of its first frame
    std::uint32_t frames = 0;
    double at = 0;
    std::vector<std::uint8_t> data;
  };
  std::deque<Packet> packets_;
  std::size_t bytes_ = 0;
  std::uint32_t count_ = 0;
};

// Frames in a packet (by their headers; a broken tail counts as nothing).
std::uint32_t countFrames(std::span<const std::uint8_t> packet);

}  // namespace sf::service

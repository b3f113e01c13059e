// libFuzzer target over every decoder of outside input: packets as a client would send them
// (decoded by the server) and as the server would send them (decoded by the client library),
// and the whole server handling such a packet from a client in a room.
//
// Input: one selector byte (bit 0: the channel of the packet), then the packet.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "service/codec.h"
#include "service/memory_transport.h"
#include "service/server.h"

using namespace sf::service;

namespace {

// Decoding is canonical: a message that decodes must encode back to the very same bytes.
template <class Msg, class Decode>
void decodeAll(std::span<const std::uint8_t> packet, std::size_t limit, Decode decode) {
  FrameReader frames(packet, limit);
  Frame f;
  while (frames.next(f)) {
    Msg m;
    if (decode(f, m) != DecodeError::None) continue;
    std::vector<std::uint8_t> again;
    if (!encode(m, again)) std::abort();
    if (again.size() != f.body.size() + 3 || !std::equal(f.body.begin(), f.body.end(), again.begin() + 3)) std::abort();
  }
}

// A room with two clients, kept across inputs (a fuzz target may keep state) and rebuilt
// when an input got the fuzzing client disconnected.
struct Fixture {
  MemoryNetwork net{1};
  std::unique_ptr<ServerTransport> st = net.listen("s");
  Server server{*st, config(), [this] { return net.now(); }};
  std::unique_ptr<ClientTransport> a = net.client("s"), b = net.client("s");
  bool lost = false;

  static ServerConfig config() {
    ServerConfig cfg;
    cfg.roomListInterval = 0;
    cfg.messagesPerSecond = 1e9;
    cfg.messageBurst = 1e9;
    return cfg;
  }
  Fixture() {
    a->connect();
    b->connect();
    run();
    RoomOptionsWire o;
    o.maxPlayers = 4;
    for (auto* t : {a.get(), b.get()}) {
      say(*t, Hello{kProtocolVersion, "v", "n"});
      say(*t, JoinOrCreate{"r", o});
    }
    run();
    say(*b, Instantiate{2001, "P", {}, {}, 0});
    run();
  }
  static void say(ClientTransport& t, const ClientMessage& m) {
    std::vector<std::uint8_t> buf;
    encode(m, buf);
    t.send(Channel::Reliable, buf);
  }
  void run() {
    net.advance(0.01);
    server.step();
    TransportEvent ev;
    while (a->poll(ev)) {}
    while (b->poll(ev)) lost = lost || ev.type == TransportEvent::Type::Disconnected;
  }
};

void feedServer(std::span<const std::uint8_t> packet, Channel channel) {
  static std::unique_ptr<Fixture> fx;
  if (!fx || fx->lost) fx = std::make_unique<Fixture>();
  fx->b->send(channel, packet);
  fx->run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> packet(data + 1, size - 1);
  decodeAll<ClientMessage>(packet, kMaxClientMessageBytes, decodeClient);
  decodeAll<ServerMessage>(packet, kMaxServerMessageBytes, decodeServer);
  feedServer(packet, (data[0] & 1) ? Channel::Unreliable : Channel::Reliable);
  return 0;
}

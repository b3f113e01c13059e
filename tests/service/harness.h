#pragma once
// A server and raw protocol clients on the in-memory network, stepped on simulated time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/codec.h"
#include "service/memory_transport.h"
#include "service/server.h"
#include "shared/room_keys.h"

namespace sf::service::test {

class TestClient {
 public:
  TestClient(MemoryNetwork& net, std::string address, std::string from = {})
      : net_(net), transport_(net.client(address, from)) {}

  void connect() { transport_->connect(); }
  void send(const ClientMessage& m, Channel ch = Channel::Reliable) {
    std::vector<std::uint8_t> buf;
    ASSERT_TRUE(encode(m, buf)) << kindName(kindOf(m));
    transport_->send(ch, buf);
  }
  void sendRaw(std::vector<std::uint8_t> bytes, Channel ch = Channel::Reliable) {
    net_.injectFromClient(*transport_, ch, std::move(bytes));
  }
  void pump() {
    if (paused) return;
    TransportEvent ev;
    while (transport_->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) connected = true;
      if (ev.type == TransportEvent::Type::Disconnected) disconnected = true;
      if (ev.type != TransportEvent::Type::Received) continue;
      bytesReceived += ev.data.size();
      FrameReader fr(ev.data, kMaxServerMessageBytes);
      Frame f;
      while (fr.next(f)) {
        if (ev.channel == Channel::Reliable) ++reliableFrames;
        ServerMessage m;
        ASSERT_EQ(decodeServer(f, m), DecodeError::None) << "kind " << int(f.kind);
        if (std::holds_alternative<Welcome>(m)) welcomed = true;
        // The answers to the keep-alive pings are not the test's business.
        if (auto* p = std::get_if<Pong>(&m); p && p->seq >= kKeepAliveSeq) continue;
        inbox.push_back(std::move(m));
      }
      ASSERT_EQ(fr.error(), DecodeError::None);
    }
  }
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (auto& m : inbox)
      if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
    return out;
  }
  template <class T>
  const T* last() const {
    for (auto it = inbox.rbegin(); it != inbox.rend(); ++it)
      if (auto* t = std::get_if<T>(&*it)) return t;
    return nullptr;
  }
  template <class T>
  std::size_t count() const {
    return all<T>().size();
  }
  // Kinds received, in order, optionally only those of interest.
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (auto& m : inbox) out.push_back(kindOf(m));
    return out;
  }
  void clear() { inbox.clear(); }
  // Like the client library, a welcomed client pings once a second (so the server's silence
  // time-out sees it as present); a test of silence turns it off.
  void keepAlive(double now) {
    if (!autoPing || !welcomed || disconnected || now < nextPingAt_) return;
    nextPingAt_ = now + 1.0;
    send(Ping{kKeepAliveSeq + pingSeq_++, now});
  }
  static constexpr std::uint32_t kKeepAliveSeq = 0xFFFF0000u;
  ClientTransport& transport() { return *transport_; }

  std::vector<ServerMessage> inbox;
  bool connected = false;
  bool disconnected = false;
  bool paused = false;  // stops reading, as a peer that no longer drains its socket
  bool autoPing = true;
  bool welcomed = false;
  std::size_t bytesReceived = 0;
  std::uint32_t reliableFrames = 0;  // reliable frames received on this connection (what a Rejoin names)
  std::int32_t actor = 0;

 private:
  MemoryNetwork& net_;
  std::unique_ptr<ClientTransport> transport_;
  double nextPingAt_ = 0;
  std::uint32_t pingSeq_ = 0;
};

inline RoomOptionsWire defaultOptions(int maxPlayers = 8) {
  RoomOptionsWire o;
  o.maxPlayers = static_cast<std::uint8_t>(maxPlayers);
  o.initialProps = {{"MapName", std::string("Dust")}, {"GameMode", std::string("NORMAL")},
                    {"SpecMode", std::string("CLOSE")}, {"RoundDuration", 240.0f}};
  o.lobbyKeys = {"MapName", "GameMode", "SpecMode", "RoundDuration", "KillLimit"};
  return o;
}

// A configuration with the game's property rules, which the server tests exercise.
inline ServerConfig withGameRules(ServerConfig config) {
  config.properties = sitefall::props::servicePolicy();
  return config;
}

class World {
 public:
  explicit World(std::uint64_t seed = 1, LinkConditions link = {}, ServerConfig config = {})
      : net(seed, link), transport(net.listen("server")),
        server(*transport, withGameRules(std::move(config)), [this] { return net.now(); }) {}

  // A client; `from` is the address the server sees (empty: one of its own).
  TestClient& addClient(const std::string& from = {}) {
    clients.push_back(std::make_unique<TestClient>(net, "server", from));
    return *clients.back();
  }
  void step(double dt = 0.005) {
    net.advance(dt);
    server.step();
    for (auto& c : clients) {
      c->pump();
      c->keepAlive(net.now());
    }
  }
  void run(double seconds, double dt = 0.005) {
    for (double t = 0; t < seconds; t += dt) step(dt);
  }
  // Connects and says Hello; the client ends in the lobby.
  TestClient& lobbyClient(const std::string& nick, const std::string& version = "v2.7.7",
                          const std::string& from = {}) {
    TestClient& c = addClient(from);
    c.connect();
    run(0.05);
    c.send(Hello{kProtocolVersion, version, nick});
    run(0.05);
    return c;
  }
  TestClient& roomClient(const std::string& nick, const std::string& room = "Room1", int maxPlayers = 8,
                         const std::string& version = "v2.7.7") {
    TestClient& c = lobbyClient(nick, version);
    c.send(JoinOrCreate{room, defaultOptions(maxPlayers)});
    run(0.05);
    if (auto* j = c.last<Joined>()) c.actor = j->actor;
    return c;
  }

  MemoryNetwork net;
  std::unique_ptr<ServerTransport> transport;
  Server server;
  std::vector<std::unique_ptr<TestClient>> clients;
};

}  // namespace sf::service::test

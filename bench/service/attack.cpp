// Hostile clients against a running sitefall-server, to run beside sitefall-loadgen's honest
// rooms (bench/service/abuse.sh). Each mode is one of the holes the service closes:
//
//   service_attack HOST:PORT MODE SECONDS [CLIENTS] [FROM]     (FROM: local address, e.g. 127.0.0.2)
//     connections  open and hold CLIENTS connections (default 4000)
//     flood        CLIENTS members of one room send 390 calls a second of 3.9 kB each
//     stall        CLIENTS members of busy rooms stop reading their sockets after joining
//     churn        CLIENTS connections join and leave one room as fast as they can
//     versions     connect, say Hello with a new game version, leave; again and again
//     lobby        CLIENTS rooms with large lobby-visible keys, their masters rewriting them
//
// Prints what it did and how the server answered (refusals, throttles) as one JSON line.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/codec.h"
#include "service/enet_transport.h"

using namespace sf::service;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Bot {
  std::unique_ptr<ClientTransport> t;
  bool connected = false, welcomed = false, joined = false, gone = false, reading = true;
  std::int32_t actor = 0;
  std::vector<std::uint8_t> out;
};

struct Tally {
  long sent = 0, refused = 0, throttled = 0, joinFailed = 0, joined = 0, welcomed = 0, disconnected = 0;
};

void send(Bot& b, const ClientMessage& m) { encode(m, b.out); }

void flush(Bot& b) {
  if (!b.out.empty() && b.t) {
    b.t->send(Channel::Reliable, b.out);
    b.out.clear();
  }
  if (b.t) b.t->flush();
}

void pump(Bot& b, Tally& tally) {
  if (!b.t || !b.reading) return;
  TransportEvent ev;
  while (b.t->poll(ev)) {
    if (ev.type == TransportEvent::Type::Connected) b.connected = true;
    if (ev.type == TransportEvent::Type::Disconnected) {
      if (!b.gone) ++tally.disconnected;
      b.gone = true;
      return;
    }
    if (ev.type != TransportEvent::Type::Received) continue;
    FrameReader fr(ev.data, kMaxServerMessageBytes);
    Frame f;
    while (fr.next(f)) {
      ServerMessage m;
      if (decodeServer(f, m) != DecodeError::None) continue;
      if (std::holds_alternative<Welcome>(m)) {
        b.welcomed = true;
        ++tally.welcomed;
      } else if (auto* j = std::get_if<Joined>(&m)) {
        b.joined = true;
        b.actor = j->actor;
        ++tally.joined;
      } else if (std::holds_alternative<Refused>(m)) {
        ++tally.refused;
      } else if (std::holds_alternative<Throttled>(m)) {
        ++tally.throttled;
      } else if (std::holds_alternative<JoinFailed>(m) || std::holds_alternative<CreateFailed>(m)) {
        ++tally.joinFailed;
      }
    }
  }
}

RoomOptionsWire roomOptions(bool bigLobbyKey) {
  RoomOptionsWire o;
  o.maxPlayers = 14;
  o.initialProps = {{"MapName", std::string("Dockside")}, {"GameMode", std::string("TDM")}};
  o.lobbyKeys = {"MapName", "GameMode"};
  if (bigLobbyKey) {
    o.initialProps.emplace_back("Banner", std::string(180, 'A'));
    o.lobbyKeys.push_back("Banner");
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: service_attack HOST:PORT connections|flood|stall|churn|versions|lobby SECONDS [CLIENTS]\n");
    return 2;
  }
  std::string hp = argv[1];
  auto colon = hp.rfind(':');
  EnetClientOptions eo;
  eo.host = hp.substr(0, colon);
  eo.port = static_cast<std::uint16_t>(std::atoi(hp.c_str() + colon + 1));
  const std::string mode = argv[2];
  const double seconds = std::atof(argv[3]);
  const int defaults = mode == "connections" ? 4000 : mode == "lobby" ? 600 : mode == "stall" ? 40 : 4;
  const int n = argc > 4 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : defaults;
  const std::string from = argc > 5 ? argv[5] : "";
  Tally tally;
  std::vector<Bot> bots(static_cast<std::size_t>(mode == "versions" ? 1 : n));
  const double end = now() + seconds;
  long version = 0;

  auto start = [&](Bot& b) {
    b = Bot{};
    b.t = createEnetClient(eo, from);
    b.t->connect();
  };
  for (auto& b : bots) start(b);
  double nextTick = now();
  int tick = 0;
  while (now() < end) {
    for (std::size_t i = 0; i < bots.size(); ++i) {
      Bot& b = bots[i];
      pump(b, tally);
      if (b.gone) {
        if (mode == "versions" || mode == "churn") start(b);
        continue;
      }
      if (b.connected && !b.welcomed && b.out.empty() && tick % 20 == 0) {
        const std::string v = mode == "versions" ? "attack-" + std::to_string(version++) : "v2.7.7";
        send(b, Hello{kProtocolVersion, v, "x"});
      }
      if (mode == "versions" && b.welcomed) {
        b.t->disconnect();
        b.t->flush();
        start(b);
        continue;
      }
      if (!b.welcomed) {
        flush(b);
        continue;
      }
      if (mode == "flood" || mode == "stall" || mode == "lobby") {
        if (!b.joined && tick % 40 == 0) {
          std::string room = mode == "flood" ? "attack-flood" : mode == "stall" ? "attack-stall-" + std::to_string(i / 10)
                                                                              : "attack-lobby-" + std::to_string(i);
          send(b, JoinOrCreate{room, roomOptions(mode == "lobby")});
        }
        if (b.joined && mode == "flood") {
          // 390 calls a second, 3.9 kB each: inside the message budget, far past the byte budget.
          for (int k = 0; k < 2; ++k) {
            std::vector<Value> args(8, Value{std::string(480, 'f')});
            send(b, RpcCall{100, RpcTarget::Others, "Flood", args});
            ++tally.sent;
          }
        }
        if (b.joined && mode == "stall" && i % 10 == 0) {
          // One talker per room keeps the others' queues filling.
          send(b, RpcCall{100, RpcTarget::Others, "Talk", {std::string(300, 't')}});
          ++tally.sent;
        }
        if (b.joined && mode == "stall" && i % 10 != 0) b.reading = false;
        if (b.joined && mode == "lobby" && i == 0 && tick % 2 == 0) {
          send(b, SetRoomProps{{{"Banner", std::string(180, static_cast<char>('A' + tick % 26))}}});
          ++tally.sent;
        }
      } else if (mode == "churn") {
        send(b, b.joined ? ClientMessage{LeaveRoom{}} : ClientMessage{JoinOrCreate{"load-0", roomOptions(false)}});
        if (b.joined) b.joined = false;
        ++tally.sent;
      }
      if (b.reading) flush(b);
    }
    ++tick;
    nextTick += 0.005;  // 200 ticks a second
    double wait = nextTick - now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    else nextTick = now();
  }
  int held = 0;
  for (auto& b : bots) held += b.connected && !b.gone;
  std::printf("{\"mode\": \"%s\", \"clients\": %d, \"held\": %d, \"welcomed\": %ld, \"joined\": %ld, \"sent\": %ld, "
              "\"refused\": %ld, \"throttled\": %ld, \"join_failed\": %ld, \"disconnected\": %ld, \"versions\": %ld}\n",
              mode.c_str(), n, held, tally.welcomed, tally.joined, tally.sent, tally.refused, tally.throttled,
              tally.joinFailed, tally.disconnected, version);
  return 0;
}

// How much memory the room service holds when every client fills every budget it has: each
// client alone in its own room, the room's table and its own table at their byte budgets, and
// its quota of objects. Prints the resident-set growth per client.
//
//   service_memory_budget [CLIENTS]     (default 500; run a Release build)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "service/codec.h"
#include "service/memory_transport.h"
#include "service/server.h"

using namespace sf::service;

namespace {

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void say(ClientTransport& t, const ClientMessage& m) {
  std::vector<std::uint8_t> buf;
  if (encode(m, buf)) t.send(Channel::Reliable, buf);
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  ServerConfig cfg;
  cfg.connectBurst = 1e6;
  cfg.connectsPerSecond = 1e6;
  cfg.bytesPerSecond = 1e9;
  cfg.byteBurst = 1e9;
  cfg.messageBurst = 1e9;
  cfg.messagesPerSecond = 1e9;
  MemoryNetwork net(1);
  auto st = net.listen("s");
  Server server(*st, cfg, [&] { return net.now(); });
  std::vector<std::unique_ptr<ClientTransport>> ts;
  auto step = [&] {
    net.advance(0.01);
    server.step();
    TransportEvent ev;
    for (auto& t : ts)
      while (t->poll(ev)) {}
  };
  step();
  const double before = residentMiB();
  for (int i = 0; i < clients; ++i) {
    ts.push_back(net.client("s"));
    ClientTransport& t = *ts.back();
    t.connect();
    step();
    say(t, Hello{kProtocolVersion, "v", "client-" + std::to_string(i) + std::string(30, 'n')});
    RoomOptionsWire o;
    o.maxPlayers = 14;
    say(t, JoinOrCreate{"room-" + std::to_string(i), o});
    step();
    const std::int32_t actor = 1;
    // Tables filled up to their budgets, one key a write (the writes past a budget are refused).
    for (int k = 0; k < 64; ++k) {
      say(t, SetRoomProps{{{"room-key-" + std::to_string(k), std::string(500, 'x')}}});
      say(t, SetPlayerProps{actor, {{"own-key-" + std::to_string(k), std::string(200, 'y')}}});
    }
    for (int n = 1; n <= 999; ++n)
      say(t, Instantiate{actor * kViewIdsPerActor + n, "GrenadeExplosion", {1, 2, 3}, {0, 0, 0, 1}, 0});
    step();
  }
  for (int i = 0; i < 20; ++i) step();
  const double after = residentMiB();
  std::size_t objects = 0, roomBytes = 0, playerBytes = 0;
  for (int i = 0; i < clients; ++i)
    if (auto r = server.room("v", "room-" + std::to_string(i))) {
      objects += r->objects.size();
      roomBytes += r->props.size();
      playerBytes += r->players.empty() ? 0 : r->players[0].props.size();
    }
  std::fprintf(stderr, "room keys %zu, player keys %zu\n", roomBytes, playerBytes);
  for (std::size_t r = 0; r < server.stats().dropped.size(); ++r)
    if (server.stats().dropped[r]) std::fprintf(stderr, "dropped %s: %llu\n", dropReasonName(static_cast<DropReason>(r)),
                                                static_cast<unsigned long long>(server.stats().dropped[r]));
  std::printf("{\"clients\": %d, \"rooms\": %zu, \"objects\": %zu, \"resident_mib_before\": %.1f, "
              "\"resident_mib_after\": %.1f, \"kib_per_client\": %.1f}\n",
              clients, server.roomCount(), objects, before, after, (after - before) * 1024.0 / clients);
  return 0;
}

#pragma once
// Several nodes of the room service on the in-memory network and an in-memory directory,
// stepped on simulated time: each node a Cluster with its worker servers, each worker's server
// reachable at "NODE:PORT". Players follow redirects as the client library does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../service/harness.h"
#include "service/cluster/cluster.h"
#include "service/cluster/memory_directory.h"

namespace sf::service::test {

inline const std::string kSecret = "a shared secret of the test service";

struct Worker {
  std::string address;
  std::unique_ptr<ServerTransport> transport;
  std::unique_ptr<Server> server;
};

struct SimNode {
  std::string name;
  std::unique_ptr<Cluster> cluster;
  std::vector<Worker> workers;
  bool alive = true;  // a dead node neither steps nor publishes
};

// A client that follows redirects: on one, it connects to the address given, says Hello and
// joins with the ticket.
struct Player {
  std::string nick, version = "v2.7.7";
  std::vector<std::unique_ptr<TestClient>> connections;  // the last is the live one
  std::size_t redirectsSeen = 0;
  enum class Stage { Idle, Connecting, Hello } stage = Stage::Idle;
  Redirect pending;
  JoinOrCreate join;
  TestClient& now() { return *connections.back(); }
  std::vector<std::string> visited;  // addresses connected to, in order
};

class ClusterWorld {
 public:
  explicit ClusterWorld(std::uint64_t seed = 1) : net(seed) {}

  SimNode& addNode(const std::string& name, int workers, const std::string& secret = kSecret) {
    nodes.push_back(std::make_unique<SimNode>());
    build(*nodes.back(), name, workers, secret);
    return *nodes.back();
  }
  // The node's process ends and a new one starts under the same name: its servers and rooms
  // are gone, it registers again.
  SimNode& restartNode(const std::string& name) {
    for (auto& n : nodes)
      if (n->name == name) {
        const int workers = static_cast<int>(n->workers.size());
        n->workers.clear();
        n->cluster.reset();
        n->alive = true;
        build(*n, name, workers, kSecret);
        return *n;
      }
    ADD_FAILURE() << "no node " << name;
    return *nodes.front();
  }
  void build(SimNode& node, const std::string& name, int workers, const std::string& secret) {
    SimNode* n = &node;
    n->name = name;
    ClusterOptions o;
    o.node = name;
    o.secret = secret;
    o.recordTtl = recordTtl;
    o.claimTtl = 10;
    n->cluster = std::make_unique<Cluster>(directoryFor ? *directoryFor(name) : directory, o, [this] { return net.now(); }, [this] { return wall; });
    for (int i = 0; i < workers; ++i) {
      const auto port = static_cast<std::uint16_t>(1000 + i);
      n->cluster->addEndpoint(name, port);
      Worker w;
      w.address = name + ":" + std::to_string(port);
      w.transport = net.listen(w.address);
      ServerConfig c;
      c.roomListInterval = 0.1;
      w.server = std::make_unique<Server>(*w.transport, c, [this] { return net.now(); });
      w.server->setPlacement(&n->cluster->placement(static_cast<std::size_t>(i)));
      n->workers.push_back(std::move(w));
    }
    n->cluster->sync();
  }

  void step(double dt = 0.005) {
    net.advance(dt);
    stepServers();
    for (auto& p : players) pump(*p);
  }
  // One step of every live node at the network's time, and its publication when due.
  void stepServers() {
    for (auto& n : nodes) {
      if (!n->alive) continue;
      for (std::size_t i = 0; i < n->workers.size(); ++i) {
        Server& s = *n->workers[i].server;
        s.step();
        if (n->cluster->refresh(i)) s.remoteRoomsChanged();
        n->cluster->report(i, s.summary());
      }
    }
    if (net.now() >= nextSync_) {
      nextSync_ = net.now() + syncInterval;
      for (auto& n : nodes)
        if (n->alive) n->cluster->sync();
    }
  }
  void run(double seconds, double dt = 0.005) {
    for (double t = 0; t < seconds; t += dt) step(dt);
  }

  // A player in the lobby of the server at `address`.
  Player& lobbyPlayer(const std::string& nick, const std::string& address, const std::string& version = "v2.7.7") {
    auto p = std::make_unique<Player>();
    p->nick = nick;
    p->version = version;
    p->connections.push_back(std::make_unique<TestClient>(net, address));
    p->visited.push_back(address);
    p->now().connect();
    players.push_back(std::move(p));
    Player& pl = *players.back();
    run(0.05);
    pl.now().send(Hello{kProtocolVersion, version, nick});
    run(0.05);
    return pl;
  }
  void joinOrCreate(Player& p, const std::string& room, int maxPlayers = 8) {
    p.join = JoinOrCreate{room, defaultOptions(maxPlayers)};
    p.now().send(p.join);
  }
  // Joins (following any redirect) and runs until the player is in a room or refused.
  Player& roomPlayer(const std::string& nick, const std::string& room, const std::string& address, int maxPlayers = 8) {
    Player& p = lobbyPlayer(nick, address);
    joinOrCreate(p, room, maxPlayers);
    run(0.3);
    return p;
  }

  // "NODE/WORKER" of the server that holds the room, or "" when none does.
  std::string holder(const std::string& room, const std::string& version = "v2.7.7") const {
    std::string found;
    for (auto& n : nodes)
      for (std::size_t i = 0; i < n->workers.size(); ++i)
        if (n->workers[i].server->room(version, room)) {
          EXPECT_TRUE(found.empty()) << room << " is held twice";
          found = n->name + "/" + std::to_string(i);
        }
    return found;
  }
  Server& server(const std::string& node, std::size_t worker) {
    for (auto& n : nodes)
      if (n->name == node) return *n->workers.at(worker).server;
    ADD_FAILURE() << "no node " << node;
    return *nodes.front()->workers.front().server;
  }

  MemoryNetwork net;
  std::int64_t wall = 1'900'000'000;  // the service's Unix time, for tickets
  double recordTtl = 2;
  double syncInterval = 0.25;
  MemoryDirectory directory{[this] { return net.now(); }};
  // A directory of each node's own (a networked one); empty: every node shares `directory`.
  std::function<Directory*(const std::string& node)> directoryFor;
  std::vector<std::unique_ptr<SimNode>> nodes;
  std::vector<std::unique_ptr<Player>> players;
  bool followRedirects = true;

 private:
  void pump(Player& p) {
    for (auto& c : p.connections) {
      c->pump();
      c->keepAlive(net.now());
    }
    TestClient& c = p.now();
    const auto redirects = c.all<Redirect>();
    if (followRedirects && p.stage == Player::Stage::Idle && redirects.size() > p.redirectsSeen) {
      p.redirectsSeen = redirects.size();
      p.pending = redirects.back();
      const std::string address = p.pending.host + ":" + std::to_string(p.pending.port);
      c.transport().disconnect();  // as the client library does: the lobby connection is done
      p.connections.push_back(std::make_unique<TestClient>(net, address));
      p.redirectsSeen = 0;
      p.visited.push_back(address);
      p.now().connect();
      p.stage = Player::Stage::Connecting;
    } else if (p.stage == Player::Stage::Connecting && c.connected) {
      c.send(Hello{kProtocolVersion, p.version, p.nick});
      p.stage = Player::Stage::Hello;
    } else if (p.stage == Player::Stage::Hello && c.welcomed) {
      c.send(JoinWithTicket{p.pending.ticket, p.join});
      p.stage = Player::Stage::Idle;
    }
  }
  double nextSync_ = 0;
};

}  // namespace sf::service::test

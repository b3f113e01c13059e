// sitefall-server: the dedicated room service.
//
//   sitefall-server [--config FILE] [--bind ADDR] [--port N] [--metrics-port N] [--log-level LEVEL]
//                   [--workers N] [--redis HOST:PORT] [--node-id ID] [--public-host HOST]
//
// With one worker and no Redis address it serves alone on one thread. With --workers N it runs
// N servers on N threads, on ports PORT..PORT+N-1, as one lobby; with a Redis address it is one
// node of a service of several (docs/operations.md).
//
// The config file holds "key = value" lines ('#' starts a comment); flags override it.
// Logs go to stderr with a UTC timestamp and a level. Counters are served in Prometheus text
// format at http://METRICS_BIND:METRICS_PORT/metrics. SIGTERM or SIGINT stops it cleanly.

#include <fcntl.h>
#include <poll.h>
#include <cerrno>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/cluster/memory_directory.h"
#include "service/cluster/node.h"
#include "service/enet_transport.h"
#include "service/metrics.h"
#ifdef SITEFALL_HAVE_REDIS
#include "service/cluster/redis_directory.h"
#endif
#include "service/server.h"
#include "service/service_loop.h"
#include "shared/room_keys.h"

using namespace sf::service;

namespace {

// Builds the settings in layers (defaults, config file, command line) and hands them to one of two
// runners. main blocks the stop signals and opens a descriptor for them before it starts a thread.
// It then either serves on its own thread through a ServiceLoop or calls runNode, which starts a
// Node of workers and keeps the calling thread for signals, metrics and logging. Both runners turn
// MetricsEndpoint, stopSignalled and StatusLine on each wake-up, so a blocking call in them would
// hold up that thread. Exit code 2 marks bad usage or settings, 1 a failure while starting.
struct Settings {
  std::string bind = "0.0.0.0";
  int port = 5055;
  std::string metricsBind = "127.0.0.1";
  int metricsPort = 9105;  // 0 turns the endpoint off
  ServerLogLevel logLevel = ServerLogLevel::Info;
  int maxClients = 4000;
  // Least time between two steps: under load each step then drains a batch of datagrams,
  // which keeps ENet's per-step walk over its peers cheap. Adds at most this to the relay latency.
  double stepInterval = 0.0005;
  int peerTimeoutMs = 15000;  // ENet gives a peer up after this long without an acknowledgement
  int busyPollUs = 0;         // busy_poll: see EnetServerOptions::busyPollUs
  // Several servers as one service (docs/operations.md).
  int workers = 1;             // threads, each a server on its own port (port + i)
  std::string publicHost;      // this node's address as clients reach it (redirects)
  std::string redis;           // HOST:PORT of the directory; empty: no other nodes
  std::string redisPassword;
  int redisDatabase = 0;
  std::string redisPrefix = "sitefall";
  std::string nodeId;          // unique in the service; empty: HOST:PORT of this node
  std::string clusterSecret;   // signs redirect tickets; the same on every node
  // Both are seconds. runNode passes directoryInterval on unchanged when redis is set and caps it
  // at 0.25 when it is not.
  double directoryTtl = 5;
  double directoryInterval = 1;
  // The dedicated server batches what a recipient gets within a short window (batch_window):
  // with clients on their own timers a datagram per relayed update is what costs a core.
  ServerConfig server = [] {
    // A lambda fills the config, so a default Settings already carries the property policy and the
    // 2 ms window before apply changes single fields.
    ServerConfig c;
    c.properties = sitefall::props::servicePolicy();
    c.batchWindow = 0.002;
    return c;
  }();
};

const char* levelName(ServerLogLevel l) {
  switch (l) {
    case ServerLogLevel::Debug: return "DEBUG";
    case ServerLogLevel::Info: return "INFO";
    case ServerLogLevel::Warning: return "WARN";
    case ServerLogLevel::Error: return "ERROR";
  }
  return "?";
}

// Matches the exact lower-case spelling, which is not what levelName prints: "warn" and "warning"
// both give Warning, while "INFO" or an empty string gives nullopt.
std::optional<ServerLogLevel> parseLevel(const std::string& s) {
  if (s == "debug") return ServerLogLevel::Debug;
  if (s == "info") return ServerLogLevel::Info;
  if (s == "warning" || s == "warn") return ServerLogLevel::Warning;
  if (s == "error") return ServerLogLevel::Error;
  return std::nullopt;
}

// Drops a level below the threshold before any formatting. The comparison relies on the
// enumerators growing with severity.
void logLine(ServerLogLevel level, ServerLogLevel threshold, std::string_view text) {
  if (level < threshold) return;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The reentrant form is needed because runNode hands this log to a node with several threads,
  // and gmtime would share one static buffer between them.
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // The precision argument bounds the text because a string_view need not end in a zero byte. One
  // fprintf call for the whole line keeps lines from different threads from mixing.
  std::fprintf(stderr, "%s %s %.*s\n", stamp, levelName(level), static_cast<int>(text.size()), text.data());
}

// For " port \r" b is 1 and e is 4, so four characters from index 1 remain: "port". Counting \r as
// blank lets files with Windows line ends read the same. A blank string returns "" before e - b +
// 1 is computed from npos.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Accepts what strtod reads as long as it uses the whole string, so "1e3" is 1000 and "10x" fails.
// The negated range test also refuses NaN, for which both comparisons are false. On failure out
// keeps its old value.
bool parseNumber(const std::string& v, double lo, double hi, double& out) {
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || !(d >= lo && d <= hi)) return false;
  out = d;
  return true;
}

// Applies one setting; false with `error` for an unknown key or a bad value.
bool apply(Settings& s, const std::string& key, const std::string& value, std::string& error) {
  // number() leaves its result in d for the branch that called it and has already written error
  // when it fails. Fields are assigned after their check, so a refused value leaves the earlier
  // setting in place.
  double d = 0;
  auto number = [&](double lo, double hi) {
    if (parseNumber(value, lo, hi, d)) return true;
    error = "bad value for " + key + ": '" + value + "'";
    return false;
  };
  // Keys must match exactly. Numeric ranges include both ends, and integer settings drop the
  // fraction: 5055.9 for port gives 5055. Plain string settings are stored as they come, even
  // empty, which for redis, public_host and node_id means not set.
  if (key == "bind") {
    s.bind = value;
  } else if (key == "port") {
    if (!number(0, 65535)) return false;
    s.port = static_cast<int>(d);
  } else if (key == "metrics_bind") {
    s.metricsBind = value;
  } else if (key == "metrics_port") {
    if (!number(0, 65535)) return false;
    s.metricsPort = static_cast<int>(d);
  } else if (key == "log_level") {
    auto l = parseLevel(value);
    if (!l) {
      error = "bad log level '" + value + "' (debug, info, warning, error)";
      return false;
    }
    s.logLevel = *l;
  } else if (key == "max_clients") {
    if (!number(1, 4095)) return false;
    s.maxClients = static_cast<int>(d);
    // The transport takes its peer limit from s.maxClients and the server reads its own config, so
    // the key has to write both.
    s.server.maxClients = s.maxClients;
  } else if (key == "max_rooms") {
    if (!number(1, 1e6)) return false;
    s.server.maxRooms = static_cast<int>(d);
  } else if (key == "messages_per_second") {
    if (!number(1, 1e6)) return false;
    s.server.messagesPerSecond = d;
  } else if (key == "message_burst") {
    if (!number(1, 1e6)) return false;
    s.server.messageBurst = d;
  } else if (key == "malformed_limit") {
    if (!number(0, 1e6)) return false;
    s.server.malformedLimit = static_cast<int>(d);
  } else if (key == "hello_timeout") {
    if (!number(0.1, 3600)) return false;
    s.server.helloTimeout = d;
  } else if (key == "room_list_interval") {
    if (!number(0, 60)) return false;
    s.server.roomListInterval = d;
  } else if (key == "send_interval") {
    if (!number(0, 0.1)) return false;
    s.server.sendInterval = d;
  } else if (key == "batch_window") {
    if (!number(0, 0.05)) return false;
    s.server.batchWindow = d;
  } else if (key == "step_interval") {
    if (!number(0, 0.01)) return false;
    s.stepInterval = d;
  } else if (key == "max_objects_per_room") {
    if (!number(1, 100000)) return false;
    s.server.maxObjectsPerRoom = static_cast<std::size_t>(d);
  } else if (key == "max_objects_per_player") {
    if (!number(1, 999)) return false;
    s.server.maxObjectsPerPlayer = static_cast<std::size_t>(d);
  } else if (key == "peer_timeout") {
    if (!number(0.5, 600)) return false;
    // Given in seconds and stored in milliseconds: 2.5 becomes 2500.
    s.peerTimeoutMs = static_cast<int>(d * 1000);
  } else if (key == "busy_poll") {
    if (!number(0, 1000)) return false;
    s.busyPollUs = static_cast<int>(d);
  } else if (key == "silence_timeout") {
    if (!number(0, 600)) return false;
    s.server.silenceTimeout = d;
  } else if (key == "bytes_per_second") {
    if (!number(64, 1e9)) return false;
    s.server.bytesPerSecond = d;
  } else if (key == "byte_burst") {
    if (!number(4096, 1e9)) return false;
    s.server.byteBurst = d;
  } else if (key == "max_connections_per_address") {
    if (!number(1, 4095)) return false;
    s.server.maxConnectionsPerAddress = static_cast<int>(d);
  } else if (key == "connects_per_second") {
    if (!number(0.01, 1e6)) return false;
    s.server.connectsPerSecond = d;
  } else if (key == "connect_burst") {
    if (!number(1, 1e6)) return false;
    s.server.connectBurst = d;
  } else if (key == "cutoff_cooldown") {
    if (!number(0, 86400)) return false;
    s.server.cutoffCooldown = d;
  } else if (key == "rejoin_reserve") {
    if (!number(0, 4095)) return false;
    s.server.rejoinReserve = static_cast<int>(d);
  } else if (key == "rejoin_window") {
    if (!number(0, 86400)) return false;
    s.server.rejoinWindow = d;
  } else if (key == "max_room_prop_bytes") {
    if (!number(256, 32768)) return false;
    s.server.maxRoomPropBytes = static_cast<std::size_t>(d);
  } else if (key == "max_player_prop_bytes") {
    if (!number(256, 2048)) return false;
    s.server.maxPlayerPropBytes = static_cast<std::size_t>(d);
  } else if (key == "max_lobby_prop_bytes") {
    if (!number(0, 4096)) return false;
    s.server.maxLobbyPropBytes = static_cast<std::size_t>(d);
  } else if (key == "lobby_list_bytes") {
    if (!number(1024, 65000)) return false;
    s.server.lobbyListBytes = static_cast<std::size_t>(d);
  } else if (key == "max_lobbies") {
    if (!number(1, 10000)) return false;
    s.server.maxLobbies = static_cast<int>(d);
  } else if (key == "max_send_queue_bytes") {
    if (!number(65536, 1e9)) return false;
    s.server.maxSendQueueBytes = static_cast<std::size_t>(d);
  } else if (key == "max_total_send_queue_bytes") {
    if (!number(1 << 20, 1e11)) return false;
    s.server.maxTotalSendQueueBytes = static_cast<std::size_t>(d);
  } else if (key == "workers") {
    if (!number(1, 256)) return false;
    s.workers = static_cast<int>(d);
  } else if (key == "public_host") {
    s.publicHost = value;
  } else if (key == "redis") {
    s.redis = value;
  } else if (key == "redis_password") {
    s.redisPassword = value;
  } else if (key == "redis_database") {
    if (!number(0, 1000)) return false;
    s.redisDatabase = static_cast<int>(d);
  } else if (key == "redis_prefix") {
    // The prefix is checked here because runNode copies it into RedisOptions without another look.
    if (value.empty()) {
      error = "redis_prefix must not be empty";
      return false;
    }
    s.redisPrefix = value;
  } else if (key == "node_id") {
    s.nodeId = value;
  } else if (key == "cluster_secret") {
    s.clusterSecret = value;
  } else if (key == "directory_ttl") {
    if (!number(1, 600)) return false;
    s.directoryTtl = d;
  } else if (key == "directory_interval") {
    if (!number(0.05, 60)) return false;
    s.directoryInterval = d;
  } else if (key == "joins_per_second") {
    if (!number(0.01, 1000)) return false;
    s.server.joinsPerSecond = d;
  } else if (key == "join_burst") {
    if (!number(1, 1000)) return false;
    s.server.joinBurst = d;
  } else {
    error = "unknown setting '" + key + "'";
    return false;
  }
  return true;
}

// Stops at the first bad line, with the settings of earlier lines already applied, so a caller
// must not go on with s after false. A key given twice keeps its last value.
bool loadConfig(Settings& s, const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // The cut is made at the first '#' wherever it stands, so a value cannot contain that
    // character.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    // The first '=' splits the line and later ones stay in the value: "redis_prefix = a=b" sets
    // "a=b".
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      error = path + ":" + std::to_string(n) + ": expected key = value";
      return false;
    }
    if (!apply(s, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), error)) {
      error = path + ":" + std::to_string(n) + ": " + error;
      return false;
    }
  }
  return true;
}

// Goes to stderr for --help as well as for errors; the exit code is left to main.
void usage() {
  std::fprintf(stderr,
               "usage: sitefall-server [--config FILE] [--bind ADDR] [--port N] [--metrics-port N] "
               "[--log-level debug|info|warning|error] [--workers N] [--redis HOST:PORT] [--node-id ID] "
               "[--public-host HOST]\n");
}

// A tiny non-blocking HTTP endpoint: GET /metrics answers the counters, anything else 404.
// Nothing in it waits: requests and answers move as far as the sockets take them on each poll,
// so a slow scraper costs the room thread nothing.
class MetricsEndpoint {
 public:
  // Meant for one call before the first poll. After a failure fd_ may still hold a socket, which
  // the destructor closes.
  bool open(const std::string& bindAddr, int port, std::string& error) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets a restarted server take the port while connections of the previous process still linger
    // in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton takes a dotted IPv4 address, so a host name is refused here.
    if (::inet_pton(AF_INET, bindAddr.c_str(), &a.sin_addr) != 1) {
      error = "bad metrics bind address " + bindAddr;
      return false;
    }
    // A failed socket() is noticed here, and the short circuit then keeps bind and listen from
    // running on descriptor -1.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
      error = "cannot listen for metrics on " + bindAddr + ":" + std::to_string(port);
      return false;
    }
    return true;
  }
  ~MetricsEndpoint() {
    for (auto& c : conns_) ::close(c.fd);
    if (fd_ >= 0) ::close(fd_);
  }
  // Descriptors to wait on, with the events that would let the endpoint make progress.
  void descriptors(std::vector<pollfd>& out) const {
    if (fd_ < 0) return;
    out.push_back({fd_, POLLIN, 0});
    // An empty answer means the request is still being read; once there is an answer the
    // connection waits for room to write.
    for (auto& c : conns_) out.push_back({c.fd, static_cast<short>(c.answer.empty() ? POLLIN : POLLOUT), 0});
  }
  bool busy() const { return !conns_.empty(); }
  // Does one pass: accept what is waiting, then move each connection one step. render is called
  // when a metrics request is complete, on the calling thread, so its cost falls on that thread.
  // With the endpoint off, fd_ is -1 and the call returns at once.
  template <class Render>
  void poll(double now, Render&& render) {
    if (fd_ < 0) return;
    // Takes at most 8 new connections per pass and holds at most kMaxConns. Further clients wait
    // in the listen backlog until a slot is free.
    for (int i = 0; i < 8 && conns_.size() < kMaxConns; ++i) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) break;
      conns_.push_back({c, now, {}, {}, 0});
    }
    for (auto it = conns_.begin(); it != conns_.end();) {
      Conn& c = *it;
      bool done = false;
      if (c.answer.empty()) {
        char buf[1024];
        // One read of up to 1024 bytes per pass. With nothing to read it returns -1 and the
        // connection stays as it is; 0 means the peer has closed its side.
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) c.request.append(buf, static_cast<std::size_t>(n));
        if (n == 0) done = true;
        // A blank line ends the headers. A request that grows past 4096 bytes is answered without
        // it, which bounds the buffer at 4096 + 1024 bytes.
        if (c.request.find("\r\n\r\n") != std::string::npos || c.request.size() > 4096) {
          // Both tests look at the start of the request, so "/metrics?x" also matches. The space
          // after the slash in the second one limits it to the root path, which serves the
          // counters too.
          bool metrics = c.request.rfind("GET /metrics", 0) == 0 || c.request.rfind("GET / ", 0) == 0;
          std::string body = metrics ? render() : "not found\n";
          c.answer = std::string("HTTP/1.0 ") + (metrics ? "200 OK" : "404 Not Found") +
                     "\r\nContent-Type: text/plain; version=0.0.4\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
        }
      }
      // Not an else branch: an answer built just above gets its first send in the same pass. If
      // the socket takes 3000 of 5000 bytes, sent becomes 3000 and a later pass offers the other
      // 2000.
      if (!c.answer.empty()) {
        // Without MSG_NOSIGNAL, a client that has hung up would raise SIGPIPE, whose default
        // action ends the process.
        ssize_t n = ::send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c.sent += static_cast<std::size_t>(n);
        if (c.sent >= c.answer.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) done = true;
      }
      // The 2 seconds count from the accept, not from the last progress, so a client that trickles
      // bytes cannot hold one of the slots for longer.
      if (done || now - c.since > 2.0) {
        ::close(c.fd);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  static constexpr std::size_t kMaxConns = 16;
  struct Conn {
    int fd;
    double since;
    std::string request;
    std::string answer;
    std::size_t sent;
  };
  int fd_ = -1;
  std::vector<Conn> conns_;
};

// Opens the metrics endpoint when the settings ask for one; false (logged) when it cannot listen.
bool openMetrics(MetricsEndpoint& metrics, const Settings& s, const ServerLog& log) {
  // Port 0 counts as success. The endpoint then keeps fd_ at -1, and its descriptors and poll
  // calls do nothing.
  if (s.metricsPort == 0) return true;
  std::string error;
  if (!metrics.open(s.metricsBind, s.metricsPort, error)) {
    log(ServerLogLevel::Error, error);
    return false;
  }
  log(ServerLogLevel::Info, "metrics on http://" + s.metricsBind + ":" + std::to_string(s.metricsPort) + "/metrics");
  return true;
}

// True (and logged) when SIGTERM or SIGINT has arrived on the signal descriptor.
bool stopSignalled(int sigfd, const ServerLog& log) {
  // The descriptor is non-blocking, so with no signal pending the read fails and the answer is
  // false. A successful read consumes the signal, so it is reported once.
  signalfd_siginfo si;
  if (sigfd < 0 || ::read(sigfd, &si, sizeof si) != static_cast<ssize_t>(sizeof si)) return false;
  log(ServerLogLevel::Info,
      std::string("received ") + (si.ssi_signo == SIGTERM ? "SIGTERM" : "SIGINT") + ", shutting down");
  return true;
}

// The once-a-minute status line.
struct StatusLine {
  double next = 60;
  void maybeLog(double now, const ServerLog& log, std::size_t clients, std::size_t rooms, std::uint64_t dropped) {
    if (now < next) return;
    // Steps from the planned time, not from now, so delays do not add up: a line written at 60.2
    // is followed by one due at 120.
    next += 60;
    log(ServerLogLevel::Info, "clients " + std::to_string(clients) + ", rooms " + std::to_string(rooms) +
                                  ", dropped " + std::to_string(dropped));
  }
};

// Several servers on N threads as one node (and, with Redis, one node of several); the main
// thread keeps the signals and the metrics endpoint.
int runNode(const Settings& s, int sigfd, const ServerLog& log) {
  const auto start = std::chrono::steady_clock::now();
  // Seconds since this function began. The node, the in-memory directory and the metrics endpoint
  // share this clock, so their times can be compared.
  auto clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::string error;
  NodeOptions o;
  o.workers = s.workers;
  o.publicHost = s.publicHost;
  o.host.network.bindAddress = s.bind;
  o.host.network.port = static_cast<std::uint16_t>(s.port);
  o.host.network.maxPeers = s.maxClients;
  o.host.network.peerTimeoutMs = s.peerTimeoutMs;
  o.host.network.busyPollUs = s.busyPollUs;
  o.host.config = s.server;
  o.host.stepInterval = s.stepInterval;
  o.host.idleWaitMs = 250;
  o.host.clock = clock;
  o.host.log = log;
  o.host.logLevel = s.logLevel;
  o.cluster.recordTtl = s.directoryTtl;
  // With the default interval of 1 a lone node syncs at 0.25, and a configured 0.1 stays 0.1. With
  // redis the configured value is used as it is.
  o.syncInterval = s.redis.empty() ? std::min(s.directoryInterval, 0.25) : s.directoryInterval;
  // Host "play" with port 5055 gives "play:5055". Without a public host the bind address takes its
  // place, which is possible only without redis, since the checks below demand one.
  o.cluster.node = s.nodeId.empty() ? (s.publicHost.empty() ? s.bind : s.publicHost) + ":" + std::to_string(s.port)
                                    : s.nodeId;
  // Declared before node, which is started with a reference to it, so the directory is destroyed
  // after the node.
  std::unique_ptr<Directory> directory;
  if (s.redis.empty()) {
    // Alone: the workers' directory is in memory, the secret made up here.
    directory = std::make_unique<MemoryDirectory>(clock);
    o.cluster.secret = randomHex(32);
  } else {
#ifdef SITEFALL_HAVE_REDIS
    if (s.clusterSecret.size() < 16) {
      log(ServerLogLevel::Error, "with redis set, cluster_secret (16 characters or more, the same on every node) is needed");
      return 2;
    }
    if (s.publicHost.empty()) {
      log(ServerLogLevel::Error, "with redis set, public_host (this node's address as clients reach it) is needed");
      return 2;
    }
    o.cluster.secret = s.clusterSecret;
    RedisOptions r;
    // The last colon splits the address: "db:7000" gives host "db" and port 7000, and "db" alone
    // keeps the default 6379.
    const auto colon = s.redis.rfind(':');
    r.host = colon == std::string::npos ? s.redis : s.redis.substr(0, colon);
    double port = 6379;
    if (colon != std::string::npos && !parseNumber(s.redis.substr(colon + 1), 1, 65535, port)) {
      log(ServerLogLevel::Error, "bad redis address '" + s.redis + "' (HOST:PORT)");
      return 2;
    }
    r.port = static_cast<int>(port);
    r.password = s.redisPassword;
    r.database = s.redisDatabase;
    r.prefix = s.redisPrefix;
    auto redis = std::make_unique<RedisDirectory>(r);
    if (!redis->connect(&error)) {
      log(ServerLogLevel::Error, error);
      return 1;
    }
    directory = std::move(redis);
#else
    log(ServerLogLevel::Error, "this sitefall-server was built without Redis (libhiredis-dev)");
    return 2;
#endif
  }
  auto node = Node::start(o, *directory, &error);
  if (!node) {
    log(ServerLogLevel::Error, error);
    return 1;
  }
  MetricsEndpoint metrics;
  if (!openMetrics(metrics, s, log)) return 1;
  log(ServerLogLevel::Info, "node " + o.cluster.node + ": " + std::to_string(node->workers()) + " workers on " + s.bind +
                                ":" + std::to_string(node->port(0)) + ".." + std::to_string(node->port(node->workers() - 1)) +
                                (s.redis.empty() ? std::string() : ", directory at redis " + s.redis) + " (protocol " +
                                std::to_string(kProtocolVersion) + ")");
  // Runs on the main thread while the workers serve, once per metrics request. The totals are
  // fetched once for the common figures, and each worker's figures are then asked for one by one.
  auto render = [&] {
    HostFigures t = node->total();
    ProcessFigures p;
    p.cpuSeconds = processCpuSeconds();
    p.uptimeSeconds = clock();
    p.wireBytesIn = t.wireBytesIn;
    p.wireBytesOut = t.wireBytesOut;
    std::string out = renderPrometheus(t.stats, t.clients, t.rooms, t.lobbies, p);
    // Each worker's share, to see the placement at work.
    out += "# HELP sitefall_worker_clients Connected clients of one worker.\n# TYPE sitefall_worker_clients gauge\n";
    for (std::size_t i = 0; i < node->workers(); ++i)
      out += "sitefall_worker_clients{worker=\"" + std::to_string(i) + "\"} " + std::to_string(node->figures(i).clients) + "\n";
    out += "# HELP sitefall_worker_rooms Rooms of one worker.\n# TYPE sitefall_worker_rooms gauge\n";
    for (std::size_t i = 0; i < node->workers(); ++i)
      out += "sitefall_worker_rooms{worker=\"" + std::to_string(i) + "\"} " + std::to_string(node->figures(i).rooms) + "\n";
    out += "# HELP sitefall_directory_up Whether the last publication reached the directory.\n"
           "# TYPE sitefall_directory_up gauge\nsitefall_directory_up " +
           std::string(node->directoryReachable() ? "1" : "0") + "\n";
    return out;
  };
  bool running = true;
  // Starts as true and flips on a change, so an outage logs one warning and its end one info line
  // instead of a line per turn.
  bool reachable = true;
  StatusLine status;
  std::vector<pollfd> fds;
  while (running) {
    // Rebuilt on each turn because metrics connections come and go and switch between reading and
    // writing. The 200 ms limit on the wait keeps the checks below running when nothing arrives.
    fds.clear();
    if (sigfd >= 0) fds.push_back({sigfd, POLLIN, 0});
    metrics.descriptors(fds);
    ::poll(fds.data(), fds.size(), 200);
    metrics.poll(clock(), render);
    if (stopSignalled(sigfd, log)) running = false;
    if (node->directoryReachable() != reachable) {
      reachable = !reachable;
      log(reachable ? ServerLogLevel::Info : ServerLogLevel::Warning,
          reachable ? "directory reachable again" : "directory unreachable: serving this node's rooms alone");
    }
    // The same test is inside maybeLog; making it here first avoids summing up the workers on each
    // turn.
    if (clock() >= status.next) {
      HostFigures t = node->total();
      status.maybeLog(clock(), log, t.clients, t.rooms, t.stats.droppedTotal());
    }
  }
  node->stop();
  log(ServerLogLevel::Info, "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  // Flags are kept back until the config file has been read, so they win over it even when
  // --config comes last. The vector keeps their order, so the last of two equal flags counts.
  std::vector<std::pair<std::string, std::string>> overrides;
  std::string configPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    }
    static const std::map<std::string, std::string> flags = {
        {"--port", "port"}, {"--bind", "bind"}, {"--metrics-port", "metrics_port"}, {"--log-level", "log_level"},
        {"--metrics-bind", "metrics_bind"}, {"--workers", "workers"}, {"--redis", "redis"},
        {"--node-id", "node_id"}, {"--public-host", "public_host"}};
    // Apart from --help, options take a value, so one check covers them. A last argument without
    // one prints the usage, even if the option is unknown.
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    if (a == "--config") {
      configPath = argv[++i];
    } else if (auto f = flags.find(a); f != flags.end()) {
      overrides.emplace_back(f->second, argv[++i]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      usage();
      return 2;
    }
  }
  std::string error;
  if (!configPath.empty() && !loadConfig(s, configPath, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  for (auto& [k, v] : overrides)
    if (!apply(s, k, v, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }

  // Signals arrive through a descriptor, so no handler state is needed.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  // Must come before a thread is started, since new threads inherit the mask. A thread with these
  // signals unblocked could receive one and end the process by its default action, past the
  // descriptor.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  // Non-blocking, because stopSignalled reads it on each wake-up. If it cannot be created sigfd is
  // -1, which the code below treats as no signal source.
  int sigfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);

  const auto start = std::chrono::steady_clock::now();
  auto clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Holds s by reference, so s has to outlive whatever keeps a copy of the log; it is not changed
  // after this point.
  const ServerLog log = [&](ServerLogLevel l, std::string_view t) { logLine(l, s.logLevel, t); };
  if (s.workers > 1 || !s.redis.empty()) {
    const int rc = runNode(s, sigfd, log);
    if (sigfd >= 0) ::close(sigfd);
    return rc;
  }

  EnetServerOptions net;
  net.bindAddress = s.bind;
  net.port = static_cast<std::uint16_t>(s.port);
  net.maxPeers = s.maxClients;
  net.peerTimeoutMs = s.peerTimeoutMs;
  net.busyPollUs = s.busyPollUs;
  auto transport = createEnetServer(net, &error);
  if (!transport) {
    log(ServerLogLevel::Error, error);
    return 1;
  }
  MetricsEndpoint metrics;
  if (!openMetrics(metrics, s, log)) return 1;
  // The server works on the transport by reference. transport is declared earlier and is therefore
  // destroyed later.
  Server server(*transport, s.server, clock);
  server.setLog(log);
  server.setLogLevel(s.logLevel);
  log(ServerLogLevel::Info, "listening on " + s.bind + ":" + std::to_string(enetServerPort(*transport)) +
                                " (protocol " + std::to_string(kProtocolVersion) + ")");

  auto render = [&] {
    ProcessFigures p;
    p.cpuSeconds = processCpuSeconds();
    p.uptimeSeconds = clock();
    p.wireBytesIn = transport->wireBytesReceived();
    p.wireBytesOut = transport->wireBytesSent();
    return renderPrometheus(server, p);
  };

  // Sleeps until a datagram, a scrape or a signal arrives; with no clients nothing is due, so
  // an idle server wakes about once a second.
  ServiceLoop loop(server, *transport, {2, 1000, s.stepInterval});
  // Adds the signal and metrics descriptors to what the loop sleeps on, so a stop request or a
  // scrape wakes an idle server at once.
  loop.setDescriptors([&](std::vector<pollfd>& fds) {
    if (sigfd >= 0) fds.push_back({sigfd, POLLIN, 0});
    metrics.descriptors(fds);
  });
  std::atomic<bool> stopping{false};
  StatusLine status;
  // The callback runs inside the loop and sets the flag that run was given, which is how a signal
  // ends it. Control then passes to the shutdown below, with the transport still open.
  loop.run(stopping, [&] {
    metrics.poll(clock(), render);
    if (stopSignalled(sigfd, log)) stopping = true;
    status.maybeLog(clock(), log, server.clientCount(), server.roomCount(), server.stats().droppedTotal());
  });
  server.shutdown();
  // Let ENet deliver the goodbyes before the socket closes.
  loop.drain(0, 0.5);
  log(ServerLogLevel::Info, "stopped");
  if (sigfd >= 0) ::close(sigfd);
  return 0;
}

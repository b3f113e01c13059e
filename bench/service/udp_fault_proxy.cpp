// A UDP proxy that adds seeded faults between clients and a server: loss, latency, jitter
// (which reorders) and duplicates, the same in both directions. For soak runs over real sockets
// where the kernel has no netem.
//
//   udp_fault_proxy LISTEN_PORT SERVER_PORT SECONDS [--loss P] [--delay S] [--jitter S] [--dup P] [--seed N]
//
// Every client address gets its own socket towards the server, so the server sees one peer per
// client. Stops after SECONDS.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Datagram {
  double at;
  std::uint64_t order;
  int fd;
  sockaddr_in to;
  bool useTo;
  std::vector<char> data;
  bool operator>(const Datagram& o) const { return at != o.at ? at > o.at : order > o.order; }
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: udp_fault_proxy LISTEN_PORT SERVER_PORT SECONDS [--loss P] [--delay S] [--jitter S] [--dup P] [--seed N]\n");
    return 2;
  }
  const int listenPort = std::atoi(argv[1]), serverPort = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  double loss = 0, delay = 0, jitter = 0, dup = 0;
  unsigned seed = 1;
  for (int i = 4; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    double v = std::atof(argv[i + 1]);
    if (k == "--loss") loss = v;
    else if (k == "--delay") delay = v;
    else if (k == "--jitter") jitter = v;
    else if (k == "--dup") dup = v;
    else if (k == "--seed") seed = static_cast<unsigned>(v);
  }
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uni(0, 1);

  int front = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in la = loopback(listenPort);
  if (::bind(front, reinterpret_cast<sockaddr*>(&la), sizeof la) != 0) {
    std::perror("bind");
    return 1;
  }
  const sockaddr_in server = loopback(serverPort);
  std::map<std::uint64_t, int> upstream;    // client address -> socket towards the server
  std::map<int, sockaddr_in> clientOf;       // that socket -> the client address
  std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> due;
  std::uint64_t order = 0, lost = 0, duplicated = 0, forwarded = 0;

  auto schedule = [&](int fd, const sockaddr_in* to, const char* data, std::size_t n) {
    const int copies = uni(rng) < dup ? 2 : 1;
    duplicated += copies - 1;
    for (int c = 0; c < copies; ++c) {
      if (uni(rng) < loss) {
        ++lost;
        continue;
      }
      Datagram d{now() + delay + jitter * uni(rng), order++, fd, to ? *to : sockaddr_in{}, to != nullptr,
                 std::vector<char>(data, data + n)};
      due.push(std::move(d));
    }
  };

  const double end = now() + seconds;
  std::vector<pollfd> fds;
  char buf[65536];
  while (now() < end) {
    fds.clear();
    fds.push_back({front, POLLIN, 0});
    for (auto& [fd, a] : clientOf) fds.push_back({fd, POLLIN, 0});
    int timeout = 50;
    if (!due.empty()) timeout = std::max(0, std::min(timeout, static_cast<int>((due.top().at - now()) * 1000)));
    ::poll(fds.data(), fds.size(), timeout);
    for (auto& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(p.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        if (p.fd == front) {
          std::uint64_t key = (static_cast<std::uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
          auto it = upstream.find(key);
          if (it == upstream.end()) {
            int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
            it = upstream.emplace(key, fd).first;
            clientOf[fd] = from;
          }
          schedule(it->second, nullptr, buf, static_cast<std::size_t>(n));
        } else {
          schedule(front, &clientOf[p.fd], buf, static_cast<std::size_t>(n));
        }
      }
    }
    const double t = now();
    while (!due.empty() && due.top().at <= t) {
      const Datagram& d = due.top();
      if (d.useTo) {
        ::sendto(d.fd, d.data.data(), d.data.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
      } else {
        ::send(d.fd, d.data.data(), d.data.size(), 0);
      }
      ++forwarded;
      due.pop();
    }
  }
  std::fprintf(stderr, "proxy: %llu forwarded, %llu lost, %llu duplicated\n", static_cast<unsigned long long>(forwarded),
               static_cast<unsigned long long>(lost), static_cast<unsigned long long>(duplicated));
  return 0;
}

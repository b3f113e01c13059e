// The directory on a real redis-server, started by the test on a free loopback port and
// stopped after it: two nodes serve one lobby through it, a node that dies drops out in time, a
// restarted one registers again, and room names are claimed once. Skipped when redis-server is
// not installed (scripts/install-deps.sh installs it). The nodes' servers are on the in-memory
// network; the directory's time-to-live is Redis's, in real time, so those waits have deadlines.

#include <gtest/gtest.h>

#ifdef SITEFALL_HAVE_REDIS

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cluster_world.h"
#include "service/cluster/redis_directory.h"

namespace sf::service::test {
namespace {

using Clock = std::chrono::steady_clock;

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string redisServerBinary() {
  for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// A redis-server of the test's own, with nothing saved to disk.
class RedisProcess {
 public:
  bool start(const std::string& password = {}) {
    const std::string bin = redisServerBinary();
    if (bin.empty()) return false;
    port = freePort();
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string p = std::to_string(port);
      std::vector<const char*> args = {bin.c_str(), "--port", p.c_str(), "--bind", "127.0.0.1", "--save", "",
                                       "--appendonly", "no", "--daemonize", "no", "--loglevel", "warning"};
      if (!password.empty()) {
        args.push_back("--requirepass");
        args.push_back(password.c_str());
      }
      args.push_back(nullptr);
      ::execv(bin.c_str(), const_cast<char* const*>(args.data()));
      ::_exit(127);
    }
    // Up when it answers (a PING with the password, if any).
    RedisOptions o;
    o.port = port;
    o.password = password;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      RedisDirectory probe(o);
      if (probe.connect() && probe.nodes()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~RedisProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port = 0;

 private:
  pid_t pid_ = -1;
};

struct RedisCluster : ::testing::Test {
  void SetUp() override {
    if (redisServerBinary().empty()) GTEST_SKIP() << "redis-server is not installed";
    ASSERT_TRUE(redis.start());
    world.recordTtl = 1;
    world.directoryFor = [this](const std::string& node) -> Directory* {
      RedisOptions o;
      o.port = redis.port;
      o.prefix = "test";
      auto d = std::make_unique<RedisDirectory>(o);
      EXPECT_TRUE(d->connect());
      directories.push_back(std::move(d));
      (void)node;
      return directories.back().get();
    };
  }
  // Steps the world (simulated time) while real time passes, until `done` or the deadline.
  bool runUntil(const std::function<bool()>& done, double seconds) {
    for (auto end = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < end;) {
      world.run(0.05);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static bool lists(const TestClient& c, const std::string& room) {
    const RoomList* l = c.last<RoomList>();
    if (!l) return false;
    for (auto& r : l->rooms)
      if (r.name == room) return true;
    return false;
  }
  RedisProcess redis;
  std::vector<std::unique_ptr<RedisDirectory>> directories;
  ClusterWorld world;
};

TEST_F(RedisCluster, TwoNodesServeOneLobbyAndADeadNodeDropsOutInTime) {
  world.addNode("a", 1);
  world.addNode("b", 1);
  world.run(0.3);
  world.roomPlayer("Host", "Harbour", "b:1000");
  ASSERT_EQ(world.holder("Harbour"), "b/0");
  Player& viewer = world.lobbyPlayer("Viewer", "a:1000");
  ASSERT_TRUE(runUntil([&] { return lists(viewer.now(), "Harbour"); }, 5)) << "a lists the room of b";

  // Joined through a, played on b.
  Player& guest = world.roomPlayer("Guest", "Harbour", "a:1000");
  ASSERT_NE(guest.now().last<Joined>(), nullptr);
  EXPECT_EQ(guest.visited, (std::vector<std::string>{"a:1000", "b:1000"}));
  EXPECT_EQ(world.server("b", 0).room("v2.7.7", "Harbour")->players.size(), 2u);

  // b dies: no more publications. Its record lives 1 s, so it is out of a's list within about
  // two seconds (the time-to-live and a's next publication).
  world.nodes[1]->alive = false;
  const auto died = Clock::now();
  ASSERT_TRUE(runUntil([&] { return !lists(viewer.now(), "Harbour"); }, 10));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - died).count(), 3.0);

  // Restarted under its name, it registers again and takes new rooms.
  world.restartNode("b");
  world.run(0.3);
  world.roomPlayer("Again", "Quay", "b:1000");
  ASSERT_TRUE(runUntil([&] { return lists(viewer.now(), "Quay"); }, 5));
  EXPECT_EQ(world.holder("Quay"), "b/0");
}

TEST_F(RedisCluster, ARoomNameIsClaimedOnce) {
  world.addNode("a", 1);
  world.addNode("b", 1);
  world.run(0.3);
  Player& p = world.lobbyPlayer("P", "a:1000");
  Player& q = world.lobbyPlayer("Q", "b:1000");
  world.joinOrCreate(p, "Same");
  world.joinOrCreate(q, "Same");
  world.run(1.0);
  ASSERT_NE(p.now().last<Joined>(), nullptr);
  ASSERT_NE(q.now().last<Joined>(), nullptr);
  EXPECT_NE(p.now().last<Joined>()->created, q.now().last<Joined>()->created);
  EXPECT_FALSE(world.holder("Same").empty());
}

TEST(RedisDirectory, APasswordIsNeededWhenRedisAsksForOne) {
  if (redisServerBinary().empty()) GTEST_SKIP() << "redis-server is not installed";
  RedisProcess redis;
  ASSERT_TRUE(redis.start("s3cret-pass"));
  RedisOptions o;
  o.port = redis.port;
  o.password = "wrong";
  RedisDirectory wrong(o);
  std::string error;
  EXPECT_FALSE(wrong.connect(&error));
  EXPECT_NE(error.find("password"), std::string::npos) << error;
  o.password = "s3cret-pass";
  RedisDirectory right(o);
  EXPECT_TRUE(right.connect(&error)) << error;
  NodeRecord r;
  r.node = "n";
  EXPECT_TRUE(right.publish(r, 5));
  auto nodes = right.nodes();
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->size(), 1u);
  EXPECT_EQ(nodes->front(), r);
}

}  // namespace
}  // namespace sf::service::test

#else

TEST(RedisDirectory, NeedsHiredis) { GTEST_SKIP() << "built without hiredis (libhiredis-dev)"; }

#endif

/*
 * Tests two HTTP clients behind the same kind of request object: one does real transfers against a
 * small socket server in this process, the other answers from a table. A test calls get(), keeps
 * the shared request and calls poll() until it is done; results and callbacks arrive during
 * poll(), while cancelling or destroying the client ends a request directly. The server runs on
 * its own thread and hands the request lines it saw to the test through an atomic counter. In each
 * test the server is declared before its clients, so it outlives them.
 */
#include "platform/http/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A one-thread HTTP server on 127.0.0.1 with an ephemeral port. Each connection gets
// `respond(requestHead)`; an empty answer means "hold the connection and never reply".
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<std::string(const std::string&)> respond) : respond_(std::move(respond)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, so parallel test runs do not collide. The choice
    // is read back with getsockname once bind has succeeded.
    addr.sin_port = 0;
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The ASSERT macros return from the function and cannot be used in a constructor, hence
    // ADD_FAILURE and a plain return. The thread is then never started, which is why the
    // destructor asks joinable().
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
      ADD_FAILURE() << "loopback server could not listen";
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, in the body: run() uses members declared after thread_, and these are not yet
    // constructed while the initialiser list runs.
    thread_ = std::thread([this] { run(); });
  }
  // The join must come before the descriptors are closed: run() adds to held_ without a lock and
  // still polls the listener. It notices the flag within about one 20 ms poll timeout.
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Reads only the entries below the counter. run() fills a slot before it raises the counter and
  // does not write that slot again, so no lock is needed.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> out;
    for (int i = 0; i < requestCount_.load(); ++i) out.push_back(requestLines_[static_cast<std::size_t>(i)]);
    return out;
  }

 private:
  // Serves one connection at a time; the next is accepted once the current one has been answered
  // or put aside.
  void run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buf[2048];
      // The head may arrive in several pieces, so reading goes on until the blank line that ends
      // it. If the peer closes early, the partial or empty head is still recorded and passed to
      // respond_.
      while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const int index = requestCount_.load();
      // Requests beyond the 32 slots are still answered, just not recorded.
      if (index < kMaxRequests) {
        requestLines_[static_cast<std::size_t>(index)] = head.substr(0, head.find("\r\n"));
        requestCount_ = index + 1;
      }
      const std::string answer = respond_(head);
      if (answer.empty()) {
        // Kept open until the destructor, so the client meets silence and runs into its timeout
        // instead of seeing a closed connection.
        held_.push_back(fd);
        continue;
      }
      std::size_t sent = 0;
      while (sent < answer.size()) {
        // A client that gives up on a long body may close first; without MSG_NOSIGNAL the write
        // would then raise SIGPIPE and end the test process. send may also take only part of the
        // data, hence the loop.
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  }

  static constexpr int kMaxRequests = 32;
  std::function<std::string(const std::string&)> respond_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::string requestLines_[kMaxRequests];
  std::atomic<int> requestCount_{0};
};

// Without a length the end of the body is marked only by the server closing the connection.
std::string response(int status, const std::string& reason, const std::string& body, bool withLength = true) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\n";
  if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "Connection: close\r\n\r\n" + body;
  return r;
}

// A proxy set in the environment could otherwise receive the requests meant for 127.0.0.1.
sf::HttpOptions loopbackOptions() {
  sf::HttpOptions o;
  o.useProxyFromEnvironment = false;
  return o;
}

// Polls like a frame loop would until the request is done; the deadline only guards
// against a hang and is far above any expected duration.
void pollUntilDone(sf::HttpClient& client, const sf::HttpRequest& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Returns silently when the deadline passes, so callers have to check the outcome themselves.
  while (!request.done() && std::chrono::steady_clock::now() < deadline) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(CurlHttpTest, SuccessIsDeliveredOnPollNotOnGet) {
  LoopbackServer server([](const std::string&) { return response(200, "OK", "online\n"); });
  sf::CurlHttpClient client(loopbackOptions());
  int calls = 0;
  std::string seen;
  auto request = client.get(server.url("/quorvel.txt"), [&](const sf::HttpRequest& r) {
    ++calls;
    seen = r.text();
  });
  EXPECT_FALSE(request->done());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(client.pending(), 1u);
  pollUntilDone(client, *request);
  ASSERT_TRUE(request->done());
  EXPECT_TRUE(request->ok()) << request->error();
  EXPECT_EQ(request->status(), 200);
  EXPECT_EQ(request->text(), "online\n");
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "online\n");
  EXPECT_EQ(client.pending(), 0u);
  // Nothing is pending any more, so this extra poll must not run the callback again.
  client.poll();
  EXPECT_EQ(calls, 1) << "a request completes exactly once";
  EXPECT_THAT(server.requestLines(), ElementsAre("GET /quorvel.txt HTTP/1.1"));
}

TEST(CurlHttpTest, FailuresCarryAReadableErrorText) {
  LoopbackServer server([](const std::string& head) {
    if (head.find("GET /missing") == 0) return response(404, "Not Found", "no such file");
    if (head.find("GET /empty") == 0) return response(200, "OK", "");
    if (head.find("GET /big-length") == 0) return response(200, "OK", std::string(100, 'x'));
    if (head.find("GET /big-stream") == 0) return response(200, "OK", std::string(100, 'y'), false);
    return std::string();  // never answer
  });
  // A port with nothing listening: bind one, note it, close it.
  int refusedPort = 0;
  {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    refusedPort = ntohs(a.sin_port);
    ::close(s);
  }
  struct Case {
    std::string url;
    bool ok;
    int status;
    std::string errorPart;
    std::string text;
  };
  const std::vector<Case> cases = {
      {server.url("/missing"), false, 404, "HTTP 404", "no such file"},
      {server.url("/empty"), true, 200, "", ""},
      {server.url("/big-length"), false, 200, "response body larger than 16 bytes", ""},
      {server.url("/big-stream"), false, 200, "response body larger than 16 bytes", ""},
      {"http://127.0.0.1:" + std::to_string(refusedPort) + "/quorvel.txt", false, 0, "Couldn't connect to server", ""},
      {server.url("/silent"), false, 0, "Timeout was reached", ""},
      {"file:///etc/hostname", false, 0, "Unsupported protocol", ""},
      {"not a url", false, 0, "", ""},
  };
  sf::HttpOptions options = loopbackOptions();
  options.timeoutSeconds = 0.3;
  // Both 100-byte bodies exceed this limit. One announces its length and the other does not, so
  // the limit must also hold for bytes counted as they arrive.
  options.maxBodyBytes = 16;
  sf::CurlHttpClient client(options);
  std::vector<std::shared_ptr<const sf::HttpRequest>> requests;
  // All requests are started before the first wait, so they are in flight together and polling for
  // one also advances the others.
  for (const auto& c : cases) requests.push_back(client.get(c.url));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    pollUntilDone(client, *requests[i]);
    const auto& r = *requests[i];
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.ok(), cases[i].ok);
    EXPECT_EQ(r.status(), cases[i].status);
    EXPECT_THAT(r.error(), HasSubstr(cases[i].errorPart));
    EXPECT_EQ(r.error().empty(), cases[i].ok);
    EXPECT_EQ(r.text(), cases[i].text);
  }
}

TEST(CurlHttpTest, CancelledRequestsEndWithoutCallbacksAndCallbacksMayStartRequests) {
  LoopbackServer server([](const std::string& head) {
    // The size test guards the substr below, which throws if the head is shorter than 4
    // characters, as after an early disconnect.
    if (head.find("GET /silent") == 0 || head.size() < 5) return std::string();
    // Echoes the path: in "GET /one HTTP/1.1" the second space is at 8, so 8 - 4 = 4 characters
    // from position 4 give "/one".
    return response(200, "OK", head.substr(4, head.find(' ', 4) - 4));
  });
  sf::CurlHttpClient client(loopbackOptions());
  int cancelledCalls = 0;
  auto silent = client.get(server.url("/silent"), [&](const sf::HttpRequest&) { ++cancelledCalls; });
  std::vector<std::string> chain;
  std::shared_ptr<const sf::HttpRequest> second;
  auto first = client.get(server.url("/one"), [&](const sf::HttpRequest& r) {
    chain.push_back(r.text());
    // Runs inside poll(), so the client has to accept a new request while it is delivering
    // another.
    second = client.get(server.url("/two"), [&](const sf::HttpRequest& r2) { chain.push_back(r2.text()); });
  });
  pollUntilDone(client, *first);
  ASSERT_NE(second, nullptr);
  pollUntilDone(client, *second);
  EXPECT_THAT(chain, ElementsAre("/one", "/two"));

  EXPECT_FALSE(silent->done());
  client.cancel(silent);
  EXPECT_TRUE(silent->done());
  EXPECT_EQ(silent->error(), "cancelled");
  // The cancel already finished the request; this poll shows that the callback does not follow
  // later.
  client.poll();
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(client.pending(), 0u);

  // Destroying the client with a request in flight cancels it quietly.
  std::shared_ptr<const sf::HttpRequest> orphan;
  {
    sf::CurlHttpClient shortLived(loopbackOptions());
    orphan = shortLived.get(server.url("/silent"), [&](const sf::HttpRequest&) { ++cancelledCalls; });
    shortLived.poll();
  }
  // The shared pointer keeps the request readable after its client is gone.
  EXPECT_EQ(orphan->error(), "cancelled");
  EXPECT_EQ(cancelledCalls, 0);
}

TEST(ScriptedHttpTest, AnswersFromItsTableAfterTheConfiguredPolls) {
  sf::ScriptedHttpClient client;
  client.setResponse("http://host.example/quorvel.txt", 200, "ok");
  client.setResponse("http://host.example/gone", 404, "");
  client.setFailure("http://down.example/quorvel.txt", "Couldn't connect to server");
  // With a latency of 2 the first poll leaves all four requests pending and the second completes
  // them.
  client.setLatencyPolls(2);
  std::vector<std::string> order;
  const auto track = [&](const sf::HttpRequest& r) { order.push_back(r.url()); };
  auto a = client.get("http://host.example/quorvel.txt", track);
  auto b = client.get("http://host.example/gone", track);
  auto c = client.get("http://down.example/quorvel.txt", track);
  auto d = client.get("http://nowhere.example:8080/x", track);
  client.poll();
  EXPECT_FALSE(a->done());
  EXPECT_TRUE(order.empty());
  client.poll();
  EXPECT_EQ(order.size(), 4u);
  EXPECT_TRUE(a->ok());
  EXPECT_EQ(a->text(), "ok");
  EXPECT_FALSE(b->ok());
  EXPECT_EQ(b->status(), 404);
  EXPECT_EQ(b->error(), "HTTP 404");
  EXPECT_EQ(c->error(), "Couldn't connect to server");
  // This address was never given an answer, so it fails like an unknown host; the message names
  // the host without its port 8080.
  EXPECT_EQ(d->error(), "Could not resolve host: nowhere.example");
  EXPECT_EQ(client.requested().size(), 4u);
  EXPECT_EQ(client.pending(), 0u);
}

}  // namespace

#pragma once
// The room service's step loop, one for every host of a server: the embedded service on its
// thread (ServerHost, one per worker of a node) and the dedicated server on its main thread.
// Each turn sleeps until a datagram arrives on the transport, one of the caller's own
// descriptors (signals, a metrics endpoint) is ready, a batch is due (Server::nextSendDue) or
// the longest wait passes; keeps a least interval between steps, so under load a step drains a
// batch of datagrams; then steps the server.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "service/server.h"
#include "service/transport.h"

namespace sf::service {

struct LoopTiming {
  int waitMs = 2;                // longest sleep between steps when nothing arrives
  int idleWaitMs = -1;           // the same while the server has no clients (-1: waitMs)
  double stepInterval = 0.0005;  // least seconds between two steps
};

class ServiceLoop {
 public:
  ServiceLoop(Server& server, ServerTransport& transport, const LoopTiming& timing);

  // The caller's descriptors to wake for besides the transport's, asked before every wait.
  void setDescriptors(std::function<void(std::vector<pollfd>&)> descriptors) { descriptors_ = std::move(descriptors); }

  // How long the next wait may last: the idle wait with no clients, else the longest wait cut
  // short when a batch is due sooner (0 when it is due already).
  int waitMs() const;
  // One wait and one step.
  void turn();
  // Turns until `stop` is set, calling afterStep after every step (on this thread).
  void run(const std::atomic<bool>& stop, const std::function<void()>& afterStep = {});
  // After Server::shutdown: lets the transport deliver the goodbyes, stepping `turns` times and
  // then on while clients remain, until `seconds` from the call.
  void drain(int turns, double seconds);

 private:
  Server& server_;
  ServerTransport& transport_;
  int waitMs_;
  int idleWaitMs_;
  std::chrono::steady_clock::duration stepInterval_;
  std::chrono::steady_clock::time_point lastStep_{};
  std::function<void(std::vector<pollfd>&)> descriptors_;
  std::vector<pollfd> fds_;
};

}  // namespace sf::service

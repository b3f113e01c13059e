#include "shared/online_check.h"

#include <memory>

#include "platform/runtime/services.h"

namespace sitefall {

namespace {
// Cancels a request still in flight when the sequence is stopped at its wait.
struct PendingRequest {
  sf::HttpClient& client;
  std::shared_ptr<const sf::HttpRequest> request;
  ~PendingRequest() {
    if (request && !request->done()) client.cancel(request);
  }
};
}  // namespace

sf::Task OnlineCheck(sf::Device& device, std::string url, std::function<void()> onSuccess) {
  sf::Log& log = device.log();
  if (url.empty()) {
    // No check host configured: nothing is contacted and no advertisement follows.
    log.debug(std::string(kAdCheckErrorPrefix) + kAdCheckNoHost);
    log.debug(kAdCheckNoAd);
    co_return;
  }
  sf::HttpClient& client = sf::http(device);
  PendingRequest pending{client, client.get(std::move(url))};
  const std::shared_ptr<const sf::HttpRequest> request = pending.request;
  // The frame keeps the request alive; the predicate only looks at it.
  const sf::HttpRequest* watched = request.get();
  co_await sf::wait::until([watched] { return watched->done(); });
  // Diagnostics for whoever reads the log, not news for the player: debug level.
  if (!request->ok()) {
    log.debug(std::string(kAdCheckErrorPrefix) + request->error());
    log.debug(kAdCheckNoAd);
    co_return;
  }
  log.debug(std::string(kAdCheckFoundPrefix) + request->text() + kAdCheckFoundSuffix);
  if (onSuccess) onSuccess();
  log.debug(kAdCheckShown);
}

}  // namespace sitefall

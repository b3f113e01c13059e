#include "frontend/ad_gate.h"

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
  sf::HttpClient& client = sf::http(device);
  PendingRequest pending{client, client.get(std::move(url))};
  const std::shared_ptr<const sf::HttpRequest> request = pending.request;
  // The frame keeps the request alive; the predicate only looks at it.
  const sf::HttpRequest* watched = request.get();
  co_await sf::wait::until([watched] { return watched->done(); });
  sf::Log& log = device.log();
  if (!request->ok()) {
    log.info(std::string(kAdCheckErrorPrefix) + request->error());
    log.info(kAdCheckNoAd);
    co_return;
  }
  log.info(std::string(kAdCheckFoundPrefix) + request->text() + kAdCheckFoundSuffix);
  if (onSuccess) onSuccess();
  log.info(kAdCheckShown);
}

}  // namespace sitefall

#pragma once
// The online check in front of an advertisement: a plain-HTTP GET of a small text file. Only
// the request's success matters (the body is only logged); the owner's success action runs
// when the answer arrives, so whatever started the check never waits for it.

#include <functional>
#include <string>

#include "platform/core/device.h"
#include "platform/core/task.h"

namespace sitefall {

// Log lines of the check, written exactly as given.
inline constexpr const char* kAdCheckErrorPrefix = "Error .. ";
inline constexpr const char* kAdCheckNoAd = "reklamı gösterme";
inline constexpr const char* kAdCheckFoundPrefix = "Found ... ==>";
inline constexpr const char* kAdCheckFoundSuffix = "<==";
inline constexpr const char* kAdCheckShown = "reklam gösteriliyor sorun yok.";
// The error text when no check host is configured.
inline constexpr const char* kAdCheckNoHost = "no check host configured";

// GETs `url` through the device's HTTP client and waits for the answer (the client's own
// time-out applies); an empty `url` contacts nothing and fails at once. Lines go to the log at
// debug level. On failure: "Error .. <error>", then "reklamı gösterme". On success:
// "Found ... ==><text><==", then `onSuccess` (may be empty), then "reklam gösteriliyor sorun
// yok.". Stopping the sequence cancels the request and nothing follows.
sf::Task OnlineCheck(sf::Device& device, std::string url, std::function<void()> onSuccess);

}  // namespace sitefall

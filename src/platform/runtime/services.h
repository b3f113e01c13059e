#pragma once
// The device-side homes of the platform services that are not subsystems of their own:
// the stored preference store (flushed at the end of every frame in which it changed),
// the HTTP client (polled with the network messages), and the advertising service.
// Each is created on first use with its default form; tests may install their own first.

#include <memory>

#include "platform/ads/ads.h"
#include "platform/core/device.h"
#include "platform/http/http.h"
#include "platform/prefs/preferences.h"

namespace sf {

class PreferenceStore : public DeviceSystem {
 public:
  explicit PreferenceStore(Device& device);
  Preferences& preferences() { return *prefs_; }
  void onEndOfFrame() override { prefs_->flushIfDirty(); }
  ~PreferenceStore() override;

 private:
  std::unique_ptr<Preferences> prefs_;
};

class HttpService : public DeviceSystem {
 public:
  explicit HttpService(std::unique_ptr<HttpClient> client) : client_(std::move(client)) {}
  HttpClient& client() { return *client_; }
  void onNetwork() override { client_->poll(); }

 private:
  std::unique_ptr<HttpClient> client_;
};

class AdvertisingService : public DeviceSystem {
 public:
  explicit AdvertisingService(std::unique_ptr<AdService> service) : service_(std::move(service)) {}
  AdService& service() { return *service_; }

 private:
  std::unique_ptr<AdService> service_;
};

// The device's stored preferences: kPreferencesFileName in the data directory (the user's data directory
// when the device has none configured).
Preferences& prefs(Device& device);
HttpClient& http(Device& device);
AdService& ads(Device& device);

}  // namespace sf

/*
 * Looks up the preference store, HTTP client and advertising service on a device and adds the
 * default one when the device has none. Each accessor asks the device first, so a replacement has
 * to be registered before the first call. The references returned point into objects owned by the
 * registered systems.
 */
#include "platform/runtime/services.h"

namespace sf {

PreferenceStore::PreferenceStore(Device& device) {
  const auto dir = device.config().dataDir;
  const std::string path = dir.empty() ? defaultPreferencesPath() : (dir / kPreferencesFileName).string();
  prefs_ = std::make_unique<Preferences>(path, device.log().sink(LogLevel::Warning));
}

PreferenceStore::~PreferenceStore() {
  // Whatever changed in the last frame is kept.
  if (prefs_) prefs_->flushIfDirty();
}

Preferences& prefs(Device& device) {
  if (auto* s = device.system<PreferenceStore>()) return s->preferences();
  return device.addSystem<PreferenceStore>(device).preferences();
}

HttpClient& http(Device& device) {
  if (auto* s = device.system<HttpService>()) return s->client();
  return device.addSystem<HttpService>(std::make_unique<CurlHttpClient>()).client();
}

AdService& ads(Device& device) {
  if (auto* s = device.system<AdvertisingService>()) return s->service();
  return device.addSystem<AdvertisingService>(std::make_unique<HouseAds>()).service();
}

}  // namespace sf

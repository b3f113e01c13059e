// libFuzzer target over the preferences file reader: what parses writes back to the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/prefs/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sf::Preferences::Map values;
  std::string error;
  if (!sf::Preferences::parse(text, values, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  sf::Preferences::Map again;
  if (!sf::Preferences::parse(sf::Preferences::serialize(values), again, error)) std::abort();
  if (again.size() != values.size()) std::abort();
  for (auto& [k, v] : values) {
    auto it = again.find(k);
    if (it == again.end() || it->second.index() != v.index()) std::abort();
    // NaN floats compare unequal to themselves; their type and key are what must survive.
    if (auto* f = std::get_if<float>(&v); f && *f != *f) continue;
    if (it->second != v) std::abort();
  }
  return 0;
}

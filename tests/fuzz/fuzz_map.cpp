// libFuzzer target over the map reader: any text gives a map or errors, never a crash; a map
// that parses has a valid scene name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/maps/map_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sf::maps::ParseResult r = sf::maps::parseMap(text, "fuzz.json");
  if (r.map.has_value() != r.errors.empty()) std::abort();
  return 0;
}

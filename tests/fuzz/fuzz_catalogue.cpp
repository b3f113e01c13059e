// libFuzzer target over the weapon catalogue reader: a catalogue or an error text, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/weapons/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sitefall::content::WeaponCatalogue out;
  std::string error;
  bool ok = sitefall::content::parseCatalogue(text, "fuzz.json", out, error);
  if (ok == !error.empty() && !ok) std::abort();  // a refusal always says why
  return 0;
}

#pragma once
// Where the game skips what is missing (a component, an object, a template, a key it looks up
// and does without), the skip leaves a trace: the first skip at each call site on a device
// writes one warning to the device log, "skipped: <what> missing (<file>:<line>)"; later skips
// there stay silent, so a lookup that fails every frame costs one line. Behaviour is unchanged.

#include <set>
#include <string_view>
#include <utility>

#include "platform/core/device.h"

namespace sitefall {

// A call site, filled in by default arguments at the caller (__builtin_FILE/LINE: the
// standard library here lacks std::source_location).
struct SkipSite {
  const char* file;
  unsigned line;
};

// The call sites of a device that have logged a skip (a system of the device, added on first use).
class SkipTrace : public sf::DeviceSystem {
 public:
  // True (and the line written) the first time `site` skips on this device.
  bool note(sf::Log& log, std::string_view what, SkipSite site);

 private:
  std::set<std::pair<std::string_view, unsigned>> logged_;
};

// Records a skip at the caller's site.
void traceSkip(sf::Device& device, std::string_view what, const char* file = __builtin_FILE(),
               unsigned line = __builtin_LINE());

// Whether `p` (a pointer, Ref or anything testable) is there; a trace of the caller's site if not:
//   if (!present(device(), controller, "CharacterController")) return;
template <class P>
bool present(sf::Device& device, const P& p, std::string_view what, const char* file = __builtin_FILE(),
             unsigned line = __builtin_LINE()) {
  if (p) return true;
  traceSkip(device, what, file, line);
  return false;
}

}  // namespace sitefall

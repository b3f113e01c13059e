/*
 * traceSkip finds or adds the device's SkipTrace, whose note logs a call site only once.
 */
#include "shared/skip_trace.h"

#include <string>

namespace sitefall {

bool SkipTrace::note(sf::Log& log, std::string_view what, SkipSite site) {
  std::string_view file = site.file;
  // Paths from the source folder on, as a developer finds them.
  if (auto src = file.rfind("src/"); src != std::string_view::npos) file.remove_prefix(src + 4);
  // The set keeps a view of the full path, not a copy, so file must outlive the trace, as a
  // __builtin_FILE literal does.
  if (!logged_.emplace(site.file, site.line).second) return false;
  log.warning("skipped: " + std::string(what) + " missing (" + std::string(file) + ":" + std::to_string(site.line) + ")");
  return true;
}

void traceSkip(sf::Device& device, std::string_view what, const char* file, unsigned line) {
  SkipTrace* trace = device.system<SkipTrace>();
  if (!trace) trace = &device.addSystem<SkipTrace>();
  trace->note(device.log(), what, {file, line});
}

}  // namespace sitefall

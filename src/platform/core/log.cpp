/*
 * Keeps log lines in a bounded queue and answers text queries by scanning it. The per-level
 * helpers and the sinks all go through write, so trimming and the echo apply to them too, and
 * queries see only lines still held.
 */
#include "platform/core/log.h"

#include <algorithm>

namespace sf {

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::write(LogLevel level, std::string text) {
  lines_.push_back({level, std::move(text)});
  // Drops the oldest line first; one push needs at most one pop.
  if (lines_.size() > capacity_) lines_.pop_front();
  if (echo_) echo_(lines_.back());
}

std::vector<std::string> Log::texts() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

bool Log::contains(std::string_view exactLine) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == exactLine; });
}

bool Log::containsSubstring(std::string_view part) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

std::size_t Log::count(std::string_view exactLine) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == exactLine; }));
}

std::function<void(std::string_view)> Log::sink(LogLevel level) {
  // The returned function holds a pointer to this Log, so it must not be called after the Log is
  // gone.
  return [this, level](std::string_view text) { write(level, std::string(text)); };
}

}  // namespace sf

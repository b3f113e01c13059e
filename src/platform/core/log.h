#pragma once
// The per-device platform log. Every line is kept (up to a capacity) so tests can
// assert exact lines; apps attach an echo that prints them.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };
const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  explicit Log(std::size_t capacity = 20000) : capacity_(capacity) {}

  void write(LogLevel level, std::string text);
  void debug(std::string text) { write(LogLevel::Debug, std::move(text)); }
  void info(std::string text) { write(LogLevel::Info, std::move(text)); }
  void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
  void error(std::string text) { write(LogLevel::Error, std::move(text)); }

  const std::deque<LogLine>& lines() const { return lines_; }
  // Texts only, oldest first.
  std::vector<std::string> texts() const;
  bool contains(std::string_view exactLine) const;
  bool containsSubstring(std::string_view part) const;
  std::size_t count(std::string_view exactLine) const;
  void clear() { lines_.clear(); }

  // Called for every line as it is written (for example to print it with a device prefix).
  void setEcho(std::function<void(const LogLine&)> echo) { echo_ = std::move(echo); }
  // A sink for modules that only need to write text lines.
  std::function<void(std::string_view)> sink(LogLevel level);

 private:
  std::size_t capacity_;
  std::deque<LogLine> lines_;
  std::function<void(const LogLine&)> echo_;
};

}  // namespace sf

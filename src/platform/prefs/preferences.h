#pragma once
// Stored preferences: a per-device key-value store of ints, floats and strings kept
// in one text file.
//
// File format (UTF-8 text, one record per line):
//   sitefall-prefs <version> <entries> <body-bytes> <crc32-hex>\n
//   <type> <key> <value>\n          (type: i int, f float, s string)
// Keys and string values are escaped so a record never contains a space, a control
// byte or a backslash unescaped (\xHH). Floats are written in shortest round-trip
// form. The header's byte count and CRC-32 of the body make a truncated or damaged
// file detectable; such a file is moved aside as "<path>.corrupt-<n>" and the store
// starts empty (every read gives its default), with one error line in the log.
//
// Durability: save() writes "<path>.tmp", fsyncs it, renames it over <path> and
// fsyncs the directory, so at any instant the file on disk is a complete old or
// a complete new version. Values set since the last save live only in memory; the
// device calls flushIfDirty() at the end of every frame.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace sf {

// The file-system steps of a save and of a load, one virtual call each, so tests
// can fail or abort a save at any step. Every call returns false (or -1) on failure
// and leaves a readable reason in `error`.
class PreferenceFiles {
 public:
  virtual ~PreferenceFiles() = default;

  // Whole file into `out`. Returns false with `missing` true when it does not exist.
  virtual bool readFile(const std::string& path, std::string& out, bool& missing, std::string& error);
  // Creates the parent directories of `path` when needed.
  virtual bool makeParentDirectories(const std::string& path, std::string& error);
  // Opens (creating or truncating) for writing; returns a descriptor or -1.
  virtual int openForWrite(const std::string& path, std::string& error);
  virtual bool writeAll(int fd, std::string_view data, std::string& error);
  virtual bool sync(int fd, std::string& error);
  virtual bool close(int fd, std::string& error);
  virtual bool rename(const std::string& from, const std::string& to, std::string& error);
  virtual bool syncDirectory(const std::string& directory, std::string& error);
  virtual bool exists(const std::string& path);
  virtual bool remove(const std::string& path);
};

// The user's data directory for the game, "<base>/sitefall", where <base> is
// $XDG_DATA_HOME when that is an absolute path, else $HOME/.local/share; with
// neither, a relative ".local/share" under the working directory. Pure forms for
// tests, and forms that read the environment.
inline constexpr const char* kPreferencesFileName = "prefs.txt";
std::string defaultDataDirectory(const char* xdgDataHome, const char* home);
std::string defaultDataDirectory();
// defaultDataDirectory() + "/prefs.txt".
std::string defaultPreferencesPath(const char* xdgDataHome, const char* home);
std::string defaultPreferencesPath();

class Preferences {
 public:
  using LogSink = std::function<void(std::string_view)>;
  static constexpr int kFormatVersion = 1;

  // Loads `path` at once. A missing file is an empty store; a corrupt one is moved
  // aside and logged. `log` may be empty.
  explicit Preferences(std::string path, LogSink log = {});
  Preferences(std::string path, LogSink log, std::unique_ptr<PreferenceFiles> files);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // A read of an absent key, or of a key stored with another type, gives the default.
  int getInt(std::string_view key, int defaultValue = 0) const;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string getString(std::string_view key, std::string_view defaultValue = "") const;

  // A set replaces the key's value and type. Setting the value already stored does
  // not make the store dirty.
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);

  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();
  std::size_t size() const { return values_.size(); }

  // Writes the file now. Returns false (and logs the reason once per distinct
  // failure) when any step fails; the file then still holds the previous version
  // and the store stays dirty so a later flush retries.
  bool save();
  // save() when something changed since the last successful save. Returns false
  // only when a needed save failed.
  bool flushIfDirty();
  bool dirty() const { return dirty_; }

  const std::string& path() const { return path_; }
  // The path the corrupt file was moved to at load, or "" when the load was clean.
  const std::string& quarantinedPath() const { return quarantined_; }

  // The file text for the current values; parse() is its inverse and returns false
  // with a reason on any damage. Exposed for tests and tools.
  using Value = std::variant<int, float, std::string>;
  using Map = std::map<std::string, Value, std::less<>>;
  static std::string serialize(const Map& values);
  static bool parse(std::string_view text, Map& out, std::string& error);

 private:
  void load();
  void logLine(std::string_view line) const;
  void set(std::string_view key, Value value);

  std::string path_;
  LogSink log_;
  std::unique_ptr<PreferenceFiles> files_;
  Map values_;
  bool dirty_ = false;
  std::string quarantined_;
  std::string lastSaveError_;
};

}  // namespace sf

/*
 * Holds typed settings in memory and moves them to and from a checksummed text file. Constructing
 * a store reads the file through PreferenceFiles, whose virtual calls wrap the POSIX steps, and
 * parse() fills the map; text that fails parsing is renamed aside and the store starts empty.
 * Setters and deletes touch only the map and raise dirty_. save() lowers it once the serialize()
 * text has been written to a temporary file, synced and renamed into place, and the directory
 * synced. The escape and number helpers come in pairs that must stay inverses, or saved files stop
 * loading.
 */
#include "platform/prefs/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace sf {
namespace {

constexpr std::string_view kMagic = "sitefall-prefs";
// A preferences file is a handful of lines; anything this large is not ours.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;
constexpr int kMaxQuarantineSlots = 1000;

// Entry i is byte value i shifted through eight steps of the reflected CRC-32 polynomial, low bit
// first. It runs at compile time, so the table is ready before any static object could load a
// store.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// Starts from all ones and inverts at the end, as standard CRC-32 does, so leading zero bytes
// still change the sum. Empty data gives 0, which the header of an empty store shows as 00000000.
std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string errnoText(int err) { return std::generic_category().message(err); }

// Takes an unsigned char so that UTF-8 bytes from 0x80 up compare as large numbers and pass
// through unescaped; as signed chars they would be negative and count as control bytes.
bool needsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

// Bytes that would split a record into wrong fields or lines become four characters. A space is
// 0x20, so its high half gives 2 and its low half 0, and "a b" is stored as a\x20b.
void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    if (needsEscape(c)) {
      out += '\\';
      out += 'x';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses appendEscaped() and refuses raw bytes that it would have escaped. Upper-case digits and
// escapes of ordinary bytes are accepted too, so \x41 and A both decode to A. On failure out holds
// the part decoded so far.
bool unescape(std::string_view token, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c == '\\') {
      if (i + 3 >= token.size()) return false;
      if (token[i + 1] != 'x') return false;
      const int hi = hexDigit(token[i + 2]);
      const int lo = hexDigit(token[i + 3]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 3;
    } else if (needsEscape(c)) {
      return false;
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so 12x leaves ptr short of end. A value out of range for T is reported through ec.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// With no precision given, to_chars writes the fewest digits that read back to the same float,
// whatever the locale: 0.1f becomes 0.1.
template <typename T>
void appendNumber(std::string& out, T value) {
  std::array<char, 64> buf{};
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  (void)ec;  // 64 chars hold any int or shortest float
  out.append(buf.data(), ptr);
}

// Splits at every single space; `parts` must match exactly.
bool splitFields(std::string_view line, std::string_view* parts, std::size_t count) {
  // For "i volume 5" and a count of 3, spaces at 1 and 8 give i, volume and 5. Two spaces in a row
  // give an empty field, which is how an empty key survives a round trip. The count must be at
  // least 1.
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t sp = line.find(' ', start);
    if (sp == std::string_view::npos) return false;
    parts[i] = line.substr(start, sp - start);
    start = sp + 1;
  }
  parts[count - 1] = line.substr(start);
  return parts[count - 1].find(' ') == std::string_view::npos;
}

// Decides whether set() marks the store dirty. The index test comes first because std::get throws
// on another type. Comparing float bits also tells 0.0f from -0.0f, which == treats as equal.
bool sameValue(const Preferences::Value& a, const Preferences::Value& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) {
    // Bitwise, so a stored NaN does not make every frame dirty.
    return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// ---- real file steps ----

bool PreferenceFiles::readFile(const std::string& path, std::string& out, bool& missing, std::string& error) {
  missing = false;
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    error = errnoText(errno);
    return false;
  }
  std::array<char, 8192> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
    // Tested after each block, so memory stays within one buffer of the limit even if the file
    // grows during the read. load() treats this as a read error and does not move the file aside.
    if (out.size() > kMaxFileBytes) {
      error = "file larger than " + std::to_string(kMaxFileBytes) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool PreferenceFiles::makeParentDirectories(const std::string& path, std::string& error) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    error = "cannot create directory " + parent.string() + ": " + ec.message();
    return false;
  }
  return true;
}

int PreferenceFiles::openForWrite(const std::string& path, std::string& error) {
  // Truncating clears what an interrupted save may have left under this name. A newly created file
  // grants access to its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) error = "cannot open " + path + ": " + errnoText(errno);
  return fd;
}

bool PreferenceFiles::writeAll(int fd, std::string_view data, std::string& error) {
  // write() may accept only part of the data, so the view shrinks until nothing is left: 10 bytes
  // with 6 accepted leaves 4.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "write failed: " + errnoText(errno);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PreferenceFiles::sync(int fd, std::string& error) {
  if (::fsync(fd) != 0) {
    error = "fsync failed: " + errnoText(errno);
    return false;
  }
  return true;
}

bool PreferenceFiles::close(int fd, std::string& error) {
  // EINTR counts as closed, since Linux has released the descriptor by then and a retry could
  // close one that another thread has just opened.
  if (::close(fd) != 0 && errno != EINTR) {
    error = "close failed: " + errnoText(errno);
    return false;
  }
  return true;
}

// POSIX replaces an existing target atomically, so a reader of the final path finds the old file
// or the new one. Both paths must be on one file system, which save() ensures by putting the
// temporary file beside the target.
bool PreferenceFiles::rename(const std::string& from, const std::string& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = "rename to " + to + " failed: " + errnoText(errno);
    return false;
  }
  return true;
}

bool PreferenceFiles::syncDirectory(const std::string& directory, std::string& error) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open directory " + directory + ": " + errnoText(errno);
    return false;
  }
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename itself has happened.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) {
    error = "fsync of directory " + directory + " failed: " + errnoText(err);
    return false;
  }
  return true;
}

bool PreferenceFiles::exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool PreferenceFiles::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// ---- default location ----

std::string defaultDataDirectory(const char* xdgDataHome, const char* home) {
  std::string base;
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    base = xdgDataHome;
  } else if (home != nullptr && home[0] != '\0') {
    base = home;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The slashes were stripped first, so a home of "/" leaves an empty base and yields
    // /.local/share.
    base += "/.local/share";
  } else {
    base = ".local/share";
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/sitefall";
}

std::string defaultDataDirectory() { return defaultDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

std::string defaultPreferencesPath(const char* xdgDataHome, const char* home) {
  return defaultDataDirectory(xdgDataHome, home) + "/" + kPreferencesFileName;
}

std::string defaultPreferencesPath() { return defaultDataDirectory() + "/" + kPreferencesFileName; }

// ---- format ----

std::string Preferences::serialize(const Map& values) {
  // The body comes first because the header holds its length and checksum. An int 5 under volume
  // gives "i volume 5" and a newline, 11 bytes, so the header starts "sitefall-prefs 1 1 11".
  std::string body;
  for (const auto& [key, value] : values) {
    if (const int* i = std::get_if<int>(&value)) {
      body += "i ";
      appendEscaped(body, key);
      body += ' ';
      appendNumber(body, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      body += "f ";
      appendEscaped(body, key);
      body += ' ';
      appendNumber(body, *f);
    } else {
      body += "s ";
      appendEscaped(body, key);
      body += ' ';
      appendEscaped(body, std::get<std::string>(value));
    }
    body += '\n';
  }
  std::string out(kMagic);
  out += ' ';
  appendNumber(out, kFormatVersion);
  out += ' ';
  appendNumber(out, values.size());
  out += ' ';
  appendNumber(out, body.size());
  out += ' ';
  std::array<char, 9> crc{};
  const std::uint32_t sum = crc32(body);
  // Writes eight digits with the highest four bits first: i = 0 shifts by 28 and i = 7 by 0.
  // Leading zeros stay, because parse() rejects any other width.
  for (int i = 0; i < 8; ++i) crc[static_cast<std::size_t>(i)] = "0123456789abcdef"[(sum >> (28 - 4 * i)) & 0xFu];
  out.append(crc.data(), 8);
  out += '\n';
  out += body;
  return out;
}

// Checks from the outside in: header, length, checksum, then records. On failure out may hold the
// records read so far, so use it only after a true result.
bool Preferences::parse(std::string_view text, Map& out, std::string& error) {
  out.clear();
  if (text.empty()) {
    error = "empty file";
    return false;
  }
  const std::size_t headerEnd = text.find('\n');
  if (headerEnd == std::string_view::npos) {
    error = "no header line";
    return false;
  }
  std::string_view header[5];
  if (!splitFields(text.substr(0, headerEnd), header, 5) || header[0] != kMagic) {
    error = "not a preferences file";
    return false;
  }
  int version = 0;
  std::size_t entries = 0, bytes = 0;
  std::uint32_t expectedCrc = 0;
  if (!parseNumber(header[1], version)) {
    error = "bad header";
    return false;
  }
  // Tested before the remaining numbers, so a file of another version is named as such even where
  // they would not parse. load() moves it aside like a damaged one.
  if (version != kFormatVersion) {
    error = "unsupported format version " + std::string(header[1]);
    return false;
  }
  if (!parseNumber(header[2], entries) || !parseNumber(header[3], bytes) || header[4].size() != 8) {
    error = "bad header";
    return false;
  }
  {
    const char* end = header[4].data() + header[4].size();
    auto [ptr, ec] = std::from_chars(header[4].data(), end, expectedCrc, 16);
    if (ec != std::errc() || ptr != end) {
      error = "bad header";
      return false;
    }
  }
  const std::string_view body = text.substr(headerEnd + 1);
  // Comparing lengths before the checksum tells a cut-off file from one with extra bytes; the
  // checksum alone could only say that something differs.
  if (body.size() != bytes) {
    error = body.size() < bytes ? "truncated: " + std::to_string(body.size()) + " of " + std::to_string(bytes) +
                                      " bytes"
                                : "trailing data after " + std::to_string(bytes) + " bytes";
    return false;
  }
  if (crc32(body) != expectedCrc) {
    error = "checksum mismatch";
    return false;
  }
  std::size_t pos = 0, line = 1;
  std::string key, str;
  while (pos < body.size()) {
    ++line;
    const std::size_t nl = body.find('\n', pos);
    if (nl == std::string_view::npos) {
      error = "unterminated line " + std::to_string(line);
      return false;
    }
    std::string_view f[3];
    const std::string_view record = body.substr(pos, nl - pos);
    pos = nl + 1;
    const auto bad = [&](std::string_view what) {
      error = std::string(what) + " at line " + std::to_string(line);
      return false;
    };
    if (!splitFields(record, f, 3)) return bad("malformed record");
    if (!unescape(f[1], key)) return bad("bad key escape");
    Value value;
    if (f[0] == "i") {
      int v = 0;
      if (!parseNumber(f[2], v)) return bad("bad int");
      value = v;
    } else if (f[0] == "f") {
      float v = 0;
      if (!parseNumber(f[2], v)) return bad("bad float");
      value = v;
    } else if (f[0] == "s") {
      if (!unescape(f[2], str)) return bad("bad string escape");
      value = str;
    } else {
      return bad("unknown type");
    }
    if (!out.emplace(key, std::move(value)).second) return bad("duplicate key");
  }
  // The checksum covers the body alone, so the header's own count needs this separate test.
  if (out.size() != entries) {
    error = "entry count " + std::to_string(out.size()) + " differs from header " + std::to_string(entries);
    return false;
  }
  return true;
}

// ---- store ----

Preferences::Preferences(std::string path, LogSink log)
    : Preferences(std::move(path), std::move(log), std::make_unique<PreferenceFiles>()) {}

Preferences::Preferences(std::string path, LogSink log, std::unique_ptr<PreferenceFiles> files)
    : path_(std::move(path)), log_(std::move(log)), files_(std::move(files)) {
  if (!files_) files_ = std::make_unique<PreferenceFiles>();
  load();
}

// Does not save, so values set since the last successful save are lost unless the owner flushes
// first.
Preferences::~Preferences() = default;

void Preferences::logLine(std::string_view line) const {
  if (log_) log_(line);
}

void Preferences::load() {
  std::string text, error;
  bool missing = false;
  if (!files_->readFile(path_, text, missing, error)) {
    if (!missing) logLine("Preferences: cannot read " + path_ + " (" + error + "); starting with defaults");
    return;
  }
  // A local map keeps records read before an error out of values_.
  Map parsed;
  if (parse(text, parsed, error)) {
    values_ = std::move(parsed);
    return;
  }
  std::string aside;
  // Takes the first free name. If all are taken, aside keeps the last one tried, and a POSIX
  // rename replaces the file there.
  for (int n = 1; n <= kMaxQuarantineSlots; ++n) {
    aside = path_ + ".corrupt-" + std::to_string(n);
    if (!files_->exists(aside)) break;
  }
  std::string renameError;
  if (files_->rename(path_, aside, renameError)) {
    quarantined_ = aside;
    logLine("Preferences: " + path_ + " is corrupt (" + error + "); starting with defaults, bad file kept as " +
            aside);
  } else {
    logLine("Preferences: " + path_ + " is corrupt (" + error + "); starting with defaults, could not keep it (" +
            renameError + ")");
  }
}

int Preferences::getInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

float Preferences::getFloat(std::string_view key, float defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : defaultValue;
}

std::string Preferences::getString(std::string_view key, std::string_view defaultValue) const {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  }
  return std::string(defaultValue);
}

// Shared by the three setters. Only a real change raises dirty_, so setting the same values every
// frame causes no writes.
void Preferences::set(std::string_view key, Value value) {
  const auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else if (!sameValue(it->second, value)) {
    it->second = std::move(value);
  } else {
    return;
  }
  dirty_ = true;
}

void Preferences::setInt(std::string_view key, int value) { set(key, value); }
void Preferences::setFloat(std::string_view key, float value) { set(key, value); }
void Preferences::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }

bool Preferences::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::deleteKey(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Preferences::deleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Preferences::save() {
  const std::string text = serialize(values_);
  const std::string temp = path_ + ".tmp";
  std::string error;
  bool ok = files_->makeParentDirectories(path_, error);
  if (ok) {
    const int fd = files_->openForWrite(temp, error);
    ok = fd >= 0;
    if (ok) {
      ok = files_->writeAll(fd, text, error) && files_->sync(fd, error);
      std::string closeError;
      // Runs even after a failed write so that the descriptor is released. Its error goes to a
      // separate string so it cannot hide the earlier cause.
      const bool closed = files_->close(fd, closeError);
      if (ok && !closed) {
        ok = false;
        error = closeError;
      }
      ok = ok && files_->rename(temp, path_, error);
      if (!ok) files_->remove(temp);
    }
  }
  ok = ok && files_->syncDirectory(directoryOf(path_), error);
  if (!ok) {
    // A failing save is retried at each flush, so a reason is logged only when it differs from the
    // last one. Success clears it, and a later repeat is logged again.
    if (error != lastSaveError_) {
      logLine("Preferences: cannot save " + path_ + " (" + error + "); keeping the previous file");
      lastSaveError_ = error;
    }
    return false;
  }
  lastSaveError_.clear();
  dirty_ = false;
  return true;
}

bool Preferences::flushIfDirty() { return !dirty_ || save(); }

}  // namespace sf

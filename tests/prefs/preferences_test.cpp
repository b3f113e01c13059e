/*
 * Runs the preferences store against real files in a fresh temporary directory: values are set,
 * saved and read back through a second store opened on the same path. The later tests damage the
 * file text, make single steps of a save fail through a substituted file layer, and kill a child
 * process while it saves. Those durability tests share fillVersion and completeVersion, which
 * write and recognise a numbered set of values, so a mix of two saves shows up as no version at
 * all. Log lines go to a vector in the fixture, so tests can check both what was reported and that
 * nothing was.
 */
#include "platform/prefs/preferences.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sf::Preferences;
using ::testing::HasSubstr;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons rely on. A
// path that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file but does not create its directory, so the caller has to do that first.
void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Each test gets its own directory. The "sub" part of path_ is not created here, so a first save
// has to make it.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs this modifiable buffer, and
    // dir_ is taken from it only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "sitefall-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/sub/prefs.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The sink captures the fixture and copies each line, because the string_view it receives need
  // not outlive the call.
  Preferences::LogSink sink() {
    return [this](std::string_view line) { log_.emplace_back(line); };
  }
  // The directory iterator throws if the parent directory does not exist, so call this only after
  // a save or create_directories has made it.
  std::vector<std::string> corruptFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path())) {
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }

  std::string dir_;
  std::string path_;
  std::vector<std::string> log_;
};

// ---- values and the file format ----

TEST_F(PrefsTest, AbsentKeysReadDefaultsAndTypesDoNotMix) {
  Preferences p(path_, sink());
  EXPECT_FALSE(p.hasKey("PlayerName"));
  EXPECT_EQ(p.getInt("SelectedMap"), 0);
  EXPECT_EQ(p.getFloat("MouseSensitivity"), 0.0f);
  EXPECT_EQ(p.getString("JoinPlayerName"), "");
  EXPECT_EQ(p.getFloat("MouseSensitivity", 1.7f), 1.7f);
  EXPECT_EQ(p.getInt("SelectedPlayerLimit", 3), 3);

  p.setFloat("MouseSensitivity", 2.35f);
  EXPECT_TRUE(p.hasKey("MouseSensitivity"));
  EXPECT_EQ(p.getInt("MouseSensitivity", -1), -1) << "a float key read as int gives the default";
  EXPECT_EQ(p.getString("MouseSensitivity", "x"), "x");
  p.setInt("MouseSensitivity", 4);  // a set replaces the type
  EXPECT_EQ(p.getInt("MouseSensitivity"), 4);
  EXPECT_EQ(p.getFloat("MouseSensitivity", 9.0f), 9.0f);

  p.deleteKey("MouseSensitivity");
  EXPECT_FALSE(p.hasKey("MouseSensitivity"));
  EXPECT_TRUE(log_.empty()) << "a missing file is a normal first start";
}

TEST_F(PrefsTest, EveryValueSurvivesASaveAndReloadExactly) {
  // Chosen to strain the escaping and number formatting: keys and strings with spaces, line
  // breaks, control bytes or nothing in them, a key shaped like a stored record, and numbers at
  // the ends of their ranges.
  const std::vector<std::pair<std::string, Preferences::Value>> cases = {
      {"PlayerName", std::string(" Gamer 12345 ")},
      {"utf8", std::string("Oyuncu \xC3\xA7\xC4\xB1\xC4\x9F \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9")},
      {"control chars", std::string("line1\nline2\r\ttab\\x41 \x01\x7f")},
      {"", std::string("empty key")},
      {"empty value", std::string()},
      {"i 1 2", std::string("key that looks like a record\ns x y")},
      {"EgitimLevel", 9},
      {"int min", std::numeric_limits<int>::min()},
      {"int max", std::numeric_limits<int>::max()},
      {"MouseSensitivity", 1.7f},
      {"tenth", 0.1f},
      {"negative zero", -0.0f},
      {"tiny", std::numeric_limits<float>::denorm_min()},
      {"huge", std::numeric_limits<float>::max()},
      {"inf", -std::numeric_limits<float>::infinity()},
  };
  {
    Preferences p(path_, sink());
    for (const auto& [key, value] : cases) {
      if (const int* i = std::get_if<int>(&value)) p.setInt(key, *i);
      else if (const float* f = std::get_if<float>(&value)) p.setFloat(key, *f);
      else p.setString(key, std::get<std::string>(value));
    }
    ASSERT_TRUE(p.save());
  }
  // A second store on the same path sees only what reached the disk, not the first one's memory.
  Preferences q(path_, sink());
  EXPECT_EQ(q.size(), cases.size());
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(q.hasKey(key));
    if (const int* i = std::get_if<int>(&value)) {
      EXPECT_EQ(q.getInt(key), *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      // The default is a value that no case uses, so a key read back with the wrong type cannot
      // pass by accident.
      const float got = q.getFloat(key, 12345.0f);
      // Comparing bits tells -0.0f from 0.0f, which == would treat as equal.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(*f)) << got << " vs " << *f;
    } else {
      EXPECT_EQ(q.getString(key), std::get<std::string>(value));
    }
  }
  EXPECT_TRUE(log_.empty());
  // Every record is one line: nothing written can break the line structure.
  const std::string text = readFile(path_);
  // One line more than the records: 15 cases give 16 newlines. A raw line break in a key or value
  // would raise the count.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), cases.size() + 1);
}

TEST_F(PrefsTest, DeleteAllIsStoredAndNanDoesNotKeepTheStoreDirty) {
  {
    Preferences p(path_);
    p.setInt("a", 1);
    p.setString("b", "two");
    ASSERT_TRUE(p.flushIfDirty());
    EXPECT_FALSE(p.dirty());
    p.setInt("a", 1);
    EXPECT_FALSE(p.dirty()) << "setting the stored value again changes nothing";
    // NaN compares unequal to itself, so a plain == test for "same value" would mark the store
    // dirty at every set. The second set below must leave it clean.
    p.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(p.flushIfDirty());
    p.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(p.dirty());
    p.deleteKey("missing");
    EXPECT_FALSE(p.dirty());
    p.deleteAll();
    EXPECT_TRUE(p.dirty());
    ASSERT_TRUE(p.flushIfDirty());
  }
  // Reopening shows that the emptied store replaced the earlier file, rather than "a" and "b"
  // coming back from it.
  Preferences q(path_);
  EXPECT_EQ(q.size(), 0u);
  EXPECT_FALSE(q.hasKey("a"));
}

TEST(PrefsPath, DefaultLocationFollowsTheDataDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An absolute first path wins and one trailing slash is absorbed, so "/" gives
  // "/sitefall/prefs.txt" without a double slash. An empty, relative or null one falls back to
  // .local/share under the home path, and with both null the result is a relative path.
  const Case cases[] = {
      {"/data/xdg", "/home/p", "/data/xdg/sitefall/prefs.txt"},
      {"/data/xdg/", "/home/p", "/data/xdg/sitefall/prefs.txt"},
      {"relative/xdg", "/home/p", "/home/p/.local/share/sitefall/prefs.txt"},  // relative XDG paths are invalid
      {"", "/home/p", "/home/p/.local/share/sitefall/prefs.txt"},
      {nullptr, "/home/p/", "/home/p/.local/share/sitefall/prefs.txt"},
      {"/", "/home/p", "/sitefall/prefs.txt"},
      {nullptr, "/", "/.local/share/sitefall/prefs.txt"},
      {nullptr, nullptr, ".local/share/sitefall/prefs.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sf::defaultPreferencesPath(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(null)") << " / " << (c.home ? c.home : "(null)");
  }
}

// ---- corrupt files ----

std::string validFileText() {
  // The tests that use this text depend on its content: three entries, and a SelectedLanguages of
  // 2 that differs from the default 0, so a value leaking out of a rejected file would be noticed.
  Preferences::Map m;
  m["PlayerName"] = std::string("Gamer 00042");
  m["SelectedLanguages"] = 2;
  m["MouseSensitivity"] = 2.5f;
  return Preferences::serialize(m);
}

TEST(PrefsFormat, EveryTruncationAndEveryChangedByteIsDetected) {
  const std::string good = validFileText();
  Preferences::Map out;
  std::string error;
  ASSERT_TRUE(Preferences::parse(good, out, error)) << error;
  ASSERT_EQ(out.size(), 3u);
  // Runs from the empty prefix up to the text without its last byte, so losing just the end of the
  // file must be noticed too.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(Preferences::parse(std::string_view(good).substr(0, n), out, error)) << "prefix of " << n;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Flipping the lowest bit changes every byte, often into something equally well formed: '2'
    // becomes '3'. Checking the syntax alone would not catch that.
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(Preferences::parse(bad, out, error)) << "byte " << i << " changed";
  }
  EXPECT_FALSE(Preferences::parse(good + "i x 1\n", out, error));
  EXPECT_THAT(error, HasSubstr("trailing data"));
}

TEST_F(PrefsTest, CorruptFileStartsWithDefaultsKeepsItAsideAndLogsOneLine) {
  const std::string good = validFileText();
  std::string futureVersion = good;
  // Swaps in the same number of characters at the first " 1 ". If the format no longer contained
  // that text, find would return npos and replace would throw, so this line depends on the
  // serialized layout.
  futureVersion.replace(futureVersion.find(" 1 "), 3, " 7 ");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 5)},
      {"garbage", "\x89PNG\r\n\x1a\n not preferences"},
      {"future version", futureVersion},
  };
  // writeFile does not create directories, and no store has saved here yet.
  fs::create_directories(fs::path(path_).parent_path());
  int n = 0;
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    ++n;
    log_.clear();
    writeFile(path_, text);
    Preferences p(path_, sink());
    EXPECT_EQ(p.size(), 0u);
    EXPECT_EQ(p.getInt("SelectedLanguages"), 0);
    // Files set aside in earlier rounds stay in the directory, so the suffix has to rise by one
    // each round instead of overwriting an older one.
    const std::string aside = path_ + ".corrupt-" + std::to_string(n);
    EXPECT_EQ(p.quarantinedPath(), aside);
    EXPECT_EQ(readFile(aside), text) << "the bad file is kept byte for byte";
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_THAT(log_[0], HasSubstr(path_ + " is corrupt"));
    EXPECT_THAT(log_[0], HasSubstr("starting with defaults, bad file kept as " + aside));
    // The store works normally afterwards.
    p.setInt("SelectedLanguages", 1);
    ASSERT_TRUE(p.save());
    EXPECT_EQ(Preferences(path_).getInt("SelectedLanguages"), 1);
  }
  // One file per case remains, so no round replaced the evidence of another.
  EXPECT_EQ(corruptFiles().size(), std::size(cases));
}

TEST_F(PrefsTest, UnreadablePathLogsAndKeepsDefaultsWithoutMovingAnything) {
  // Reading a directory as a file fails for any user, including root, which removing permissions
  // would not achieve.
  fs::create_directories(path_);  // a directory where the file should be
  Preferences p(path_, sink());
  EXPECT_EQ(p.size(), 0u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], HasSubstr("cannot read " + path_));
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(corruptFiles().empty());

  p.setInt("a", 1);
  EXPECT_FALSE(p.save());
  EXPECT_FALSE(p.flushIfDirty());
  EXPECT_TRUE(p.dirty());
  // The first line came from the failed load; the two failed saves add only one between them.
  EXPECT_EQ(log_.size(), 2u) << "the same save failure is logged once, not every frame";
  EXPECT_THAT(log_[1], HasSubstr("cannot save " + path_));
}

// ---- durability ----

// Counts the steps of a save and fails, or "dies" (throws past save()), at one of them.
class FaultyFiles : public sf::PreferenceFiles {
 public:
  // FailAt reports an error without doing the step, DieBefore and DieAfter throw on either side of
  // the real step, and TornWrite writes half the data and then throws.
  enum class Mode { None, FailAt, DieBefore, DieAfter, TornWrite };
  // Derives from nothing, so a handler for std::exception on the way out would not stop it.
  struct Died {};

  Mode mode = Mode::None;
  // Steps count from 0, so -1 matches none of them.
  int target = -1;
  int steps = 0;
  // The descriptor opened and not yet passed to the real close, or -1. The test closes it when an
  // injected fault kept the save from doing so.
  int lastFd = -1;
  std::vector<std::string> names;  // of the steps called, in order

  bool makeParentDirectories(const std::string& path, std::string& error) override {
    return step("directories", [&] { return PreferenceFiles::makeParentDirectories(path, error); }, error);
  }
  int openForWrite(const std::string& path, std::string& error) override {
    int fd = -1;
    const bool ok = step(
        "open",
        [&] {
          fd = PreferenceFiles::openForWrite(path, error);
          // Stored inside the step, so it is already known when DieAfter throws right after the
          // real open.
          lastFd = fd;
          return fd >= 0;
        },
        error);
    return ok ? fd : -1;
  }
  bool writeAll(int fd, std::string_view data, std::string& error) override {
    // Handled apart from step(), which can only do a call whole or not at all, so this branch has
    // to count and record itself.
    if (mode == Mode::TornWrite && steps == target) {
      ++steps;
      names.emplace_back("write");
      PreferenceFiles::writeAll(fd, data.substr(0, data.size() / 2), error);
      throw Died{};
    }
    return step("write", [&] { return PreferenceFiles::writeAll(fd, data, error); }, error);
  }
  bool sync(int fd, std::string& error) override {
    return step("sync", [&] { return PreferenceFiles::sync(fd, error); }, error);
  }
  bool close(int fd, std::string& error) override {
    return step(
        "close",
        [&] {
          // Cleared before the real close, so a death right after it does not make the test close
          // the same descriptor twice.
          lastFd = -1;
          return PreferenceFiles::close(fd, error);
        },
        error);
  }
  bool rename(const std::string& from, const std::string& to, std::string& error) override {
    return step("rename", [&] { return PreferenceFiles::rename(from, to, error); }, error);
  }
  bool syncDirectory(const std::string& directory, std::string& error) override {
    return step("syncDirectory", [&] { return PreferenceFiles::syncDirectory(directory, error); }, error);
  }

 private:
  // Records the name and takes the index before deciding on a fault, so the failing step is itself
  // listed. Any step other than the target, and every step in mode None, goes straight to the real
  // call.
  template <typename F>
  bool step(const char* name, F&& real, std::string& error) {
    names.emplace_back(name);
    const int index = steps++;
    if (index == target) {
      if (mode == Mode::FailAt) {
        error = "injected failure at step " + std::to_string(index);
        return false;
      }
      if (mode == Mode::DieBefore) throw Died{};
      if (mode == Mode::DieAfter) {
        real();
        throw Died{};
      }
    }
    return real();
  }
};

// Every value follows from v, and the payload length and key set change with it. Version 1 has
// 1047 times 'b', ratio 0.5, check 7 and four keys; version 2 has 2044 times 'c' and a fifth key,
// "even".
void fillVersion(Preferences& p, int v) {
  p.setInt("version", v);
  p.setString("payload", std::string(static_cast<std::size_t>(50 + (v * 997) % 3000), static_cast<char>('a' + v % 26)));
  p.setFloat("ratio", static_cast<float>(v) * 0.5f);
  p.setInt("check", v * 7);
  if (v % 2 == 0) p.setString("even", "yes");
  else p.deleteKey("even");
}

// The version held by a store whose content is exactly one complete version, or -1.
int completeVersion(const Preferences& p) {
  // The default -1 covers a missing or mistyped key. The size comparison below also rejects keys
  // left over from another version, which the single values would not reveal.
  const int v = p.getInt("version", -1);
  if (v < 0) return -1;
  const bool consistent =
      p.getString("payload") ==
          std::string(static_cast<std::size_t>(50 + (v * 997) % 3000), static_cast<char>('a' + v % 26)) &&
      p.getFloat("ratio") == static_cast<float>(v) * 0.5f && p.getInt("check") == v * 7 &&
      p.hasKey("even") == (v % 2 == 0) && p.size() == (v % 2 == 0 ? 5u : 4u);
  return consistent ? v : -1;
}

TEST_F(PrefsTest, AFailureOrDeathAtAnyStepOfASaveKeepsTheOldVersion) {
  {
    Preferences first(path_);
    fillVersion(first, 1);
    ASSERT_TRUE(first.save());
  }
  const std::vector<std::string> kSteps = {"directories", "open", "write", "sync", "close", "rename", "syncDirectory"};
  const int kSaveSteps = static_cast<int>(kSteps.size());
  // The index of "rename" in kSteps. From the moment that step is done, the new version is the one
  // on disk.
  constexpr int kRenameStep = 5;
  using Mode = FaultyFiles::Mode;
  // The version on disk at the start of each round; it moves on whenever a round gets the new one
  // stored.
  int expected = 1;
  for (Mode mode : {Mode::FailAt, Mode::DieBefore, Mode::DieAfter, Mode::TornWrite}) {
    for (int n = 0; n < kSaveSteps; ++n) {
      // Only the step at index 2, the write, has data to tear.
      if (mode == Mode::TornWrite && n != 2) continue;
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " step " + std::to_string(n));
      auto files = std::make_unique<FaultyFiles>();
      // The store takes ownership below, so this pointer is valid only while p lives.
      FaultyFiles* faults = files.get();
      log_.clear();
      Preferences p(path_, sink(), std::move(files));
      ASSERT_EQ(completeVersion(p), expected);
      fillVersion(p, expected + 1);
      // Reset after loading, so that index 0 is the first step of the save whatever ran before it.
      faults->steps = 0;
      faults->names.clear();
      faults->mode = mode;
      faults->target = n;
      bool died = false;
      try {
        EXPECT_FALSE(p.save());
      } catch (const FaultyFiles::Died&) {
        died = true;
      }
      // The descriptor a dead process (or a failed close) leaves behind.
      if (faults->lastFd >= 0) ::close(faults->lastFd);
      EXPECT_EQ(died, mode != Mode::FailAt);
      // The steps run in order up to the failing one; after it, only the temporary
      // file is closed (when a failed write or sync left it open).
      std::vector<std::string> expectedSteps(kSteps.begin(), kSteps.begin() + n + 1);
      if (!died && (n == 2 || n == 3)) expectedSteps.emplace_back("close");
      EXPECT_EQ(faults->names, expectedSteps);

      // Failing or dying before step 5 leaves the old version; dying after it, or any fault at
      // step 6, leaves the new one, even though save() did not report success.
      const bool renamed = n > kRenameStep || (n == kRenameStep && mode == Mode::DieAfter);
      // This load logs into the same vector, so a complaint about the file would also break the
      // count of one line below.
      const int onDisk = completeVersion(Preferences(path_, sink()));
      EXPECT_EQ(onDisk, renamed ? expected + 1 : expected);
      EXPECT_TRUE(corruptFiles().empty());

      if (!died) {
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_THAT(log_[0], HasSubstr("injected failure at step " + std::to_string(n)));
        EXPECT_TRUE(p.dirty()) << "a failed save is retried by the next flush";
        faults->mode = Mode::None;
        ASSERT_TRUE(p.flushIfDirty());
        EXPECT_EQ(completeVersion(Preferences(path_)), expected + 1);
      }
      // Read back rather than calculated: after a death it may be either version, while after a
      // failure the retry has stored the new one.
      expected = completeVersion(Preferences(path_));
      ASSERT_GE(expected, 1);
    }
  }
}

// A child process saves new versions as fast as it can and is killed with SIGKILL at
// varied moments. Whatever instant it dies at, the file holds one complete version,
// and never one older than the last save the child saw complete.
TEST_F(PrefsTest, KillingTheProcessDuringSavesNeverLosesAStoredVersion) {
  {
    Preferences first(path_);
    fillVersion(first, 0);
    ASSERT_TRUE(first.save());
  }
  const unsigned seed = 20240611u;
  // The fixed seed repeats the delays, but the exact instant of each kill still depends on
  // scheduling.
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int version = 0;
  int kills = 0;
  for (int round = 0; round < 24; ++round) {
    int fds[2];
    // The child reports each finished version through this pipe. The parent must close its own
    // copy of the write end, or the final drain loop would wait forever instead of reaching end of
    // file.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit or the kill. Returning would run the fixture's teardown
    // in the child and delete the directory the parent is still using.
    if (child == 0) {
      ::close(fds[0]);
      Preferences p(path_);
      for (int v = completeVersion(p) + 1; v < 1000000; ++v) {
        fillVersion(p, v);
        if (!p.save()) ::_exit(3);
        // Told only after save() returned: from here the version must survive.
        if (::write(fds[1], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) ::_exit(4);
      }
      ::_exit(5);
    }
    ::close(fds[1]);
    // The newest version known to be fully saved, which is the lower bound for what the file may
    // hold after the kill.
    int acked = version;
    int v = 0;
    // Let it complete at least one save, then kill at a random later instant.
    const bool savedOnce = ::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v);
    if (savedOnce) {
      acked = v;
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, its end of the pipe is closed, so the loop below can collect the
    // reports still in the pipe and then stop.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(savedOnce);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited by itself with " << WEXITSTATUS(status);
    kills += 1;
    while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) acked = v;
    ::close(fds[0]);

    log_.clear();
    Preferences after(path_, sink());
    const int onDisk = completeVersion(after);
    ASSERT_GE(onDisk, 0) << "round " << round << ": not a complete version";
    EXPECT_GE(onDisk, acked) << "round " << round << ": a completed save was lost";
    // The child can die after its save took effect but before reporting it. With 40 as the last
    // report, the file may hold 40 or 41.
    EXPECT_LE(onDisk, acked + 1);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(corruptFiles().empty());
    version = onDisk;
  }
  EXPECT_EQ(kills, 24);
  // Each round stores at least one version, which alone gives 24. A higher number shows that some
  // child got beyond its first save.
  EXPECT_GT(version, 24);
}

}  // namespace

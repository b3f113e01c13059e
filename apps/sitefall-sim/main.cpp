// sitefall-sim: a room service and N devices in one process on a stepped clock, every seat a
// bot, playing a match headless. The same options and seed write the same event log.
//
//   sitefall-sim --map Dockside --mode NORMAL --players 10 --seconds 600 --seed 7 --events out.jsonl

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bots/sim.h"

namespace {

// Parses the options, plays one match of bots on a simulated clock and reports how fast it ran.
// main fills SimOptions, opens the event log if one is wanted, builds a SimMatch from the options,
// lets start bring everyone in and then runs the asked number of simulated seconds. Options must
// be complete before the SimMatch is built. Bad options exit with 2, a log that cannot be opened
// or a match that does not start with 1.
void usage() {
  std::puts(
      "usage: sitefall-sim [options]\n"
      "  --map NAME        map scene (default Dockside)\n"
      "  --mode MODE       NORMAL, TDM or FFA (default NORMAL)\n"
      "  --players N       seats, every one a bot, 2..14 (default 10)\n"
      "  --seconds S       simulated seconds of play after everyone joined (default 600)\n"
      "  --seed N          seed of the whole run (default 7)\n"
      "  --events FILE     write the match event log (JSON lines) to FILE\n"
      "  --skill LEVEL     easy, normal or hard (default normal)\n"
      "  --round S         seconds of a round (NORMAL) or match (TDM, FFA); default the mode's\n"
      "  --fps N           simulated frames a second (default 15)\n"
      "  --fixed-rate N    fixed steps a second (physics, triggers; default one a frame)\n"
      "  --draw            render and draw every frame of every device (as the game does)");
}

// The whole string must be used, so "10x" fails, and the negated range test also refuses NaN. out
// is written on success only.
bool parseNumber(const char* s, double lo, double hi, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (!end || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sitefall::bots::SimOptions o;
  double seconds = 600;
  std::string eventsFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument by advancing the loop's own i, so one call consumes one argument and
    // a branch must call it once. A missing value ends the process here, which spares the branches
    // a null check.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "sitefall-sim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](double lo, double hi) {
      const char* v = value();
      double out = 0;
      if (!parseNumber(v, lo, hi, out)) {
        std::fprintf(stderr, "sitefall-sim: %s: '%s' is not a number in %g..%g\n", a.c_str(), v, lo, hi);
        std::exit(2);
      }
      return out;
    };
    // Whole-number options drop the fraction, so 10.9 players are 10. Rates are turned into step
    // lengths: --fps 20 gives a frame time of 0.05 s. The seed limit of 1e15 lies below 2^53, so a
    // double holds each whole seed up to it exactly.
    if (a == "--map") o.map = value();
    else if (a == "--mode") o.mode = value();
    else if (a == "--players") o.players = static_cast<int>(number(2, 14));
    else if (a == "--seconds") seconds = number(0, 1e6);
    else if (a == "--seed") o.seed = static_cast<std::uint64_t>(number(0, 1e15));
    else if (a == "--events") eventsFile = value();
    else if (a == "--round") o.roundSeconds = static_cast<int>(number(10, 3600));
    else if (a == "--fps") o.frameTime = 1.0 / number(10, 240);
    else if (a == "--fixed-rate") o.fixedStep = 1.0 / number(10, 100);
    else if (a == "--draw") o.headless = false;
    else if (a == "--skill") {
      const char* v = value();
      if (!sitefall::bots::parseSkill(v, o.skill)) {
        std::fprintf(stderr, "sitefall-sim: --skill: '%s' is not easy, normal or hard\n", v);
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "sitefall-sim: unknown option '%s'\n", a.c_str());
      usage();
      return 2;
    }
  }
  // Checked after the loop so that the default and a given mode pass the same test. The map name
  // is not checked in this function.
  if (o.mode != "NORMAL" && o.mode != "TDM" && o.mode != "FFA") {
    std::fprintf(stderr, "sitefall-sim: --mode: '%s' is not NORMAL, TDM or FFA\n", o.mode.c_str());
    return 2;
  }
  // Opened before the match is built, so a path that cannot be written ends the run before any
  // simulation time is spent.
  if (!eventsFile.empty()) {
    std::string error;
    auto sink = sitefall::events::EventSink::open(eventsFile, &error);
    if (!sink) {
      std::fprintf(stderr, "sitefall-sim: %s\n", error.c_str());
      return 1;
    }
    o.events = std::move(sink);
  }

  const auto wallStart = std::chrono::steady_clock::now();
  sitefall::bots::SimMatch sim(o);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "sitefall-sim: the match did not start: %s\n", error.c_str());
    return 1;
  }
  // Simulated time when everyone is in. It is reported separately because the asked seconds count
  // from here.
  const double joinedAt = sim.harness().now();
  const auto playStart = std::chrono::steady_clock::now();
  // std::clock counts the processor time of the whole process, so threads working at the same time
  // add up and this figure can exceed the wall time.
  const std::clock_t cpuStart = std::clock();
  sim.run(seconds);
  const std::clock_t cpuEnd = std::clock();
  const auto end = std::chrono::steady_clock::now();
  const double play = std::chrono::duration<double>(end - playStart).count();
  const double total = std::chrono::duration<double>(end - wallStart).count();
  // Processor time, which other work on a shared machine disturbs less than the wall clock.
  const double cpu = static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC;
  // The factors are simulated seconds over real ones: 600 s played in 12 s is 50.0x. A measured
  // time of zero prints 0.0 instead of dividing by it.
  std::fprintf(stderr,
               "sitefall-sim: %s %s, %d bots: %.1f s of play (joined at %.1f s) in %.2f s wall (%.2f s with "
               "start-up), %.2f s of processor time: %.1fx real time (%.1fx by processor time)\n",
               o.map.c_str(), o.mode.c_str(), static_cast<int>(sim.size()), seconds, joinedAt, play, total, cpu,
               play > 0 ? seconds / play : 0.0, cpu > 0 ? seconds / cpu : 0.0);
  return 0;
}

// sitefall-mapcheck FILE...: validates map files; exit status 0 only when every file passes.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "content/maps/map_checker.h"

// Collects the paths first and checks them one by one afterwards, going on past a failing file so
// that a single run reports on all of them.
int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Help wins wherever it stands, since no file is checked until this loop ends; any other
    // argument, even one with a leading dash, is taken as a path.
    if (a == "-h" || a == "--help") {
      std::printf("usage: sitefall-mapcheck FILE...\n"
                  "Checks each map file: the names the game looks up, spawn points (ground, room, head room),\n"
                  "bomb sites reachable on foot from both teams' bomb-mode spawns, ladders connecting floors.\n"
                  "Prints one line per problem and exits with 0 only when every file passes.\n");
      return 0;
    }
    files.emplace_back(a);
  }
  // Without this exit an empty list would leave failed at 0 and count as a pass.
  if (files.empty()) {
    std::fprintf(stderr, "usage: sitefall-mapcheck FILE...\n");
    return 2;
  }
  int failed = 0;
  for (const std::string& f : files) {
    const sf::maps::CheckReport report = sf::maps::checkMapFile(f);
    if (report.passed()) {
      std::printf("%s: ok (scene %s, %d walkable cells)\n", f.c_str(), report.scene.c_str(), report.walkableCells);
      continue;
    }
    ++failed;
    for (const std::string& line : report.lines()) std::printf("%s\n", line.c_str());
    std::printf("%s: FAILED (%zu problem%s)\n", f.c_str(), report.issues.size(), report.issues.size() == 1 ? "" : "s");
  }
  // Returning the count itself would break at 256 failed files, as POSIX keeps only the low eight
  // bits and the shell would see 0.
  return failed == 0 ? 0 : 1;
}

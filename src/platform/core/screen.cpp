/*
 * Holds the resolution change, the quality level table and the network check of a device.
 * Reachability is decided in two steps: listNetworkInterfaces gathers the system's interfaces, and
 * reachabilityFromInterfaces judges such a list without touching the system.
 */
#include "platform/core/screen.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>

namespace sf {

void Screen::setResolution(int width, int height, bool fullScreen) {
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
  fullScreen_ = fullScreen;
  if (onChange_) onChange_(width_, height_, fullScreen_);
}

Quality::Quality() {
  // Six levels; each changes what the renderer does, not only its name.
  levels_ = {
      {"Very Low", 0.5f, false, 0.25f, 0, 120.0f}, {"Low", 0.75f, false, 0.5f, 0, 160.0f},
      {"Medium", 1.0f, false, 0.75f, 0, 220.0f},   {"High", 1.0f, true, 1.0f, 0, 300.0f},
      {"Very High", 1.0f, true, 1.0f, 2, 400.0f},  {"Ultra", 1.0f, true, 1.0f, 4, 600.0f},
  };
  // Starts in the upper middle: 6 / 2 = 3, which is "High".
  level_ = static_cast<int>(levels_.size()) / 2;
}

std::vector<std::string> Quality::names() const {
  std::vector<std::string> out;
  for (const auto& l : levels_) out.push_back(l.name);
  return out;
}

void Quality::setLevel(int level) { level_ = std::clamp(level, 0, static_cast<int>(levels_.size()) - 1); }

Reachability reachabilityFromInterfaces(const std::vector<NetworkInterfaceInfo>& interfaces) {
  for (const auto& i : interfaces)
    if (i.up && !i.loopback && i.hasAddress) return Reachability::ViaLocalAreaNetwork;
  return Reachability::NotReachable;
}

std::vector<NetworkInterfaceInfo> listNetworkInterfaces() {
  std::map<std::string, NetworkInterfaceInfo> byName;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // getifaddrs yields an entry per address, so one interface can appear several times. Entries
    // are merged by name, and a flag once set stays set.
    auto& info = byName[a->ifa_name];
    info.name = a->ifa_name;
    info.up = info.up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
    info.loopback = info.loopback || (a->ifa_flags & IFF_LOOPBACK);
    // ifa_addr may be null for an interface without an address. Only IPv4 and IPv6 count, since
    // link-layer entries do not make it reachable.
    if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
      info.hasAddress = true;
  }
  freeifaddrs(list);
  std::vector<NetworkInterfaceInfo> out;
  for (auto& [_, v] : byName) out.push_back(v);
  return out;
}

}  // namespace sf

#pragma once
// Screen size, quality levels, target frame rate and internet reachability of one device.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sf {

struct Resolution {
  int width = 0, height = 0, refreshRate = 60;
  bool operator==(const Resolution&) const = default;
};

class Screen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  bool fullScreen() const { return fullScreen_; }
  float dpi() const { return dpi_; }
  // Sets the logical resolution the game renders and lays out in. Sizes below 1 are ignored.
  void setResolution(int width, int height, bool fullScreen);
  void setFullScreen(bool f) { fullScreen_ = f; }
  // Resolutions the display offers (empty on a headless device).
  const std::vector<Resolution>& resolutions() const { return resolutions_; }
  void setAvailableResolutions(std::vector<Resolution> r) { resolutions_ = std::move(r); }
  Resolution currentResolution() const { return {width_, height_, 60}; }
  // Called after every change of size; the window backend listens here.
  void setOnChange(std::function<void(int, int, bool)> f) { onChange_ = std::move(f); }
  void setDpi(float d) { dpi_ = d; }

  int targetFrameRate() const { return targetFrameRate_; }
  // -1 means as fast as the platform goes.
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

 private:
  int width_ = 1000, height_ = 562;
  bool fullScreen_ = false;
  float dpi_ = 96.0f;
  int targetFrameRate_ = -1;
  std::vector<Resolution> resolutions_;
  std::function<void(int, int, bool)> onChange_;
};

// What a quality level changes; the renderer reads these.
struct QualitySettings {
  std::string name;
  float resolutionScale = 1.0f;
  bool shadows = true;
  float particleFraction = 1.0f;  // share of particles emitted
  int antiAliasing = 0;
  float drawDistance = 300.0f;
};

class Quality {
 public:
  Quality();
  const std::vector<QualitySettings>& levels() const { return levels_; }
  std::vector<std::string> names() const;
  int count() const { return static_cast<int>(levels_.size()); }
  int level() const { return level_; }
  // Out-of-range levels are clamped.
  void setLevel(int level);
  const QualitySettings& current() const { return levels_[static_cast<size_t>(level_)]; }

 private:
  std::vector<QualitySettings> levels_;
  int level_ = 3;
};

enum class Reachability { NotReachable = 0, ViaCarrierDataNetwork = 1, ViaLocalAreaNetwork = 2 };

struct NetworkInterfaceInfo {
  std::string name;
  bool up = false;
  bool loopback = false;
  bool hasAddress = false;
};
// Reachable over the local network when a non-loopback interface is up with an address.
Reachability reachabilityFromInterfaces(const std::vector<NetworkInterfaceInfo>& interfaces);
// Reads the machine's interfaces.
std::vector<NetworkInterfaceInfo> listNetworkInterfaces();

}  // namespace sf

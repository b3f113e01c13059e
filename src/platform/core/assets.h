#pragma once
// Pictures by name. Pictures are registered from code (generated) or loaded on demand
// from PNG files in the asset folder ("<root>/pictures/<name>.png").

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace sf {

class Log;

struct Picture {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  // Bumped when the pixels change so renderers can re-upload.
  unsigned revision = 1;
  Color32 pixel(int x, int y) const;
  void setPixel(int x, int y, Color32 c);
  static std::shared_ptr<Picture> make(std::string name, int width, int height, Color32 fill = {});
};
using PictureRef = std::shared_ptr<const Picture>;

// Decodes a PNG file; nullptr and an error text on failure.
std::shared_ptr<Picture> loadPng(const std::filesystem::path& file, std::string* error);
bool savePng(const Picture& picture, const std::filesystem::path& file, std::string* error);

// The asset folder, the first that exists of: $SITEFALL_ASSETS; "assets" next to the executable;
// "../share/sitefall/assets" from the executable's folder (an installed tree); the source tree's
// assets of this build (development); else "assets" in the working folder.
std::filesystem::path defaultAssetRoot();

class Assets {
 public:
  Assets(Log& log, std::filesystem::path root) : log_(log), root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  void add(std::shared_ptr<Picture> picture);
  // A generator runs the first time the name is asked for.
  void addGenerator(std::string name, std::function<std::shared_ptr<Picture>()> generate);
  // nullptr when no picture has that name (logged once per name).
  PictureRef picture(const std::string& name);
  bool has(const std::string& name) const;

 private:
  Log& log_;
  std::filesystem::path root_;
  std::map<std::string, std::shared_ptr<Picture>, std::less<>> pictures_;
  std::map<std::string, std::function<std::shared_ptr<Picture>()>, std::less<>> generators_;
  std::map<std::string, bool, std::less<>> reportedMissing_;
};

}  // namespace sf

/*
 * Keeps RGBA pictures by name and carries them between memory and PNG files through libpng's
 * simplified image API. Assets::picture looks in the stored pictures, then asks a generator, then
 * reads "<root>/pictures/<name>.png", and stores what it gets under the name, so later calls share
 * the same Picture. Failures are logged once per name but not remembered as results, so a later
 * call tries again. defaultAssetRoot picks a folder that can serve as the root.
 */
#include "platform/core/assets.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"

namespace sf {

Color32 Picture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // Widening to size_t before multiplying keeps the product out of int range. With width 4, pixel
  // (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Picture::setPixel(int x, int y, Color32 c) {
  // A write outside the picture is dropped. The revision is not touched here, so whoever edits
  // pixels must bump it for renderers to notice.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  rgba[i] = c.r;
  rgba[i + 1] = c.g;
  rgba[i + 2] = c.b;
  rgba[i + 3] = c.a;
}

std::shared_ptr<Picture> Picture::make(std::string name, int width, int height, Color32 fill) {
  auto p = std::make_shared<Picture>();
  p->name = std::move(name);
  // Negative sizes become 0 before the size_t cast below, which would otherwise turn them into
  // huge buffers. An empty picture rejects every coordinate in pixel and setPixel.
  p->width = width < 0 ? 0 : width;
  p->height = height < 0 ? 0 : height;
  p->rgba.resize(static_cast<size_t>(p->width) * static_cast<size_t>(p->height) * 4);
  for (size_t i = 0; i < p->rgba.size(); i += 4) {
    p->rgba[i] = fill.r;
    p->rgba[i + 1] = fill.g;
    p->rgba[i + 2] = fill.b;
    p->rgba[i + 3] = fill.a;
  }
  return p;
}

std::shared_ptr<Picture> loadPng(const std::filesystem::path& file, std::string* error) {
  png_image image;
  // libpng expects a zeroed struct with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    if (error) *error = file.string() + ": " + image.message;
    return nullptr;
  }
  // The format must be set before PNG_IMAGE_SIZE and the final read: both depend on it, and libpng
  // converts whatever the file holds to 4 bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  // Caps the buffer at 8192 * 8192 * 4 bytes, which is 256 MiB; a side of exactly 8192 still
  // passes. The read has begun by now, so leaving early has to free libpng's state.
  if (image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    if (error) *error = file.string() + ": picture larger than 8192 pixels";
    return nullptr;
  }
  auto pic = std::make_shared<Picture>();
  pic->name = file.stem().string();
  pic->width = static_cast<int>(image.width);
  pic->height = static_cast<int>(image.height);
  pic->rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr)) {
    if (error) *error = file.string() + ": " + image.message;
    png_image_free(&image);
    return nullptr;
  }
  return pic;
}

bool savePng(const Picture& picture, const std::filesystem::path& file, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // The row stride of 0 means tightly packed rows, so rgba must hold width * height * 4 bytes.
  if (!png_image_write_to_file(&image, file.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
    if (error) *error = file.string() + ": " + image.message;
    return false;
  }
  return true;
}

std::filesystem::path defaultAssetRoot() {
  // A non-empty variable wins at once, without a check that the folder exists; an empty one counts
  // as unset.
  if (const char* env = std::getenv("SITEFALL_ASSETS"); env && *env) return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    const std::filesystem::path dir = exe.parent_path();
    // A candidate counts only if it holds a "maps" folder. For an executable in /usr/bin the
    // second one normalises to /usr/share/sitefall/assets.
    for (const std::filesystem::path& candidate : {dir / "assets", dir / ".." / "share" / "sitefall" / "assets"})
      if (std::filesystem::is_directory(candidate / "maps", ec)) return candidate.lexically_normal();
  }
#ifdef SITEFALL_ASSETS_DIR
  return SITEFALL_ASSETS_DIR;
#else
  return "assets";
#endif
}

void Assets::add(std::shared_ptr<Picture> picture) {
  if (!picture) return;
  // A picture of the same name is replaced; references handed out earlier keep the old one alive.
  std::string key = picture->name;
  pictures_[key] = std::move(picture);
}

void Assets::addGenerator(std::string name, std::function<std::shared_ptr<Picture>()> generate) {
  generators_[std::move(name)] = std::move(generate);
}

bool Assets::has(const std::string& name) const {
  // Neither runs the generator nor decodes the file, so true does not promise that picture() will
  // succeed.
  if (pictures_.count(name) || generators_.count(name)) return true;
  return !root_.empty() && std::filesystem::exists(root_ / "pictures" / (name + ".png"));
}

PictureRef Assets::picture(const std::string& name) {
  if (auto it = pictures_.find(name); it != pictures_.end()) return it->second;
  if (auto g = generators_.find(name); g != generators_.end()) {
    // An empty generator or a null result falls through to the file lookup.
    auto pic = g->second ? g->second() : nullptr;
    if (pic) {
      // The stored name follows the requested one, whatever the generator called its picture.
      pic->name = name;
      pictures_[name] = pic;
      return pic;
    }
  }
  if (!root_.empty()) {
    const auto file = root_ / "pictures" / (name + ".png");
    if (std::filesystem::exists(file)) {
      std::string err;
      if (auto pic = loadPng(file, &err)) {
        pic->name = name;
        pictures_[name] = pic;
        return pic;
      }
      if (!reportedMissing_[name]) log_.error("Picture '" + name + "' couldn't be loaded: " + err);
      reportedMissing_[name] = true;
      return nullptr;
    }
  }
  if (!reportedMissing_[name]) log_.error("Picture '" + name + "' does not exist.");
  reportedMissing_[name] = true;
  return nullptr;
}

}  // namespace sf

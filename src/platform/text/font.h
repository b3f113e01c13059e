#pragma once
// Fonts of one device, rendered through FreeType into glyph atlases (pictures, white with
// coverage in alpha), with kerning. Font files come from "<asset root>/fonts/<name>.ttf"
// or Debian's DejaVu folder (/usr/share/fonts/truetype/dejavu/<name>.ttf). A font that
// cannot be loaded logs one error and falls back to the default font; when no font file
// can be found at all, glyphs are drawn as hollow boxes so layout and tests still work.
//
// A font has a default pixel size (what a style's font size 0 means) and renders at any
// size from 1 to 256 pixels. Glyphs missing from a font are taken from the default font
// (DejaVu Sans covers the Latin, Turkish, Swedish, Cyrillic and Arabic letters the game
// uses).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sf::text {

struct GlyphInfo {
  float advance = 0;            // pixels
  int left = 0, top = 0;        // bitmap offset: x = pen + left, y = baseline - top (y down)
  int width = 0, height = 0;    // bitmap size in pixels; 0 for blanks
  Rect uv;                      // in `page`
  PictureRef page;              // atlas page holding the bitmap (null for blanks)
  bool found = true;            // false: not in this font nor the fallback (a box is drawn)
};

struct FontMetrics {
  float ascender = 0;   // above the baseline, pixels
  float descender = 0;  // below the baseline, positive pixels
  float lineHeight = 0;
};

class FontLibrary;

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& name() const { return name_; }
  int defaultSize() const { return defaultSize_; }
  void setDefaultSize(int px) { defaultSize_ = clampSize(px); }
  // `size` 0 or less means the default size.
  FontMetrics metrics(int size);
  const GlyphInfo& glyph(char32_t cp, int size);
  float kerning(char32_t left, char32_t right, int size);
  bool hasGlyph(char32_t cp) const;
  // Atlas pages made so far (for inspection).
  std::vector<PictureRef> pages() const;
  static int clampSize(int px) { return px < 1 ? 1 : (px > 256 ? 256 : px); }

 private:
  friend class FontSystem;
  Font(std::shared_ptr<FontLibrary> lib, std::string name, int defaultSize);
  bool activate(int size);
  const GlyphInfo& boxGlyph(int size);
  void place(GlyphInfo& g, int w, int h, const std::uint8_t* coverage, int pitch);

  std::shared_ptr<FontLibrary> lib_;
  std::string name_;
  int defaultSize_;
  void* face_ = nullptr;                 // FT_Face
  std::map<int, void*> sizes_;           // pixel size -> FT_Size
  int activeSize_ = 0;
  std::shared_ptr<Font> fallback_;
  std::unordered_map<std::uint64_t, GlyphInfo> glyphs_;
  std::map<int, FontMetrics> metrics_;
  struct Page {
    std::shared_ptr<Picture> picture;
    int x = 1, y = 1, rowHeight = 0;
  };
  std::vector<Page> pages_;
};

// Per-device font registry; add it at set-up (the GUI and canvas systems do so).
class FontSystem : public DeviceSystem {
 public:
  explicit FontSystem(Device& device);
  ~FontSystem() override;
  // The registered system of the device, added when missing (call at set-up, not mid-frame).
  static FontSystem& of(Device& device);

  // A font by file name without extension ("DejaVuSans", "DejaVuSans-Bold"), loaded once.
  // Unknown names log an error and return the default font.
  std::shared_ptr<Font> font(std::string_view name, int defaultSize = 14);
  // DejaVu Sans at 14 pixels.
  std::shared_ptr<Font> defaultFont();
  // True when FreeType and at least the default font file are available.
  bool realFonts() const;

 private:
  std::shared_ptr<Font> load(const std::string& name, int defaultSize);
  Device& device_;
  std::shared_ptr<FontLibrary> lib_;
  std::map<std::string, std::shared_ptr<Font>, std::less<>> fonts_;
  std::shared_ptr<Font> default_;
};

}  // namespace sf::text

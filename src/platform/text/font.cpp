/*
 * Turns characters into glyph bitmaps on demand, packs them into shared atlas pages and caches the
 * results. FontSystem finds the font files and keeps one Font per name and default size; Font
 * answers from its caches, then tries its own face, the fallback font and at last a hollow box.
 * One FreeType face serves all pixel sizes of a Font, so activate must succeed before anything
 * size-dependent is read from the face. Glyph entries and pages are only added, and stay until the
 * Font is destroyed.
 */
#include "platform/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sf::text {

namespace {
constexpr int kPageSize = 512;
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kDefaultFont = "DejaVuSans";

FT_Face asFace(void* p) { return static_cast<FT_Face>(p); }
// The size fills the upper 32 bits and the code point the lower ones, so 'A' (0x41) at 14 pixels
// has the key 0x0000000E00000041.
std::uint64_t key(char32_t cp, int size) { return (static_cast<std::uint64_t>(size) << 32) | cp; }
}  // namespace

// Owns the FreeType library; shared by the fonts so they can outlive the system.
class FontLibrary {
 public:
  FontLibrary() {
    // A null library marks the failure; FontSystem::load checks it and then loads nothing.
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FontLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  FT_Library lib = nullptr;
};

// Starts without a face. FontSystem::load sets face_ and fallback_ afterwards; a Font left without
// a face still works, with estimated metrics and box glyphs.
Font::Font(std::shared_ptr<FontLibrary> lib, std::string name, int defaultSize)
    : lib_(std::move(lib)), name_(std::move(name)), defaultSize_(clampSize(defaultSize)) {}

Font::~Font() {
  // Sizes belong to the face and go with it.
  if (face_) FT_Done_Face(asFace(face_));
}

// Makes `size` the face's current pixel size. Each size gets its own FT_Size, so going back to an
// earlier one only switches objects and doesn't scale the face again. Callers pass a size that is
// already clamped.
bool Font::activate(int size) {
  if (!face_) return false;
  // activeSize_ starts at 0, which clampSize never returns, so the first call can't stop here.
  if (activeSize_ == size) return true;
  auto it = sizes_.find(size);
  if (it == sizes_.end()) {
    FT_Size s = nullptr;
    if (FT_New_Size(asFace(face_), &s) != 0) return false;
    // FT_Set_Pixel_Sizes changes the face's active size object, so the new one has to be activated
    // first or the previous size would be overwritten.
    FT_Activate_Size(s);
    if (FT_Set_Pixel_Sizes(asFace(face_), 0, static_cast<FT_UInt>(size)) != 0) return false;
    it = sizes_.emplace(size, s).first;
  } else {
    FT_Activate_Size(static_cast<FT_Size>(it->second));
  }
  activeSize_ = size;
  return true;
}

FontMetrics Font::metrics(int size) {
  size = size <= 0 ? defaultSize_ : clampSize(size);
  if (auto it = metrics_.find(size); it != metrics_.end()) return it->second;
  FontMetrics m;
  if (activate(size)) {
    const FT_Size_Metrics& sm = asFace(face_)->size->metrics;
    // FreeType gives these values in 1/64 pixel, with a descender that is normally negative below
    // the baseline; the sign is turned to match FontMetrics.
    m.ascender = static_cast<float>(sm.ascender) / 64.0f;
    m.descender = -static_cast<float>(sm.descender) / 64.0f;
    m.lineHeight = static_cast<float>(sm.height) / 64.0f;
  } else {
    // Estimates from the size alone keep layout working without a face: size 20 gives 16, 5 and
    // 23.
    m.ascender = std::round(static_cast<float>(size) * 0.8f);
    m.descender = std::round(static_cast<float>(size) * 0.25f);
    m.lineHeight = std::round(static_cast<float>(size) * 1.17f);
  }
  metrics_[size] = m;
  return m;
}

bool Font::hasGlyph(char32_t cp) const { return face_ && FT_Get_Char_Index(asFace(face_), cp) != 0; }

// Copies a coverage bitmap into the atlas and fills in the size, uv and page of `g`. Packing goes
// in rows: bitmaps sit side by side with a one-pixel gap, and the next row starts below the
// tallest bitmap of the current one. A 10 x 12 bitmap on a new page lands at (1, 1) and moves x to
// 12; a row after it would start at y 14. Only the last page is tried, so room left on earlier
// pages stays unused.
void Font::place(GlyphInfo& g, int w, int h, const std::uint8_t* coverage, int pitch) {
  g.width = w;
  g.height = h;
  if (w <= 0 || h <= 0) return;
  // One pixel is kept free on every side, so the largest bitmap that fits is 510 x 510.
  if (w + 2 > kPageSize || h + 2 > kPageSize) {  // larger than a page: leave it blank
    g.width = g.height = 0;
    return;
  }
  if (pages_.empty() || pages_.back().x + w + 1 > kPageSize) {
    if (!pages_.empty()) {
      Page& p = pages_.back();
      p.x = 1;
      p.y += p.rowHeight + 1;
      p.rowHeight = 0;
    }
  }
  // Tested after the row step, because moving down a row may be what takes the bitmap past the
  // bottom of the page.
  if (pages_.empty() || pages_.back().y + h + 1 > kPageSize) {
    Page p;
    p.picture = Picture::make(name_ + "#atlas" + std::to_string(pages_.size()), kPageSize, kPageSize,
                              Color32{255, 255, 255, 0});
    pages_.push_back(std::move(p));
  }
  Page& p = pages_.back();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t o = (static_cast<std::size_t>(p.y + y) * kPageSize + static_cast<std::size_t>(p.x + x)) * 4;
      // Pages start white with alpha 0, so only the alpha byte is written. Source rows are `pitch`
      // bytes apart, which can be more than the bitmap's width.
      p.picture->rgba[o + 3] = coverage[y * pitch + x];
    }
  p.picture->revision++;
  const float inv = 1.0f / static_cast<float>(kPageSize);
  g.uv = {static_cast<float>(p.x) * inv, static_cast<float>(p.y) * inv, static_cast<float>(w) * inv,
          static_cast<float>(h) * inv};
  g.page = p.picture;
  p.x += w + 1;
  p.rowHeight = std::max(p.rowHeight, h);
}

// Makes the hollow box once per size, under a key value that is no Unicode code point. Characters
// without a glyph copy this entry and so share one atlas area. Without a face, size 20 gives a 9 x
// 14 box with an advance of 11.
const GlyphInfo& Font::boxGlyph(int size) {
  auto [it, inserted] = glyphs_.try_emplace(key(0xFFFFFFFFu, size));
  if (!inserted) return it->second;
  GlyphInfo& g = it->second;
  const FontMetrics m = metrics(size);
  const int w = std::max(2, static_cast<int>(std::round(static_cast<float>(size) * 0.45f)));
  const int h = std::max(2, static_cast<int>(std::round(m.ascender * 0.9f)));
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) px[static_cast<std::size_t>(y * w + x)] = 255;
  g.advance = static_cast<float>(w) + std::max(1.0f, static_cast<float>(size) * 0.1f);
  g.left = 0;
  g.top = h;
  g.found = false;
  place(g, w, h, px.data(), w);
  return g;
}

// Every outcome is cached, including boxes and blanks, so a missing character is searched for once
// per size. The returned reference survives later insertions, since unordered_map doesn't move its
// elements when it grows.
const GlyphInfo& Font::glyph(char32_t cp, int size) {
  size = size <= 0 ? defaultSize_ : clampSize(size);
  if (auto it = glyphs_.find(key(cp, size)); it != glyphs_.end()) return it->second;
  // Blanks are never replaced by a fallback glyph or a box; they only need an advance.
  const bool blank = cp == U' ' || cp == U'\t' || cp == 0x00A0;
  if (cp < 0x20 && cp != U'\t') return glyphs_[key(cp, size)] = GlyphInfo{};  // controls take no room
  FT_UInt index = face_ ? FT_Get_Char_Index(asFace(face_), cp) : 0;
  if (index == 0 && !blank) {
    // hasGlyph is asked first so that the fallback doesn't answer with its own box. The copied
    // entry points to the fallback's atlas page, so text in one font can draw from pages of two
    // fonts.
    if (fallback_ && fallback_.get() != this && fallback_->hasGlyph(cp)) {
      GlyphInfo copy = fallback_->glyph(cp, size);
      return glyphs_[key(cp, size)] = copy;
    }
    if (!face_ || cp >= 0x20) {
      GlyphInfo copy = boxGlyph(size);
      return glyphs_[key(cp, size)] = copy;
    }
  }
  GlyphInfo g;
  if (!activate(size)) {
    // Without a usable face a tab is four times as wide as a space: 24 against 6 pixels at size
    // 20.
    g.advance = std::round(static_cast<float>(size) * (cp == U'\t' ? 1.2f : 0.3f));
    return glyphs_[key(cp, size)] = g;
  }
  FT_Face face = asFace(face_);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
    GlyphInfo copy = boxGlyph(size);
    return glyphs_[key(cp, size)] = copy;
  }
  // The slot belongs to the face and is overwritten by the next load, so its bitmap is copied into
  // the atlas before returning.
  const FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<float>(slot->advance.x) / 64.0f;
  if (cp == U'\t') g.advance *= 4;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0 && !blank)
    place(g, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.buffer, bm.pitch);
  return glyphs_[key(cp, size)] = g;
}

// Returns the pixels to add between two characters, negative to pull them together. Only this
// font's own glyphs count, so a pair with a character taken from the fallback gets 0.
float Font::kerning(char32_t left, char32_t right, int size) {
  size = size <= 0 ? defaultSize_ : clampSize(size);
  if (!face_ || !FT_HAS_KERNING(asFace(face_)) || !activate(size)) return 0;
  const FT_UInt a = FT_Get_Char_Index(asFace(face_), left);
  const FT_UInt b = FT_Get_Char_Index(asFace(face_), right);
  if (a == 0 || b == 0) return 0;
  FT_Vector k{};
  if (FT_Get_Kerning(asFace(face_), a, b, FT_KERNING_DEFAULT, &k) != 0) return 0;
  return static_cast<float>(k.x) / 64.0f;
}

std::vector<PictureRef> Font::pages() const {
  std::vector<PictureRef> out;
  for (const auto& p : pages_) out.push_back(p.picture);
  return out;
}

FontSystem::FontSystem(Device& device) : device_(device), lib_(std::make_shared<FontLibrary>()) {
  // default_ is still null during this load, so the default font has no fallback; fonts loaded
  // later get it as theirs.
  default_ = load(kDefaultFont, 14);
  if (!default_) {
    device_.log().error("fonts: no font file found for \"" + std::string(kDefaultFont) + "\"; drawing boxes");
    default_ = std::shared_ptr<Font>(new Font(lib_, kDefaultFont, 14));
  }
  // This is the key font() builds for the same name and size, so asking for it by name returns
  // this object instead of loading the file again.
  fonts_[std::string(kDefaultFont) + "@14"] = default_;
}

FontSystem::~FontSystem() = default;

FontSystem& FontSystem::of(Device& device) {
  if (auto* f = device.system<FontSystem>()) return *f;
  return device.addSystem<FontSystem>(device);
}

bool FontSystem::realFonts() const { return default_ && default_->face_ != nullptr; }

std::shared_ptr<Font> FontSystem::load(const std::string& name, int defaultSize) {
  if (!lib_->lib) return nullptr;
  // Names are plain file names; anything that could leave the font folders is refused.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return nullptr;
  std::vector<std::filesystem::path> candidates;
  // The asset folder comes first, so a font shipped there wins over a system font of the same
  // name.
  if (!device_.assets().root().empty()) candidates.push_back(device_.assets().root() / "fonts" / (name + ".ttf"));
  candidates.push_back(std::filesystem::path(kDejaVuDir) / (name + ".ttf"));
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    FT_Face face = nullptr;
    // A file FreeType can't open doesn't end the search; the next candidate is tried.
    if (FT_New_Face(lib_->lib, path.string().c_str(), 0, &face) != 0) continue;
    auto f = std::shared_ptr<Font>(new Font(lib_, name, defaultSize));
    f->face_ = face;
    f->fallback_ = default_;
    return f;
  }
  return nullptr;
}

std::shared_ptr<Font> FontSystem::font(std::string_view name, int defaultSize) {
  // The clamped size is part of the key, so 256 and 300 share a Font, while two different default
  // sizes of one name load the file twice.
  const std::string k = std::string(name) + "@" + std::to_string(Font::clampSize(defaultSize));
  if (auto it = fonts_.find(k); it != fonts_.end()) return it->second;
  auto f = load(std::string(name), defaultSize);
  if (!f) {
    device_.log().error("fonts: cannot load font \"" + std::string(name) + "\"; using the default font");
    f = default_;
  }
  // A failed name is stored with the default font, so the error is logged once per name and size.
  fonts_[k] = f;
  return f;
}

std::shared_ptr<Font> FontSystem::defaultFont() { return default_; }

}  // namespace sf::text

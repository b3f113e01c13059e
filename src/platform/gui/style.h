#pragma once
// Styles and skins of the immediate-mode GUI.
//
// A style is shared by pointer (StylePtr): changing a style object changes every window that
// draws with it from its next pass on; `copy()` makes a new, independent style. A new style
// is "empty": no font (the current skin's applies), font size 0 (the font's own), upper-left
// alignment, no padding, black text, no backgrounds, rich text on, no word wrap, text
// overflowing its rectangle.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.h"
#include "platform/math/math.h"
#include "platform/text/font.h"
#include "platform/text/text_layout.h"

namespace sf::gui {

using text::TextAnchor;

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  constexpr RectOffset() = default;
  constexpr RectOffset(float l, float r, float t, float b) : left(l), right(r), top(t), bottom(b) {}
  static constexpr RectOffset all(float v) { return {v, v, v, v}; }
  constexpr float horizontal() const { return left + right; }
  constexpr float vertical() const { return top + bottom; }
  constexpr Rect remove(Rect r) const { return {r.x + left, r.y + top, r.width - left - right, r.height - top - bottom}; }
  constexpr Rect add(Rect r) const { return {r.x - left, r.y - top, r.width + left + right, r.height + top + bottom}; }
  constexpr bool operator==(const RectOffset&) const = default;
};

// What a style looks like in one interaction state.
struct StyleState {
  PictureRef background;            // drawn into the control's rectangle (nine-sliced by `border`)
  Color textColor = Color::black();
};

enum class TextClipping { Overflow, Clip };

struct Style {
  std::string name;
  StyleState normal, hover, active, focused;          // off states
  StyleState onNormal, onHover, onActive, onFocused;  // toggles that are on
  RectOffset border;    // nine-slice borders of the backgrounds, in picture pixels
  RectOffset padding;   // content inset
  RectOffset margin;    // space kept to neighbours by automatic layout
  std::shared_ptr<text::Font> font;  // null: the current skin's font
  int fontSize = 0;                  // pixels; 0: the font's own size
  bool italic = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = false;
  bool richText = true;
  TextClipping clipping = TextClipping::Overflow;
  Vec2 contentOffset;
  float fixedWidth = 0, fixedHeight = 0;  // 0: sized by content or layout
  bool stretchWidth = true, stretchHeight = false;

  Style() = default;
  explicit Style(std::string n) : name(std::move(n)) {}
  static std::shared_ptr<Style> make(std::string name = {}) { return std::make_shared<Style>(std::move(name)); }
  std::shared_ptr<Style> copy() const { return std::make_shared<Style>(*this); }
};
using StylePtr = std::shared_ptr<Style>;

// A skin: a default font and one style per standard control, plus named custom styles.
struct Skin {
  std::string name;
  std::shared_ptr<text::Font> font;
  StylePtr box = Style::make("box");
  StylePtr button = Style::make("button");
  StylePtr toggle = Style::make("toggle");
  StylePtr label = Style::make("label");
  StylePtr textField = Style::make("textfield");
  StylePtr window = Style::make("window");
  StylePtr horizontalSlider = Style::make("horizontalslider");
  StylePtr horizontalSliderThumb = Style::make("horizontalsliderthumb");
  StylePtr horizontalScrollbar = Style::make("horizontalscrollbar");
  StylePtr horizontalScrollbarThumb = Style::make("horizontalscrollbarthumb");
  StylePtr verticalScrollbar = Style::make("verticalscrollbar");
  StylePtr verticalScrollbarThumb = Style::make("verticalscrollbarthumb");
  StylePtr scrollView = Style::make("scrollview");
  std::vector<StylePtr> customStyles;

  // A standard style by its name ("box", "button", "label", "textfield", "toggle", "window",
  // "scrollview", ...; case-insensitive) or a custom style; nullptr when none has the name.
  const Style* find(std::string_view styleName) const;
  static std::shared_ptr<Skin> make(std::string name = {}) {
    auto s = std::make_shared<Skin>();
    s->name = std::move(name);
    return s;
  }
};
using SkinPtr = std::shared_ptr<Skin>;

// What a control shows: a text (rich text allowed), a picture, or both (picture left of text).
struct Content {
  std::string text;
  PictureRef image;
  Content() = default;
  Content(std::string t) : text(std::move(t)) {}
  Content(std::string_view t) : text(t) {}
  Content(const char* t) : text(t ? t : "") {}
  Content(PictureRef p) : image(std::move(p)) {}
  Content(std::shared_ptr<Picture> p) : image(std::move(p)) {}
  Content(std::string t, PictureRef p) : text(std::move(t)), image(std::move(p)) {}
};

}  // namespace sf::gui

#pragma once
// The immediate-mode GUI of one device.
//
// Behaviours draw it from Behaviour::onGui(), which the GuiSystem calls in every GUI pass
// of a frame: first a Layout pass, then one pass per input event of the frame (a mouse or
// touch press, release or move, a wheel turn, a key, typed text), then a Repaint pass. An
// event pass that a control reacted to is followed by a fresh Layout pass before the next
// pass, so automatic layout always matches what is drawn. Controls react in event passes
// and draw in the Repaint pass; in the Layout pass they only measure.
//
// Coordinates are pixels from the top-left of the screen, y down, not scaled. Inside a
// window, group or scroll view they are relative to its content origin, and so is the
// event's pointer position.
//
// Pointer rules: a press starts on the control under the pointer (first come in call order,
// front behaviours first), which becomes the hot control until the release; a button
// reports its click once, on the release inside its rectangle ("repeat-free"). Windows
// block presses and hover for what lies under them. Touches act as the mouse: the first
// finger down is the pointer until it lifts.
//
// Global state (reset to defaults before each behaviour's onGui): enabled, colour tint,
// background and content colours, the current skin. The drawing depth is remembered per
// behaviour: lower depths draw on top and get events first.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/input.h"
#include "platform/draw/draw_list.h"
#include "platform/gui/style.h"

namespace sf {
class Behaviour;
class Device;
}  // namespace sf

namespace sf::gui {

class GuiSystem;

enum class EventType {
  Layout, Repaint,
  MouseDown, MouseUp, MouseMove, MouseDrag, ScrollWheel,
  KeyDown, KeyUp, TextInput,
  Used,  // a control reacted to the event; later controls ignore it
};
const char* eventTypeName(EventType t);

struct Event {
  EventType type = EventType::Layout;
  Vec2 mousePosition;    // pointer, in the current GUI coordinates (top-left origin)
  int button = 0;        // mouse button of a press or release (touches are 0)
  bool pointerHeld = false;  // the primary button (or finger) is down
  Key key = Key::None;   // KeyDown / KeyUp
  std::string text;      // TextInput (UTF-8)
  Vec2 delta;            // wheel amount (y > 0: away from the user) or drag motion
  void use() { type = EventType::Used; }
  bool isMouse() const {
    return type == EventType::MouseDown || type == EventType::MouseUp || type == EventType::MouseMove ||
           type == EventType::MouseDrag || type == EventType::ScrollWheel;
  }
};

enum class ScaleMode { StretchToFill, ScaleAndCrop, ScaleToFit };

enum class WidgetKind {
  Label, Box, Button, TextField, Toggle, Slider, Texture, Window, ScrollView, Group, Scrollbar,
};
const char* widgetKindName(WidgetKind k);

// One control as drawn (or handled) in a pass: what tests read.
struct WidgetRecord {
  WidgetKind kind = WidgetKind::Label;
  Rect rect;                 // screen pixels, top-left origin
  std::string text;          // as given (rich-text tags included)
  std::string visibleText;   // tags removed
  PictureRef image;
  bool enabled = true;
  std::string styleName;
  const Style* style = nullptr;
  Color tint = Color::white();  // the GUI colour in effect
  Color contentColor = Color::white();
  Color backgroundColor = Color::white();
  int depth = 0;
  std::string controlName;   // set by setNextControlName
  bool hover = false, active = false, focused = false;
  bool on = false;           // toggles
  float value = 0;           // sliders
  const Behaviour* owner = nullptr;
  int windowId = -1;         // the window it is in, -1 outside windows
};

struct PassRecord {
  EventType type = EventType::Layout;  // the pass's event type before any control used it
  std::vector<WidgetRecord> widgets;
  const WidgetRecord* find(std::string_view text) const;  // first widget with that visible text
  std::vector<const WidgetRecord*> ofKind(WidgetKind k) const;
};

// Automatic layout options.
struct LayoutOption {
  enum class Kind { Width, Height, MinWidth, MaxWidth, MinHeight, MaxHeight, ExpandWidth, ExpandHeight };
  Kind kind;
  float value;
};
inline LayoutOption width(float w) { return {LayoutOption::Kind::Width, w}; }
inline LayoutOption height(float h) { return {LayoutOption::Kind::Height, h}; }
inline LayoutOption minWidth(float w) { return {LayoutOption::Kind::MinWidth, w}; }
inline LayoutOption maxWidth(float w) { return {LayoutOption::Kind::MaxWidth, w}; }
inline LayoutOption minHeight(float h) { return {LayoutOption::Kind::MinHeight, h}; }
inline LayoutOption maxHeight(float h) { return {LayoutOption::Kind::MaxHeight, h}; }
inline LayoutOption expandWidth(bool e) { return {LayoutOption::Kind::ExpandWidth, e ? 1.0f : 0.0f}; }
inline LayoutOption expandHeight(bool e) { return {LayoutOption::Kind::ExpandHeight, e ? 1.0f : 0.0f}; }
using Options = std::initializer_list<LayoutOption>;

// The on-screen keyboard: while open it receives typed text, Backspace and Return (which
// closes it as done); text fields do not see typed text meanwhile.
struct ScreenKeyboard {
  std::string text;
  bool active = true;
  bool done = false;
  bool canceled = false;
  void close() { active = false; }
};

class Gui;

// Automatic layout (reached through Gui::layout()).
class Layout {
 public:
  explicit Layout(Gui& gui) : gui_(gui) {}

  void label(const Content& c, Options o = {});
  void label(const Content& c, const Style& s, Options o = {});
  void box(const Content& c, Options o = {});
  void box(const Content& c, const Style& s, Options o = {});
  bool button(const Content& c, Options o = {});
  bool button(const Content& c, const Style& s, Options o = {});
  std::string textField(std::string_view text, int maxLength = -1, Options o = {});
  bool toggle(bool value, const Content& c, Options o = {});
  float horizontalSlider(float value, float lo, float hi, Options o = {});
  void drawTexture(PictureRef picture, Options o = {});

  void space(float pixels);
  void flexibleSpace();
  void beginHorizontal(Options o = {});
  void beginHorizontal(const Style& s, Options o = {});
  void beginHorizontal(std::string_view styleName, Options o = {});
  void endHorizontal();
  void beginVertical(Options o = {});
  void beginVertical(const Style& s, Options o = {});
  void beginVertical(std::string_view styleName, Options o = {});
  void endVertical();
  // A scroll view filling its place in the layout; the content is a vertical group.
  Vec2 beginScrollView(Vec2 scroll, bool alwaysShowHorizontal = false, bool alwaysShowVertical = false,
                       Options o = {});
  void endScrollView();
  // A new layout area at a fixed rectangle (current coordinates).
  void beginArea(Rect r);
  void endArea();
  // The rectangle of the last layout control or group (local coordinates); (0, 0, 1, 1)
  // during the Layout pass.
  Rect lastRect() const { return last_; }

 private:
  friend class Gui;
  Rect leaf(const Style* style, const Content& c, Options o, bool isSpace = false);
  void beginGroup(bool vertical, const Style* style, Options o);
  void endGroup(bool vertical);
  Gui& gui_;
  Rect last_{0, 0, 1, 1};
};

class Gui {
 public:
  Gui(GuiSystem& system, Device& device);
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // The event of this pass.
  Event& event() { return event_; }
  EventType passType() const { return passType_; }
  Device& device() const { return device_; }
  int screenWidth() const;
  int screenHeight() const;

  // Global state.
  bool enabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color c) { backgroundColor_ = c; }
  Color contentColor() const { return contentColor_; }
  void setContentColor(Color c) { contentColor_ = c; }
  int depth() const { return depth_; }
  void setDepth(int d);
  // The current skin; null restores the built-in default.
  const Skin& skin() const { return *skin_; }
  SkinPtr skinPtr() const { return skin_; }
  void setSkin(SkinPtr s);
  // Set by a control whose value the user changed in this pass.
  bool changed() const { return changed_; }
  void setChanged(bool c) { changed_ = c; }

  // Controls at rectangles.
  void label(Rect r, const Content& c, const Style* s = nullptr);
  void label(Rect r, const Content& c, const Style& s) { label(r, c, &s); }
  void box(Rect r, const Content& c, const Style* s = nullptr);
  void box(Rect r, const Content& c, const Style& s) { box(r, c, &s); }
  bool button(Rect r, const Content& c, const Style* s = nullptr);
  bool button(Rect r, const Content& c, const Style& s) { return button(r, c, &s); }
  // Edits `text`; at most maxLength code points (< 0: no limit); longer input is cut.
  std::string textField(Rect r, std::string_view text, int maxLength = -1, const Style* s = nullptr);
  std::string textField(Rect r, std::string_view text, int maxLength, const Style& s) {
    return textField(r, text, maxLength, &s);
  }
  bool toggle(Rect r, bool value, const Content& c, const Style* s = nullptr);
  // Value between lo and hi, by dragging the thumb or pressing on the track.
  float horizontalSlider(Rect r, float value, float lo, float hi, const Style* slider = nullptr,
                         const Style* thumb = nullptr);
  void drawTexture(Rect r, PictureRef picture, ScaleMode mode = ScaleMode::StretchToFill);
  // A window: `body` draws its content in window coordinates; it runs after the calling
  // behaviour's onGui returns, over what that behaviour drew outside windows. Ids are per
  // behaviour. Returns the rectangle.
  Rect window(int id, Rect r, std::function<void(int)> body, std::string_view title = {},
              const Style* s = nullptr);
  void beginGroup(Rect r, const Content& c = {}, const Style* s = nullptr);
  void endGroup();
  // Content coordinates inside `viewRect`; scroll bars of the skin's scroll bar styles.
  Vec2 beginScrollView(Rect position, Vec2 scroll, Rect viewRect, bool alwaysShowHorizontal = false,
                       bool alwaysShowVertical = false);
  void endScrollView();

  // Keyboard focus.
  void setNextControlName(std::string name) { nextName_ = std::move(name); }
  // "" when nothing named has the focus.
  std::string nameOfFocusedControl() const;
  void focusControl(std::string_view name);
  void clearKeyboardFocus() { keyboardControl_ = 0; }
  bool hasKeyboardFocus() const { return keyboardControl_ != 0; }

  // Measuring: the size of a content in a style (padding included; tags not counted).
  Vec2 calcSize(const Style& s, const Content& c);
  // The same under a given skin (for measuring outside a GUI pass, where the current skin is
  // whatever the last behaviour left).
  Vec2 calcSize(const Style& s, const Content& c, const SkinPtr& skin);
  // Height of the content in the style at a width (word wrap honoured).
  float calcHeight(const Style& s, const Content& c, float width);
  // The font a style draws with under the current skin.
  text::Font& fontOf(const Style& s) const;

  Layout& layout() { return layout_; }

  // Internal: automatic layout bookkeeping (public only for the layout code's helpers).
  using ControlId = std::uint64_t;
  struct ClipFrame {
    Vec2 origin;  // screen position of local (0, 0)
    Rect clip;    // screen
  };
  // Automatic layout state of one scope (a behaviour's top level or one of its windows).
  struct Entry {
    enum class Type { Leaf, Space, Flexible, Group, Scroll } type = Type::Leaf;
    bool vertical = true;
    const Style* style = nullptr;  // groups: background and padding; leaves: margins, wrap
    Content content;               // leaves with word wrap: height depends on width
    float minW = 0, maxW = 0, minH = 0, maxH = 0;
    float stretchW = 0, stretchH = 0;
    bool userW = false, userH = false;
    RectOffset margin;
    Rect rect;
    std::vector<int> children;
    bool alwaysH = false, alwaysV = false;  // scroll views
    int content0 = -1;                      // scroll views: the content group
    bool isArea = false;                    // roots: a fixed rectangle
    std::vector<LayoutOption> options;
  };
  struct Scope {
    std::vector<Entry> entries;
    std::vector<int> roots;
    bool computed = false;
    unsigned seenPass = 0;
    // Walk state during non-layout passes.
    std::vector<std::pair<int, std::size_t>> cursor;  // group, next child index
    std::size_t nextRoot = 0;
  };


  // Inspection: the local-to-screen offset and the clip rectangle now in effect.
  Vec2 origin() const { return clips_.back().origin; }
  Rect clip() const { return clips_.back().clip; }

 private:
  friend class GuiSystem;
  friend class Layout;
  struct PendingWindow {
    int id;
    Rect rect;
    std::function<void(int)> body;
    std::string title;
    const Style* style;
    SkinPtr skin;
    Color color, backgroundColor, contentColor;
    bool enabled;
  };
  struct Layer {
    const Behaviour* owner;
    int windowId;
    Rect rect;  // windows only
  };

  // Called by GuiSystem.
  void beginPass(EventType type, const Event& e, unsigned passIndex);
  void runBehaviour(Behaviour& b);
  void endPass();

  ControlId nextControlId();
  void beginScope(int windowId, Rect root, const Style* rootStyle);
  void endScope();
  Scope& scope() { return *scopeStack_.back(); }
  void computeLayout(Scope& sc);
  void calcWidths(Scope& sc, int index);
  void calcHeights(Scope& sc, int index);
  struct Axis;
  static const Axis kWidthAxis, kHeightAxis;
  void measureGroup(Scope& sc, int index, const Axis& axis);
  void setHorizontal(Scope& sc, int index, float x, float w);
  void setVertical(Scope& sc, int index, float y, float h);
  void addEntry(Entry e, bool asRoot = false);
  void pruneScopes(unsigned oldestPass);
  // Next entry in the layout walk; false on a mismatch (a fallback rect is used).
  bool nextEntry(Entry::Type type, int& index);

  Rect toScreen(Rect local) const;
  Vec2 pointerLocal() const;
  bool pointerIn(Rect local) const;  // inside, visible and not under a window in front
  bool blockedByWindow() const;
  void pushClip(Rect localRect, Vec2 contentOffset = {});
  void popClip();
  WidgetRecord* record(WidgetKind kind, Rect local, const Content& c, const Style* s);
  void nameRecord(WidgetRecord& w, ControlId id) const;
  const Style& styleOr(const Style* s, const StylePtr& fallback) const { return s ? *s : *fallback; }
  const StyleState& stateFor(const Style& s, bool on, bool hover, bool active, bool focused) const;
  void drawStyle(Rect local, const Style& s, const Content& c, bool on, bool hover, bool active, bool focused,
                 bool drawText = true);
  void drawBackground(Rect screen, const PictureRef& pic, const RectOffset& border, Color c);
  void drawText(Rect screenContent, const Style& s, std::string_view text, Color color, Rect clip);
  void drawImage(Rect screen, const PictureRef& pic, ScaleMode mode, Color c);
  void drawSolid(Rect screen, Color c);
  Color enabledAlpha(Color c) const { return enabled_ ? c : c.withAlpha(c.a * 0.5f); }
  text::TextStyle textStyleOf(const Style& s) const;
  float scrollbar(Rect r, float value, float size, float lo, float hi, bool vertical);
  bool handleTextField(ControlId id, Rect r, std::string& text, int maxLength);

  GuiSystem& system_;
  Device& device_;
  Layout layout_;
  Event event_;
  EventType passType_ = EventType::Layout;
  unsigned passIndex_ = 0;
  Vec2 pointer_;  // screen

  bool enabled_ = true;
  Color color_ = Color::white(), backgroundColor_ = Color::white(), contentColor_ = Color::white();
  int depth_ = 0;
  SkinPtr skin_;
  bool changed_ = false;

  const Behaviour* owner_ = nullptr;
  int windowId_ = -1;
  std::vector<ClipFrame> clips_;
  std::vector<PendingWindow> pendingWindows_;
  std::vector<Scope*> scopeStack_;
  std::map<std::pair<const Behaviour*, int>, Scope> scopes_;
  std::map<std::pair<const Behaviour*, int>, std::uint32_t> scopeIds_;
  std::uint32_t nextScopeId_ = 1;
  std::uint32_t currentScopeId_ = 0;
  std::uint32_t controlSeq_ = 0;
  bool layoutMismatch_ = false;

  ControlId hotControl_ = 0;
  ControlId keyboardControl_ = 0;
  std::size_t caret_ = 0;  // code points, in the focused text field
  std::string nextName_;
  std::string pendingFocus_;
  std::unordered_map<ControlId, std::string> names_, prevNames_;
  Vec2 dragOffset_;  // scroll bar thumb grab point

  std::vector<Layer> layers_, prevLayers_;
  // Texts laid out in the last repaint pass and this one, by text, style and rectangle: a
  // label drawn again unchanged (a feed row, a chat line) is not laid out again. An entry
  // not drawn in a repaint is dropped at the next.
  struct LaidOutText {
    std::size_t hash = 0;
    std::string text;
    text::TextStyle style;
    Rect rect;
    text::TextBlock block;
    bool used = false;
  };
  std::vector<LaidOutText> laidOut_;
  const text::TextBlock& laidOut(std::string_view text, const text::TextStyle& style, Rect rect);
  PassRecord* pass_ = nullptr;
  WidgetRecord scratch_;  // target of records made outside a pass
  draw::DrawList* list_ = nullptr;
  std::shared_ptr<ScreenKeyboard> keyboard_;
};

inline const char* widgetKindName(WidgetKind k) {
  switch (k) {
    case WidgetKind::Label: return "label";
    case WidgetKind::Box: return "box";
    case WidgetKind::Button: return "button";
    case WidgetKind::TextField: return "textfield";
    case WidgetKind::Toggle: return "toggle";
    case WidgetKind::Slider: return "slider";
    case WidgetKind::Texture: return "texture";
    case WidgetKind::Window: return "window";
    case WidgetKind::ScrollView: return "scrollview";
    case WidgetKind::Group: return "group";
    case WidgetKind::Scrollbar: return "scrollbar";
  }
  return "?";
}

}  // namespace sf::gui

#pragma once
// The retained canvas UI: screen-space overlay canvases made of scene objects.
//
// A canvas is a root object with a Canvas component; its elements are child objects with a
// RectTransform and, for what is drawn, a Graphic (Image or Text). Show and hide an element
// by activating its object; look it up by name (Device::find, or findElement below). Draw
// order follows the tree: depth first, parents before children, siblings in order; canvases
// by their sorting order.
//
// Coordinates are canvas pixels from the bottom-left of the screen, y up, scale factor 1
// (nothing is scaled). A root canvas covers the screen: its pivot is the centre, so the
// world position of an element (its Transform position) is its pivot in canvas pixels.
//
// RectTransform layout: an element's size is sizeDelta plus the anchor span times its
// parent's size; its pivot sits at anchoredPosition from the anchor reference point (the
// pivot-weighted point between the anchor corners). Rotation (about the view axis) and local
// scale are the object's Transform values. Setting the Transform's position directly, or
// re-parenting the object, is honoured: the anchored position is derived from it at the
// next read (so "world position stays" works as expected).
//
// Input (pointer and touch events of the frame, handled at the start of the device's GUI
// phase): a press hits the front-most raycast target under it on a canvas that has a
// GraphicRaycaster, inside canvas groups that block touches; the nearest Selectable above
// that graphic (itself included) that is interactable, in interactable groups, receives it.
// A release over the same selectable clicks it (buttons call their listeners; toggles flip);
// sliders follow the pointer while pressed; input fields take the focus and typed text.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/draw/draw_list.h"
#include "platform/text/font.h"
#include "platform/text/text_layout.h"

namespace sf::canvas {

using text::TextAnchor;

class RectTransform : public Component {
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  Vec2 anchoredPosition();
  void setAnchorMin(Vec2 a);
  void setAnchorMax(Vec2 a);
  void setAnchors(Vec2 min, Vec2 max);
  void setPivot(Vec2 p);
  void setSizeDelta(Vec2 s);
  void setAnchoredPosition(Vec2 p);
  // The pivot's position in canvas pixels, and setting it (anchors, pivot and size kept).
  Vec2 position();
  void setPosition(Vec2 canvasPoint);
  // Rotation about the view axis in degrees (the Transform's local z rotation).
  float rotation() const;
  void setRotation(float degrees);
  Vec2 localScale() const;
  void setLocalScale(Vec2 s);

  // The element's size and its rectangle relative to its pivot (x = -pivot.x * width, ...).
  Vec2 size();
  Rect rect();
  // Corners in canvas pixels: bottom-left, top-left, top-right, bottom-right.
  void worldCorners(Vec2 out[4]);
  // Axis-aligned bounds of the corners, canvas pixels (bottom-left origin).
  Rect screenRect();
  // A canvas point in the element's rectangle space (relative to its pivot).
  Vec2 toLocal(Vec2 canvasPoint);

  // Brings the Transform in line with the layout values (done by every read).
  void sync();
  // screenRect() when the parent element was synced since its last change (the canvas build
  // visits parents first): the chain above is not synced again.
  Rect screenRectParentSynced();
  // Takes anchors, pivot, size, anchored position, rotation and scale from another element.
  void copyFrom(RectTransform& other);

 private:
  Vec2 anchorRef();
  Vec2 parentSize();
  // sync() without syncing the parent first.
  void syncSelf();
  Rect boundsOfCorners();
  void cornersNoSync(Vec2 out[4]);
  Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f}, sizeDelta_{100, 100};
  Vec2 anchoredPosition_;
  bool synced_ = false;
  const Transform* lastParent_ = nullptr;
  Vec2 written_;
};

// The RectTransform of an object, added when missing.
RectTransform& rectOf(GameObject& object);

class Canvas : public Component {
 public:
  enum class RenderMode { ScreenSpaceOverlay };
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  bool pixelPerfect = false;
  float scaleFactor = 1.0f;  // kept at 1: the canvas is laid out in screen pixels
  // True when no ancestor has a Canvas.
  bool isRootCanvas() const;
};

// Kept for the scene's description; the canvas is never scaled.
class CanvasScaler : public Component {
 public:
  float scaleFactor = 1.0f;
  float referencePixelsPerUnit = 100.0f;
};

// A canvas receives pointer input only with one of these on its object.
class GraphicRaycaster : public Component {};

class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // The canvas this graphic draws on (nullptr outside a canvas).
  Canvas* canvas() const;
  // A second opacity, multiplied with the colour's: what cross-fades animate.
  float rendererAlpha() const { return rendererAlpha_; }
  void setRendererAlpha(float a);
  // Fades the renderer opacity from its current value to `alpha` over `duration` seconds
  // of game time (or real time with ignoreTimeScale); 0 seconds sets it at once.
  void crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale = false);
  bool fading() const { return fading_; }

 private:
  friend class CanvasSystem;
  float rendererAlpha_ = 1;
  float fadeFrom_ = 1, fadeTo_ = 1, fadeDuration_ = 0, fadeElapsed_ = 0;
  bool fadeUnscaled_ = false, fading_ = false;
};

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  // Radial origins: 0 bottom, 1 right, 2 top, 3 left; horizontal: 0 left, 1 right;
  // vertical: 0 bottom, 1 top.
  PictureRef picture;  // null: a plain rectangle in `color`
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  bool preserveAspect = false;
};

class Text : public Graphic {
 public:
  enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
  enum class HorizontalOverflow { Wrap, Overflow };
  Text() { color = Color::bytes(50, 50, 50); }
  std::string text;
  std::shared_ptr<text::Font> font;  // null: the default font
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  FontStyle fontStyle = FontStyle::Normal;
  bool richText = true;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  float lineSpacing = 1.0f;

 private:
  friend class CanvasSystem;
  // The last layout and what it was made from: most texts stay the same frame after frame.
  struct LayoutCache {
    bool valid = false;
    std::string text;
    text::TextStyle style;
    float width = 0, height = 0;
    std::shared_ptr<text::Font> font;
    text::TextBlock block;
    // The block in white for shadows and outlines (made at the first use after a new layout).
    text::TextBlock flat;
    bool flatValid = false;
  };
  LayoutCache layout_;
};

// Draws the graphic on the same object again, offset, behind it.
class Shadow : public Component {
 public:
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{1, -1};  // canvas pixels (y up)
  bool useGraphicAlpha = true;
};
// Four copies at (±x, ±y) of the distance.
class Outline : public Shadow {};

class Selectable : public Component {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // tinted by the pointer state (default: the graphic on the same object)
  Color normalColor = Color::white();
  Color highlightedColor = Color::bytes(245, 245, 245);
  Color pressedColor = Color::bytes(200, 200, 200);
  Color disabledColor = Color::bytes(200, 200, 200, 128);
  // Set by the canvas system.
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }

 private:
  friend class CanvasSystem;
  bool hovered_ = false, pressed_ = false;
};

class Button : public Selectable {
 public:
  std::vector<std::function<void()>> onClick;
  void addListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
  // Calls the listeners, as a click does.
  void click();
};

class Toggle : public Selectable {
 public:
  Ref<Graphic> graphic;  // the check mark, drawn only while on
  std::vector<std::function<void(bool)>> onValueChanged;
  bool isOn() const { return isOn_; }
  // Notifies the listeners when the value changes.
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }

 private:
  bool isOn_ = true;
};

class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect;    // stretched from the left to the value
  Ref<RectTransform> handleRect;  // anchored at the value
  std::vector<std::function<void(float)>> onValueChanged;
  float value() const { return value_; }
  // Clamped (and rounded with wholeNumbers); notifies when it changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalizedValue() const;

 private:
  float value_ = 0;
};

class InputField : public Selectable {
 public:
  Ref<Text> textComponent;     // shows the text
  Ref<Graphic> placeholder;    // shown while the text is empty
  int characterLimit = 0;          // 0: no limit
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  std::vector<std::function<void(const std::string&)>> onEndEdit;
  const std::string& text() const { return text_; }
  // Cut to the character limit; notifies when it changes.
  void setText(std::string t);
  bool isFocused() const { return focused_; }

 private:
  friend class CanvasSystem;
  std::string text_;
  bool focused_ = false;
};

// What a test reads of one element after the last build.
struct ElementInfo {
  const GameObject* object = nullptr;
  std::string name;
  enum class Kind { Empty, Image, Text } kind = Kind::Empty;
  Rect rect;              // canvas pixels, bottom-left origin (bounds of the rotated corners)
  bool visible = false;   // active, graphic enabled and not fully transparent
  Color color;            // the graphic's colour
  float alpha = 1;        // colour alpha times the canvas groups' alpha
  std::string text;       // texts
  PictureRef picture;     // images
  float fillAmount = 1;   // images
  bool pressable = false;     // it is, or is inside, a selectable (a button's caption, say)
  bool interactable = true;   // that selectable and its groups take input
};

class CanvasSystem : public DeviceSystem, public draw::DrawListSource {
 public:
  explicit CanvasSystem(Device& device);
  static CanvasSystem& of(Device& device);

  // A root canvas object (Canvas, CanvasScaler, GraphicRaycaster) covering the screen.
  GameObject& createCanvas(std::string name);
  // A new element under `parent` with a RectTransform, at world position (0, 0, 0).
  GameObject& createElement(std::string name, GameObject& parent);
  // A copy of an element (its layout, images, texts, shadows, outlines and groups, and its
  // children likewise) under the same parent, at the same place. Controls are not copied.
  GameObject& copyElement(GameObject& source, std::string name);

  void onGuiPasses() override;
  int order() const override { return 50; }
  const draw::DrawList& drawList() const override { return list_; }
  int drawLayer() const override { return 0; }

  // Lays out and draws every canvas now (done each frame in the GUI phase).
  void build();
  const std::vector<ElementInfo>& elements() const { return elements_; }
  const ElementInfo* element(std::string_view name) const;
  text::FontSystem& fonts() { return fonts_; }

  // Something drawn over the canvas (the immediate-mode GUI) takes the pointer where this
  // answers true: a press there reaches no canvas control. Screen point, bottom-left origin.
  std::function<bool(Vec2)> pointerBlocked;

 private:
  struct Pointer {
    int id = 0;
    Ref<Selectable> pressed;
  };
  void handleInput();
  Selectable* hit(Vec2 p, Graphic** graphicOut);
  // The front-most raycast target under p in the subtree of o (children before their parent,
  // later siblings first: the draw order backwards); nullptr if none.
  Graphic* frontTarget(GameObject& o, Vec2 p, bool blocks, bool interactable, bool& targetInteractable);
  void press(int pointerId, Vec2 p);
  void drag(int pointerId, Vec2 p);
  void release(int pointerId, Vec2 p);
  void dragSlider(Slider& s, Vec2 p);
  void focus(InputField* f);
  // `selectable`: the nearest one above o (the walk passes it down).
  void walk(GameObject& o, float groupAlpha, bool interactable, Selectable* selectable);
  // The next element record, reusing the storage of the last build's.
  ElementInfo& nextElement(GameObject& o);
  void emitImage(Image& img, RectTransform& rt, Color c);
  void emitText(Text& t, RectTransform& rt, Color c);
  void applyControls();
  void advanceFades();
  void copyInto(GameObject& src, GameObject& dst);
  void recordHidden(GameObject& o);
  // The root canvases by sorting order (in canvases_).
  const std::vector<GameObject*>& canvasesInOrder();

  Device& device_;
  text::FontSystem& fonts_;
  draw::DrawList list_;
  std::vector<ElementInfo> elements_;
  std::size_t elementCount_ = 0;  // records of the build in progress
  std::vector<GameObject*> canvases_;
  std::vector<Pointer> pointers_;
  Ref<InputField> focused_;
  std::vector<const Graphic*> suppressed_;          // check marks of toggles that are off, placeholders
  std::vector<std::pair<const Graphic*, Color>> tints_;  // selectable state tints
  Vec2 mouse_;
};

// The first object named `name` in the subtree of `root` (inactive ones included).
GameObject* findElement(GameObject& root, std::string_view name);

}  // namespace sf::canvas

// Automatic layout: the Layout pass records entries (sizes measured from content and
// options), computes their rectangles at the end of each scope, and the later passes of
// the frame walk the same entries in call order to find each control's rectangle.
//
// Sizing follows the usual rules of such layouts: a group is as large as its children plus
// the spacing between them (the larger of two neighbours' margins) and its insets (the
// larger of its style's padding and the outer children's margins; a group without a style
// has no insets and passes its children's margins on as its own). Space along a group's
// axis goes first to the minimum sizes, then towards the preferred (maximum) sizes, and
// what is left to the stretching children by weight (a flexible space weighs 10000).
// Across the axis a stretching child fills the group; others keep their size within it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gui/gui.h"
#include "platform/gui/gui_system.h"

namespace sf::gui {

namespace {

// Large enough to starve ordinary stretching neighbours: of 100 spare pixels next to a child of
// weight 1, the flexible space takes about 99.99.
constexpr float kFlexibleWeight = 10000.0f;

using Entry = Gui::Entry;

void applyOptions(Entry& e) {
  for (const auto& o : e.options) {
    switch (o.kind) {
      case LayoutOption::Kind::Width:
        e.minW = e.maxW = std::max(0.0f, o.value);
        // A fixed size ends stretching, unless an expand option later in the list turns it on
        // again.
        e.stretchW = 0;
        e.userW = true;
        break;
      case LayoutOption::Kind::Height:
        e.minH = e.maxH = std::max(0.0f, o.value);
        e.stretchH = 0;
        // Tells calcHeights to leave a word-wrapped leaf at this height.
        e.userH = true;
        break;
      case LayoutOption::Kind::MinWidth:
        e.minW = o.value;
        e.maxW = std::max(e.maxW, o.value);
        break;
      case LayoutOption::Kind::MaxWidth:
        e.maxW = o.value;
        e.minW = std::min(e.minW, o.value);
        break;
      case LayoutOption::Kind::MinHeight:
        e.minH = o.value;
        e.maxH = std::max(e.maxH, o.value);
        break;
      case LayoutOption::Kind::MaxHeight:
        e.maxH = o.value;
        e.minH = std::min(e.minH, o.value);
        break;
      case LayoutOption::Kind::ExpandWidth: e.stretchW = o.value; break;
      case LayoutOption::Kind::ExpandHeight: e.stretchH = o.value; break;
    }
  }
}

// Sizes along an axis: minimum first, then towards the maximum, then extra by weight.
std::vector<float> distribute(const std::vector<float>& mins, const std::vector<float>& maxs,
                              const std::vector<float>& weights, float avail) {
  const std::size_t n = mins.size();
  std::vector<float> out(n, 0);
  float sumMin = 0, sumMax = 0, sumW = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sumMin += mins[i];
    // A maximum below its minimum counts as the minimum, here and in the branches below.
    sumMax += std::max(maxs[i], mins[i]);
    sumW += weights[i];
  }
  if (avail <= sumMin) {
    // Too little room shrinks all in proportion: minimums 50 and 100 with 60 available give a
    // factor of 0.4, so 20 and 40. Negative room gives zeros, and a zero sum is kept out of the
    // division.
    const float f = sumMin > 0 ? std::max(0.0f, avail) / sumMin : 0.0f;
    for (std::size_t i = 0; i < n; ++i) out[i] = mins[i] * f;
  } else if (avail <= sumMax) {
    // All move the same fraction of the way to their maximum. Ranges 50..100 and 50..150 with 175
    // available give t = 75 / 150 = 0.5, so 75 and 100.
    const float t = sumMax > sumMin ? (avail - sumMin) / (sumMax - sumMin) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) out[i] = mins[i] + (std::max(maxs[i], mins[i]) - mins[i]) * t;
  } else {
    // With maximums 100 and 150, weights 1 and 0 and 300 available, the extra 50 goes to the
    // first: 150 and 150. Without any weight the extra stays unused at the end.
    const float extra = avail - sumMax;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = std::max(maxs[i], mins[i]) + (sumW > 0 ? extra * weights[i] / sumW : 0.0f);
  }
  return out;
}

// The thickness is the bar's size across its direction: the fixed width of a vertical bar, the
// fixed height of a horizontal one, or 15 when the style sets none.
float barThickness(const Style& s, bool vertical) {
  const float v = vertical ? s.fixedWidth : s.fixedHeight;
  return v > 0 ? v : 15.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Scopes

void Gui::beginScope(int windowId, Rect root, const Style* rootStyle) {
  // A scope is identified by its owner and window id and outlives the pass: Layout refills it, and
  // the later passes read it through a cursor that starts over at the first child.
  const auto key = std::make_pair(owner_, windowId);
  // The id stays the same for as long as the scope is kept, and controlSeq_ restarts at 0, so
  // equal call sequences count equally in every pass.
  auto [idIt, inserted] = scopeIds_.try_emplace(key, nextScopeId_);
  if (inserted) ++nextScopeId_;
  currentScopeId_ = idIt->second;
  controlSeq_ = 0;
  Scope& sc = scopes_[key];
  sc.seenPass = passIndex_;
  // The stack points into scopes_, so no scope may be erased while open. Pruning therefore waits
  // until the frame's last pass has ended.
  scopeStack_.push_back(&sc);
  if (passType_ == EventType::Layout) {
    sc.entries.clear();
    sc.roots.clear();
    sc.computed = false;
    Entry e;
    e.type = Entry::Type::Group;
    e.vertical = true;
    e.style = rootStyle;
    // An area keeps the rectangle it was given; measureGroup does not write sizes to it.
    e.isArea = true;
    e.rect = root;
    sc.entries.push_back(std::move(e));
    sc.roots.push_back(0);
    // A cursor element pairs a group's entry index with the position of its next child.
    sc.cursor.assign(1, {0, 0});
  } else {
    // Index -1 means there is nothing to walk: nextEntry then fails and reports a mismatch, which
    // leads to a new Layout pass.
    sc.cursor.assign(1, {sc.computed && !sc.roots.empty() ? sc.roots[0] : -1, 0});
    // Root 0 is the scope itself, so the areas begin at 1.
    sc.nextRoot = 1;
  }
}

// The rectangles are computed here because sizes depend on all entries of the scope, which are
// known only once its last call was made.
void Gui::endScope() {
  Scope& sc = scope();
  if (passType_ == EventType::Layout) computeLayout(sc);
  scopeStack_.pop_back();
}

// Drops the scopes that were not opened in oldestPass or later. Their ids go too, so a scope that
// comes back gets a new one.
void Gui::pruneScopes(unsigned oldestPass) {
  for (auto it = scopes_.begin(); it != scopes_.end();) {
    if (it->second.seenPass < oldestPass) {
      // The key lives inside the scope's map element, so it must be used before that element is
      // erased.
      scopeIds_.erase(it->first);
      it = scopes_.erase(it);
    } else {
      ++it;
    }
  }
}

// Appends the entry and links it to the innermost open group by index; the vector may move its
// elements as it grows, so pointers between entries would not last. A root is linked to no group
// and takes up no space in one.
void Gui::addEntry(Entry e, bool asRoot) {
  Scope& sc = scope();
  sc.entries.push_back(std::move(e));
  const int idx = static_cast<int>(sc.entries.size()) - 1;
  if (asRoot) {
    sc.roots.push_back(idx);
  } else if (!sc.cursor.empty() && sc.cursor.back().first >= 0) {
    sc.entries[static_cast<std::size_t>(sc.cursor.back().first)].children.push_back(idx);
  }
}

// Steps to the next child of the open group and succeeds if it has the expected type. The position
// advances even when the type differs, and index is set in that case too, so callers must test the
// result before using it.
bool Gui::nextEntry(Entry::Type type, int& index) {
  Scope& sc = scope();
  if (!sc.cursor.empty() && sc.cursor.back().first >= 0) {
    auto& top = sc.cursor.back();
    const Entry& g = sc.entries[static_cast<std::size_t>(top.first)];
    if (top.second < g.children.size()) {
      index = g.children[top.second++];
      if (sc.entries[static_cast<std::size_t>(index)].type == type) return true;
    }
  }
  layoutMismatch_ = true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Computation

void Gui::computeLayout(Scope& sc) {
  // The order matters: widths are measured from the children up, then assigned from the root down,
  // and only then are heights measured, because wrapped text needs its final width. The roots are
  // laid out independently of each other.
  for (int r : sc.roots) {
    // Copied, since setHorizontal writes into this same rectangle.
    const Rect fixed = sc.entries[static_cast<std::size_t>(r)].rect;
    calcWidths(sc, r);
    setHorizontal(sc, r, fixed.x, fixed.width);
    calcHeights(sc, r);
    setVertical(sc, r, fixed.y, fixed.height);
  }
  sc.computed = true;
}

// One axis of the automatic layout: the entry's extent fields and the margin sides along it.
struct Gui::Axis {
  float Entry::*minSize;
  float Entry::*maxSize;
  float Entry::*stretch;
  float RectOffset::*lead;
  float RectOffset::*trail;
  bool vertical;  // groups that stack their children along this axis
};
// Member pointers let measureGroup serve both directions. Widths add up in horizontal groups,
// hence false here, and heights in vertical ones, hence true below.
const Gui::Axis Gui::kWidthAxis{&Entry::minW, &Entry::maxW, &Entry::stretchW, &RectOffset::left, &RectOffset::right,
                                false};
const Gui::Axis Gui::kHeightAxis{&Entry::minH, &Entry::maxH, &Entry::stretchH, &RectOffset::top, &RectOffset::bottom,
                                 true};

// A group's extent along one axis from its (already measured) children: summed with the
// larger of neighbouring margins when the group stacks along the axis, the largest child
// otherwise; a styled group adds its padding, an unstyled one passes its children's outer
// margins on.
void Gui::measureGroup(Scope& sc, int index, const Axis& ax) {
  Entry& g = sc.entries[static_cast<std::size_t>(index)];
  const std::vector<int> kids = g.children;
  const bool styled = g.style != nullptr;
  const RectOffset pad = styled ? g.style->padding : RectOffset{};
  // Copies only this axis's margins; the call for the other axis brings the rest.
  if (styled) {
    g.margin.*ax.lead = g.style->margin.*ax.lead;
    g.margin.*ax.trail = g.style->margin.*ax.trail;
  }
  auto child = [&](int k) -> const Entry& { return sc.entries[static_cast<std::size_t>(k)]; };
  float minS = 0, maxS = 0, stretch = 0;
  if (kids.empty()) {
    // An empty group is as large as its padding, or zero without a style, and does not stretch.
    minS = maxS = pad.*ax.lead + pad.*ax.trail;
  } else if (g.vertical == ax.vertical) {
    // Two children of 50 with margins of 4, in a style with padding 10, measure 50 + 4 + 50
    // between the insets. Each inset is the larger of 10 and 4, so the group needs 124.
    float sumMin = 0, sumMax = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Entry& c = child(kids[i]);
      if (i > 0) {
        const float sp = std::max(child(kids[i - 1]).margin.*ax.trail, c.margin.*ax.lead);
        sumMin += sp;
        sumMax += sp;
      }
      sumMin += c.*ax.minSize;
      sumMax += std::max(c.*ax.maxSize, c.*ax.minSize);
      // The group takes its strongest child's weight, not the sum, so many stretching children
      // pull no harder on the parent than one.
      stretch = std::max(stretch, c.*ax.stretch);
    }
    const float firstM = child(kids.front()).margin.*ax.lead;
    const float lastM = child(kids.back()).margin.*ax.trail;
    float insets = 0;
    if (styled) {
      insets = std::max(pad.*ax.lead, firstM) + std::max(pad.*ax.trail, lastM);
    } else {
      // Without insets of its own, the group hands the outer margins to its parent, which then
      // spaces the group as if the child stood there itself.
      g.margin.*ax.lead = firstM;
      g.margin.*ax.trail = lastM;
    }
    minS = sumMin + insets;
    maxS = sumMax + insets;
  } else {
    float leadM = 0, trailM = 0;
    for (int k : kids) {
      const Entry& c = child(k);
      // Across the axis each child has its own insets, the same ones that setHorizontal and
      // setVertical subtract later. Padding 5 on both sides and a 40 wide child with margins 8 and
      // 2 need 40 + 8 + 5 = 53.
      const float l = styled ? std::max(pad.*ax.lead, c.margin.*ax.lead) : 0.0f;
      const float t = styled ? std::max(pad.*ax.trail, c.margin.*ax.trail) : 0.0f;
      minS = std::max(minS, c.*ax.minSize + l + t);
      maxS = std::max(maxS, std::max(c.*ax.maxSize, c.*ax.minSize) + l + t);
      stretch = std::max(stretch, c.*ax.stretch);
      leadM = std::max(leadM, c.margin.*ax.lead);
      trailM = std::max(trailM, c.margin.*ax.trail);
    }
    if (!styled) {
      g.margin.*ax.lead = leadM;
      g.margin.*ax.trail = trailM;
    }
  }
  if (!g.isArea) {
    g.*ax.minSize = minS;
    g.*ax.maxSize = maxS;
    g.*ax.stretch = stretch;
    // Must follow the three assignments above, which would otherwise undo the caller's options.
    applyOptions(g);
  }
}

// Works from the children up, since measureGroup reads their finished sizes.
void Gui::calcWidths(Scope& sc, int index) {
  Entry& e = sc.entries[static_cast<std::size_t>(index)];
  // These were sized when they were recorded.
  if (e.type == Entry::Type::Leaf || e.type == Entry::Type::Space || e.type == Entry::Type::Flexible) return;
  if (e.type == Entry::Type::Scroll) {
    calcWidths(sc, e.content0);
    Entry& s = sc.entries[static_cast<std::size_t>(index)];
    const Entry& c = sc.entries[static_cast<std::size_t>(s.content0)];
    // A scroll view may shrink to 32 because its content can be scrolled, prefers the content plus
    // a bar, and takes spare room. Content 200 wide with a 15 thick bar gives 32..215; options are
    // applied last and can override this.
    s.minW = 32;
    s.maxW = std::max(32.0f, c.maxW + barThickness(*skin_->verticalScrollbar, true));
    s.stretchW = 1;
    applyOptions(s);
    return;
  }
  const std::vector<int> kids = e.children;
  for (int k : kids) calcWidths(sc, k);
  measureGroup(sc, index, kWidthAxis);
}

// Stores the final x and width, then divides the width among the children. Widths must have been
// measured for the whole subtree before this call.
void Gui::setHorizontal(Scope& sc, int index, float x, float w) {
  {
    Entry& e = sc.entries[static_cast<std::size_t>(index)];
    e.rect.x = x;
    e.rect.width = w;
  }
  const Entry& e = sc.entries[static_cast<std::size_t>(index)];
  if (e.type == Entry::Type::Scroll) {
    const Entry& c = sc.entries[static_cast<std::size_t>(e.content0)];
    const float hbar = e.alwaysH ? barThickness(*skin_->horizontalScrollbar, false) : 0.0f;
    const bool needV = e.alwaysV || (e.userH && c.minH > e.minH - hbar);
    const float inner = std::max(0.0f, w - (needV ? barThickness(*skin_->verticalScrollbar, true) : 0.0f));
    // Content has its own coordinates starting at 0. It is at least its minimum width: with 285
    // visible and a minimum of 400 it gets 400, and the rest is reached by scrolling.
    setHorizontal(sc, e.content0, 0, std::max(inner, c.minW));
    return;
  }
  if (e.type != Entry::Type::Group) return;
  const std::vector<int> kids = e.children;
  if (kids.empty()) return;
  const bool styled = e.style != nullptr;
  const RectOffset pad = styled ? e.style->padding : RectOffset{};
  if (!e.vertical) {
    const float firstM = sc.entries[static_cast<std::size_t>(kids.front())].margin.left;
    const float lastM = sc.entries[static_cast<std::size_t>(kids.back())].margin.right;
    // An unstyled group insets nothing: its outer margins were passed up in measureGroup, and
    // applying them here too would count them twice.
    const float insL = styled ? std::max(pad.left, firstM) : 0.0f;
    const float insR = styled ? std::max(pad.right, lastM) : 0.0f;
    std::vector<float> mins, maxs, weights, spacing(kids.size(), 0.0f);
    float spaces = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Entry& c = sc.entries[static_cast<std::size_t>(kids[i])];
      mins.push_back(c.minW);
      maxs.push_back(c.maxW);
      weights.push_back(c.stretchW);
      if (i + 1 < kids.size()) {
        spacing[i] = std::max(c.margin.right, sc.entries[static_cast<std::size_t>(kids[i + 1])].margin.left);
        spaces += spacing[i];
      }
    }
    // With w = 300, padding 10 and spacing 4, 276 remain. Two children of 50, the second
    // stretching, get 50 and 226; they start at x + 10 and x + 64, and the second ends at x + 290.
    const std::vector<float> widths = distribute(mins, maxs, weights, w - insL - insR - spaces);
    float cx = x + insL;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      setHorizontal(sc, kids[i], cx, widths[i]);
      cx += widths[i] + spacing[i];
    }
  } else {
    for (int k : kids) {
      const Entry& c = sc.entries[static_cast<std::size_t>(k)];
      const float l = styled ? std::max(pad.left, c.margin.left) : 0.0f;
      const float r = styled ? std::max(pad.right, c.margin.right) : 0.0f;
      const float inner = std::max(0.0f, w - l - r);
      // Stretching ignores the child's own limits. Otherwise 200 of room gives a child of 50..80
      // its 80, and a child whose minimum exceeds the room overflows. The inner max keeps the
      // clamp bounds in order, as std::clamp requires.
      const float cw = c.stretchW > 0 ? inner : std::clamp(inner, c.minW, std::max(c.maxW, c.minW));
      setHorizontal(sc, k, x + l, cw);
    }
  }
}

// Runs after setHorizontal, so each entry already has its final width in rect.
void Gui::calcHeights(Scope& sc, int index) {
  Entry& e = sc.entries[static_cast<std::size_t>(index)];
  if (e.type == Entry::Type::Leaf) {
    // Wrapped text was first measured before its width was known, so it is measured again here,
    // unless the caller fixed the height. Minimum and maximum heights are then applied to the new
    // value.
    if (e.style && e.style->wordWrap && !e.userH) {
      const float h = calcHeight(*e.style, e.content, e.rect.width);
      e.minH = e.maxH = h;
      applyOptions(e);
    }
    return;
  }
  if (e.type == Entry::Type::Space || e.type == Entry::Type::Flexible) return;
  if (e.type == Entry::Type::Scroll) {
    // The content must be measured first, as the scroll view's preferred height is derived from
    // it.
    calcHeights(sc, e.content0);
    Entry& s = sc.entries[static_cast<std::size_t>(index)];
    const Entry& c = sc.entries[static_cast<std::size_t>(s.content0)];
    // As for the width: content 500 high with a 15 thick bar gives 32..515, stretching, before
    // options.
    s.minH = 32;
    s.maxH = std::max(32.0f, c.maxH + barThickness(*skin_->horizontalScrollbar, false));
    s.stretchH = 1;
    applyOptions(s);
    return;
  }
  const std::vector<int> kids = e.children;
  for (int k : kids) calcHeights(sc, k);
  measureGroup(sc, index, kHeightAxis);
}

// The vertical counterpart of setHorizontal and the last step: afterwards the rectangles of the
// subtree are complete.
void Gui::setVertical(Scope& sc, int index, float y, float h) {
  {
    Entry& e = sc.entries[static_cast<std::size_t>(index)];
    e.rect.y = y;
    e.rect.height = h;
  }
  const Entry& e = sc.entries[static_cast<std::size_t>(index)];
  if (e.type == Entry::Type::Scroll) {
    const Entry& c = sc.entries[static_cast<std::size_t>(e.content0)];
    const float vbar = e.alwaysV ? barThickness(*skin_->verticalScrollbar, true) : 0.0f;
    // The horizontal bar costs height when it is requested or the content cannot fit. With a width
    // of 300, a constant 15 thick vertical bar and content of at least 400, 400 > 285 holds, so
    // the bar's thickness is taken from h.
    const bool needH = e.alwaysH || c.minW > e.rect.width - vbar;
    const float inner = std::max(0.0f, h - (needH ? barThickness(*skin_->horizontalScrollbar, false) : 0.0f));
    // Short content is extended to the visible height; tall content keeps its minimum height and
    // scrolls.
    setVertical(sc, e.content0, 0, std::max(inner, c.minH));
    return;
  }
  if (e.type != Entry::Type::Group) return;
  const std::vector<int> kids = e.children;
  if (kids.empty()) return;
  const bool styled = e.style != nullptr;
  const RectOffset pad = styled ? e.style->padding : RectOffset{};
  if (e.vertical) {
    const float firstM = sc.entries[static_cast<std::size_t>(kids.front())].margin.top;
    const float lastM = sc.entries[static_cast<std::size_t>(kids.back())].margin.bottom;
    // As in setHorizontal, an unstyled group's outer margins already belong to its parent.
    const float insT = styled ? std::max(pad.top, firstM) : 0.0f;
    const float insB = styled ? std::max(pad.bottom, lastM) : 0.0f;
    std::vector<float> mins, maxs, weights, spacing(kids.size(), 0.0f);
    float spaces = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Entry& c = sc.entries[static_cast<std::size_t>(kids[i])];
      mins.push_back(c.minH);
      maxs.push_back(c.maxH);
      weights.push_back(c.stretchH);
      if (i + 1 < kids.size()) {
        spacing[i] = std::max(c.margin.bottom, sc.entries[static_cast<std::size_t>(kids[i + 1])].margin.top);
        spaces += spacing[i];
      }
    }
    // Insets and gaps are set aside first, so the children share only what remains. If that is
    // less than their minimums, distribute shrinks them all.
    const std::vector<float> heights = distribute(mins, maxs, weights, h - insT - insB - spaces);
    float cy = y + insT;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      setVertical(sc, kids[i], cy, heights[i]);
      cy += heights[i] + spacing[i];
    }
  } else {
    for (int k : kids) {
      const Entry& c = sc.entries[static_cast<std::size_t>(k)];
      const float t = styled ? std::max(pad.top, c.margin.top) : 0.0f;
      const float b = styled ? std::max(pad.bottom, c.margin.bottom) : 0.0f;
      const float inner = std::max(0.0f, h - t - b);
      // In a horizontal group each child is sized alone: it fills the height when it stretches,
      // and otherwise stays within its own range.
      const float ch = c.stretchH > 0 ? inner : std::clamp(inner, c.minH, std::max(c.maxH, c.minH));
      setVertical(sc, k, y + t, ch);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The layout calls

Rect Layout::leaf(const Style* style, const Content& c, Options o, bool) {
  // Reserves one control's place. Layout records an entry and returns a 1 by 1 placeholder, since
  // no position is known yet; the other passes return the computed rectangle, or an empty one when
  // the calls no longer match the recorded entries.
  Gui& g = gui_;
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Leaf;
    e.style = style;
    Vec2 size;
    if (style) size = g.calcSize(*style, c);
    else if (c.image) size = {static_cast<float>(c.image->width), static_cast<float>(c.image->height)};
    e.minW = e.maxW = size.x;
    e.minH = e.maxH = size.y;
    // A fixed size in the style wins over its stretch flag.
    e.stretchW = style && style->stretchWidth && style->fixedWidth <= 0 ? 1.0f : 0.0f;
    e.stretchH = style && style->stretchHeight && style->fixedHeight <= 0 ? 1.0f : 0.0f;
    if (style) {
      e.margin = style->margin;
      // The content is kept just for wrapped text, which calcHeights has to measure again.
      if (style->wordWrap) e.content = c;
    }
    e.options.assign(o.begin(), o.end());
    applyOptions(e);
    g.addEntry(std::move(e));
    last_ = {0, 0, 1, 1};
    return last_;
  }
  int idx = -1;
  if (!g.nextEntry(Entry::Type::Leaf, idx)) return last_ = {};
  return last_ = g.scope().entries[static_cast<std::size_t>(idx)].rect;
}

// The short forms take their style from the current skin. The long ones call leaf first and pass
// the rectangle on to the Gui control in every pass, which keeps the call order equal to the order
// of the entries.
void Layout::label(const Content& c, Options o) { label(c, *gui_.skin().label, o); }
void Layout::label(const Content& c, const Style& s, Options o) { gui_.label(leaf(&s, c, o), c, &s); }
void Layout::box(const Content& c, Options o) { box(c, *gui_.skin().box, o); }
void Layout::box(const Content& c, const Style& s, Options o) { gui_.box(leaf(&s, c, o), c, &s); }
bool Layout::button(const Content& c, Options o) { return button(c, *gui_.skin().button, o); }
bool Layout::button(const Content& c, const Style& s, Options o) { return gui_.button(leaf(&s, c, o), c, &s); }

std::string Layout::textField(std::string_view text, int maxLength, Options o) {
  const Style& s = *gui_.skin().textField;
  // Measured with the current text, so the natural size can change as the user types; a Width
  // option keeps it fixed.
  return gui_.textField(leaf(&s, Content(text), o), text, maxLength, &s);
}

bool Layout::toggle(bool value, const Content& c, Options o) {
  const Style& s = *gui_.skin().toggle;
  return gui_.toggle(leaf(&s, c, o), value, c, &s);
}

float Layout::horizontalSlider(float value, float lo, float hi, Options o) {
  const Style& s = *gui_.skin().horizontalSlider;
  // There is no content to measure, so the size comes from the style and the options.
  return gui_.horizontalSlider(leaf(&s, Content(), o), value, lo, hi);
}

void Layout::drawTexture(PictureRef picture, Options o) {
  // Must come before the move below, as the picture's pixel size serves as both minimum and
  // maximum size here.
  const Rect r = leaf(nullptr, Content(picture), o);
  gui_.drawTexture(r, std::move(picture), ScaleMode::ScaleToFit);
}

void Layout::space(float pixels) {
  Gui& g = gui_;
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Space;
    const auto& cur = g.scope().cursor;
    // A space extends along the innermost open group: space(10) sets minW and maxW to 10 in a
    // horizontal group, or minH and maxH in a vertical one. The other direction is left alone.
    const bool vertical = cur.empty() || cur.back().first < 0 ||
                          g.scope().entries[static_cast<std::size_t>(cur.back().first)].vertical;
    if (vertical) e.minH = e.maxH = pixels;
    else e.minW = e.maxW = pixels;
    g.addEntry(std::move(e));
    return;
  }
  int idx = -1;
  // On a mismatch last_ keeps its previous value.
  if (g.nextEntry(Entry::Type::Space, idx)) last_ = g.scope().entries[static_cast<std::size_t>(idx)].rect;
}

void Layout::flexibleSpace() {
  Gui& g = gui_;
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Flexible;
    const auto& cur = g.scope().cursor;
    const bool vertical = cur.empty() || cur.back().first < 0 ||
                          g.scope().entries[static_cast<std::size_t>(cur.back().first)].vertical;
    // Only the weight is set, so this space asks for no room of its own and grows just from what
    // its siblings leave.
    if (vertical) e.stretchH = kFlexibleWeight;
    else e.stretchW = kFlexibleWeight;
    g.addEntry(std::move(e));
    return;
  }
  int idx = -1;
  if (g.nextEntry(Entry::Type::Flexible, idx)) last_ = g.scope().entries[static_cast<std::size_t>(idx)].rect;
}

void Layout::beginGroup(bool vertical, const Style* style, Options o) {
  Gui& g = gui_;
  Gui::Scope& sc = g.scope();
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Group;
    e.vertical = vertical;
    e.style = style;
    e.options.assign(o.begin(), o.end());
    // The entry must be added before the cursor moves, because addEntry links it to the group on
    // top; otherwise it would become its own child.
    g.addEntry(std::move(e));
    sc.cursor.push_back({static_cast<int>(sc.entries.size()) - 1, 0});
    if (style) g.record(WidgetKind::Group, {0, 0, 1, 1}, Content(), style);
    return;
  }
  int idx = -1;
  // A group whose direction changed counts as a mismatch too, since its children were placed along
  // the other axis.
  if (!g.nextEntry(Entry::Type::Group, idx) || sc.entries[static_cast<std::size_t>(idx)].vertical != vertical) {
    g.layoutMismatch_ = true;
    // Pushed even on failure so the matching endGroup has something to pop. Controls inside then
    // find no entry and get empty rectangles instead of another group's.
    sc.cursor.push_back({-1, 0});
    return;
  }
  sc.cursor.push_back({idx, 0});
  const Rect r = sc.entries[static_cast<std::size_t>(idx)].rect;
  if (style) {
    g.record(WidgetKind::Group, r, Content(), style);
    // Drawn before the children's calls, so the background lies beneath them.
    if (g.passType_ == EventType::Repaint) g.drawStyle(r, *style, Content(), false, false, false, false, false);
  }
}

void Layout::endGroup(bool) {
  Gui& g = gui_;
  Gui::Scope& sc = g.scope();
  // The bottom element belongs to the scope or its root and has to stay for the calls that follow.
  if (sc.cursor.size() <= 1) return;  // unbalanced end: ignored
  const int idx = sc.cursor.back().first;
  sc.cursor.pop_back();
  last_ = g.passType_ == EventType::Layout || idx < 0 ? Rect{0, 0, 1, 1}
                                                      : sc.entries[static_cast<std::size_t>(idx)].rect;
}

void Layout::beginHorizontal(Options o) { beginGroup(false, nullptr, o); }
void Layout::beginHorizontal(const Style& s, Options o) { beginGroup(false, &s, o); }
void Layout::beginHorizontal(std::string_view styleName, Options o) {
  beginGroup(false, gui_.skin().find(styleName), o);
}
void Layout::endHorizontal() { endGroup(false); }
void Layout::beginVertical(Options o) { beginGroup(true, nullptr, o); }
void Layout::beginVertical(const Style& s, Options o) { beginGroup(true, &s, o); }
void Layout::beginVertical(std::string_view styleName, Options o) { beginGroup(true, gui_.skin().find(styleName), o); }
void Layout::endVertical() { endGroup(true); }

Vec2 Layout::beginScrollView(Vec2 scroll, bool alwaysH, bool alwaysV, Options o) {
  Gui& g = gui_;
  Gui::Scope& sc = g.scope();
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Scroll;
    e.alwaysH = alwaysH;
    e.alwaysV = alwaysV;
    e.options.assign(o.begin(), o.end());
    g.addEntry(std::move(e));
    const int scrollIdx = static_cast<int>(sc.entries.size()) - 1;
    Entry content;
    content.type = Entry::Type::Group;
    content.vertical = true;
    // Pushed directly instead of through addEntry: the content is reached by content0 and must not
    // count as a child of the surrounding group.
    sc.entries.push_back(std::move(content));
    const int contentIdx = static_cast<int>(sc.entries.size()) - 1;
    // Addressed by index again, because the push above may have moved the entries.
    sc.entries[static_cast<std::size_t>(scrollIdx)].content0 = contentIdx;
    // Calls up to endScrollView add to the content group, not to the scroll entry.
    sc.cursor.push_back({contentIdx, 0});
    g.beginScrollView({}, scroll, {}, alwaysH, alwaysV);
    return scroll;
  }
  int idx = -1;
  if (!g.nextEntry(Entry::Type::Scroll, idx)) {
    // The cursor and the Gui's scroll view are opened on a mismatch as well, so endScrollView can
    // close both in any case.
    sc.cursor.push_back({-1, 0});
    return g.beginScrollView({}, scroll, {}, alwaysH, alwaysV);
  }
  const Entry& s = sc.entries[static_cast<std::size_t>(idx)];
  const Rect content = sc.entries[static_cast<std::size_t>(s.content0)].rect;
  const Rect r = s.rect;
  sc.cursor.push_back({s.content0, 0});
  // The content rectangle starts at 0, 0, matching the origin that setHorizontal and setVertical
  // give it.
  return g.beginScrollView(r, scroll, {0, 0, content.width, content.height}, alwaysH, alwaysV);
}

void Layout::endScrollView() {
  Gui& g = gui_;
  Gui::Scope& sc = g.scope();
  if (sc.cursor.size() > 1) sc.cursor.pop_back();
  g.endScrollView();
  // The scroll view's own rectangle is the last one.
  last_ = {0, 0, 1, 1};
}

void Layout::beginArea(Rect r) {
  Gui& g = gui_;
  Gui::Scope& sc = g.scope();
  if (g.passType_ == EventType::Layout) {
    Entry e;
    e.type = Entry::Type::Group;
    e.vertical = true;
    e.isArea = true;
    // The children are placed from 0, 0; the position of r goes to pushClip alone.
    e.rect = {0, 0, r.width, r.height};
    // Added as a root, so the area takes no room in the group that is open around it and is laid
    // out by itself.
    g.addEntry(std::move(e), true);
    sc.cursor.push_back({static_cast<int>(sc.entries.size()) - 1, 0});
  } else if (sc.computed && sc.nextRoot < sc.roots.size()) {
    // Areas are matched purely by the order of their calls: the first beginArea of a pass takes
    // root 1, the next takes root 2.
    sc.cursor.push_back({sc.roots[sc.nextRoot++], 0});
  } else {
    g.layoutMismatch_ = true;
    sc.cursor.push_back({-1, 0});
  }
  // Runs in every pass and also after a mismatch, so that the popClip in endArea has its
  // counterpart.
  g.pushClip(r);
}

void Layout::endArea() {
  Gui::Scope& sc = gui_.scope();
  // The size check protects the scope's own cursor element when there is no area left to close.
  if (sc.cursor.size() > 1) sc.cursor.pop_back();
  gui_.popClip();
}

}  // namespace sf::gui

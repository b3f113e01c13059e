/*
 * Prepares text with Arabic or other right-to-left characters for drawing from left to right.
 * joinArabic swaps letters for the shapes their neighbours call for, and visualOrder then works
 * out in which order a line's characters are drawn. Joining has to come first: it looks at
 * neighbours in reading order and can shorten the string, which would make earlier indices wrong.
 * The shaped letters still count as right-to-left, so ordering works on them too. Both steps treat
 * marks as part of the letter before them.
 */
#include "platform/text/shaping.h"

#include <algorithm>

namespace sf::text {

namespace {

// Right joins only to the letter before it in reading order, Dual to both sides. Causing joins on
// both sides but keeps its own shape, and Transparent is skipped when neighbours are looked up.
enum class Join { None, Right, Dual, Causing, Transparent };

// Presentation forms: isolated, final, initial, medial (0 when the letter has no such form).
struct Forms {
  char32_t base;
  Join join;
  char32_t iso, fin, ini, med;
};

constexpr Forms kForms[] = {
    {0x0621, Join::None, 0xFE80, 0, 0, 0},
    {0x0622, Join::Right, 0xFE81, 0xFE82, 0, 0},
    {0x0623, Join::Right, 0xFE83, 0xFE84, 0, 0},
    {0x0624, Join::Right, 0xFE85, 0xFE86, 0, 0},
    {0x0625, Join::Right, 0xFE87, 0xFE88, 0, 0},
    {0x0626, Join::Dual, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C},
    {0x0627, Join::Right, 0xFE8D, 0xFE8E, 0, 0},
    {0x0628, Join::Dual, 0xFE8F, 0xFE90, 0xFE91, 0xFE92},
    {0x0629, Join::Right, 0xFE93, 0xFE94, 0, 0},
    {0x062A, Join::Dual, 0xFE95, 0xFE96, 0xFE97, 0xFE98},
    {0x062B, Join::Dual, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},
    {0x062C, Join::Dual, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0},
    {0x062D, Join::Dual, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},
    {0x062E, Join::Dual, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8},
    {0x062F, Join::Right, 0xFEA9, 0xFEAA, 0, 0},
    {0x0630, Join::Right, 0xFEAB, 0xFEAC, 0, 0},
    {0x0631, Join::Right, 0xFEAD, 0xFEAE, 0, 0},
    {0x0632, Join::Right, 0xFEAF, 0xFEB0, 0, 0},
    {0x0633, Join::Dual, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},
    {0x0634, Join::Dual, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8},
    {0x0635, Join::Dual, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},
    {0x0636, Join::Dual, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0},
    {0x0637, Join::Dual, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},
    {0x0638, Join::Dual, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8},
    {0x0639, Join::Dual, 0xFEC9, 0xFECA, 0xFECB, 0xFECC},
    {0x063A, Join::Dual, 0xFECD, 0xFECE, 0xFECF, 0xFED0},
    {0x0640, Join::Causing, 0, 0, 0, 0},
    {0x0641, Join::Dual, 0xFED1, 0xFED2, 0xFED3, 0xFED4},
    {0x0642, Join::Dual, 0xFED5, 0xFED6, 0xFED7, 0xFED8},
    {0x0643, Join::Dual, 0xFED9, 0xFEDA, 0xFEDB, 0xFEDC},
    {0x0644, Join::Dual, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},
    {0x0645, Join::Dual, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},
    {0x0646, Join::Dual, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8},
    {0x0647, Join::Dual, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},
    {0x0648, Join::Right, 0xFEED, 0xFEEE, 0, 0},
    {0x0649, Join::Right, 0xFEEF, 0xFEF0, 0, 0},
    {0x064A, Join::Dual, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},
    {0x067E, Join::Dual, 0xFB56, 0xFB57, 0xFB58, 0xFB59},
    {0x0686, Join::Dual, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D},
    {0x0698, Join::Right, 0xFB8A, 0xFB8B, 0, 0},
    {0x06A9, Join::Dual, 0xFB8E, 0xFB8F, 0xFB90, 0xFB91},
    {0x06AF, Join::Dual, 0xFB92, 0xFB93, 0xFB94, 0xFB95},
    {0x06CC, Join::Dual, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF},
};

const Forms* formsOf(char32_t c) {
  for (const auto& f : kForms)
    if (f.base == c) return &f;
  return nullptr;
}

Join joinOf(char32_t c) {
  // Marks aren't in kForms, so without this test they would count as None and break the join
  // between the letters around them.
  if (isMark(c)) return Join::Transparent;
  if (const Forms* f = formsOf(c)) return f->join;
  return Join::None;
}

// Forward means towards the next character in reading order, backward towards the previous one.
bool joinsForward(Join j) { return j == Join::Dual || j == Join::Causing; }
bool joinsBackward(Join j) { return j == Join::Dual || j == Join::Right || j == Join::Causing; }

// Lam-alef ligatures: isolated and final form per alef.
char32_t lamAlef(char32_t alef, bool final) {
  switch (alef) {
    case 0x0622: return final ? 0xFEF6 : 0xFEF5;
    case 0x0623: return final ? 0xFEF8 : 0xFEF7;
    case 0x0625: return final ? 0xFEFA : 0xFEF9;
    case 0x0627: return final ? 0xFEFC : 0xFEFB;
    // The caller uses 0 as the sign that the character after the lam forms no ligature.
    default: return 0;
  }
}

// The direction classes used for ordering: left-to-right, right-to-left, digits, characters that
// follow their surroundings, and marks that follow their base.
enum class Bidi { L, R, Num, Neutral, Mark };

// Marks and digits are tested first because some lie inside the right-to-left blocks. What no test
// catches, such as Cyrillic or Chinese letters, counts as left-to-right.
Bidi bidiOf(char32_t c) {
  if (isMark(c)) return Bidi::Mark;
  if ((c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return Bidi::Num;
  if (isRtlChar(c)) return Bidi::R;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Bidi::L;
  if (c < 0x80) return Bidi::Neutral;
  if (c >= 0x00A0 && c <= 0x00BF) return Bidi::Neutral;
  if (c == 0x00D7 || c == 0x00F7) return Bidi::Neutral;
  if (c >= 0x2000 && c <= 0x206F) return Bidi::Neutral;
  if (c == 0x060C || c == 0x066B || c == 0x066C) return Bidi::Neutral;
  if (c >= 0x3000 && c <= 0x303F) return Bidi::Neutral;
  return Bidi::L;
}

}  // namespace

bool isMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) ||
         c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 ||
         c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

bool isRtlChar(char32_t c) {
  if (isMark(c)) return false;
  // Arabic digits and these separators lie inside the ranges below but aren't right-to-left
  // letters; bidiOf gives them their own classes.
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) || c == 0x060C || c == 0x066B || c == 0x066C)
    return false;
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The first character with a direction of its own decides; digits, punctuation and marks before it
// are passed over. A text with none, such as "12:30", counts as left-to-right.
bool paragraphIsRtl(std::u32string_view p) {
  for (char32_t c : p) {
    const Bidi b = bidiOf(c);
    if (b == Bidi::R) return true;
    if (b == Bidi::L) return false;
  }
  return false;
}

// Rewrites `s` with presentation forms. Three letters 0x0628 in a row become 0xFE91, 0xFE92,
// 0xFE90: initial, medial, final. When given, `attrs` needs one entry per character and is rebuilt
// to match the new string, which is shorter wherever a ligature was made.
void joinArabic(std::u32string& s, std::vector<int>* attrs) {
  const std::size_t n = s.size();
  std::vector<Join> j(n);
  for (std::size_t i = 0; i < n; ++i) j[i] = joinOf(s[i]);
  // Tells whether the nearest character before i that isn't a mark reaches forward to join.
  auto prevJoins = [&](std::size_t i) {
    for (std::size_t k = i; k-- > 0;) {
      if (j[k] == Join::Transparent) continue;
      return joinsForward(j[k]);
    }
    return false;
  };
  // Returns the next position that isn't a mark, or n when there is none.
  auto nextIndex = [&](std::size_t i) {
    for (std::size_t k = i + 1; k < n; ++k)
      if (j[k] != Join::Transparent) return k;
    return n;
  };
  std::u32string out;
  std::vector<int> outAttrs;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = s[i];
    const Forms* f = formsOf(c);
    const int attr = attrs ? (*attrs)[i] : 0;
    // Copied unchanged, but its entry in `j` still counts, so letters beside a Causing character
    // take their joined shapes.
    if (!f || f->join == Join::Causing) {
      out.push_back(c);
      outAttrs.push_back(attr);
      continue;
    }
    // A join needs both sides: the previous letter must reach forward and this one must accept it.
    const bool before = prevJoins(i) && joinsBackward(f->join);
    const std::size_t nx = nextIndex(i);
    // Lam followed (past harakat) by an alef becomes one ligature; the harakat follow it.
    if (c == 0x0644 && nx < n && lamAlef(s[nx], before) != 0) {
      // Lam, mark, alef becomes ligature, mark: three characters turn into two. The ligature keeps
      // the lam's attribute and the alef's is dropped. A plain alef gives 0xFEFB, or 0xFEFC when
      // the lam is joined to a letter before it.
      out.push_back(lamAlef(s[nx], before));
      outAttrs.push_back(attr);
      for (std::size_t k = i + 1; k < nx; ++k) {
        out.push_back(s[k]);
        outAttrs.push_back(attrs ? (*attrs)[k] : 0);
      }
      // The ligature ends a joining run like an alef: nothing joins to it from behind.
      j[nx] = Join::Right;
      // Jumps to the alef, which the ligature already covers; the loop's step then goes on behind
      // it.
      i = nx;
      continue;
    }
    const bool after = joinsForward(f->join) && nx < n && joinsBackward(j[nx]);
    char32_t form = f->iso;
    // A Right letter never has `after` set, so it ends up final or isolated: alef following 0x0628
    // becomes 0xFE8E.
    if (before && after && f->med) form = f->med;
    else if (before && f->fin) form = f->fin;
    else if (after && f->ini) form = f->ini;
    out.push_back(form ? form : c);
    outAttrs.push_back(attr);
  }
  s = std::move(out);
  if (attrs) *attrs = std::move(outAttrs);
}

// Returns indices into `line` in the order they are drawn from left to right. `oddLevel`, when
// given, is filled in that same order with 1 for characters in right-to-left runs and 0 for the
// others. The steps settle a direction for each character, turn directions into levels and then
// reverse runs by level.
std::vector<int> visualOrder(std::u32string_view line, bool rtlParagraph, std::vector<char>* oddLevel) {
  const std::size_t n = line.size();
  std::vector<Bidi> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = bidiOf(line[i]);
  const Bidi base = rtlParagraph ? Bidi::R : Bidi::L;
  // Marks take the type of what they sit on.
  for (std::size_t i = 0; i < n; ++i)
    if (t[i] == Bidi::Mark) t[i] = i > 0 ? t[i - 1] : base;
  // Numbers after left-to-right text (or at the start of a left-to-right paragraph) are
  // plain left-to-right text.
  {
    // The last letter direction seen decides for the digits after it. In "abc 12" they become
    // plain left-to-right text; after Arabic letters they stay numbers and get a level of their
    // own.
    Bidi lastStrong = base;
    for (std::size_t i = 0; i < n; ++i) {
      if (t[i] == Bidi::L || t[i] == Bidi::R) lastStrong = t[i];
      else if (t[i] == Bidi::Num && lastStrong == Bidi::L) t[i] = Bidi::L;
    }
  }
  // Neutrals between two like directions take it; otherwise the paragraph's. Numbers count as
  // right-to-left here.
  auto strongOf = [&](Bidi b) { return b == Bidi::Num ? Bidi::R : b; };
  // Handles a whole run of neutrals at once, so all of it gets the same direction. A space between
  // two Arabic words becomes right-to-left, while one between an Arabic and a Latin word takes the
  // paragraph's direction.
  for (std::size_t i = 0; i < n;) {
    if (t[i] != Bidi::Neutral) {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < n && t[e] == Bidi::Neutral) ++e;
    // The edges of the line count as the paragraph's direction.
    const Bidi before = i > 0 ? strongOf(t[i - 1]) : base;
    const Bidi after = e < n ? strongOf(t[e]) : base;
    const Bidi dir = before == after ? before : base;
    for (std::size_t k = i; k < e; ++k) t[k] = dir;
    i = e;
  }
  std::vector<int> level(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Even levels read left to right, odd ones right to left. Numbers inside right-to-left text
    // get 2, so their digits keep their order when the text around them is reversed.
    if (!rtlParagraph) level[i] = t[i] == Bidi::L ? 0 : (t[i] == Bidi::R ? 1 : 2);
    else level[i] = t[i] == Bidi::R ? 1 : 2;
  }
  // Trailing white space sits at the paragraph level.
  for (std::size_t i = n; i-- > 0 && (line[i] == U' ' || line[i] == U'\t');) level[i] = rtlParagraph ? 1 : 0;

  // Reorder clusters (a base and its marks) so marks stay after their base.
  struct Cluster {
    // `first` is the index of the base in the line, `count` includes its marks, and `level` is the
    // base's.
    int first, count, level;
  };
  std::vector<Cluster> cl;
  for (std::size_t i = 0; i < n; ++i) {
    // A mark at the very start has no base to attach to, so it opens a cluster of its own.
    if (isMark(line[i]) && !cl.empty()) cl.back().count++;
    else cl.push_back({static_cast<int>(i), 1, level[i]});
  }
  // 99 lies above the levels used here, so a line without an odd level skips the reversing loop.
  int maxLevel = 0, minOdd = 99;
  for (const auto& c : cl) {
    maxLevel = std::max(maxLevel, c.level);
    if (c.level % 2 == 1) minOdd = std::min(minOdd, c.level);
  }
  // Works from the highest level down and reverses each run at or above it. Three Arabic letters,
  // a space and "12" have levels 1 1 1 1 2 2: the first pass turns the digits round, the second
  // reverses everything, which puts "12" back in order at the left, followed by the space and the
  // letters from last to first.
  for (int lv = maxLevel; lv >= minOdd && lv > 0; --lv) {
    for (std::size_t i = 0; i < cl.size();) {
      if (cl[i].level < lv) {
        ++i;
        continue;
      }
      std::size_t e = i;
      while (e < cl.size() && cl[e].level >= lv) ++e;
      std::reverse(cl.begin() + static_cast<std::ptrdiff_t>(i), cl.begin() + static_cast<std::ptrdiff_t>(e));
      i = e;
    }
  }
  std::vector<int> visual;
  visual.reserve(n);
  if (oddLevel) oddLevel->clear();
  for (const auto& c : cl)
    for (int k = 0; k < c.count; ++k) {
      // Inside a cluster the order stays as in the line, so a mark comes after its base even in a
      // reversed run.
      visual.push_back(c.first + k);
      if (oddLevel) oddLevel->push_back(static_cast<char>(c.level % 2));
    }
  return visual;
}

// In a right-to-left run an opening bracket has to face the other way, so "(" is exchanged for
// ")". The pairs work in both directions, and characters not listed come back unchanged.
char32_t mirrored(char32_t c) {
  switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    case U'<': return U'>';
    case U'>': return U'<';
    case 0x00AB: return 0x00BB;
    case 0x00BB: return 0x00AB;
    default: return c;
  }
}

}  // namespace sf::text

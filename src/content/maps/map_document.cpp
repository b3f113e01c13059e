/*
 * Turns the JSON text of a map into a MapDocument, or into a list of errors that carry a line and
 * a path. parseMap first streams the text through TreeBuilder, which stores the parser's events as
 * a tree of JValue nodes, each stamped with its line. Reader then walks that tree, checks keys,
 * kinds and ranges, and fills the document. Syntax trouble ends the work at the first error, while
 * content errors are collected so one run can report many. A document is handed back when the
 * error list is still empty.
 */
#include "content/maps/map_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace sf::maps {

namespace {

// Reader::error drops what comes after this many. The map is already refused by then, so the cap
// shortens the report without changing the verdict.
constexpr std::size_t kMaxErrors = 50;
// Counts open arrays and objects together, and so also bounds the recursion in Reader::node. Each
// level of children costs two, the node and its array: the root is 1, "objects" 2, a top node 3,
// its "children" 4, a child 5.
constexpr std::size_t kMaxDepth = 48;
// 16 * 2^20 = 16777216 bytes. parseMap shifts it back by 20 to print the figure in MB.
constexpr std::size_t kMaxFileSize = 16u << 20;
// Default bound on either side of zero for vec3 components, and the upper limit for sizes, fog
// distances and light range.
constexpr float kMaxCoordinate = 100000.0f;

// ---------------------------------------------------------------- a JSON tree with lines

struct JMember;

// One node of the tree. Kind tells which of the other fields means anything; the rest keep their
// defaults, so items and members are simply empty on a scalar.
struct JValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JValue> items;
  // JMember is still incomplete here, which std::vector permits as long as the type is complete
  // before the vector is used. That is why get is defined below JMember.
  std::vector<JMember> members;  // in file order
  // Counted from 1. An object or array carries the line of its opening bracket, because it is
  // stored before its contents are read.
  int line = 0;

  const JValue* get(std::string_view key) const;
};

struct JMember {
  std::string first;
  JValue second;
};

// Returns null for an absent key, and also for a value that is not an object, since its member
// list is empty. The pointer leads into the tree and lives as long as it does. TreeBuilder refuses
// repeated keys, so the first match is the sole one.
const JValue* JValue::get(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

// The articles are part of the text because callers append it to "expected ..., found ".
const char* kindName(JValue::Kind k) {
  switch (k) {
    case JValue::Kind::Null: return "null";
    case JValue::Kind::Bool: return "a boolean";
    case JValue::Kind::Number: return "a number";
    case JValue::Kind::String: return "a string";
    case JValue::Kind::Array: return "an array";
    case JValue::Kind::Object: return "an object";
  }
  return "?";
}

// Builds the tree; the input stream's position at each event gives the line of the value.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The stream and the view must hold the same bytes: stream positions are used as offsets into
  // text. Line starts are gathered once, in rising order, which the binary search in lineAt needs.
  // For "{\n}" they are 0 and 2.
  TreeBuilder(std::istringstream& in, std::string_view text) : in_(in), text_(text) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') lineStarts_.push_back(i + 1);
  }

  JValue root;
  // Set by fail and parse_error alike. parseMap tests this flag instead of the parser's return
  // value, and reads root only when it is false.
  bool failed = false;
  int errorLine = 0;
  std::string errorMessage;

  // The number of line starts at or before the offset is the line, counted from 1. With starts 0
  // and 2, offset 1 gives 1 and offset 2 gives 2, so a newline belongs to the line it ends.
  int lineAt(std::size_t offset) const {
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(it - lineStarts_.begin());
  }

  // add returns the address of a stored node, which is not null, so these scalar handlers let the
  // parser go on. A handler that returns false stops it.
  bool null() override { return add(JValue{}) != nullptr; }
  bool boolean(bool v) override {
    JValue j;
    j.kind = JValue::Kind::Bool;
    j.boolean = v;
    return add(std::move(j)) != nullptr;
  }
  // Every number is kept as a double. Whether a whole number was wanted is decided later, in
  // Reader::integer.
  bool number_integer(number_integer_t v) override { return addNumber(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return addNumber(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return addNumber(v); }
  bool string(string_t& v) override {
    JValue j;
    j.kind = JValue::Kind::String;
    j.text = v;
    return add(std::move(j)) != nullptr;
  }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(JValue::Kind::Object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JValue::Kind::Array); }
  bool end_array() override { return close(); }
  // Checked before the value arrives. Refusing a repeat here matters because members would
  // otherwise hold both entries and get would silently favour the first.
  bool key(string_t& k) override {
    JValue* top = stack_.back();
    for (const auto& [name, v] : top->members)
      if (name == k) return fail("the key \"" + k + "\" appears twice in one object");
    key_ = k;
    return true;
  }
  // Called by the library for malformed text. The position counts characters read, so the
  // offending one sits at position - 1. If the message lacks the "column N: " pattern, it is kept
  // whole.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    failed = true;
    errorLine = lineAt(position > 0 ? position - 1 : 0);
    std::string what = ex.what();
    // Drop the library's prefix up to "column N: ".
    if (auto p = what.find("column "); p != std::string::npos)
      if (auto colon = what.find(": ", p); colon != std::string::npos) what = what.substr(colon + 2);
    errorMessage = "JSON syntax error: " + what;
    return false;
  }

 private:
  // Line of the token just read, taken from how far the parser has consumed the stream. The buffer
  // is asked directly, so an end-of-file flag on the stream does not spoil the answer. For "7\n"
  // the lexer has read the newline too, and stepping back lands on the 7. Only meaningful from
  // inside an event handler, while the stream still stands at that token.
  int currentLine() const {
    const auto pos = in_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    std::size_t i = pos > 0 ? static_cast<std::size_t>(pos) - 1 : 0;
    // Keeps the index inside the text, so the loop below can read text_[i]. With empty text i is 0
    // and the loop does not run.
    if (i >= text_.size()) i = text_.empty() ? 0 : text_.size() - 1;
    // The lexer may have read one character past a number: step back over separators.
    while (i > 0 && (std::isspace(static_cast<unsigned char>(text_[i])) || text_[i] == ',' || text_[i] == ']' ||
                     text_[i] == '}'))
      --i;
    return lineAt(i);
  }
  bool fail(std::string message) {
    failed = true;
    errorLine = currentLine();
    errorMessage = std::move(message);
    return false;
  }
  bool addNumber(double v) {
    JValue j;
    j.kind = JValue::Kind::Number;
    j.number = v;
    return add(std::move(j)) != nullptr;
  }
  // Stores a finished scalar or a freshly opened container under whatever is open: as the root if
  // nothing is, as an item in an array, or else as a member under the last key. The returned
  // pointer stays good until the same parent gets another entry.
  JValue* add(JValue v) {
    v.line = currentLine();
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    JValue* top = stack_.back();
    if (top->kind == JValue::Kind::Array) {
      top->items.push_back(std::move(v));
      return &top->items.back();
    }
    // key_ is copied, so nested objects can overwrite it without touching this member's name.
    top->members.push_back(JMember{key_, std::move(v)});
    return &top->members.back().second;
  }
  // The depth test comes before anything is stored. With 48 containers open, a 49th fails.
  bool open(JValue::Kind kind) {
    if (stack_.size() >= kMaxDepth) return fail("the document is nested too deeply");
    JValue j;
    j.kind = kind;
    stack_.push_back(add(std::move(j)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::istringstream& in_;
  std::string_view text_;
  std::vector<std::size_t> lineStarts_;
  // The path of open containers, root first. Their addresses stay valid because only the top one
  // grows: a parent's vector can reallocate only after its open child has been popped.
  std::vector<JValue*> stack_;
  std::string key_;
};

// ---------------------------------------------------------------- document reader

// The renderer's pattern names.
const char* const kPatterns[] = {"none", "checker", "planks", "metal", "concrete", "water",
                                 "bricks", "tiles", "grass", "sand", "camo"};

// Checks the tree and copies it into the document. The value readers share one contract: a null
// pointer gives nullopt without an error, a bad value gives nullopt with one, so the caller's
// default stays in place either way. Required keys must therefore be tested for separately by the
// caller.
class Reader {
 public:
  Reader(std::string file, std::vector<MapError>& errors) : file_(std::move(file)), errors_(errors) {}

  void error(const JValue& v, const std::string& path, std::string message) {
    if (errors_.size() < kMaxErrors) errors_.push_back({file_, v.line, path, std::move(message)});
  }

  bool isObject(const JValue& v, const std::string& path) {
    if (v.kind == JValue::Kind::Object) return true;
    error(v, path, std::string("expected an object, found ") + kindName(v.kind));
    return false;
  }

  // Reports each unlisted key at the line of its value, so a misspelt optional key does not pass
  // unnoticed and leave a default in force.
  void allowKeys(const JValue& obj, const std::string& path, std::initializer_list<std::string_view> allowed) {
    for (const auto& [k, v] : obj.members) {
      if (std::find(allowed.begin(), allowed.end(), k) != allowed.end()) continue;
      std::string list;
      for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      error(v, join(path, k), "unknown key \"" + k + "\" (allowed here: " + list + ")");
    }
  }

  // Builds paths such as "materials.wall.color". An empty parent adds no leading dot, which is
  // what top-level keys rely on; index adds the "[3]" part for arrays.
  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }
  static std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  std::optional<std::string> string(const JValue* v, const std::string& path, bool allowEmpty = false) {
    if (!v) return std::nullopt;
    if (v->kind != JValue::Kind::String) {
      error(*v, path, std::string("expected a string, found ") + kindName(v->kind));
      return std::nullopt;
    }
    if (!allowEmpty && v->text.empty()) {
      error(*v, path, "must not be empty");
      return std::nullopt;
    }
    return v->text;
  }

  std::optional<bool> boolean(const JValue* v, const std::string& path) {
    if (!v) return std::nullopt;
    if (v->kind != JValue::Kind::Bool) {
      error(*v, path, std::string("expected true or false, found ") + kindName(v->kind));
      return std::nullopt;
    }
    return v->boolean;
  }

  // Both bounds are inclusive and are compared as doubles, before the value is narrowed to float.
  std::optional<float> number(const JValue* v, const std::string& path, float min, float max) {
    if (!v) return std::nullopt;
    if (v->kind != JValue::Kind::Number) {
      error(*v, path, std::string("expected a number, found ") + kindName(v->kind));
      return std::nullopt;
    }
    if (!std::isfinite(v->number) || v->number < min || v->number > max) {
      std::ostringstream m;
      m << "must be between " << min << " and " << max << ", found " << v->number;
      error(*v, path, m.str());
      return std::nullopt;
    }
    return static_cast<float>(v->number);
  }

  // Goes through number and so through float, which holds whole numbers exactly up to 2^24 =
  // 16777216. The largest limit passed here is 1000000; a much larger one would lose precision. A
  // value of 12.5 fails because its floor is 12.
  std::optional<int> integer(const JValue* v, const std::string& path, int min, int max) {
    auto f = number(v, path, static_cast<float>(min), static_cast<float>(max));
    if (!f) return std::nullopt;
    if (std::floor(*f) != *f) {
      error(*v, path, "expected a whole number");
      return std::nullopt;
    }
    return static_cast<int>(*f);
  }

  // The limits apply to each component. Reading stops at the first bad one, whose path names its
  // index, as in "position[1]".
  std::optional<Vec3> vec3(const JValue* v, const std::string& path, float min = -kMaxCoordinate,
                           float max = kMaxCoordinate) {
    if (!v) return std::nullopt;
    if (v->kind != JValue::Kind::Array || v->items.size() != 3) {
      error(*v, path, "expected an array of 3 numbers [x, y, z]");
      return std::nullopt;
    }
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
      auto f = number(&v->items[static_cast<std::size_t>(i)], index(path, static_cast<std::size_t>(i)), min, max);
      if (!f) return std::nullopt;
      out[i] = *f;
    }
    return out;
  }

  // "#rrggbb", "#rrggbbaa" or [r, g, b] / [r, g, b, a] in 0..1.
  std::optional<Color> color(const JValue* v, const std::string& path) {
    if (!v) return std::nullopt;
    if (v->kind == JValue::Kind::String) {
      const std::string& s = v->text;
      // All digits are checked before std::stoi sees them, so it cannot throw on this text.
      const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                      std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
      if (!ok) {
        error(*v, path, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
        return std::nullopt;
      }
      // Reads two hex digits from the given place. "#ff8000" gives 255, 128 and 0, and with 7
      // characters the alpha is 255.
      auto byte = [&](std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); };
      return Color::bytes(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 255);
    }
    if (v->kind == JValue::Kind::Array && (v->items.size() == 3 || v->items.size() == 4)) {
      // Alpha starts at 1, so a three-number colour is opaque.
      float c[4] = {0, 0, 0, 1};
      for (std::size_t i = 0; i < v->items.size(); ++i) {
        auto f = number(&v->items[i], index(path, i), 0.0f, 1.0f);
        if (!f) return std::nullopt;
        c[i] = *f;
      }
      return Color(c[0], c[1], c[2], c[3]);
    }
    error(*v, path, "expected a colour \"#rrggbb\" or [r, g, b] with values 0..1");
    return std::nullopt;
  }

  // Fills in only the values that are present and valid; the rest of env keeps what the caller had
  // in it.
  void environment(const JValue& v, const std::string& path, MapEnvironment& env) {
    if (!isObject(v, path)) return;
    allowKeys(v, path, {"sky", "horizon", "ground", "ambient", "fog"});
    if (auto c = color(v.get("sky"), join(path, "sky"))) env.sky = *c;
    if (auto c = color(v.get("horizon"), join(path, "horizon"))) env.horizon = *c;
    if (auto c = color(v.get("ground"), join(path, "ground"))) env.ground = *c;
    if (auto c = color(v.get("ambient"), join(path, "ambient"))) env.ambient = *c;
    if (const JValue* fog = v.get("fog")) {
      const std::string fp = join(path, "fog");
      // "fog": false switches fog off. true is not a shorthand for anything and falls through to
      // the object check, which reports it. An object adjusts the fog values and leaves env.fog as
      // it was.
      if (fog->kind == JValue::Kind::Bool && !fog->boolean) {
        env.fog = false;
      } else if (isObject(*fog, fp)) {
        allowKeys(*fog, fp, {"color", "start", "end"});
        if (auto c = color(fog->get("color"), join(fp, "color"))) env.fogColor = *c;
        if (auto f = number(fog->get("start"), join(fp, "start"), 0, kMaxCoordinate)) env.fogStart = *f;
        if (auto f = number(fog->get("end"), join(fp, "end"), 0, kMaxCoordinate)) env.fogEnd = *f;
        // Compares the resulting values, so a file that gives just "start" is measured against the
        // end already in env. Equal distances are refused too.
        if (env.fogEnd <= env.fogStart) error(*fog, fp, "fog end must be beyond its start");
      }
    }
  }

  void materials(const JValue& v, const std::string& path, MapDocument& doc) {
    if (!isObject(v, path)) return;
    for (const auto& [name, m] : v.members) {
      const std::string mp = join(path, name);
      if (!isObject(m, mp)) continue;
      allowKeys(m, mp, {"color", "pattern", "repeat", "tag", "scroll", "unlit", "emission", "friction", "bounciness"});
      MapMaterial mat;
      mat.name = name;
      if (const JValue* c = m.get("color")) {
        if (auto col = color(c, join(mp, "color"))) mat.color = *col;
      } else {
        error(m, mp, "a material needs a \"color\"");
      }
      // Derived from the colour, not read from the file: "#ffffff80" has alpha 128/255 and counts
      // as transparent. It has to follow the colour being set.
      mat.transparent = mat.color.a < 1.0f;
      if (auto p = string(m.get("pattern"), join(mp, "pattern"))) {
        if (std::find(std::begin(kPatterns), std::end(kPatterns), *p) == std::end(kPatterns)) {
          std::string list;
          for (const char* k : kPatterns) list += (list.empty() ? "" : ", ") + std::string(k);
          error(*m.get("pattern"), join(mp, "pattern"), "unknown pattern \"" + *p + "\" (known: " + list + ")");
        } else {
          mat.pattern = *p;
        }
      }
      if (auto f = number(m.get("repeat"), join(mp, "repeat"), 0.01f, 1000.0f)) mat.repeat = *f;
      if (auto t = string(m.get("tag"), join(mp, "tag"))) mat.tag = *t;
      if (const JValue* s = m.get("scroll")) {
        if (s->kind != JValue::Kind::Array || s->items.size() != 2) {
          error(*s, join(mp, "scroll"), "expected an array of 2 numbers [u, v]");
        } else {
          // Both numbers are read before either is tested, so two bad ones give two errors.
          auto a = number(&s->items[0], index(join(mp, "scroll"), 0), -100, 100);
          auto b = number(&s->items[1], index(join(mp, "scroll"), 1), -100, 100);
          if (a && b) mat.scroll = {*a, *b};
        }
      }
      if (auto b = boolean(m.get("unlit"), join(mp, "unlit"))) mat.unlit = *b;
      if (auto c = color(m.get("emission"), join(mp, "emission"))) mat.emission = *c;
      if (auto f = number(m.get("friction"), join(mp, "friction"), 0, 10)) mat.friction = *f;
      if (auto f = number(m.get("bounciness"), join(mp, "bounciness"), 0, 1)) mat.bounciness = *f;
      // Stored even when some of its keys were wrong, so objects that use it do not add a
      // misleading "no material named" error.
      doc.materials[name] = std::move(mat);
    }
  }

  std::optional<NodeType> nodeType(const JValue& v, const std::string& path) {
    auto t = string(v.get("type"), join(path, "type"));
    if (!t) {
      // string is silent about a missing key, so absence is reported here; a wrong kind has
      // already been reported.
      if (!v.get("type")) error(v, path, "an object needs a \"type\"");
      return std::nullopt;
    }
    // Tries each enumerator from 0 to Point, so the values must be contiguous with Point last. A
    // type added after Point would not be recognised. The match is case-sensitive.
    for (int i = 0; i <= static_cast<int>(NodeType::Point); ++i)
      if (*t == nodeTypeName(static_cast<NodeType>(i))) return static_cast<NodeType>(i);
    error(*v.get("type"), join(path, "type"),
          "unknown type \"" + *t + "\" (known: group, box, ramp, stairs, trigger, site, ladder, water, light, point)");
    return std::nullopt;
  }

  // Reads one object and, through "children", its whole subtree, appending the result to out.
  // Without a usable type it gives up, since the allowed keys depend on it, and the subtree goes
  // unchecked. After other errors it carries on, to report as much as possible. Materials must
  // already be in doc.
  void node(const JValue& v, const std::string& path, const MapDocument& doc, std::vector<MapNode>& out) {
    if (!isObject(v, path)) return;
    auto type = nodeType(v, path);
    if (!type) return;
    MapNode n;
    n.type = *type;
    n.line = v.line;
    n.path = path;
    const std::initializer_list<std::string_view> common = {"type", "name", "tag", "layer", "active", "components"};
    // A growable copy of the common keys, to which the switch adds those of the type. A key valid
    // elsewhere, such as "width" on a box, is therefore still an error.
    std::vector<std::string_view> allowed(common);
    auto allow = [&](std::initializer_list<std::string_view> more) { allowed.insert(allowed.end(), more); };
    switch (n.type) {
      case NodeType::Group:
      case NodeType::Point: allow({"position", "rotation", "yaw", "children"}); break;
      case NodeType::Box: allow({"position", "rotation", "yaw", "size", "material", "solid", "visible"}); break;
      case NodeType::Ramp: allow({"from", "to", "width", "thickness", "material", "solid", "visible"}); break;
      case NodeType::Stairs: allow({"from", "to", "width", "steps", "material", "solid", "visible"}); break;
      case NodeType::Trigger: allow({"position", "rotation", "yaw", "size"}); break;
      case NodeType::Site: allow({"position", "rotation", "yaw", "size", "site", "marker"}); break;
      case NodeType::Ladder: allow({"position", "rotation", "yaw", "size", "visible"}); break;
      case NodeType::Water: allow({"position", "rotation", "yaw", "size", "material"}); break;
      case NodeType::Light:
        allow({"position", "rotation", "yaw", "light", "color", "intensity", "range", "spotAngle", "shadows", "children"});
        break;
    }
    for (const auto& [k, val] : v.members)
      if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
        error(val, join(path, k), "unknown key \"" + k + "\" for a " + nodeTypeName(n.type));

    n.name = string(v.get("name"), join(path, "name")).value_or(defaultName(n.type));
    if (auto t = string(v.get("tag"), join(path, "tag"))) n.tag = *t;
    if (auto l = integer(v.get("layer"), join(path, "layer"), 0, 31)) n.layer = *l;
    if (auto a = boolean(v.get("active"), join(path, "active"))) n.active = *a;
    if (const JValue* cs = v.get("components")) {
      const std::string cp = join(path, "components");
      if (cs->kind != JValue::Kind::Array) {
        error(*cs, cp, "expected an array of component names");
      } else {
        for (std::size_t i = 0; i < cs->items.size(); ++i)
          if (auto s = string(&cs->items[i], index(cp, i))) n.components.push_back(*s);
      }
    }
    if (auto p = vec3(v.get("position"), join(path, "position"))) n.position = *p;
    if (auto r = vec3(v.get("rotation"), join(path, "rotation"), -3600, 3600)) n.rotation = *r;
    // Yaw is shorthand for a turn about the y axis: 90 becomes {0, 90, 0}. It is applied after
    // "rotation" and replaces all three angles.
    if (const JValue* yaw = v.get("yaw")) {
      if (v.get("rotation")) error(*yaw, join(path, "yaw"), "give either \"rotation\" or \"yaw\", not both");
      if (auto y = number(yaw, join(path, "yaw"), -3600, 3600)) n.rotation = {0, *y, 0};
    }

    const bool needsSize = n.type == NodeType::Box || n.type == NodeType::Trigger || n.type == NodeType::Site ||
                           n.type == NodeType::Ladder || n.type == NodeType::Water;
    if (needsSize) {
      if (const JValue* s = v.get("size")) {
        if (auto sz = vec3(s, join(path, "size"), 0.001f, kMaxCoordinate)) n.size = *sz;
      } else {
        error(v, path, std::string("a ") + nodeTypeName(n.type) + " needs a \"size\" [x, y, z]");
      }
    }
    const bool needsMaterial = n.type == NodeType::Box || n.type == NodeType::Ramp || n.type == NodeType::Stairs;
    // Water may name a material but need not; box, ramp and stairs must. A name that is given has
    // to exist in either case.
    if (needsMaterial || n.type == NodeType::Water) {
      if (const JValue* m = v.get("material")) {
        if (auto name = string(m, join(path, "material"))) {
          if (!doc.material(*name))
            error(*m, join(path, "material"), "no material named \"" + *name + "\" in \"materials\"");
          n.material = *name;
        }
      } else if (needsMaterial) {
        error(v, path, std::string("a ") + nodeTypeName(n.type) + " needs a \"material\"");
      }
    }
    if (auto b = boolean(v.get("solid"), join(path, "solid"))) n.solid = *b;
    if (auto b = boolean(v.get("visible"), join(path, "visible"))) n.visible = *b;

    if (n.type == NodeType::Ramp || n.type == NodeType::Stairs) {
      auto f = vec3(v.get("from"), join(path, "from"));
      auto t = vec3(v.get("to"), join(path, "to"));
      // Looks at the keys and not at f and t, so an end that is present but malformed is not also
      // called missing.
      if (!v.get("from") || !v.get("to")) error(v, path, std::string("a ") + nodeTypeName(n.type) + " needs \"from\" and \"to\"");
      if (f) n.from = *f;
      if (t) n.to = *t;
      if (f && t) {
        const Vec3 d = *t - *f;
        // Only the horizontal run counts. From [0, 0, 0] to [0, 3, 0] the difference is (0, 3, 0)
        // and its run is 0, so it is refused. Ramps may be level or descend; stairs must also gain
        // height.
        if (Vec2(d.x, d.z).magnitude() < 0.01f)
          error(v, path, std::string("a ") + nodeTypeName(n.type) + " must run some way across, not straight up");
        if (n.type == NodeType::Stairs && d.y <= 0.0f)
          error(v, path, "stairs must climb from \"from\" to \"to\"");
      }
      if (auto w = number(v.get("width"), join(path, "width"), 0.05f, 1000)) n.width = *w;
      if (auto th = number(v.get("thickness"), join(path, "thickness"), 0.01f, 100)) n.thickness = *th;
      if (auto s = integer(v.get("steps"), join(path, "steps"), 1, 200)) n.steps = *s;
    }
    if (n.type == NodeType::Trigger && !n.tag) error(v, path, "a trigger needs a \"tag\"");
    if (n.type == NodeType::Site) {
      if (auto s = string(v.get("site"), join(path, "site"))) {
        if (*s != "A" && *s != "B") error(*v.get("site"), join(path, "site"), "a bomb site is \"A\" or \"B\"");
        n.site = *s;
      } else if (!v.get("site")) {
        error(v, path, "a site needs \"site\": \"A\" or \"B\"");
      }
      // Must follow the reading of "site", whose letter it uses: site "A" without a name becomes
      // "SiteA". This replaces the plain default set above.
      if (!v.get("name")) n.name = "Site" + n.site;
      if (const JValue* mk = v.get("marker")) {
        // "marker": false hides the site through n.visible, as "visible" itself is not an allowed
        // key here. Any other value has to be a colour, so true is reported as an error.
        if (mk->kind == JValue::Kind::Bool && !mk->boolean)
          n.visible = false;
        else if (auto c = color(mk, join(path, "marker")))
          n.markerColor = *c;
      }
    }
    if (n.type == NodeType::Light) {
      if (auto t = string(v.get("light"), join(path, "light"))) {
        if (*t == "directional") n.light = MapLightType::Directional;
        else if (*t == "point") n.light = MapLightType::Point;
        else if (*t == "spot") n.light = MapLightType::Spot;
        else error(*v.get("light"), join(path, "light"), "a light is \"directional\", \"point\" or \"spot\"");
      }
      if (auto c = color(v.get("color"), join(path, "color"))) n.color = *c;
      if (auto f = number(v.get("intensity"), join(path, "intensity"), 0, 100)) n.intensity = *f;
      if (auto f = number(v.get("range"), join(path, "range"), 0, kMaxCoordinate)) n.range = *f;
      if (auto f = number(v.get("spotAngle"), join(path, "spotAngle"), 1, 179)) n.spotAngle = *f;
      if (auto b = boolean(v.get("shadows"), join(path, "shadows"))) n.shadows = *b;
    }
    if (const JValue* ch = v.get("children")) {
      const std::string cp = join(path, "children");
      if (ch->kind != JValue::Kind::Array) {
        error(*ch, cp, "expected an array of objects");
      } else {
        // The children go into n, which is still local, so the whole subtree moves into out in one
        // step below.
        for (std::size_t i = 0; i < ch->items.size(); ++i) node(ch->items[i], index(cp, i), doc, n.children);
      }
    }
    out.push_back(std::move(n));
  }

  static std::string defaultName(NodeType t) {
    switch (t) {
      case NodeType::Group: return "Group";
      case NodeType::Box: return "Box";
      case NodeType::Ramp: return "Ramp";
      case NodeType::Stairs: return "Stairs";
      case NodeType::Trigger: return "Trigger";
      case NodeType::Site: return "Site";
      case NodeType::Ladder: return "Ladder";
      case NodeType::Water: return "Water";
      case NodeType::Light: return "Light";
      case NodeType::Point: return "Point";
    }
    return "Object";
  }

  // Reads the root object. Keys are fetched by name in a fixed order, so their order in the file
  // does not matter. A wrong format number is reported, but the rest is still checked.
  void document(const JValue& root, MapDocument& doc) {
    if (!isObject(root, "")) return;
    allowKeys(root, "", {"format", "scene", "title", "description", "environment", "materials", "objects"});
    if (const JValue* f = root.get("format")) {
      if (auto v = integer(f, "format", 0, 1000000)) {
        if (*v != kFormatVersion)
          error(*f, "format", "this program reads map format " + std::to_string(kFormatVersion) + ", the file has " +
                                  std::to_string(*v));
        doc.format = *v;
      }
    } else {
      error(root, "", "the map needs \"format\": " + std::to_string(kFormatVersion));
    }
    if (const JValue* s = root.get("scene")) {
      if (auto name = string(s, "scene")) {
        if (!isValidSceneName(*name))
          error(*s, "scene", "a scene name is 1 to 32 letters, digits, '_' or '-', found \"" + *name + "\"");
        doc.scene = *name;
      }
    } else {
      error(root, "", "the map needs a \"scene\" name (the value rooms carry as \"MapName\")");
    }
    // Falls back to the scene name, so doc.scene has to be set first. The description, unlike
    // other strings, may be empty.
    doc.title = string(root.get("title"), "title").value_or(doc.scene);
    doc.description = string(root.get("description"), "description", true).value_or("");
    if (const JValue* e = root.get("environment")) environment(*e, "environment", doc.environment);
    // Must come before the objects, because node looks each material name up in doc.
    if (const JValue* m = root.get("materials")) materials(*m, "materials", doc);
    const JValue* objects = root.get("objects");
    if (!objects) {
      error(root, "", "the map needs \"objects\"");
      return;
    }
    if (objects->kind != JValue::Kind::Array) {
      error(*objects, "objects", "expected an array of objects");
      return;
    }
    for (std::size_t i = 0; i < objects->items.size(); ++i) node(objects->items[i], index("objects", i), doc, doc.objects);
  }

 private:
  std::string file_;
  // Refers to the caller's list, so errors land straight in the ParseResult and the Reader must
  // not outlive it.
  std::vector<MapError>& errors_;
};

}  // namespace

// Gives text such as "a.json:12: objects[3].size: must not ...". A line of 0 means unknown and is
// left out, as is an empty path.
std::string MapError::toString() const {
  std::string out = file.empty() ? std::string("<map>") : file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (!path.empty()) out += path + ": ";
  return out + message;
}

// These words are also the spellings that Reader::nodeType accepts, so changing one changes the
// file format as well as the messages.
const char* nodeTypeName(NodeType t) {
  switch (t) {
    case NodeType::Group: return "group";
    case NodeType::Box: return "box";
    case NodeType::Ramp: return "ramp";
    case NodeType::Stairs: return "stairs";
    case NodeType::Trigger: return "trigger";
    case NodeType::Site: return "site";
    case NodeType::Ladder: return "ladder";
    case NodeType::Water: return "water";
    case NodeType::Light: return "light";
    case NodeType::Point: return "point";
  }
  return "?";
}

// Null when there is no such material. The pointer leads into this document and must not outlive
// it.
const MapMaterial* MapDocument::material(std::string_view name) const {
  auto it = materials.find(name);
  return it == materials.end() ? nullptr : &it->second;
}

// The length is counted in bytes. The cast is needed because std::isalnum is undefined for
// negative values, which a plain char can hold for bytes above 127.
bool isValidSceneName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// The result holds either a map or at least one error, not both. The size test comes first, before
// the text is copied into a stream.
ParseResult parseMap(std::string_view text, std::string fileName) {
  ParseResult result;
  if (text.size() > kMaxFileSize) {
    result.errors.push_back({fileName, 0, "", "the file is larger than " + std::to_string(kMaxFileSize >> 20) + " MB"});
    return result;
  }
  std::istringstream in{std::string(text)};
  TreeBuilder builder(in, text);
  // The last two arguments make trailing text after the root value an error and let the file
  // contain comments.
  nlohmann::json::sax_parse(in, &builder, nlohmann::json::input_format_t::json, true, true);
  if (builder.failed) {
    // A broken parse leaves a partial tree, so Reader is not run on it and this is the single
    // error reported.
    result.errors.push_back({fileName, builder.errorLine, "", builder.errorMessage});
    return result;
  }
  MapDocument doc;
  doc.file = fileName;
  Reader reader(fileName, result.errors);
  reader.document(builder.root, doc);
  if (result.errors.empty()) result.map = std::move(doc);
  return result;
}

ParseResult loadMapFile(const std::filesystem::path& file) {
  // Binary mode turns off newline translation, so offsets and the size limit refer to the bytes as
  // stored.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ParseResult r;
    r.errors.push_back({file.string(), 0, "", "cannot open the file"});
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return parseMap(ss.str(), file.string());
}

}  // namespace sf::maps

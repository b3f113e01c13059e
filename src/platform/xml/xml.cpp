/*
 * Turns UTF-8 text into a read-only tree and answers queries on it through node handles. A parse
 * goes through three stages and ends at the first failure: a byte scan, a throwaway parse without
 * decoding whose raw text the checker inspects, and a second parse that decodes and is kept.
 * Offsets found in any stage count bytes of the caller's text, so one helper can turn them into
 * line and column. Searches by tag and the inner text share one iterative walk, which leaves out
 * the node it starts from.
 */
#include "platform/xml/xml.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace sf {
namespace {

using pugi::xml_node;

// A null pointer becomes pugixml's null node, whose type, children and attributes are all empty.
// That is why the queries below need no check for an invalid handle.
xml_node wrap(pugi::xml_node_struct* n) { return xml_node(n); }

// The type test comes first, so "*" matches any element but no text or comment node. Names are
// compared exactly, including case.
bool matchesTag(const xml_node& n, std::string_view tag) {
  return n.type() == pugi::node_element && (tag == "*" || std::string_view(n.name()) == tag);
}

// Pre-order walk of everything below `top`, in document order. Iterative, so a deeply
// nested hostile document cannot overflow the stack. `visit` returns false to stop.
template <typename Visit>
bool walkDescendants(const xml_node& top, Visit&& visit) {
  xml_node n = top.first_child();
  while (n) {
    if (!visit(n)) return false;
    if (n.first_child()) {
      n = n.first_child();
      // Goes down before sideways, which gives document order. At a leaf, the loop below climbs
      // until a sibling exists or `top` is reached; stopping at `top` keeps the walk out of its
      // siblings.
      continue;
    }
    while (n != top && !n.next_sibling()) n = n.parent();
    if (n == top) break;
    n = n.next_sibling();
  }
  return true;
}

// Length of a valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // fail the comparisons. The caller guarantees i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    // A continuation byte (10xxxxxx) in first place, or a byte from 0xF8 up, cannot start a
    // sequence.
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Smallest code point that needs each length, indexed by `len`. It refuses overlong forms: C0 80
  // has len 2 and decodes to 0, below 0x80. ED A0 80 decodes to 0xD800 and falls to the surrogate
  // test.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The characters XML 1.0 allows, applied to numeric references: tab, line feed and carriage return
// are the sole controls below 0x20, so "&#0;" is refused.
bool validCodePoint(std::uint64_t cp) {
  if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
  if (cp < 0x20) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp <= 0x10FFFF && cp != 0xFFFE && cp != 0xFFFF;
}

// Checks every '&' of a raw (undecoded) text or attribute value; on failure sets
// `bad` to the index of the offending '&'.
bool checkReferences(std::string_view raw, std::size_t& bad, std::string& what) {
  for (std::size_t i = raw.find('&'); i != std::string_view::npos; i = raw.find('&', i + 1)) {
    bad = i;
    const std::size_t semi = raw.find(';', i + 1);
    // The limit leaves at most 11 characters between '&' and ';'. It stops a stray '&' from
    // pairing with a distant ';', and holds numbers to 10 decimal or 9 hex digits, so `cp` below
    // cannot overflow 64 bits.
    if (semi == std::string_view::npos || semi - i > 12) {
      what = "'&' not starting an entity reference";
      return false;
    }
    const std::string_view name = raw.substr(i + 1, semi - i - 1);
    if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") continue;
    if (name.size() >= 2 && name[0] == '#') {
      // The marker must be a lower-case x. In "&#X41;" the X is read as a decimal digit and
      // refused. "&#x41;" gives the digits "41" and 4 * 16 + 1 = 65.
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint64_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16u : 10u) + static_cast<unsigned>(d);
      }
      if (ok && validCodePoint(cp)) continue;
      what = "invalid character reference '&" + std::string(name) + ";'";
      return false;
    }
    what = "unknown entity '&" + std::string(name) + ";'";
    return false;
  }
  return true;
}

// Checks the undecoded tree and keeps the first problem found. `base` must be the start of the
// buffer that was parsed in place: names and values point into it, so subtracting pointers yields
// byte offsets.
struct Checker {
  const char* base;
  std::size_t failOffset = 0;
  std::string failWhat;
  std::unordered_set<std::string_view> seen;  // attribute names of the current element

  std::size_t offsetOf(const char* p) const { return static_cast<std::size_t>(p - base); }

  bool fail(const char* at, std::size_t extra, std::string what) {
    failOffset = offsetOf(at) + extra;
    failWhat = std::move(what);
    return false;
  }

  bool checkRaw(const char* p, std::string_view raw) {
    std::size_t bad = 0;
    std::string what;
    // `fail` runs only when the check did not pass, and returns false, so the whole expression is
    // the verdict. `bad` counts from the start of this value and is added to the value's own
    // offset.
    return checkReferences(raw, bad, what) || fail(p, bad, what);
  }

  bool attributes(const xml_node& e) {
    // Uniqueness holds per element, so the set starts empty each time. Its views point into the
    // parsed buffer, which outlives the checker's run.
    seen.clear();
    for (auto a = e.first_attribute(); a; a = a.next_attribute()) {
      if (!seen.insert(a.name()).second) return fail(a.name(), 0, "repeated attribute '" + std::string(a.name()) + "'");
      if (!checkRaw(a.value(), a.value())) return false;
    }
    return true;
  }

  bool element(const xml_node& e) {
    // The walk skips its starting node, so the root's own attributes are checked here first. CDATA
    // and comments pass unchecked, since '&' is an ordinary character there.
    if (!attributes(e)) return false;
    return walkDescendants(e, [&](const xml_node& c) {
      if (c.type() == pugi::node_pcdata) return checkRaw(c.value(), c.value());
      if (c.type() == pugi::node_element) return attributes(c);
      return true;
    });
  }

  bool document(const xml_node& doc) {
    int roots = 0;
    for (auto c = doc.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) {
        // Fails at the name of the second root, before looking inside it.
        if (++roots > 1) return fail(c.name(), 0, "more than one root element");
        if (!element(c)) return false;
      } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
        return fail(c.value(), 0, "text outside the root element");
      }
    }
    // Reached with empty input, or with nothing but blanks and comments. There is no node to point
    // at, so the error sits at offset 0.
    if (roots == 0) {
      failOffset = 0;
      failWhat = "no root element";
      return false;
    }
    return true;
  }
};

XmlError makeError(std::string_view text, std::size_t offset, std::string description) {
  XmlError e;
  e.description = std::move(description);
  // Clamped because the checked buffer is one byte longer than `text`, and the loop below must not
  // read past the end.
  e.offset = offset < text.size() ? offset : text.size();
  e.line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < e.offset; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      lineStart = i + 1;
    }
  }
  e.column = static_cast<int>(e.offset - lineStart) + 1;
  return e;
}

// Makes pugixml's capitalised descriptions match the lower-case ones written here. Only ASCII
// letters change.
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

// ---- XmlError ----

std::string XmlError::message() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (offset " + std::to_string(offset) +
         "): " + description;
}

// ---- XmlNode ----

XmlNodeKind XmlNode::kind() const {
  switch (wrap(node_).type()) {
    case pugi::node_element: return XmlNodeKind::Element;
    case pugi::node_pcdata: return XmlNodeKind::Text;
    case pugi::node_cdata: return XmlNodeKind::CData;
    case pugi::node_comment: return XmlNodeKind::Comment;
    case pugi::node_pi: return XmlNodeKind::ProcessingInstruction;
    case pugi::node_declaration: return XmlNodeKind::Declaration;
    case pugi::node_doctype: return XmlNodeKind::Doctype;
    default: return XmlNodeKind::None;
  }
}

std::string_view XmlNode::name() const {
  const xml_node n = wrap(node_);
  switch (n.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return n.name();
  }
}

std::string_view XmlNode::value() const {
  const xml_node n = wrap(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment: return n.value();
    default: return {};
  }
}

std::string XmlNode::innerText() const {
  const xml_node n = wrap(node_);
  // A text or CDATA node has no descendants to walk, so its own value is returned. Comments and
  // null nodes fall through to an empty string.
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
  std::string out;
  if (n.type() == pugi::node_element || n.type() == pugi::node_document) {
    walkDescendants(n, [&](const xml_node& c) {
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
      return true;
    });
  }
  return out;
}

std::vector<XmlNode> XmlNode::children() const {
  std::vector<XmlNode> out;
  for (auto c = wrap(node_).first_child(); c; c = c.next_sibling()) out.push_back(XmlNode(c.internal_object()));
  return out;
}

std::vector<XmlNode> XmlNode::childElements() const {
  std::vector<XmlNode> out;
  for (auto c = wrap(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) out.push_back(XmlNode(c.internal_object()));
  }
  return out;
}

XmlNode XmlNode::firstChildElement(std::string_view tag) const {
  for (auto c = wrap(node_).first_child(); c; c = c.next_sibling()) {
    if (matchesTag(c, tag)) return XmlNode(c.internal_object());
  }
  return {};
}

XmlNode XmlNode::parent() const {
  // The parent of a top-level node is pugixml's document node, which must not leak out as a
  // handle.
  const xml_node p = wrap(node_).parent();
  // The document node is an implementation detail; the root element has no parent.
  if (!p || p.type() == pugi::node_document) return {};
  return XmlNode(p.internal_object());
}

// `top` itself is not tested. An element therefore leaves itself out, while the document passes
// its document node and so gets the root included.
void XmlNode::collect(pugi::xml_node_struct* top, std::string_view tag, std::vector<XmlNode>& out) {
  walkDescendants(wrap(top), [&](const xml_node& n) {
    if (matchesTag(n, tag)) out.push_back(XmlNode(n.internal_object()));
    return true;
  });
}

std::vector<XmlNode> XmlNode::elementsByTagName(std::string_view tag) const {
  std::vector<XmlNode> out;
  if (node_) collect(node_, tag, out);
  return out;
}

std::optional<std::string_view> XmlNode::attribute(std::string_view name) const {
  for (auto a = wrap(node_).first_attribute(); a; a = a.next_attribute()) {
    // The first match suffices, because a parsed document has no repeated attribute. An attribute
    // with an empty value returns an empty view, which differs from nullopt.
    if (std::string_view(a.name()) == name) return std::string_view(a.value());
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> XmlNode::attributes() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (auto a = wrap(node_).first_attribute(); a; a = a.next_attribute()) out.emplace_back(a.name(), a.value());
  return out;
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() = default;
// Defined here because the header only forward-declares pugi::xml_document, and unique_ptr needs
// the complete type to delete it.
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument result;
  const auto failWith = [&](std::size_t offset, std::string description) {
    // Drops any half-built tree, so a failed result holds an error and no nodes. The move is
    // needed because `result` is captured by reference and copying is deleted.
    result.doc_.reset();
    result.error_ = makeError(text, offset, std::move(description));
    return std::move(result);
  };

  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  for (std::size_t i = start; i < text.size();) {
    const std::size_t len = utf8SequenceLength(text, i);
    if (len == 0) return failWith(i, "invalid UTF-8");
    // NUL is valid UTF-8, so the length test lets it through. It needs its own check because
    // pugixml's strings are zero-terminated.
    if (text[i] == '\0') return failWith(i, "NUL character");
    i += len;
  }

  // First pass without decoding, so references and structure can be checked against
  // the raw text (pugixml itself keeps unknown entities literally and accepts several
  // roots). The padding keeps pugixml from overwriting the last character in place.
  {
    // The in-place parse writes into its buffer, so it works on a copy. Only the end grows, which
    // keeps each offset equal to that in `text`.
    std::string raw(text);
    raw += '\n';
    pugi::xml_document check;
    // parse_escapes is left out, so references stay as written. parse_fragment lets extra roots
    // and outer text into the tree, where the checker can report them with a position.
    const unsigned options = pugi::parse_fragment | pugi::parse_cdata | pugi::parse_comments;
    const pugi::xml_parse_result r = check.load_buffer_inplace(raw.data(), raw.size(), options, pugi::encoding_utf8);
    if (!r) return failWith(static_cast<std::size_t>(r.offset), lowerFirst(r.description()));
    Checker checker{raw.data(), 0, {}, {}};
    if (!checker.document(check)) return failWith(checker.failOffset, checker.failWhat);
  }

  result.doc_ = std::make_unique<pugi::xml_document>();
  // The defaults decode references and normalise line ends, but drop comments, so those are added.
  // load_buffer copies the text, so the document does not depend on the caller's buffer.
  const unsigned options = pugi::parse_default | pugi::parse_comments;
  const pugi::xml_parse_result r = result.doc_->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) return failWith(static_cast<std::size_t>(r.offset), lowerFirst(r.description()));
  return result;
}

XmlNode XmlDocument::root() const {
  if (!doc_) return {};
  // Takes the first element, so comments ahead of the root are skipped.
  return XmlNode(doc_->document_element().internal_object());
}

std::vector<XmlNode> XmlDocument::elementsByTagName(std::string_view tag) const {
  std::vector<XmlNode> out;
  if (doc_) XmlNode::collect(doc_->internal_object(), tag, out);
  return out;
}

}  // namespace sf

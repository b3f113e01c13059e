#pragma once
// A read-only XML document: parse a UTF-8 text, then walk elements, child nodes,
// names, attributes and inner texts.
//
// Parsing is strict where leniency would hide a broken resource: exactly one root
// element, no text outside it, only the five predefined entities and numeric
// character references, no repeated attribute, valid UTF-8. A failed parse gives
// an empty document with an error (message, byte offset, line and column); it never
// throws or crashes. DTDs are skipped (their entity declarations are not honoured).
//
// Nodes are small handles into their document: valid while the document lives
// (moving the document keeps them valid). A default or "not found" handle is
// invalid: every query on it returns an empty result.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace sf {

enum class XmlNodeKind { None, Element, Text, CData, Comment, ProcessingInstruction, Declaration, Doctype };

class XmlNode {
 public:
  XmlNode() = default;

  bool valid() const { return node_ != nullptr; }
  explicit operator bool() const { return valid(); }
  XmlNodeKind kind() const;
  bool isElement() const { return kind() == XmlNodeKind::Element; }

  // An element's tag name; otherwise "#text", "#cdata-section", "#comment" (as the
  // DOM names them), a processing instruction's target, or "" for an invalid node.
  std::string_view name() const;
  // The text of a text, CDATA or comment node (entities decoded); "" for elements.
  std::string_view value() const;
  // All text and CDATA below this node in document order, without markup; comments
  // and processing instructions are left out.
  std::string innerText() const;

  // Direct children in document order: elements, texts, CDATA sections and comments.
  // Whitespace-only text between elements is not kept.
  std::vector<XmlNode> children() const;
  // Direct child elements only, and the first one named `tag` ("*": any).
  std::vector<XmlNode> childElements() const;
  XmlNode firstChildElement(std::string_view tag) const;
  XmlNode parent() const;

  // Every descendant element named `tag` ("*": any), depth-first in document order.
  // The node itself is not included.
  std::vector<XmlNode> elementsByTagName(std::string_view tag) const;

  std::optional<std::string_view> attribute(std::string_view name) const;
  std::vector<std::pair<std::string_view, std::string_view>> attributes() const;

  bool operator==(const XmlNode& other) const = default;

 private:
  friend class XmlDocument;
  explicit XmlNode(pugi::xml_node_struct* node) : node_(node) {}
  static void collect(pugi::xml_node_struct* top, std::string_view tag, std::vector<XmlNode>& out);
  pugi::xml_node_struct* node_ = nullptr;
};

struct XmlError {
  std::string description;  // what is wrong, e.g. "start-end tags mismatch"
  std::size_t offset = 0;   // byte offset into the parsed text
  int line = 0;             // 1-based
  int column = 0;           // 1-based, in bytes
  // "line 3, column 7 (offset 41): start-end tags mismatch"
  std::string message() const;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  static XmlDocument parse(std::string_view text);

  bool ok() const { return !error_.has_value(); }
  // Set when the parse failed.
  const std::optional<XmlError>& error() const { return error_; }

  // The single root element; invalid when the parse failed.
  XmlNode root() const;
  // Every element named `tag` ("*": any) in document order, the root included.
  std::vector<XmlNode> elementsByTagName(std::string_view tag) const;

 private:
  std::unique_ptr<pugi::xml_document> doc_;
  std::optional<XmlError> error_;
};

}  // namespace sf

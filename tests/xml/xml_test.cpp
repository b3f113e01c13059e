/*
 * Exercises the XML parser through its public handles, with documents built in memory, so nothing
 * is read from disk. Each test parses a string, checks ok() before relying on the tree, then walks
 * it from the document or from a node and compares names, texts and attributes with expected
 * lists. Successful parses cover order, node kinds, text joining and very deep nesting, while
 * failed ones cover the description and position in error(). The tests share only the constant
 * resource text and two helpers that turn node lists into string lists.
 */
#include "platform/xml/xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sf::XmlDocument;
using sf::XmlNode;
using sf::XmlNodeKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> names(const std::vector<XmlNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.emplace_back(n.name());
  return out;
}

std::vector<std::string> texts(const std::vector<XmlNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.innerText());
  return out;
}

// Shaped like the localisation resource: languages at several depths, keys as
// child elements, with the markup a translator may use.
constexpr const char* kResource = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- texts of the game -->
<resource>
  <language id="en">
    <Name>English</Name>
    <button1>Quick <b>join</b> now</button1>
    <!-- the next key is commented -->
    <button2>Options<!-- not shown --> window</button2>
    <button3><![CDATA[Kills <5> & more]]></button3>
    <button4>Tom &amp; Jerry &lt;3 &#65;&#x42; &quot;q&quot; &apos;a&apos;</button4>
  </language>
  <group>
    <nested>
      <language id="tr"><Name>T&#xFC;rk&#231;e</Name><button1>Hızlı katıl</button1></language>
    </nested>
  </group>
  <language id="de"/>
</resource>
)";

TEST(XmlDocumentTest, LanguagesAtAnyDepthInDocumentOrderWithTheirKeys) {
  const XmlDocument doc = XmlDocument::parse(kResource);
  // The streamed message is evaluated only when the assertion fails, so error() is not
  // dereferenced after a successful parse.
  ASSERT_TRUE(doc.ok()) << doc.error()->message();
  EXPECT_EQ(doc.root().name(), "resource");

  const auto languages = doc.elementsByTagName("language");
  ASSERT_EQ(languages.size(), 3u);
  std::vector<std::string> ids;
  // The "?" fallback makes a language without an id show up in the list comparison instead of
  // dereferencing an empty optional.
  for (const auto& l : languages) ids.emplace_back(l.attribute("id").value_or("?"));
  EXPECT_THAT(ids, ElementsAre("en", "tr", "de"));

  // Child nodes keep comments (named as the DOM names them); whitespace between
  // elements is not a node.
  EXPECT_THAT(names(languages[0].children()),
              ElementsAre("Name", "button1", "#comment", "button2", "button3", "button4"));
  // Five texts against six children above, because childElements() drops the comment. In button4
  // the decimal reference 65 gives A and the hexadecimal 42, which is 66, gives B.
  EXPECT_THAT(texts(languages[0].childElements()),
              ElementsAre("English", "Quick join now", "Options window", "Kills <5> & more",
                          "Tom & Jerry <3 AB \"q\" 'a'"));
  EXPECT_THAT(texts(languages[1].childElements()), ElementsAre("Türkçe", "Hızlı katıl"));
  EXPECT_TRUE(languages[2].children().empty());
  EXPECT_EQ(languages[2].innerText(), "");

  const XmlNode button2 = languages[0].firstChildElement("button2");
  ASSERT_TRUE(button2.valid());
  // The comment splits the text into "Options" and " window"; innerText() joined them above
  // without the comment's own words.
  EXPECT_THAT(names(button2.children()), ElementsAre("#text", "#comment", "#text"));
  EXPECT_EQ(button2.children()[1].kind(), XmlNodeKind::Comment);
  EXPECT_EQ(button2.children()[1].value(), " not shown ");
  const XmlNode button3 = languages[0].firstChildElement("button3");
  EXPECT_EQ(button3.children().at(0).kind(), XmlNodeKind::CData);
  EXPECT_EQ(button3.children().at(0).name(), "#cdata-section");
  EXPECT_EQ(button2.parent(), languages[0]);
  EXPECT_FALSE(doc.root().parent().valid());
}

TEST(XmlDocumentTest, ElementsByTagNameIsPreOrderAndExcludesTheStartNode) {
  const XmlDocument doc = XmlDocument::parse(
      "<a n='1'><a n='2'><b/><a n='3'/></a><c><a n='4'/></c></a>");
  ASSERT_TRUE(doc.ok());
  std::vector<std::string> order;
  for (const auto& a : doc.elementsByTagName("a")) order.emplace_back(*a.attribute("n"));
  EXPECT_THAT(order, ElementsAre("1", "2", "3", "4"));
  order.clear();
  // The same search from the root node leaves the root out, so "1" disappears, whereas the
  // document search above includes it.
  for (const auto& a : doc.root().elementsByTagName("a")) order.emplace_back(*a.attribute("n"));
  EXPECT_THAT(order, ElementsAre("2", "3", "4"));
  EXPECT_THAT(names(doc.root().elementsByTagName("*")), ElementsAre("a", "b", "a", "c", "a"));
  EXPECT_TRUE(doc.elementsByTagName("A").empty()) << "names are case-sensitive";
  const auto attrs = doc.root().attributes();
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(attrs[0].first, "n");
  EXPECT_FALSE(doc.root().attribute("missing").has_value());
}

TEST(XmlDocumentTest, MalformedDocumentsGiveAClearErrorWithItsPlace) {
  // Lines and columns count from 1. The text is a std::string so that one case can hold an
  // embedded NUL; that case passes its length, 8, because construction from a plain literal would
  // stop at the NUL.
  struct Case {
    std::string text;
    const char* description;
    int line;
    int column;
  };
  // The position is where the problem is noticed: in "<a><b></a>" column 9 is the name in the
  // closing tag. For input that ends too early it is one past the last character, as with column 4
  // for "<a>".
  const std::vector<Case> cases = {
      {"", "no root element", 1, 1},
      {" \n\t ", "no root element", 1, 1},
      {"<a><b></a>", "start-end tags mismatch", 1, 9},
      {"<root>\n  <open>\n</root>", "start-end tags mismatch", 3, 3},
      {"<a>", "start-end tags mismatch", 1, 4},
      {"<a b=c/>", "error parsing element attribute", 1, 6},
      {"<a/><b/>", "more than one root element", 1, 6},
      {"<a/>junk", "text outside the root element", 1, 5},
      {"hello <a/>", "text outside the root element", 1, 1},
      {"<a>\n x &nbsp; y</a>", "unknown entity '&nbsp;'", 2, 4},
      {"<a>fish & chips</a>", "'&' not starting an entity reference", 1, 9},
      {"<a v='&#0;'/>", "invalid character reference '&#0;'", 1, 7},
      {"<a x='1' x='2'/>", "repeated attribute 'x'", 1, 10},
      {"<a>\xC3</a>", "invalid UTF-8", 1, 4},
      {std::string("<a>\0</a>", 8), "NUL character", 1, 4},
      {"<1a/>", "could not determine tag type", 1, 2},
      {"<a><!-- open comment </a>", "error parsing comment", 1, 26},
  };
  for (const auto& c : cases) {
    // Adds the input to any failure message. A failing ASSERT below leaves the whole test, so
    // later cases would not run.
    SCOPED_TRACE(c.text);
    const XmlDocument doc = XmlDocument::parse(c.text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error()->description, c.description);
    EXPECT_EQ(doc.error()->line, c.line);
    EXPECT_EQ(doc.error()->column, c.column);
    EXPECT_FALSE(doc.root().valid());
    EXPECT_TRUE(doc.elementsByTagName("a").empty());
  }
  const XmlDocument doc = XmlDocument::parse("<root>\n  <open>\n</root>");
  // The offset counts from 0: the first two lines take 7 and 9 bytes with their newlines, then
  // "</" brings it to 18.
  EXPECT_EQ(doc.error()->message(), "line 3, column 3 (offset 18): start-end tags mismatch");
}

TEST(XmlDocumentTest, InvalidHandlesAndHostileNestingAreSafe) {
  const XmlNode none;
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(none.kind(), XmlNodeKind::None);
  EXPECT_EQ(none.name(), "");
  EXPECT_EQ(none.innerText(), "");
  EXPECT_TRUE(none.children().empty());
  EXPECT_TRUE(none.elementsByTagName("*").empty());
  EXPECT_FALSE(none.firstChildElement("x").valid());
  EXPECT_FALSE(none.attribute("x").has_value());

  // Deep enough to overflow a recursive walk.
  constexpr int kDepth = 200000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<d>";
  // The only text sits in the innermost element, so innerText() on the root must reach the deepest
  // level to return it.
  deep += "&amp;";
  for (int i = 0; i < kDepth; ++i) deep += "</d>";
  const XmlDocument doc = XmlDocument::parse(deep);
  ASSERT_TRUE(doc.ok()) << doc.error()->message();
  EXPECT_EQ(doc.elementsByTagName("d").size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(doc.root().innerText(), "&");
}

TEST(XmlDocumentTest, DocumentsMoveWithTheirNodes) {
  // The input starts with a UTF-8 byte order mark, which must not count as text outside the root
  // element.
  XmlDocument doc = XmlDocument::parse("\xEF\xBB\xBF<r><k>v</k></r>");
  ASSERT_TRUE(doc.ok());
  // Taken before the move on purpose: the handle must still read its text afterwards and equal the
  // node found through the new owner.
  const XmlNode k = doc.root().firstChildElement("k");
  XmlDocument moved = std::move(doc);
  EXPECT_EQ(k.innerText(), "v");
  EXPECT_EQ(moved.elementsByTagName("k").at(0), k);
}

}  // namespace

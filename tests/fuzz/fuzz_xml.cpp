// libFuzzer target over the XML reader: a document or a located error, never a crash; every
// element, attribute and text of a document that parses can be walked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/xml/xml.h"

namespace {
std::size_t walk(const sf::XmlNode& n, int depth) {
  std::size_t total = n.name().size() + n.value().size();
  for (auto& [k, v] : n.attributes()) total += k.size() + v.size();
  if (depth > 64) return total;
  for (const sf::XmlNode& c : n.children()) {
    if (c.parent() != n) std::abort();
    total += walk(c, depth + 1);
  }
  return total;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sf::XmlDocument doc = sf::XmlDocument::parse(text);
  if (!doc.ok()) {
    if (doc.error()->offset > size) std::abort();
    return 0;
  }
  if (!doc.root().valid()) std::abort();
  volatile std::size_t sink = walk(doc.root(), 0) + doc.root().innerText().size();
  (void)sink;
  (void)doc.elementsByTagName("*");
  return 0;
}

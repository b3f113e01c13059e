/*
 * Loads the localisation XML into one table per language and points the key slots at the current
 * language's texts. The slots hold pointers into those tables, so reading clears them first and a
 * refresh must follow before they show text again. Named texts bypass the slots and are looked up
 * in the tables on request.
 */
#include "shared/xml_reader.h"

#include <fstream>
#include <sstream>

#include "platform/core/device.h"
#include "platform/xml/xml.h"

namespace sitefall {

// "button7" gives 7, while "button07" and "button111" give -1. The length check allows at most
// three digits, so the sum can't overflow.
int xmlReader::keyIndex(std::string_view name) {
  if (name == "Name") return 0;
  if (name.size() < 7 || name.size() > 9 || name.substr(0, 6) != "button") return -1;
  const std::string_view digits = name.substr(6);
  if (digits[0] == '0') return -1;  // no leading zeros
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 110 ? v : -1;
}

void xmlReader::onAwake() {
  // Text set before waking wins over the asset file.
  if (dictonary.empty() && !device().config().assetRoot.empty()) {
    std::ifstream in(device().config().assetRoot / "localisation" / "localisation.xml", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    dictonary = ss.str();
  }
  read();
  refresh();
}

void xmlReader::read() {
  // Cleared before the tables, whose strings the slots point to.
  slots_.fill(nullptr);
  languages_.clear();
  sf::XmlDocument doc = sf::XmlDocument::parse(dictonary);
  if (!doc.ok()) {
    device().log().error("Localisation resource couldn't be read: " + doc.error()->message());
    return;
  }
  for (const sf::XmlNode& lang : doc.elementsByTagName("language")) {
    Language table;
    for (const sf::XmlNode& child : lang.children()) {
      if (!child.isElement()) continue;
      const int k = keyIndex(child.name());
      if (k < 0) {
        const std::string_view n = child.name();
        // A bare "ui_" with nothing after it is not a key.
        if (n.size() > kNamedPrefix.size() && n.substr(0, kNamedPrefix.size()) == kNamedPrefix)
          table.named.emplace(std::string(n), child.innerText());  // a repeat keeps the first
        continue;
      }
      // A repeated key keeps its first text.
      if (table.present[static_cast<size_t>(k)]) continue;
      table.texts[static_cast<size_t>(k)] = child.innerText();
      table.present[static_cast<size_t>(k)] = true;
    }
    languages_.push_back(std::move(table));
  }
}

// An index out of range goes straight to the first language. The returned reference into a table
// lasts until the next read().
const std::string& xmlReader::named(std::string_view key, int language) const {
  if (language >= 0 && language < static_cast<int>(languages_.size())) {
    const auto& m = languages_[static_cast<size_t>(language)].named;
    if (auto it = m.find(key); it != m.end()) return it->second;
  }
  if (!languages_.empty() && language != 0) {
    const auto& m = languages_.front().named;
    if (auto it = m.find(key); it != m.end()) return it->second;
  }
  return empty_;
}

const std::string& xmlReader::named(std::string_view key) const { return named(key, currentLanguage); }

void xmlReader::refresh() {
  // An index outside the loaded languages leaves every slot empty.
  if (currentLanguage < 0 || currentLanguage >= static_cast<int>(languages_.size())) {
    slots_.fill(nullptr);
    return;
  }
  const Language& l = languages_[static_cast<size_t>(currentLanguage)];
  // A key with empty text still gets a pointer, so hasButton() can tell it from a missing key.
  for (size_t i = 0; i < static_cast<size_t>(kKeyCount); ++i) slots_[i] = l.present[i] ? &l.texts[i] : nullptr;
}

}  // namespace sitefall

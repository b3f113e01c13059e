/*
 * Keeps registered canvas texts in step with the stored language. Both add() overloads end in one
 * entry holding the text, a compute function and the alignment at registration. The late update
 * sets the reader's language, runs each compute function and writes the result to its text. Code
 * that holds a reader itself calls localised() instead.
 */
#include "frontend/localised_texts.h"

#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/skip_trace.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
sf::canvas::TextAnchor mirrored(sf::canvas::TextAnchor a) {
  switch (a) {
    case sf::canvas::TextAnchor::UpperLeft: return sf::canvas::TextAnchor::UpperRight;
    case sf::canvas::TextAnchor::MiddleLeft: return sf::canvas::TextAnchor::MiddleRight;
    case sf::canvas::TextAnchor::LowerLeft: return sf::canvas::TextAnchor::LowerRight;
    default: return a;
  }
}
}  // namespace

std::string LocalisedTexts::format(const std::string& pattern, const std::string& argument) {
  std::string out = pattern;
  // Only the first "{0}" is replaced: "port {0}" with "80" gives "port 80". A pattern without it
  // comes back unchanged.
  if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, argument);
  return out;
}

std::string localised(const xmlReader* reader, std::string_view key, std::string_view fallback) {
  if (reader) {
    const std::string& t = reader->named(key);
    if (!t.empty()) return t;
  }
  return std::string(fallback);
}

void LocalisedTexts::add(sf::canvas::Text* text, std::string key, std::function<std::string()> argument) {
  add(text, [key = std::move(key), argument = std::move(argument)](const xmlReader& r) {
    const std::string& pattern = r.named(key);
    return argument ? format(pattern, argument()) : pattern;
  });
}

void LocalisedTexts::add(sf::canvas::Text* text, std::function<std::string(const xmlReader&)> compute) {
  if (!text) return;
  // The alignment is captured here because the late update overwrites the text's own; mirroring
  // from this copy lets a switch back to a left-to-right language restore it.
  entries_.push_back({text, std::move(compute), text->alignment});
}

void LocalisedTexts::onAwake() {
  if (!reader) reader = getComponent<xmlReader>();
}

void LocalisedTexts::onLateUpdate() {
  xmlReader* r = reader.get();
  if (!present(device(), r, "the localised texts' xmlReader")) return;
  const int language = sf::prefs(device()).getInt(prefkeys::SelectedLanguages, 0);
  // Set before the loop, since the compute functions read the named texts of the current language.
  r->currentLanguage = language;
  for (const Entry& e : entries_) {
    sf::canvas::Text* t = e.text.get();
    if (!t) continue;
    std::string s = e.compute(*r);
    if (s.empty()) continue;  // a text the resource lacks keeps its built-in caption
    if (t->text != s) t->text = std::move(s);
    t->alignment = rightToLeft(language) ? mirrored(e.alignment) : e.alignment;
  }
}

}  // namespace sitefall

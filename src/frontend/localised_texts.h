#pragma once
// Canvas texts in the player's language. Each registered text takes its caption from the
// localisation's named texts ("ui_...") every frame, after the other behaviours' updates, so a
// language chosen in the profile shows on the canvas in the next frame, like the windows'
// captions. The language is the stored "SelectedLanguages". In a right-to-left language,
// left-aligned texts are aligned to the right.

#include <functional>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/core/component.h"

namespace sitefall {

class xmlReader;

class LocalisedTexts : public sf::Behaviour {
 public:
  // The reader to use; by default the one on the same object.
  sf::Ref<xmlReader> reader;

  // `key` names the text; "{0}" in it is replaced by what `argument` returns.
  void add(sf::canvas::Text* text, std::string key, std::function<std::string()> argument = {});
  // A text computed from the reader each frame (an empty result leaves the text alone).
  void add(sf::canvas::Text* text, std::function<std::string(const xmlReader&)> compute);

  // The named text of the current language ("" when none), with "{0}" replaced.
  static std::string format(const std::string& pattern, const std::string& argument);
  static bool rightToLeft(int language) { return language == 6; }

 protected:
  void onAwake() override;
  void onLateUpdate() override;

 private:
  struct Entry {
    sf::Ref<sf::canvas::Text> text;
    std::function<std::string(const xmlReader&)> compute;
    sf::canvas::TextAnchor alignment;
  };
  std::vector<Entry> entries_;
};

// A localised text for code that holds a reader: the named text, or `fallback` when the
// resource lacks it.
std::string localised(const xmlReader* reader, std::string_view key, std::string_view fallback);

}  // namespace sitefall

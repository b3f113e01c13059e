#pragma once
// The localisation reader: parses the XML resource once when created, keeps one
// key-to-text table per "language" element (in document order), and every frame points
// its 111 slots ("Name", button1..button110) at the texts of the current language.
// The refresh is allocation-free: slots refer to texts owned by the tables.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace sitefall {

class xmlReader : public sf::Behaviour {
 public:
  static constexpr int kKeyCount = 111;  // "Name" and button1..button110

  // The XML text of the resource (set before the reader wakes; by default the game's
  // localisation file from the device's assets).
  std::string dictonary;
  int currentLanguage = 0;

  // Slot of key "Name" for the current language ("" when missing).
  const std::string& languageName() const { return slot(0); }
  // Slot of key button<n>, 1..110; "" when missing or out of range.
  const std::string& button(int n) const { return n >= 1 && n <= 110 ? slot(n) : empty_; }
  // True when the current language's table has the key (a missing key draws nothing).
  bool hasButton(int n) const { return n >= 1 && n <= 110 && slots_[static_cast<size_t>(n)] != nullptr; }

  int languageCount() const { return static_cast<int>(languages_.size()); }
  // Index of a key name ("Name" 0, "button7" 7), -1 when it is none of the 111.
  static int keyIndex(std::string_view name);

  // Named texts beyond the 111 slots: children whose name begins with "ui_" (the canvas
  // menu's captions, the notices). The current language's text; a key that language lacks
  // falls back to the first language's; "" when neither has it. Allocation-free.
  static constexpr std::string_view kNamedPrefix = "ui_";
  const std::string& named(std::string_view key) const;
  // The same for a given language index.
  const std::string& named(std::string_view key, int language) const;

  // Reads `dictonary` into the tables (runs on creation).
  void read();
  // Points the slots at the current language (runs every frame).
  void refresh();

 protected:
  void onAwake() override;
  void onUpdate() override { refresh(); }

 private:
  const std::string& slot(int i) const {
    const std::string* s = slots_[static_cast<size_t>(i)];
    return s ? *s : empty_;
  }
  using Table = std::array<std::string, kKeyCount>;
  struct Language {
    Table texts;
    std::array<bool, kKeyCount> present{};
    std::map<std::string, std::string, std::less<>> named;
  };
  std::vector<Language> languages_;
  std::array<const std::string*, kKeyCount> slots_{};
  std::string empty_;
};

}  // namespace sitefall

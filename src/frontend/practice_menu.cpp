/*
 * Turns the player's mode, map, bot count and skill into a private room. onStart loads the four
 * values from the preferences, the arrow methods move them through step, and Start stores them,
 * hands them to ConnectMenu and calls its startJoinCreate. The late update goes the other way and
 * copies the current choices into the panel's texts and picture while it is open. The map list
 * belongs to ConnectMenu and may be empty, so the map index is clamped again wherever it is used
 * for a lookup.
 */
#include "frontend/practice_menu.h"

#include <algorithm>

#include "frontend/connect_menu.h"
#include "frontend/localised_texts.h"
#include "frontend/main_menu.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// With 3 entries, 7 becomes 2 and -1 becomes 0. An empty list gives 0 although no element 0
// exists, so a map lookup needs its own empty check. The early return also keeps std::clamp from
// getting a high bound below its low one.
int clampIndex(int v, int count) { return count <= 0 ? 0 : std::clamp(v, 0, count - 1); }
}  // namespace

// The cast only serves to reach device() from a const method. Without a ConnectMenu the count is
// 0, and the map arrows then do nothing.
int PracticeMenu::mapCount() const {
  const ConnectMenu* cm = ConnectMenu::Instance(const_cast<PracticeMenu*>(this)->device());
  return cm ? static_cast<int>(cm->availableMaps.size()) : 0;
}

void PracticeMenu::onStart() {
  sf::Preferences& p = sf::prefs(device());
  mode = clampIndex(p.getInt(prefkeys::PracticeMode, 0), 3);
  map = clampIndex(p.getInt(prefkeys::PracticeMap, 0), mapCount());
  bots = std::clamp(p.getInt(prefkeys::PracticeBots, 3), 1, kMaxBots);
  skill = clampIndex(p.getInt(prefkeys::PracticeSkill, 1), 3);
  if (panel) panel->setActive(false);
}

// Accepts a move only if it lands in the range from begin up to, but not including, end; there is
// no wrap-around. For bots that is 1 to 13 exclusive: 11 + 1 gives 12, while 12 + 1 is refused,
// with the value unchanged and no click played.
void PracticeMenu::step(int& value, int by, int end, int begin) {
  const int next = value + by;
  if (next < begin || next >= end) return;
  playClick(source, ClickSong);
  value = next;
}

void PracticeMenu::MapA() { step(map, 1, mapCount()); }
void PracticeMenu::MapE() { step(map, -1, mapCount()); }

bool PracticeMenu::isOpen() const { return panel && panel->activeSelf(); }

void PracticeMenu::Open() {
  playClick(source, ClickSong);
  if (MenuButtons* mb = MenuButtons::Instance(device())) mb->hidePlay();
  if (mainButtons) mainButtons->setActive(false);
  if (panel) panel->setActive(true);
}

void PracticeMenu::Close() {
  playClick(source, ClickSong);
  if (panel) panel->setActive(false);
  if (mainButtons) mainButtons->setActive(true);
}

void PracticeMenu::store() {
  sf::Preferences& p = sf::prefs(device());
  p.setInt(prefkeys::PracticeMode, mode);
  p.setInt(prefkeys::PracticeMap, map);
  p.setInt(prefkeys::PracticeBots, bots);
  p.setInt(prefkeys::PracticeSkill, skill);
}

void PracticeMenu::Start() {
  sf::Device& d = device();
  ConnectMenu* cm = ConnectMenu::Instance(d);
  if (!cm || cm->loadingMap) return;
  if (cm->availableMaps.empty()) {
    d.log().error("no map to practise on");
    return;
  }
  playClick(source, ClickSong);
  // Saved before the clamps below, so the preferences keep the choice as picked even where a list
  // is shorter.
  store();
  map = clampIndex(map, static_cast<int>(cm->availableMaps.size()));
  mode = clampIndex(mode, static_cast<int>(cm->gameModes.size()));
  const AvailableMaps& m = cm->availableMaps[static_cast<size_t>(map)];
  const std::string& modeName = cm->gameModes[static_cast<size_t>(mode)];
  if (panel) panel->setActive(false);
  // The loading screen of a created room, while the room is made and its map loads.
  if (cm->LoadingMenu) cm->LoadingMenu->setActive(true);
  cm->loadingOn = true;
  if (cm->LoadingBack) cm->LoadingBack->picture = m.mapPreview ? m.mapPreview : cm->defaultMapPreview;
  if (cm->MapMapImage) cm->MapMapImage->picture = m.mapMap ? m.mapMap : cm->defaultMapPreview;
  if (cm->LoadinMapName) cm->LoadinMapName->text = m.mapName;
  if (cm->LoadinModInfo) cm->LoadinModInfo->text = cm->localisedSettings(modeName);
  // The bot count and skill are not arguments of startJoinCreate; they travel in these ConnectMenu
  // fields, so they are filled in before the call.
  cm->createBotSeats = bots;
  cm->createBotSkill = props::botSkills()[static_cast<size_t>(clampIndex(skill, 3))];
  // Only free-for-all passes a kill limit, taken from ConnectMenu's own selection because this
  // panel has no control for it; the other modes pass -1.
  const int killLimit = modeName == props::ModeFreeForAll
                            ? cm->killLimits[static_cast<size_t>(clampIndex(cm->selectedKillLimit, 4))]
                            : -1;
  cm->startJoinCreate("Practice" + std::to_string(d.random().range(11111, 99999)), m.mapName, seatsFor(bots),
                      modeName, props::PrivateRoom,
                      static_cast<float>(cm->roundDurations[static_cast<size_t>(mode)]), killLimit);
}

std::string PracticeMenu::modeText(const xmlReader* r) const {
  static constexpr const char* keys[3] = {"ui_bomb_mode", "ui_team_mode", "ui_only_one"};
  static constexpr const char* english[3] = {"BOMB MODE", "TEAM MODE", "ONLY ONE"};
  const int i = clampIndex(mode, 3);
  return localised(r, keys[i], english[i]);
}

std::string PracticeMenu::mapText() const {
  const ConnectMenu* cm = ConnectMenu::Instance(const_cast<PracticeMenu*>(this)->device());
  if (!cm || cm->availableMaps.empty()) return {};
  return cm->availableMaps[static_cast<size_t>(clampIndex(map, static_cast<int>(cm->availableMaps.size())))].mapName;
}

std::string PracticeMenu::skillText(const xmlReader* r) const {
  static constexpr const char* keys[3] = {"ui_skill_easy", "ui_skill_normal", "ui_skill_hard"};
  static constexpr const char* english[3] = {"EASY", "NORMAL", "HARD"};
  const int i = clampIndex(skill, 3);
  return localised(r, keys[i], english[i]);
}

void PracticeMenu::onUpdate() {
  if (isOpen() && device().input().getKeyDown(sf::Key::Escape)) Close();
}

void PracticeMenu::onLateUpdate() {
  sf::Device& d = device();
  const ConnectMenu* cm = ConnectMenu::Instance(d);
  // Beside ONLINE whenever that shows and nothing is open or loading over the main screen.
  const bool show = onlineButton && onlineButton->activeInHierarchy() && !isOpen() &&
                    !(cm && (cm->loadingMap || cm->windowOpen()));
  // Compared first so that setActive runs only on a change. This stands before the open check
  // below because the button must also be hidden while the panel is open.
  if (button && button->activeSelf() != show) button->setActive(show);
  if (!isOpen()) return;
  const xmlReader* r = reader.get();
  if (modeValue) modeValue->text = modeText(r);
  if (mapValue) mapValue->text = mapText();
  if (botsValue) botsValue->text = std::to_string(bots);
  if (skillValue) skillValue->text = skillText(r);
  if (mapPicture && cm && !cm->availableMaps.empty()) {
    const AvailableMaps& m = cm->availableMaps[static_cast<size_t>(clampIndex(map, static_cast<int>(cm->availableMaps.size())))];
    mapPicture->picture = m.mapPreview ? m.mapPreview : cm->defaultMapPreview;
  }
}

}  // namespace sitefall

/*
 * Works out how many bots this device should run and passes that number to its BotHost. update()
 * recounts the room every half second while this device is master and otherwise wants none;
 * release() withdraws the request at once. The static setters only write room properties, which
 * the master's next update() reads, so they never talk to the host.
 */
#include "match/room_bots.h"

#include <algorithm>

#include "shared/bot_host.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

void RoomBots::update(sf::Device& device, float dt) {
  wait_ -= dt;
  if (wait_ > 0) return;
  wait_ = 0.5f;
  BotHost* host = botHost(device);
  auto* client = device.system<sf::NetworkClient>();
  if (!host || !client) return;
  const sf::NetRoom* room = client->inRoom() ? client->currentRoom() : nullptr;
  // Stays 0 unless this device is master in a room, so losing that role withdraws its bots.
  int want = 0;
  std::string skill = props::BotSkillNormal;
  if (room && client->isMasterClient()) {
    const std::vector<int> ours = host->actors ? host->actors() : std::vector<int>{};
    const int self = client->localPlayer().actorNumber();
    int others = 0, othersBots = 0;
    for (const sf::NetPlayer* p : room->players()) {
      if (!p || p->actorNumber() == self) continue;
      const bool mine = std::find(ours.begin(), ours.end(), p->actorNumber()) != ours.end();
      if (mine) continue;
      if (props::isBot(p->customProperties()))
        ++othersBots;  // a bot another device still runs (it leaves with its device)
      else
        ++others;
    }
    // Another player not marked yet may be one of this host's bots still arriving.
    if (host->joining) others = std::max(0, others - host->joining());
    // The 1 is this device's own player. With 3 unmarked others and 2 bots still joining, others
    // is 1 and people 2.
    const int people = 1 + others;
    const sf::Properties& rp = room->customProperties();
    // Bots run elsewhere already fill part of the quota: if botsWanted gives 5 and they number 2,
    // this device asks for 3.
    want = std::max(0, props::botsWanted(props::botSeats(rp), room->maxPlayers(), people) - othersBots);
    skill = props::botSkill(rp);
    // Remembered because a later request for 0 bots may come after the room was left.
    room_ = room->name();
  }
  // Only a repeated 0 is skipped. An unchanged 4 is sent again each time, so a new skill still
  // reaches the host.
  if (want == asked_ && want == 0) return;
  host->keep(room_, want, skill);
  asked_ = want;
}

void RoomBots::release(sf::Device& device) {
  if (asked_ == 0) return;
  // Cleared first, so a second release() does nothing.
  asked_ = 0;
  if (BotHost* host = device.system<BotHost>(); host && host->keep) host->keep(room_, 0, props::BotSkillNormal);
}

bool RoomBots::setFill(sf::NetworkClient& client, bool on) {
  const sf::NetRoom* room = client.inRoom() ? client.currentRoom() : nullptr;
  if (!room || !client.isMasterClient()) return false;
  // Stores the full seat count; the free seat is left out later, by botsWanted.
  sf::Properties change{{props::BotSeats, on ? room->maxPlayers() : 0}};
  // Written only if absent, so switching the fill off and on keeps the chosen skill.
  if (!room->customProperties().has(props::BotSkill)) change.set(props::BotSkill, std::string(props::BotSkillNormal));
  return client.setRoomProperties(change);
}

bool RoomBots::setSkill(sf::NetworkClient& client, const std::string& skill) {
  const sf::NetRoom* room = client.inRoom() ? client.currentRoom() : nullptr;
  if (!room || !client.isMasterClient()) return false;
  return client.setRoomProperties({{props::BotSkill, skill}});
}

// Both tables must follow the order of botSkills(), since its index picks from them. A missing
// reader or an empty text falls back to the English word.
std::string RoomBots::skillCaption(const xmlReader* texts, const std::string& skill) {
  const auto& all = props::botSkills();
  static constexpr const char* keys[3] = {"ui_skill_easy", "ui_skill_normal", "ui_skill_hard"};
  static constexpr const char* english[3] = {"EASY", "NORMAL", "HARD"};
  const auto at = std::find(all.begin(), all.end(), skill);
  const size_t i = at == all.end() ? 1 : static_cast<size_t>(at - all.begin());  // unknown: normal
  const std::string s = texts ? texts->named(keys[i]) : std::string();
  return s.empty() ? english[i] : s;
}

bool RoomBots::filling(const sf::NetRoom& room) { return props::botSeats(room.customProperties()) > 0; }

}  // namespace sitefall

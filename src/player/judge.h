#pragma once
// The judge of claims other devices make: hits, plants and defusals (docs/damage.md, "The
// judge"). Every device judges a hit before it shows anything of it; the master's verdict is
// the one that changes health, and the master alone grants a plant or a defusal.
//
// The judge keeps, per player object, about a second and a half of what this device saw: the
// position (for the local player; remote copies have their stream buffer), the weapon held,
// when the object was set up (the spawn shield), and on the master how long the player has
// stood in a bomb site or at the planted bomb. It keeps per shooter a fire-rate budget.
//
// Refused claims are counted per sender; each sender's first refusal of each kind is logged.
// On the master a sender with kReportAfter refusals is reported in the log, and one with
// kRemoveAfter refusals is removed from the room (the service carries out the master's request).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sf {
struct RpcInfo;
}  // namespace sf

namespace sitefall {

class PlayerNetwork;
struct WeaponSet;

enum class Refusal {
  UnknownShooter,   // no living object of the sender
  ShooterDead,
  NotHeld,          // the sender has not held that weapon within the last second
  NotAGun,          // grenades, flashbangs and the bomb do not hit through this call
  TooFast,          // beyond the weapon's fire rate
  OutOfRange,
  TargetDead,
  Shielded,         // the target's spawn shield is up
  FriendlyFire,
  NoLineOfSight,    // more than one wall between the shooter's eyes and the target
  FixedDamage,      // a fixed damage (a fall) from anyone but the victim's own device
  NamesAnother,     // the call names another player as the shooter
  NotCarrier,       // plants: the sender does not carry the bomb
  WrongTeam,
  NotInSite,
  NotAtBomb,
  TooSoon,          // the plant or defusal time has not passed
  RoundOver,        // no bomb round in play, or the bomb is not there (or already is)
  Count
};
const char* refusalName(Refusal r);

class Judge : public sf::DeviceSystem {
 public:
  static constexpr int kReportAfter = 10;
  static constexpr int kRemoveAfter = 40;
  // Seconds of slack in the plant and defuse times (the master sees the player with the
  // stream's delay and the request with the call's).
  static constexpr float kPlantSeconds = 3.1f, kDefuseSeconds = 6.0f, kHoldSlack = 1.0f;
  static constexpr float kShieldSeconds = 4.0f, kShieldSlack = 0.5f;
  static constexpr float kBombReach = 3.0f;  // the bomb's trigger (1.5) and the stream's error
  static constexpr double kShotWindow = 1.0;  // how far back a shot may be dated

  explicit Judge(sf::Device& device);

  // ---- the ledger ----
  void refuse(int actor, std::string_view claim, Refusal why);
  int refusedFrom(int actor) const;
  int refused(Refusal why) const { return byReason_[static_cast<std::size_t>(why)]; }
  int refusedTotal() const { return total_; }

  // ---- hits ----
  // The verdict on a hit `values` (weapon index, body part, direction) on `victim` claimed by
  // actor `sender`, fired at `shotTime` on the shared clock. Nothing when accepted; the
  // shooter's object is returned through `shooterOut` (null for a fixed damage).
  std::optional<Refusal> judgeHit(PlayerNetwork& victim, int sender, const std::array<int, 3>& values,
                                  double shotTime, PlayerNetwork** shooterOut);

  // ---- the bomb (master) ----
  std::optional<Refusal> judgePlant(int sender, sf::Vec3& position);
  std::optional<Refusal> judgeDefuse(PlayerNetwork& defuser, int sender);

  // The living player object of `actor` on this device, or nullptr.
  PlayerNetwork* playerOf(int actor) const;
  // Where `pn` was at shared time `t` as this device saw (or will show) it.
  sf::Vec3 positionAt(const PlayerNetwork& pn, double t) const;

  // DeviceSystem: the samples of the frame.
  void onEndOfFrame() override;
  int order() const override { return 50; }

 private:
  struct Track {
    double seenAt = 0, setUpAt = 0;
    bool setUp = false;
    std::vector<std::pair<double, sf::Vec3>> positions;  // own player only, oldest first
    std::vector<std::pair<double, int>> weapons;         // (since, index), oldest first
    double inSiteSince = -1, atBombSince = -1;
  };
  struct Budget {
    double tokens = 0, at = 0;
    bool started = false;
  };
  double now() const;
  bool heldWithin(const Track& t, int index, double window) const;
  bool clearLine(sf::Vec3 from, sf::Vec3 to) const;
  bool takeShot(int actor, const WeaponSet& w);
  const Track* track(const PlayerNetwork& pn) const;

  sf::Device& device_;
  std::map<int, Track> tracks_;  // by view id
  std::map<int, Budget> budgets_;
  std::map<int, int> refusedBy_;
  std::set<std::pair<int, int>> logged_;  // (actor, reason) already logged
  std::array<int, static_cast<std::size_t>(Refusal::Count)> byReason_{};
  int total_ = 0;
};

// The device's judge, created on first use.
Judge& judge(sf::Device& device);

// On the master: whether the defusal `defuser`'s owner asks for ("DiffuseC4Now") is granted
// (refusals are counted by the judge); outside a room, yes. Elsewhere false: the master's bomb
// announces the outcome.
bool grantDefuse(PlayerNetwork& defuser, const sf::RpcInfo& info);

}  // namespace sitefall

/*
 * Samples every networked player object at the end of each frame and tests claims from other
 * devices against those samples. onEndOfFrame fills the tracks; judgeHit, judgePlant and
 * judgeDefuse read them and return a Refusal, or nothing when the claim stands. They do not count
 * a refusal themselves: the caller hands it to refuse, as grantDefuse does. Tracks are keyed by
 * view id, while fire budgets and refusal counts are keyed by actor number and are not cleared
 * here.
 */
#include "player/judge.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

// There is no default case, so a compiler that checks switches can point out a new Refusal without
// a text. Count ends at "unknown".
const char* refusalName(Refusal r) {
  switch (r) {
    case Refusal::UnknownShooter: return "no player of the sender";
    case Refusal::ShooterDead: return "the sender is dead";
    case Refusal::NotHeld: return "weapon not held";
    case Refusal::NotAGun: return "not a gun";
    case Refusal::TooFast: return "beyond the fire rate";
    case Refusal::OutOfRange: return "out of range";
    case Refusal::TargetDead: return "the target is dead";
    case Refusal::Shielded: return "spawn shield";
    case Refusal::FriendlyFire: return "friendly fire";
    case Refusal::NoLineOfSight: return "no line of sight";
    case Refusal::FixedDamage: return "fixed damage from another device";
    case Refusal::NamesAnother: return "names another shooter";
    case Refusal::NotCarrier: return "does not carry the bomb";
    case Refusal::WrongTeam: return "wrong team";
    case Refusal::NotInSite: return "not in a bomb site";
    case Refusal::NotAtBomb: return "not at the bomb";
    case Refusal::TooSoon: return "not held long enough";
    case Refusal::RoundOver: return "no bomb round in play";
    case Refusal::Count: break;
  }
  return "unknown";
}

namespace {
// Must stay above kShotWindow (1.0): a shot dated as far back as allowed still needs samples, and
// the victim is looked up earlier still by its interpolation delay.
constexpr double kHistorySeconds = 1.5;
constexpr double kForgetSeconds = 5.0;
constexpr const char* kPlantedBomb = "C4n(Clone)";
constexpr float kBulletRange = 500, kKnifeRange = 3;
// Added to the ranges in judgeHit, so a bullet is refused beyond 505 units and a knife beyond 5.5.
constexpr float kBulletSlack = 5, kKnifeSlack = 2.5f;
constexpr float kEyeHeights[] = {1.7f, 1.0f};      // standing, crouching
constexpr float kBodyHeights[] = {1.0f, 1.6f, 0.4f};
constexpr float kClaimedPositionSlack = 3.0f;

// Drops the entries before the last one older than `before` (that one still says what held
// from then on), in one move of what stays.
template <class T>
void dropOlder(std::vector<std::pair<double, T>>& history, double before) {
  // With `before` = 10 and entries at 8, 9 and 11, keepFrom stops at 1: the entry at 9 stays
  // because its value held until 11. At least one entry survives, and an empty history is left
  // alone.
  std::size_t keepFrom = 0;
  while (keepFrom + 1 < history.size() && history[keepFrom + 1].first < before) ++keepFrom;
  if (keepFrom > 0) history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(keepFrom));
}

constexpr float kSiteProbeRadius = 0.6f;
sf::Vec3 siteProbe(sf::Vec3 at) { return at + sf::Vec3{0, 1, 0}; }

bool inBombSite(sf::Device& d, sf::Vec3 at) {
  auto& world = sf::PhysicsWorld::of(d);
  // Triggers are included so that a site made of a trigger volume is found as well.
  for (sf::Collider* c : world.overlapSphere(siteProbe(at), kSiteProbeRadius, sf::layers::kAll, sf::QueryTriggers::Collide))
    if (c && (c->gameObject().compareTag("A") || c->gameObject().compareTag("B"))) return true;
  return false;
}

// The bounds of the bomb sites' colliders (the objects tagged "A" or "B"), which the site probe
// must touch to find a site: a probe clear of them all is outside without a query. Empty with
// `complete` false when a collider has no bounds yet (not in the world), so every probe asks.
struct SiteBounds {
  std::vector<sf::Aabb> boxes;
  bool complete = true;

  explicit SiteBounds(sf::Device& d) {
    for (const char* tag : {"A", "B"})
      for (sf::GameObject* o : d.findObjectsWithTag(tag))
        for (sf::Collider* c : o->getComponents<sf::Collider>()) {
          const sf::Aabb b = c->bounds();
          // One collider without bounds is enough to turn the shortcut off, since a site there
          // could otherwise be missed.
          if (b.min == b.max) complete = false;
          boxes.push_back(b);
        }
  }
  bool mayTouch(sf::Vec3 at) const {
    if (!complete) return true;
    // A little wider than the query's own broad test, which uses the same bounds.
    const sf::Vec3 e{kSiteProbeRadius + 0.01f, kSiteProbeRadius + 0.01f, kSiteProbeRadius + 0.01f};
    // For a player at the origin the box spans 0.39 to 1.61 in height and -0.61 to 0.61 sideways.
    const sf::Aabb probe{siteProbe(at) - e, siteProbe(at) + e};
    for (const sf::Aabb& b : boxes)
      if (probe.intersects(b)) return true;
    return false;
  }
};
}  // namespace

Judge::Judge(sf::Device& device) : device_(device) {}

Judge& judge(sf::Device& device) {
  if (auto* j = device.system<Judge>()) return *j;
  return device.addSystem<Judge>(device);
}

// Samples, shot times and budgets are compared with each other, so they all have to come from this
// one clock. Connected, it is the network time that the devices share.
double Judge::now() const {
  sf::NetworkClient* c = net(device_);
  return c && c->isConnected() ? c->time() : device_.time().unscaledTimeAsDouble();
}

// Counting and the first-time log line happen on every device that calls this; the report and the
// removal only on the master.
void Judge::refuse(int actor, std::string_view claim, Refusal why) {
  ++total_;
  ++byReason_[static_cast<std::size_t>(why)];
  const int n = ++refusedBy_[actor];
  // The insert succeeds only for a new (actor, reason) pair, which keeps a repeated claim from
  // flooding the log.
  if (logged_.insert({actor, static_cast<int>(why)}).second)
    device_.log().warning("Refused " + std::string(claim) + " from actor " + std::to_string(actor) + ": " +
                          refusalName(why));
  sf::NetworkClient* c = net(device_);
  if (!c || !c->isMasterClient()) return;
  const sf::NetPlayer* p = c->currentRoom() ? c->currentRoom()->player(actor) : nullptr;
  const std::string who = "Actor " + std::to_string(actor) + (p ? " ('" + p->nickName() + "')" : std::string());
  // The count covers all reasons together. Testing for equality makes the report and the removal
  // request fire once each, at the 10th and the 40th refusal, not on every later one.
  if (n == kReportAfter) device_.log().warning(who + " has made " + std::to_string(n) + " refused claims");
  if (n == kRemoveAfter && c->kickPlayer(actor))
    device_.log().warning(who + " removed from the room after " + std::to_string(n) + " refused claims");
}

// Looks up with find, as operator[] would add an entry for each actor asked about.
int Judge::refusedFrom(int actor) const {
  auto it = refusedBy_.find(actor);
  return it == refusedBy_.end() ? 0 : it->second;
}

// Null when the object has no view or has not been sampled yet. The judging methods treat that as
// a refusal, so a player never seen here gets no benefit of the doubt.
const Judge::Track* Judge::track(const PlayerNetwork& pn) const {
  const sf::NetworkView* v = pn.view();
  if (!v) return nullptr;
  auto it = tracks_.find(v->viewId());
  return it == tracks_.end() ? nullptr : &it->second;
}

void Judge::onEndOfFrame() {
  const double t = now();
  sf::NetworkClient* c = net(device_);
  const bool master = c && c->isMasterClient();
  GameSettings& gs = settings(device_);
  sf::GameObject* bomb = master && gs.C4on ? device_.find(kPlantedBomb) : nullptr;
  // Built at most once per frame, for the first living player, and then shared by the others.
  std::optional<SiteBounds> sites;
  for (PlayerNetwork* pn : device_.findObjectsOfType<PlayerNetwork>()) {
    const sf::NetworkView* v = pn->view();
    // View id 0 is skipped; such objects would all share one track.
    if (!v || v->viewId() == 0) continue;
    Track& tr = tracks_[v->viewId()];
    tr.seenAt = t;
    // Latches on the first frame the player is seen set up; judgeHit measures the spawn shield
    // from this moment.
    if (!tr.setUp && pn->teamWhoSelect) {
      tr.setUp = true;
      tr.setUpAt = t;
    }
    const bool mine = v->isMine();
    const int w = mine ? (pn->playerWeapons ? pn->playerWeapons->globalWeaponIndex : -1) : pn->currentWeaponIndex;
    // Only changes are stored, so an entry holds from its time until the next entry's time.
    // heldWithin relies on this.
    if (tr.weapons.empty() || tr.weapons.back().second != w) tr.weapons.emplace_back(t, w);
    dropOlder(tr.weapons, t - kHistorySeconds);
    const sf::Vec3 p = pn->transform().position();
    if (mine) {
      tr.positions.emplace_back(t, p);
      dropOlder(tr.positions, t - kHistorySeconds);
    }
    if (master) {
      const bool alive = pn->teamWhoSelect && !pn->playerKilled;
      if (alive && !sites) sites.emplace(device_);
      // The order matters: `sites` is filled only if someone is alive, so `alive` must be tested
      // before it is dereferenced, and the cheap bounds test comes before the physics query.
      const bool site = alive && sites->mayTouch(p) && inBombSite(device_, p);
      const bool atBomb = alive && bomb && sf::Vec3::distance(p, bomb->transform().position()) <= kBombReach;
      // The start time is kept while the condition holds and falls back to -1 on the first frame
      // it fails, so only an unbroken stay counts. Entering at 20.0 and still inside at 22.5 gives
      // 2.5 s; stepping out for a frame starts again from zero.
      tr.inSiteSince = site ? (tr.inSiteSince < 0 ? t : tr.inSiteSince) : -1;
      tr.atBombSince = atBomb ? (tr.atBombSince < 0 ? t : tr.atBombSince) : -1;
    }
  }
  // Forgets objects that have not been seen for kForgetSeconds.
  std::erase_if(tracks_, [&](const auto& e) { return e.second.seenAt < t - kForgetSeconds; });
}

// Prefers a living object but falls back to a dead one, so callers must check playerKilled
// themselves; that is how they can tell ShooterDead from UnknownShooter. Objects not yet set up
// are ignored.
PlayerNetwork* Judge::playerOf(int actor) const {
  PlayerNetwork* found = nullptr;
  for (PlayerNetwork* pn : device_.findObjectsOfType<PlayerNetwork>()) {
    const sf::NetworkView* v = pn->view();
    if (!v || v->ownerActorNumber() != actor || !pn->teamWhoSelect) continue;
    if (!pn->playerKilled) return pn;
    found = pn;
  }
  return found;
}

// The local player is read from the sampled track, a remote copy from its stream buffer. Either
// falls back to the current transform when there is no history.
sf::Vec3 Judge::positionAt(const PlayerNetwork& pn, double t) const {
  if (pn.isMine()) {
    const Track* tr = track(pn);
    if (!tr || tr->positions.empty()) return pn.transform().position();
    const auto& ps = tr->positions;
    // Times before the first sample or after the last are held at that sample, never extrapolated.
    if (t <= ps.front().first) return ps.front().second;
    for (std::size_t i = 1; i < ps.size(); ++i)
      if (ps[i].first >= t) {
        const double span = ps[i].first - ps[i - 1].first;
        // With samples at 10.00 and 10.04, t = 10.01 gives f = 0.25. Two samples at practically
        // the same time take the later one, which avoids dividing by zero.
        const float f = span > 1e-6 ? static_cast<float>((t - ps[i - 1].first) / span) : 1.0f;
        return sf::Vec3::lerp(ps[i - 1].second, ps[i].second, f);
      }
    return ps.back().second;
  }
  sf::Vec3 out;
  if (pn.m_TimestampCount > 0 && pn.InterpolatedPosition(t, out)) return out;
  return pn.transform().position();
}

// Tests whether any span of holding `index` reaches into the window. At now = 50 with a window of
// 1, a weapon put away at 49.4 still counts and one put away at 48.5 does not. The last entry has
// no end, so the current weapon passes.
bool Judge::heldWithin(const Track& t, int index, double window) const {
  const double since = now() - window;
  for (std::size_t i = 0; i < t.weapons.size(); ++i) {
    const double end = i + 1 < t.weapons.size() ? t.weapons[i + 1].first : 1e300;
    if (t.weapons[i].second == index && end >= since) return true;
  }
  return false;
}

bool Judge::clearLine(sf::Vec3 from, sf::Vec3 to) const {
  const sf::Vec3 d = to - from;
  const float dist = d.magnitude();
  // Also keeps the division by `dist` below away from zero.
  if (dist < 0.01f) return true;
  auto& world = sf::PhysicsWorld::of(device_);
  // A bullet goes through one surface (docs/weapons-in-hand.md); a second one stops it.
  int walls = 0;
  // Hits in the last 0.05 units are not counted, so a surface right at the target point is no
  // wall.
  for (const sf::RaycastHit& h : world.raycastAll(from, d / dist, dist, sf::layers::kDefaultRaycast, sf::QueryTriggers::Ignore))
    if (h.distance < dist - 0.05f && ++walls > 1) return false;
  return true;
}

// A token bucket per actor: each hit that gets this far costs one token, and tokens return at the
// weapon's fire rate. A weapon with fireRate 0.1 regains 10 per second and holds at most 3; a
// shotgun counts 7 pellets a shot and holds 21, as each pellet may be claimed as its own hit.
bool Judge::takeShot(int actor, const WeaponSet& w) {
  const double t = now();
  const double pellets = w.fireType == FireType::Shotgun ? 7.0 : 1.0;
  // fireRate is the time between shots. The floor of 0.05 caps the refill at 20 shots per second
  // and prevents a division by zero.
  const double perSecond = pellets / std::max(0.05, static_cast<double>(w.fireRate));
  const double capacity = pellets * 3.0;
  Budget& b = budgets_[actor];
  if (!b.started) {
    b.started = true;
    b.tokens = capacity;
  } else {
    b.tokens = std::min(capacity, b.tokens + (t - b.at) * perSecond);
  }
  // Set even when the hit is refused: the elapsed time has already been credited and must not be
  // credited again.
  b.at = t;
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

// Runs from cheap state checks to ray casts, and the first failure decides the reason.
// `shooterOut` is set only when a weapon hit is accepted, so it stays null for a fall and for
// every refusal.
std::optional<Refusal> Judge::judgeHit(PlayerNetwork& victim, int sender, const std::array<int, 3>& values,
                                       double shotTime, PlayerNetwork** shooterOut) {
  *shooterOut = nullptr;
  const sf::NetworkView* vv = victim.view();
  const int victimActor = vv ? vv->ownerActorNumber() : 0;
  if (victim.playerKilled) return Refusal::TargetDead;
  // One's own device reports only falls (a fixed damage) on its own player.
  if (sender == victimActor) return values[1] == kFallBodyPart ? std::nullopt : std::optional(Refusal::NotAGun);
  if (values[1] == kFallBodyPart) return Refusal::FixedDamage;
  PlayerNetwork* shooter = playerOf(sender);
  if (!shooter || !shooter->playerWeapons) return Refusal::UnknownShooter;
  if (shooter->playerKilled) return Refusal::ShooterDead;
  // An index that belongs to no weapon is treated as a fixed damage, which only the victim's own
  // device may report.
  const WeaponSet* w = shooter->playerWeapons->weaponAt(values[0]);
  if (!w) return Refusal::FixedDamage;
  if (w->placeholder) return Refusal::NotHeld;
  if (w->fireType == FireType::GRENADE_LAUNCHER || w->fireType == FireType::FlashBang || w->fireType == FireType::C4)
    return Refusal::NotAGun;
  // Also consults the health in the owner's room properties, which may show the death before
  // playerKilled does. A missing property is skipped, not read as zero.
  if (const sf::NetPlayer* owner = vv ? vv->owner() : nullptr;
      owner && owner->customProperties().has(props::PlayerHP) && props::hpForDamage(owner->customProperties()) <= 0)
    return Refusal::TargetDead;
  if (currentMode(device_) != props::ModeFreeForAll && shooter->playerTeam == victim.playerTeam)
    return Refusal::FriendlyFire;
  const Track* vt = track(victim);
  // Refused until 3.5 s after set-up (4.0 less 0.5 of slack). A victim without a track counts as
  // shielded.
  if (!vt || !vt->setUp || now() - vt->setUpAt < kShieldSeconds - kShieldSlack) return Refusal::Shielded;
  const Track* st = track(*shooter);
  if (!st || !heldWithin(*st, values[0], kShotWindow)) return Refusal::NotHeld;

  // A shot dated in the future or more than a second back is pulled into the window, not refused.
  const double t = std::clamp(shotTime, now() - kShotWindow, now());
  const sf::Vec3 from = positionAt(*shooter, t);
  // The shooter saw the victim as its copy showed it: the interpolation delay in the past.
  const sf::Vec3 to = positionAt(victim, t - victim.interpolationBackTime);
  const bool knife = w->fireType == FireType::Knife;
  if (sf::Vec3::distance(from, to) > (knife ? kKnifeRange + kKnifeSlack : kBulletRange + kBulletSlack))
    return Refusal::OutOfRange;
  bool seen = false;
  // Two eye heights against three body heights give six lines; one clear line is enough, and the
  // rest are then skipped.
  for (float eye : kEyeHeights)
    for (float body : kBodyHeights)
      if (!seen && clearLine(from + sf::Vec3{0, eye, 0}, to + sf::Vec3{0, body, 0})) seen = true;
  if (!seen) return Refusal::NoLineOfSight;
  // Kept last because it spends a token: a hit refused for another reason must not use up the
  // shooter's fire rate.
  if (!takeShot(sender, *w)) return Refusal::TooFast;
  *shooterOut = shooter;
  return std::nullopt;
}

// May overwrite `position`, so the caller should plant at the value it holds after the call.
std::optional<Refusal> Judge::judgePlant(int sender, sf::Vec3& position) {
  GameSettings& gs = settings(device_);
  if (currentMode(device_) != props::ModeBomb || gs.C4on || gs.TimeOff || device_.find(kPlantedBomb))
    return Refusal::RoundOver;
  PlayerNetwork* pn = playerOf(sender);
  if (!pn) return Refusal::UnknownShooter;
  if (pn->playerKilled) return Refusal::ShooterDead;
  if (pn->playerTeam != 2) return Refusal::WrongTeam;
  // The carrier, or anybody of team 2 once the carrier is dead and has dropped the bomb.
  bool carrierAlive = false;
  // With C4Who empty no carrier is found, and any living player of team 2 may plant.
  for (PlayerNetwork* other : device_.findObjectsOfType<PlayerNetwork>())
    if (other->teamWhoSelect && !other->playerKilled && !gs.C4Who.empty() && other->MeName == gs.C4Who)
      carrierAlive = true;
  if (pn->MeName != gs.C4Who && carrierAlive) return Refusal::NotCarrier;
  const Track* tr = track(*pn);
  if (!tr || tr->inSiteSince < 0) return Refusal::NotInSite;
  // Needs 2.1 s of unbroken stay in the site (3.1 less 1.0 of slack).
  if (now() - tr->inSiteSince < kPlantSeconds - kHoldSlack) return Refusal::TooSoon;
  const sf::Vec3 seen = pn->transform().position();
  // The finite test is needed beside the distance test, since a comparison with NaN is false and
  // would let it through. A bad or distant position is replaced by the one seen here; the plant
  // itself still stands.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      sf::Vec3::distance(position, seen) > kClaimedPositionSlack)
    position = seen;
  return std::nullopt;
}

std::optional<Refusal> Judge::judgeDefuse(PlayerNetwork& defuser, int sender) {
  GameSettings& gs = settings(device_);
  if (currentMode(device_) != props::ModeBomb || !gs.C4on || gs.TimeOff || !device_.find(kPlantedBomb))
    return Refusal::RoundOver;
  const sf::NetworkView* v = defuser.view();
  // The sender must own the object it asks for, so nobody can defuse in another player's name.
  if (!v || v->ownerActorNumber() != sender) return Refusal::UnknownShooter;
  if (defuser.playerKilled || !defuser.teamWhoSelect) return Refusal::ShooterDead;
  if (defuser.playerTeam != 1) return Refusal::WrongTeam;
  const Track* tr = track(defuser);
  if (!tr || tr->atBombSince < 0) return Refusal::NotAtBomb;
  // Needs 5 s of unbroken stay within kBombReach (6.0 less 1.0 of slack).
  if (now() - tr->atBombSince < kDefuseSeconds - kHoldSlack) return Refusal::TooSoon;
  return std::nullopt;
}

bool grantDefuse(PlayerNetwork& defuser, const sf::RpcInfo& info) {
  sf::Device& d = defuser.device();
  sf::NetworkClient* c = net(d);
  // Without a network client or outside a room there is no master to ask, so the defusal is
  // granted. Inside a room a device that is not the master gets false.
  if (!c || !c->isMasterClient()) return !c || !c->inRoom();
  // Returns before judging, so a repeated request is not counted as a refusal.
  if (settings(d).C4Diffuse) return false;  // granted already
  Judge& j = judge(d);
  if (auto why = j.judgeDefuse(defuser, info.senderActor)) {
    j.refuse(info.senderActor, "DiffuseC4Now", *why);
    return false;
  }
  return true;
}

}  // namespace sitefall

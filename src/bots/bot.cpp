/*
 * Plays one player's match by queueing keys, mouse motion and clicks, never by changing game state
 * directly. Each onInput call advances the bot's clock, lets go of last frame's taps, finishes any
 * click, then falls through a chain of cases that mostly return early: room setup, team choice,
 * buying, bomb work, fighting, walking. Held keys persist across frames in held_, so every case
 * must release what an earlier one pressed. Timers such as lookAt_ and replanAt_ are compared with
 * clock_. strafe_ and unstickUntil_ are shared by fighting and walking.
 */
#include "bots/bot.h"

#include <algorithm>
#include <cmath>

#include "bots/screen.h"
#include "content/app/screen_probe.h"
#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "platform/net/network.h"
#include "platform/physics/physics_world.h"
#include "player/fps_controller.h"
#include "player/fps_mouse_look.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall::bots {

namespace {

constexpr float kRadToDeg = 57.2957795f;
constexpr const char* kPlantedBomb = "C4n(Clone)";
// Key table slots (GameSettings::playerKeys).
constexpr int kFire = 0, kPrimary = 2, kSecondary = 3, kReload = 5, kForward = 6, kBack = 7, kLeft = 8, kRight = 9,
              kCrouch = 10, kJump = 12, kBuy = 13, kUse = 14;
constexpr float kPlantHold = 3.6f, kDefuseHold = 6.6f;
// Frames drawn after the last one the bot needed its screen on: the last drawn frame shows
// the windows it used closed again.
constexpr int kDrawLinger = 4;
// Seconds between two looks for opponents (each a line of sight per opponent in view).
constexpr float kLookInterval = 0.1f;

// Brings a difference of two yaws into -180..180 so a turn goes the short way. Facing 170 with the
// target at -170 gives -340, which becomes +20.
float wrap180(float a) {
  while (a > 180.0f) a -= 360.0f;
  while (a < -180.0f) a += 360.0f;
  return a;
}

// Yaw is 0 along +z and grows toward +x, so a direction of {1, 0, 0} gives 90 degrees.
float yawOf(sf::Vec3 d) { return std::atan2(d.x, d.z) * kRadToDeg; }
// Pitch is positive above the horizon; dividing by the flat length keeps it independent of the
// yaw.
float pitchOf(sf::Vec3 d) {
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  return std::atan2(d.y, h) * kRadToDeg;
}
float flatDistance(sf::Vec3 a, sf::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// True when `o` is `root` or below it.
bool within(const sf::GameObject* o, const sf::GameObject* root) {
  // Climbs the parent chain from `o`, so a collider on a child object still counts as its owner. A
  // null `o` gives false.
  for (const sf::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == root) return true;
  return false;
}

}  // namespace

SkillProfile profileOf(Skill s) {
  SkillProfile p;
  switch (s) {
    case Skill::Easy:
      // Values follow the field order of SkillProfile. A coverHp of 0 also turns off backing away
      // during a reload, because the cover test in onInput asks for coverHp > 0.
      p = {0.85f, 6.0f, 200.0f, 0, false, 0.25f, 0.45f};
      break;
    case Skill::Normal:
      p = {0.45f, 2.8f, 380.0f, 30, false, 0.35f, 0.25f};
      break;
    case Skill::Hard:
      p = {0.22f, 1.1f, 720.0f, 45, true, 0.5f, 0.12f};
      break;
  }
  return p;
}

// The match is exact, case included. On unknown text `out` keeps its old value, so a caller can
// preset a default.
bool parseSkill(std::string_view text, Skill& out) {
  if (text == "easy") out = Skill::Easy;
  else if (text == "normal") out = Skill::Normal;
  else if (text == "hard") out = Skill::Hard;
  else return false;
  return true;
}

const char* skillName(Skill s) {
  switch (s) {
    case Skill::Easy: return "easy";
    case Skill::Normal: return "normal";
    case Skill::Hard: return "hard";
  }
  return "normal";
}

NavMesh* NavLibrary::forScene(sf::Device& device) {
  const std::string scene = device.activeSceneName();
  if (auto it = meshes_.find(scene); it != meshes_.end()) return it->second.get();
  // walk asks for the mesh on every frame it runs, so a failed build is remembered: otherwise the
  // build would be repeated, and the error logged, each time.
  if (failed_.count(scene)) return nullptr;
  std::string error;
  auto mesh = NavMesh::build(device, &error);
  if (!mesh) {
    failed_[scene] = true;
    device.log().error("Bots: no navigation mesh for '" + scene + "': " + error);
    return nullptr;
  }
  // The raw pointer is taken before the move empties `mesh`. It stays valid as long as the library
  // lives, since entries are not removed or replaced.
  NavMesh* out = mesh.get();
  meshes_[scene] = std::move(mesh);
  return out;
}

// Members are initialised in declaration order, so options_ is already filled when skill_ and rng_
// read it. The multiplier is odd, so different seeds give different starting states, and seed 0
// still gives a non-zero one, which xorshift needs.
Bot::Bot(sf::Device& device, BotOptions options)
    : device_(device), options_(std::move(options)), skill_(profileOf(options_.skill)),
      rng_(options_.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
  // The rest of the class uses options_.nav without a null test, so it has to be set here.
  if (!options_.nav) options_.nav = std::make_shared<NavLibrary>();
}

float Bot::random01() {
  // xorshift64*: the same numbers on every platform for one seed.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  const std::uint64_t r = rng_ * 0x2545F4914F6CDD1Dull;
  // The top 24 bits fit a float exactly, so the result lies in [0, 1) and can't round up to 1.
  return static_cast<float>(r >> 40) / static_cast<float>(1ull << 24);
}

// Queues an event only when the state changes, so callers may repeat the same call every frame. A
// key seen for the first time counts as up. All presses should go through here, or held_ no longer
// matches what the device was told.
void Bot::hold(sf::Key k, bool down) {
  bool& h = held_[k];
  if (h == down) return;
  h = down;
  if (k == sf::Key::Mouse0) {
    device_.input().queueMouseButton(0, down, device_.input().mousePosition());
  } else {
    device_.input().queueKey(k, down);
  }
}

void Bot::releaseAll() {
  // hold only rewrites entries that already exist, so the map isn't changed in shape during the
  // loop. A key still listed in tapped_ is let go twice, and the second time does nothing.
  for (auto& [k, down] : held_)
    if (down) hold(k, false);
}

// Presses now and lets go at the start of the next onInput, so the game sees the key down for a
// frame. Does nothing if the key is already down.
void Bot::tap(sf::Key k) {
  if (held_[k]) return;
  hold(k, true);
  tapped_.push_back(k);
}

// Steers by feedback: each call measures the angle still missing, limits it to this frame's share
// of maxRate and turns it into mouse pixels. At 380 degrees a second and a 0.02 s frame the step
// is at most 7.6 degrees on each axis, so a large turn takes many calls.
void Bot::look(sf::Vec3 eye, sf::Vec3 target, float dt, float maxRate) {
  RoomController* rc = settings(device_).rc.get();
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  if (!me || !me->localMouseLook) return;
  const sf::Vec3 bodyFwd = me->transform().forward();
  const sf::Transform* cam = me->fpsController ? me->fpsController->playerCamera : nullptr;
  const sf::Vec3 camFwd = cam ? cam->forward() : bodyFwd;
  const sf::Vec3 d = target - eye;
  // Yaw is measured on the body and pitch on the camera, matching the two mouse looks whose scales
  // are used below. Only yaw needs wrapping, as pitch stays within -90..90.
  float dyaw = wrap180(yawOf(d) - yawOf(bodyFwd));
  float dpitch = pitchOf(d) - pitchOf(camFwd);
  const float limit = maxRate * dt;
  dyaw = std::clamp(dyaw, -limit, limit);
  dpitch = std::clamp(dpitch, -limit, limit);
  const FPSMouseLook& yawLook = *me->localMouseLook;
  const FPSMouseLook* pitchLook = me->cameraMouseLook.get();
  // The floor of 0.05 keeps a sensitivity set to zero from making the divisor zero and the mouse
  // motion endless.
  const float kx = yawLook.mouseDegreesPerPixel * std::max(0.05f, yawLook.sensitivityX);
  const float ky = pitchLook ? pitchLook->mouseDegreesPerPixel * std::max(0.05f, pitchLook->sensitivityY) : kx;
  const sf::Vec2 delta{dyaw / kx, dpitch / ky};
  if (std::fabs(delta.x) < 1e-4f && std::fabs(delta.y) < 1e-4f) return;
  const sf::Vec2 p = device_.input().mousePosition();
  device_.input().queueMouseMove(p, delta);
}

// Finds a button by its caption on the drawn screen, so it must run only when the last frame was
// drawn. True means a click was started, not that the team was accepted; onInput calls again while
// the player has no team.
bool Bot::chooseTeam(RoomController& rc) {
  // The join window (team modes) or the scoreboard's join button (free-for-all).
  int team = options_.team;
  auto* client = device_.system<sf::NetworkClient>();
  const bool ffa = rc.currentGameMode == props::ModeFreeForAll;
  if (ffa) {
    team = 1;
  } else if (team != 1 && team != 2 && client && client->currentRoom()) {
    // Players without a team count for neither side. With 2 against 3 the bot picks team 1; on a
    // tie an odd actor number takes 1 and an even one 2, which splits bots that see the same
    // counts.
    int a = 0, b = 0;
    for (const sf::NetPlayer* p : client->currentRoom()->players()) {
      const int t = p->customProperties().getInt(props::Team);
      a += t == 1;
      b += t == 2;
    }
    team = a < b ? 1 : b < a ? 2 : (client->localPlayer().actorNumber() % 2 == 1 ? 1 : 2);
  }
  std::string caption;
  if (ffa) {
    if (auto* xml = rc.getComponent<xmlReader>()) caption = xml->button(58);
  } else {
    caption = team == 1 ? settings(device_).teamAName : settings(device_).teamBName;
  }
  auto c = content::findCaption(device_, caption);
  if (!c || !c->enabled) {
    // Team modes: the other side when this one is full.
    if (!ffa) c = content::findCaption(device_, team == 1 ? settings(device_).teamBName : settings(device_).teamAName);
    if (!c || !c->enabled) return false;
  }
  // Only the press happens here. clickPending_ makes the next onInput release at the same point,
  // so both halves of the click fall in separate frames.
  clickAt_ = c->rect.center();
  pressAt(device_, clickAt_);
  clickPending_ = true;
  return true;
}

// Takes at most one step a call: open the menu, switch section or press an item. The choice is
// worked out afresh each time from the menu's state, so no progress is stored. True means call
// again; false makes onInput set bought_ and end buying for this life.
bool Bot::buyStep(RoomController& rc, PlayerNetwork& me) {
  BuyMenu* bm = rc.bm;
  if (!bm) return false;
  buyTimer_ += device_.time().deltaTime();
  // Only frames that reach this function add to the timer, so click releases and the pause after
  // them don't use up the 3 seconds.
  if (buyTimer_ > 3.0f) {  // the menu did not do what was expected: play on
    if (rc.showBuyMenu) tap(settings(device_).playerKeys[kBuy]);
    return false;
  }
  // The best rifle the cash covers, else the best half-primary (SMG, shotgun...).
  using S = BuyMenu::BuySection;
  struct Choice {
    S section = S::Primary;
    int type = 0, position = -1, price = 0;
  } best;
  const bool havePrimary = me.playerWeapons && me.playerWeapons->hasPrimary();
  if (!havePrimary) {
    for (S s : {S::Primary, S::HalfPrimary, S::ShotGuns}) {
      for (const BuyMenu::Row& r : BuyMenu::RowsOf(s)) {
        if (!bm->CanBuy(r.type, r.position)) continue;
        const int price = bm->priceAt(r.type, r.position);
        // The strict comparison keeps the earlier row on equal prices. All three sections compete,
        // so the dearest affordable weapon wins whichever section it is in.
        if (price > best.price) best = {s, r.type, r.position, price};
      }
    }
  }
  if (best.position < 0) {
    // Nothing to buy (or bought): a grenade with what is left, then done.
    for (const BuyMenu::Row& r : BuyMenu::RowsOf(S::Special))
      if (r.type == 4 && bm->CanBuy(r.type, r.position) && bm->selectedOf(4) == 0 && rc.GetCash() >= 800) {
        // Asking for none selected yet makes this branch stop after a purchase, so the next call
        // finds nothing to buy and closes the menu.
        best = {S::Special, r.type, r.position, bm->priceAt(r.type, r.position)};
      }
    if (best.position < 0) {
      if (rc.showBuyMenu) tap(settings(device_).playerKeys[kBuy]);
      return false;
    }
  }
  if (!rc.showBuyMenu) {
    tap(settings(device_).playerKeys[kBuy]);
    return true;
  }
  if (bm->buySection() != best.section) {
    // Indexed by the enum's numeric value, so the order here must change along with BuySection.
    static constexpr int kSectionKeys[] = {102, 100, 105, 104, 103, 101};  // by BuySection
    const std::string caption = bm->xml ? bm->xml->button(kSectionKeys[static_cast<int>(best.section)]) : "";
    if (auto c = content::findCaption(device_, caption); c && c->enabled) {
      clickAt_ = c->rect.center();
      pressAt(device_, clickAt_);
      clickPending_ = true;
    }
    return true;
  }
  const std::vector<BuyEntry>* copy = bm->copyOf(best.type);
  if (!copy || best.position >= static_cast<int>(copy->size())) return false;
  std::string name = (*copy)[static_cast<size_t>(best.position)].name;
  if (best.section == S::Primary && best.position == 7) name = "552";
  if (best.section == S::Primary && best.position == 8) name = "AUG";
  if (auto c = content::findCaption(device_, name)) {
    clickAt_ = c->rect.center();
    pressAt(device_, clickAt_);
    clickPending_ = true;
  }
  // True even when the caption was not found: the step is tried again next frame until the time
  // limit above ends it.
  return true;
}

// Filters by cheap tests first (alive, enemy, distance, view angle) and leaves the costly line
// casts to nearestClear. An empty Target, with a null player, means nobody is visible.
Bot::Target Bot::pickTarget(PlayerNetwork& me) {
  Target best;
  if (peaceful_) return best;
  const GameSettings& gs = settings(device_);
  const bool ffa = gs.currentGameMode == props::ModeFreeForAll;
  const sf::Transform* cam = me.fpsController ? me.fpsController->playerCamera : nullptr;
  const sf::Vec3 eye = cam ? cam->position() : me.transform().position() + sf::Vec3{0, 1.6f, 0};
  const sf::Vec3 fwd = me.transform().forward();
  // The nearest opponent in view with a clear line (ties: in the objects' order); the lines of
  // sight stop at the first clear one.
  std::vector<Target>& candidates = candidates_;
  candidates.clear();
  for (PlayerNetwork* p : device_.findObjectsOfType<PlayerNetwork>()) {
    if (p == &me || p->isMine() || p->playerKilled) continue;
    if (!ffa && (p->playerTeam == me.playerTeam || p->playerTeam == 0)) continue;
    if (ffa && p->playerTeam == 0) continue;
    const sf::Vec3 pos = p->transform().position();
    const sf::Vec3 chest = pos + sf::Vec3{0, 1.3f, 0};
    const sf::Vec3 d = chest - eye;
    const float dist = d.magnitude();
    // Written as a negation so that a distance that is not a number is dropped too.
    if (!(dist <= 80.0f)) continue;
    // Field of view: 150° wide, all around once the target was in sight (it is being tracked).
    const bool tracked = seen_ == p;
    // 75 degrees to either side. seen_ is cleared as soon as onInput moves on without a target, so
    // the wider view ends with the sighting.
    if (!tracked && std::fabs(wrap180(yawOf(d) - yawOf(fwd))) > 75.0f) continue;
    candidates.push_back({p, chest, dist});
  }
  if (candidates.empty()) return best;
  sf::PhysicsWorld& world = sf::PhysicsWorld::of(device_);
  const Target* seen = nearestClear(candidates, [&](const Target& c) {
    // The line ends inside the opponent, so hitting its own body, or a child of it, counts as
    // clear. Anything else hit first blocks the view, teammates included.
    auto hit = world.linecast(eye, c.aim);
    return !hit || within(hit->gameObject(), &c.player->gameObject());
  });
  return seen ? *seen : best;
}

// Between looks the last target's present position is used, so aim follows it smoothly, but the
// line of sight isn't tested again. A target stepping behind a wall can therefore stay in sight
// for about 0.1 s.
Bot::Target Bot::sight(PlayerNetwork& me, sf::Vec3 eye) {
  if (clock_ >= lookAt_) {
    lookAt_ = clock_ + kLookInterval;
    const Target t = pickTarget(me);
    sighted_ = t.player;
    return t;
  }
  PlayerNetwork* p = sighted_.get();
  if (!p || p->playerKilled) return {};
  const sf::Vec3 chest = p->transform().position() + sf::Vec3{0, 1.3f, 0};
  return {p, chest, sf::Vec3::distance(chest, eye)};
}

// Returns where to walk when there is nobody to fight. A forced goal comes first, then the bomb
// mode's rules, then the hunt for opponents. Returning the bot's own position means stay put.
sf::Vec3 Bot::objective(PlayerNetwork& me) {
  const GameSettings& gs = settings(device_);
  const sf::Vec3 here = me.transform().position();
  if (forcedGoal_) return goal_;
  if (gs.currentGameMode == props::ModeBomb) {
    // Without both sites on the map the bot's own position stands in, so it doesn't walk toward an
    // unset point.
    auto sitePos = [&](int i) { return hasSites_ ? sites_[i] : here; };
    if (gs.C4on) {
      // The planted bomb is looked for twice a second, not every frame.
      if (clock_ >= bombLookAt_) {
        sf::GameObject* bomb = device_.find(kPlantedBomb);
        hasBomb_ = bomb != nullptr;
        if (bomb) bomb_ = bomb->transform().position();
        bombLookAt_ = clock_ + 0.5f;
      }
      return hasBomb_ ? bomb_ : sitePos(site_);
    }
    if (me.playerTeam == 2) {
      // The empty-name test matters: with no name set, a bot would otherwise take itself for the
      // carrier whenever C4Who is empty too.
      const bool carrier = !me.MeName.empty() && me.MeName == gs.C4Who;
      if (carrier || (me.fpsController && me.fpsController->C4XTG)) return sitePos(site_);
      // Escort: follow the carrier while it lives, else push a site.
      for (PlayerNetwork* p : device_.findObjectsOfType<PlayerNetwork>())
        if (p != &me && !p->playerKilled && p->MeName == gs.C4Who && p->playerTeam == 2) {
          const sf::Vec3 c = p->transform().position();
          // Stopping within 5 units keeps the escort from pushing into the carrier.
          if (flatDistance(c, here) > 5.0f) return c;
          return here;
        }
      return sitePos(site_);
    }
    return sitePos(site_);  // defenders hold a site until the bomb is down
  }
  // Hunt the nearest opponent (heard, not seen).
  const bool ffa = gs.currentGameMode == props::ModeFreeForAll;
  float bestDistance = 1e9f;
  sf::Vec3 best = goal_;
  for (PlayerNetwork* p : device_.findObjectsOfType<PlayerNetwork>()) {
    if (p == &me || p->isMine() || p->playerKilled || p->playerTeam == 0) continue;
    if (!ffa && p->playerTeam == me.playerTeam) continue;
    const float dist = sf::Vec3::distance(p->transform().position(), here);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = p->transform().position();
    }
  }
  // The start value of 1e9 is still there when no opponent was found, so this tells a real
  // distance from none.
  if (bestDistance < 1e8f) return best;
  NavMesh* nav = options_.nav->forScene(device_);
  sf::Vec3 r;
  // Wandering picks a new random point only within 2 units of the old goal; picking one every
  // frame would keep changing the route.
  if (nav && flatDistance(goal_, here) < 2.0f && nav->randomPoint(random01(), random01(), r)) return r;
  return goal_;
}

// Resets what belongs to one life. Zero in bombLookAt_, lookAt_ and replanAt_ makes each of those
// checks due at once, since clock_ is never behind them.
void Bot::newLife(PlayerNetwork& me) {
  life_ = &me;
  lifeTime_ = 0;
  // With buying turned off the life starts as already bought, which skips the whole buy case.
  bought_ = !options_.buy;
  buyStage_ = 0;
  buyTimer_ = 0;
  site_ = random01() < 0.5f ? 0 : 1;
  // The sites do not move: read once a life.
  hasSites_ = false;
  if (settings(device_).currentGameMode == props::ModeBomb) {
    sf::GameObject* a = device_.find("SiteA");
    sf::GameObject* b = device_.find("SiteB");
    if (a && b) {
      sites_[0] = a->transform().position();
      sites_[1] = b->transform().position();
      hasSites_ = true;
    }
  }
  bombLookAt_ = 0;
  path_.clear();
  corner_ = 0;
  replanAt_ = 0;
  seen_ = nullptr;
  seenFor_ = 0;
  sighted_.reset();
  lookAt_ = 0;
  useHeld_ = 0;
  wantCrouch_ = false;
  progressFrom_ = me.transform().position();
  progressAt_ = clock_;
  goal_ = me.transform().position();
  releaseAll();
}

// Follows path_ corner by corner, turning with look and holding forward. The path is planned again
// every 1.5 s or when it is used up, so a drift off the route corrects itself.
void Bot::walk(PlayerNetwork& me, sf::Vec3 eye, float dt) {
  const GameSettings& gs = settings(device_);
  const auto& keys = gs.playerKeys;
  const sf::Vec3 here = me.transform().position();
  NavMesh* nav = options_.nav->forScene(device_);
  if (!nav) return;
  if (clock_ >= replanAt_ || corner_ >= path_.size()) {
    path_ = nav->path(here, goal_);
    // Corner 0 is skipped when more follow, so the bot heads for the next one rather than back to
    // the route's beginning.
    corner_ = path_.size() > 1 ? 1 : 0;
    replanAt_ = clock_ + 1.5f;
  }
  if (path_.empty() || corner_ >= path_.size()) {
    hold(keys[kForward], false);
    return;
  }
  // On a ladder: face it, look up or down toward the end, and hold forward.
  FPSController* fc = me.fpsController.get();
  const bool onLadder = fc && fc->currentLadder;
  PathCorner next = path_[corner_];
  // The ladder flag sits on the corner where the climb begins, so the leg being walked is a climb
  // when the previous corner has it.
  const bool climbing = corner_ > 0 && path_[corner_ - 1].ladder;
  // The height test stops a corner on a floor above or below from counting as reached just because
  // the bot is under or over it.
  if (flatDistance(here, next.position) < (next.ladder ? 0.6f : 0.45f) && std::fabs(here.y - next.position.y) < 1.6f) {
    ++corner_;
    if (corner_ >= path_.size()) {
      hold(keys[kForward], false);
      return;
    }
    next = path_[corner_];
  }
  sf::Vec3 lookAt{next.position.x, eye.y, next.position.z};
  if (onLadder || climbing) {
    activity_ = "climb";
    const bool up = next.position.y > here.y;
    // The offset grows with flat distance to keep the view steep. Going up from 2 units away it is
    // +3, about 56 degrees; going down it is -5, about -68 degrees.
    lookAt.y = eye.y + (up ? 1.5f : -2.5f) * std::max(1.0f, flatDistance(here, next.position));
  }
  // Walking turns at 300 degrees a second or more, so an easy bot, with 200 in a fight, still gets
  // round corners.
  look(eye, lookAt, dt, std::max(skill_.turnRate, 300.0f));
  const float facing = std::fabs(wrap180(yawOf(lookAt - eye) - yawOf(me.transform().forward())));
  // More than 60 degrees off, the bot turns on the spot first instead of running away from the
  // corner.
  hold(keys[kForward], facing < 60.0f || onLadder);
  // Unstick: a short jump and a side step when no progress was made for a while.
  if (clock_ < unstickUntil_) {
    hold(strafe_ > 0 ? keys[kRight] : keys[kLeft], true);
  } else {
    hold(keys[kLeft], false);
    hold(keys[kRight], false);
  }
  // Progress is judged over windows of 1.2 s: less than 0.6 units moved counts as stuck. The new
  // plan comes 0.6 s later, just after the 0.5 s side step, so it starts from the new spot.
  if (clock_ - progressAt_ > 1.2f) {
    if (sf::Vec3::distance(here, progressFrom_) < 0.6f && !onLadder) {
      tap(keys[kJump]);
      strafe_ = random01() < 0.5f ? -1.0f : 1.0f;
      unstickUntil_ = clock_ + 0.5f;
      replanAt_ = clock_ + 0.6f;
    }
    progressFrom_ = here;
    progressAt_ = clock_;
  }
}

// With drawOnDemand the first call after undrawn frames gives false and switches drawing on, and
// the call a frame later gives true. Callers must keep asking each frame until then.
bool Bot::needScreen() {
  drawFrames_ = kDrawLinger;
  return !options_.drawOnDemand || drewLast_;
}

void Bot::updateDrawing() {
  if (!options_.drawOnDemand) return;
  // The asking frame counts as one of the four: the counter goes 4, 3, 2, 1 and drawing is off on
  // the fifth frame.
  device_.setDrawing(drawFrames_ > 0);
  if (drawFrames_ > 0) --drawFrames_;
}

void Bot::onInput() {
  // Must be read before updateDrawing sets the flag for the coming frame.
  drewLast_ = device_.drawing();
  struct DrawingAtEnd {
    Bot& bot;
    // A destructor runs on every early return below, so no case can forget to update drawing.
    ~DrawingAtEnd() { bot.updateDrawing(); }
  } drawingAtEnd{*this};
  // Comes before any decision, so a key tapped last frame is up again and can be tapped anew in
  // this one.
  for (sf::Key k : tapped_) hold(k, false);
  tapped_.clear();
  const float dt = static_cast<float>(device_.time().deltaTime());
  clock_ += dt;
  if (clickPending_) {
    needScreen();  // the GUI takes the release in this frame's passes
    releaseAt(device_, clickAt_);
    clickPending_ = false;
    clickCooldown_ = 0.15f;
    return;
  }
  // Gives the game time to react to the click before the bot reads the screen again. Keys already
  // held stay held meanwhile.
  if (clickCooldown_ > 0) {
    clickCooldown_ -= dt;
    return;
  }
  if (frozen_) {
    activity_ = "frozen";
    releaseAll();
    return;
  }
  GameSettings& gs = settings(device_);
  RoomController* rc = gs.rc.get();
  if (!rc || !rc->doneSetup) {
    activity_ = "idle";
    needScreen();  // the menus and the loader are clicked through
    releaseAll();
    return;
  }
  const auto& keys = gs.playerKeys;
  auto* client = device_.system<sf::NetworkClient>();
  if (client && client->inRoom() && !markedAsBot_) {
    // Everyone's scoreboard marks this player as a bot.
    client->setPlayerProperties(client->localPlayer(), {{props::IsBot, true}});
    markedAsBot_ = true;
  }
  // Leaving a room clears the mark, so the property is sent again in the next one.
  if (client && !client->inRoom()) markedAsBot_ = false;
  const bool hasTeam = client && client->inRoom() && client->localPlayer().customProperties().has(props::Team) &&
                       client->localPlayer().customProperties().getInt(props::Team) != 0;
  if (!hasTeam) {
    activity_ = "team";
    const bool seen = needScreen();
    releaseAll();
    // A moment to look at the teams first, a different one per bot, so bots joining together
    // see each other's choices and even the sides out.
    if (teamWait_ < 0) teamWait_ = 0.3f + 2.0f * random01();
    teamWait_ -= dt;
    if (teamWait_ <= 0 && seen) {
      // A round that ended while it had no team closed its scoreboard: open it, as a player does.
      if (!rc->showScoreBoard && !rc->showBuyMenu && !rc->showOptions)
        tap(keys[GameSettings::kScoreboardKey]);
      else
        chooseTeam(*rc);
      teamWait_ = 0.5f;  // pressed again only if the choice did not take
    }
    return;
  }
  teamWait_ = -1;
  PlayerNetwork* me = rc->ourPlayer.get();
  if (!me || me->playerKilled || !me->fpsController) {
    activity_ = "dead";
    releaseAll();
    // Forgetting the object makes the respawn start a new life even if the same player object is
    // used again.
    life_ = nullptr;
    return;
  }
  if (life_ != me) newLife(*me);
  lifeTime_ += dt;
  if (rc->showScoreBoard && !rc->showBuyMenu) {  // a window left open: close it
    tap(sf::Key::Tab);
    return;
  }

  // Buying, during the buy time only.
  if (!bought_ && rc->timeToPurchase > 0 && lifeTime_ > 0.3f) {
    activity_ = "buy";
    hold(keys[kForward], false);
    hold(keys[kFire], false);
    // buyStep reads captions from the screen, so it waits until the last frame was drawn.
    if (needScreen() && !buyStep(*rc, *me)) bought_ = true;
    return;
  }
  if (rc->showBuyMenu) {
    needScreen();
    tap(keys[kBuy]);
    return;
  }

  const sf::Transform* cam = me->fpsController->playerCamera;
  const sf::Vec3 eye = cam ? cam->position() : me->transform().position() + sf::Vec3{0, 1.6f, 0};
  PlayerWeapons* weapons = me->playerWeapons.get();
  FPSWeapon* weapon = weapons ? weapons->currentSelectedWeapon.get() : nullptr;
  const bool holdingBomb = weapon && weapon->fireType() == content::FireType::C4;

  // The bomb: plant in a site, defuse at the bomb; Use is held for the whole count.
  FPSController& fc = *me->fpsController;
  const bool carrier = me->playerTeam == 2 && ((!me->MeName.empty() && me->MeName == gs.C4Who) || fc.C4XTG);
  const bool mayPlant = gs.currentGameMode == props::ModeBomb && carrier && fc.C4tg && !gs.C4on && !gs.TimeOff;
  const bool mayDefuse = gs.currentGameMode == props::ModeBomb && me->playerTeam == 1 && gs.C4on && fc.Diffusetg;
  Target target = sight(*me, eye);
  // An enemy in sight comes before the bomb, unless Use has been held for over half a second: then
  // the bot finishes the count rather than lose it.
  if ((mayPlant || mayDefuse) && (!target.player || useHeld_ > 0.5f)) {
    activity_ = mayPlant ? "plant" : "defuse";
    hold(keys[kForward], false);
    hold(keys[kLeft], false);
    hold(keys[kRight], false);
    hold(keys[kFire], false);
    hold(keys[kUse], true);
    useHeld_ += dt;
    // One second beyond the expected count, 4.6 s for planting and 7.6 s for defusing, Use is let
    // go and pressed again on a later frame.
    if (useHeld_ > (mayPlant ? kPlantHold : kDefuseHold) + 1.0f) {  // start over
      hold(keys[kUse], false);
      useHeld_ = 0;
    }
    return;
  }
  if (held_[keys[kUse]]) hold(keys[kUse], false);
  useHeld_ = 0;

  // Fighting.
  if (target.player) {
    // A change of target restarts the reaction time, so the bot can't fire at once at someone it
    // has just noticed.
    if (seen_ != target.player) {
      seen_ = target.player;
      seenFor_ = 0;
    }
    seenFor_ += dt;
    activity_ = "fight";
    if (clock_ >= aimOffsetAt_) {
      const float e = skill_.aimError;
      aimOffset_ = {(random01() - 0.5f) * 2 * e, (random01() - 0.5f) * 2 * e, 0};
      aimOffsetAt_ = clock_ + 0.5f;
    }
    // The error is an angle: turn it into an offset at the target's distance.
    const float k = target.distance / kRadToDeg;
    const sf::Vec3 right = sf::Vec3::cross(sf::Vec3::up(), (target.aim - eye).normalized()).normalized();
    const sf::Vec3 aim = target.aim + right * (aimOffset_.x * k) + sf::Vec3::up() * (aimOffset_.y * k * 0.6f);
    look(eye, aim, dt, skill_.turnRate);
    if (holdingBomb && weapons) tap(weapons->hasPrimary() ? keys[kPrimary] : keys[kSecondary]);
    const sf::Vec3 camFwd = cam ? cam->forward() : me->transform().forward();
    const float off = sf::Vec3::angle(camFwd, aim - eye);
    // Health and cover: back off while hurt or reloading.
    const int hp = client->localPlayer().customProperties().getInt(props::PlayerHP, 100);
    const bool reloading = weapon && weapon->isReloading;
    const bool cover = (hp < skill_.coverHp || (reloading && skill_.coverHp > 0));
    // Beyond 18 units the bot closes in; nearer, it keeps its distance and only steps sideways.
    hold(keys[kForward], !cover && target.distance > 18.0f);
    hold(keys[kBack], cover);
    activity_ = cover ? "cover" : "fight";
    if (clock_ >= unstickUntil_) {
      strafe_ = random01() < 0.5f ? -1.0f : 1.0f;
      unstickUntil_ = clock_ + 0.6f + random01();
    }
    // wantCrouch_ is set a few lines below, so this reads last frame's value: a bot crouched to
    // shoot stops side-stepping.
    hold(keys[kLeft], strafe_ < 0 && !wantCrouch_);
    hold(keys[kRight], strafe_ > 0 && !wantCrouch_);
    if (skill_.crouchToShoot && !fc.isCrouching && !cover) tap(keys[kCrouch]);
    wantCrouch_ = skill_.crouchToShoot && !cover;
    // Fire in bursts once the reaction time has passed and the sights are near.
    burstClock_ += dt;
    // The allowed angle widens up close: 30 degrees at 5 units or less, 12 at 20 and 7.5 at 80.
    const bool ready = seenFor_ >= skill_.reaction && off < 6.0f + 120.0f / std::max(5.0f, target.distance);
    if (weapon && weapon->bulletsLeft() == 0 && !reloading) {
      hold(keys[kFire], false);
      tap(keys[kReload]);
    } else if (ready && !reloading) {
      const float cycle = skill_.burst + skill_.pause;
      // A normal bot fires for the first 0.35 s of each 0.6 s cycle. burstClock_ isn't reset
      // between fights, so the first burst may start partway through.
      hold(keys[kFire], std::fmod(burstClock_, cycle) < skill_.burst);
    } else {
      hold(keys[kFire], false);
    }
    return;
  }
  seen_ = nullptr;
  hold(keys[kFire], false);
  hold(keys[kBack], false);
  // Stands up only if the bot crouched to shoot, which wantCrouch_ records.
  if (fc.isCrouching && wantCrouch_) {
    tap(keys[kCrouch]);
    wantCrouch_ = false;
  }
  if (weapon && !weapon->isReloading && weapon->bulletsLeft() == 0) tap(keys[kReload]);
  // A gun firing with nobody to shoot at (a click on a window can leave the fire request up):
  // a press and release of fire stops it, as a player would do.
  if (weapons && weapons->isFiring && !held_[keys[kFire]] && !holdingBomb) tap(keys[kFire]);
  if (holdingBomb && weapons && !carrier) tap(weapons->hasPrimary() ? keys[kPrimary] : keys[kSecondary]);

  activity_ = "move";
  const sf::Vec3 goal = objective(*me);
  // A goal that jumps, such as a new target or the bomb being found, is planned for at once.
  // Smaller shifts wait for walk's regular replanning, which saves a path search every frame
  // behind a moving player.
  if (sf::Vec3::distance(goal, goal_) > 1.5f) replanAt_ = 0;
  goal_ = goal;
  walk(*me, eye, dt);
}

Bot& addBot(sf::Device& device, BotOptions options) { return device.addSystem<Bot>(device, std::move(options)); }

}  // namespace sitefall::bots

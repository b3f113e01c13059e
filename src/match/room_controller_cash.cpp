// The local player's cash (never sent), the kill words and announcer, the round-win bonus, the
// kill report, and the damage-direction indicators with their fades.

#include <cmath>
#include <string>

#include "match/buy_menu.h"
#include "events/event_log.h"
#include "match/room_controller.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr const char* kCashFade = "CashFade";
constexpr const char* kHitDetector = "HitDetectorFade";
constexpr int kKillCash = 200, kHeadShotCash = 250, kWinnerCash = 500, kRoundWinCash = 250;
// room_controller_rounds.cpp defines the same constant for resetting the match scores; the two
// values must change together.
constexpr int kRoundsToWin = 12;

// Reduces a colour, alpha included, to one number for CashFade's end test. addingColor (0, 1, 0,
// 0.75) gives the square root of 1.5625, which is 1.25.
float length4(sf::Color c) { return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a); }
}  // namespace

// While a fade runs, no second one starts: the running loop works on the colour fields themselves,
// so it picks up colours set in the meantime.
void RoomController::startCashFade() {
  if (!addingKillCash) startCoroutine(kCashFade, CashFade());
}

// A bodyPart of -1 is a match win without a kill word, 0 a headshot, anything above another hit;
// lower values are ignored.
void RoomController::AddKillCash(int bodyPart) {
  if (bodyPart < -1) return;
  GameSettings& gs = settings(device());
  scoreToAddTmp = "";
  KilledAddTmp = "";
  int cash = totalCash.get();
  if (bodyPart == -1) {
    cash += kWinnerCash;
    scoreToAddTmp = std::to_string(kWinnerCash);
  } else {
    // The streak picks the word but not the amount. A headshot with KillSay at 2 announces
    // DoubleKill, still pays 250, and leaves KillSay at 3 for the next kill.
    const int k = ourPlayer ? ourPlayer->KillSay : 1;
    struct Word {
      const char* word;
      const std::string* sound;
    };
    Word w{};
    switch (k) {
      case 2: w = {"DoubleKill", &DoubleKill}; break;
      case 3: w = {"Hattrick", &Hattrick}; break;
      case 4: w = {"Unstoppable", &Unstoppable}; break;
      case 5: w = {"MonsterKill", &MonsterKill}; break;
      case 6: w = {"MegaKill", &MegaKill}; break;
      case 7: w = {"UltraKill", &UltraKill}; break;
      default:
        if (k >= 8)
          w = {"GodLike", &GodLike};
        else if (bodyPart == 0)
          w = {"HeadShoot", &headShot};
        else
          w = {"KillingSpree", &killingSpree};
    }
    KilledAddTmp = w.word;
    playOn(VeltraxX, *w.sound, true);
    const int income = bodyPart == 0 ? kHeadShotCash : kKillCash;
    cash += income;
    scoreToAddTmp = std::to_string(income);
    if (ourPlayer) ++ourPlayer->KillSay;
  }
  // Read before the total is overwritten, because the event carries both the change and the new
  // total: 800 plus a headshot reports 250 and 1050.
  const int before = totalCash.get();
  totalCash = gs.masked(cash);
  events::emitCash(device(), bodyPart == -1 ? "ffa_win" : bodyPart == 0 ? "headshot" : "kill", cash - before, cash);
  // Set before the fade starts, since CashFade derives its transparent targets from these colours.
  currentAddingCashColor = currentTotalCashColor = addingColor;
  currentKilledColor = KillingSpreeColor;
  currentKilledOutColor = HeadShotOut;
  playOn(audioSource, cashRegisterSound, false);
  if (!scoreToAddTmp.empty()) startCashFade();
}

// Does not compare the price with the balance; a caller has to do that first. A type without a
// price, or a missing buy menu, gives -1: the cash stays as it is and only the colours fade. A
// price of 0 still counts as a purchase.
void RoomController::SubstractCash(int type) {
  GameSettings& gs = settings(device());
  scoreToAddTmp = "";
  const bool priced = type == 1 || type == 2 || type == 4 || type == 5;
  const int p = priced && bm ? bm->PriceOf(type) : -1;
  if (p >= 0) {
    scoreToAddTmp = std::to_string(p);
    totalCash = gs.masked(totalCash.get() - p);
    events::emitCash(device(), "buy", -p, totalCash.get());
    playOn(audioSource, cashRegisterSound, true);
  }
  currentAddingCashColor = currentTotalCashColor = substractingColor;
  startCashFade();
}

sf::Task RoomController::AddCashDelayed() {
  co_await sf::wait::seconds(0.35f);
  AddKillCash(-1);
}

// Each frame closes a fraction of the remaining gap, 1% at 0.02 s per frame, so the colours
// approach their targets without reaching them. The loop therefore stops within 0.01 and the last
// lines set the exact values. HUDColor is read anew each pass, so a change during the fade is
// followed.
sf::Task RoomController::CashFade() {
  const GameSettings& gs = settings(device());
  addingKillCash = true;
  addingColorFadeTo = currentAddingCashColor.withAlpha(0);
  addingColorKillTo = currentKilledColor.withAlpha(0);
  while (std::fabs(length4(gs.HUDColor) - length4(currentTotalCashColor)) > 0.01f) {
    const float t = device().time().deltaTime() * 0.5f;
    currentTotalCashColor = sf::Color::lerp(currentTotalCashColor, gs.HUDColor, t);
    currentAddingCashColor = sf::Color::lerp(currentAddingCashColor, addingColorFadeTo, t);
    if (!KilledAddTmp.empty()) currentKilledColor = sf::Color::lerp(currentKilledColor, addingColorKillTo, t);
    co_await sf::wait::frame();
  }
  currentAddingCashColor = addingColorFadeTo;
  currentKilledColor = addingColorKillTo;
  currentTotalCashColor = gs.HUDColor;
  addingKillCash = false;
}

// roundsFixedStep calls this on each step in bomb mode, so CashOn is what limits the bonus to one
// payment; it must be false again before another can be paid. Nothing is paid while either side
// stands at 12 rounds.
void RoomController::RoundWinBonus() {
  GameSettings& gs = settings(device());
  const bool won = (gs.WinTeam == "Counter" && meTeam == 1) || (gs.WinTeam == "Terorist" && meTeam == 2);
  if (!won || CashOn || teamANormalScore == kRoundsToWin || teamBNormalScore == kRoundsToWin) return;
  CashOn = true;
  currentAddingCashColor = currentTotalCashColor = addingColor;
  totalCash = gs.masked(totalCash.get() + kRoundWinCash);
  events::emitCash(device(), "round_win", kRoundWinCash, totalCash.get());
  scoreToAddTmp = std::to_string(kRoundWinCash);
  playOn(audioSource, cashRegisterSound, false);
  startCashFade();
}

// The target includes the sender, so the killer's own list is filled by the same handler and needs
// no local post. The order of three strings and two numbers must match the handler in onStart.
void RoomController::ReportKill(const std::string& killedName, const std::string& weaponName, int killedTeam) {
  auto* view = getComponent<sf::NetworkView>();
  sf::NetworkClient* client = net(device());
  if (view && client && client->inRoom())
    view->rpc("PostActivityRemoteWeapons", sf::RpcTarget::All,
              {localNickName(), weaponName, killedName, ourTeam, killedTeam});
}

void RoomController::DoHitDetector(int direction) {
  switch (direction) {
    case 1: hitTopFade = 1; break;
    case 2: hitBottomFade = 1; break;
    case 3: hitLeftFade = 1; break;
    case 4: hitRightFade = 1; break;
    default: hitTopFade = hitBottomFade = hitLeftFade = hitRightFade = 1;
  }
  // Raised with every hit, and all five values shrink by the same factor, so no side outlasts it
  // and the fade loop can test this one alone.
  redScreenFade = 1;
  if (!doingHitDetector) startCoroutine(kHitDetector, HitDetectorFade());
}

sf::Task RoomController::HitDetectorFade() {
  doingHitDetector = true;
  while (redScreenFade > 0.01f) {
    // At 0.02 s per frame t is 0.1, so 90% remains after each frame and the loop ends after 44
    // frames, about 0.9 s. A new hit lifts the values back to 1 and prolongs the same loop.
    const float t = device().time().deltaTime() * 5.0f;
    for (float* f : {&redScreenFade, &hitTopFade, &hitBottomFade, &hitLeftFade, &hitRightFade})
      *f = sf::mathf::lerp(*f, 0.0f, t);
    co_await sf::wait::frame();
  }
  redScreenFade = hitTopFade = hitBottomFade = hitLeftFade = hitRightFade = 0;
  doingHitDetector = false;
}

}  // namespace sitefall

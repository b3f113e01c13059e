/*
 * Runs the main menu by turning button presses into fades, panel switches, stored preferences and
 * scene loads. Faded panel changes run as named coroutines that darken the screen, wait a fixed
 * time and then call switchPanels(); back() checks those names to hold off while one is under way.
 * The behaviours reach each other through per-device systems such as MenuInstances, and the stored
 * training level decides both the locks MenuManager shows and whether PlayOn() opens the online
 * panels. Fades advance in onUpdate(), so the coroutines only start them and wait.
 */
#include "frontend/main_menu.h"

#include <algorithm>

#include "shared/online_check.h"
#include "frontend/localised_texts.h"
#include "shared/xml_reader.h"
#include "shared/options_settings.h"
#include "platform/render/components.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"

namespace sitefall {

namespace {
void setActive(const sf::Ref<sf::GameObject>& o, bool on) {
  if (o) o->setActive(on);
}
template <std::size_t N>
void setActive(const std::array<sf::Ref<sf::GameObject>, N>& objects, bool on) {
  for (const auto& o : objects) setActive(o, on);
}
sf::AudioSource* audioOf(const sf::Ref<sf::GameObject>& o) { return o ? o->getComponent<sf::AudioSource>() : nullptr; }
void initialiseAds(sf::Device& d) {
  sf::AdService& ads = sf::ads(d);
  ads.initialise();
  ads.setConsent(sf::AdConsent::Granted);
}

// The panel switches of the menu's sequences.
enum Panel { kPlaysOn, kCreatesL, kBackAllPlay, kBomb, kTeam, kOnlyOne, kBackLobys };
}  // namespace

void playClick(const sf::Ref<sf::AudioSource>& source, const sf::AudioClipRef& clip) {
  if (source && clip) source->playOneShot(clip);
}

// The first request creates the system, which is why quitRequested() takes a missing one to mean
// that nobody asked.
void requestQuit(sf::Device& device) {
  if (auto* q = device.system<QuitRequest>()) q->requested = true;
  else device.addSystem<QuitRequest>().requested = true;
}

bool quitRequested(sf::Device& device) {
  auto* q = device.system<QuitRequest>();
  return q && q->requested;
}

void ServiceNotice::Toggle() {
  if (auto* a = getComponent<sf::AudioSource>(); a && ClickSong) a->playOneShot(ClickSong);
  sf::Preferences& p = sf::prefs(device());
  // Only the stored choice flips here. The running service stays as it is, so the notice carries
  // its restart remark while the two differ.
  p.setInt(prefkeys::ServiceLocalOnly, p.getInt(prefkeys::ServiceLocalOnly, 0) != 0 ? 0 : 1);
}

void ServiceNotice::onLateUpdate() {
  const auto* svc = device().system<EmbeddedService>();
  // The row needs a running service and gives way while the hideWhileActive panel is visible.
  // Without such a panel the service alone decides.
  const bool show = svc && svc->running && !(hideWhileActive && hideWhileActive->activeInHierarchy());
  if (root && root->activeSelf() != show) root->setActive(show);
  if (!show) return;
  const xmlReader* r = reader.get();
  const bool localNext = sf::prefs(device()).getInt(prefkeys::ServiceLocalOnly, 0) != 0;
  std::string line = svc->openToNetwork
                         ? LocalisedTexts::format(localised(r, "ui_lan_notice",
                                                            "Rooms you create here are open to your local network "
                                                            "(port {0})."),
                                                  std::to_string(svc->port))
                         : localised(r, "ui_local_notice", "Rooms you create here are for this computer only.");
  // The two flags have opposite senses, so equal values mean a pending change. With the service
  // open (true) and local-only stored (true), the next start will differ from this one and the
  // remark is added.
  if (localNext == svc->openToNetwork) line += " " + localised(r, "ui_after_restart", "(from the next start)");
  if (notice && notice->text != line) notice->text = line;
  // The caption names what a press will do, so it is the opposite of the stored choice.
  const std::string caption =
      localNext ? localised(r, "ui_share_lan", "OPEN TO NETWORK") : localised(r, "ui_keep_local", "KEEP IT LOCAL");
  if (switchCaption && switchCaption->text != caption) switchCaption->text = caption;
}

MenuInstances& menuInstances(sf::Device& device) {
  // Created on first use, so a behaviour can register itself in onAwake() whichever of them wakes
  // first.
  if (auto* s = device.system<MenuInstances>()) return *s;
  return device.addSystem<MenuInstances>();
}

// ---------------------------------------------------------------------------------------

void FadeOverlay::start(bool showing, float seconds) {
  duration = seconds;
  IsShowing = showing;
  IsInTransition = true;
  // A fade begins at its far end whatever the current blend is: starting one during another jumps
  // to clear or to full black.
  transition = showing ? 0.0f : 1.0f;
}

void FadeOverlay::advance(float dt, sf::canvas::Image* image) {
  if (!IsInTransition) return;
  // A zero duration finishes at once instead of dividing by zero.
  const float step = duration > 0 ? dt / duration : 2.0f;
  // The counter may run past the ends; only the colour is clamped. At duration 0.5 and dt 0.25 it
  // goes 0.5, 1.0, 1.5, and the fade ends at 1.5 because the test below is strict.
  transition += IsShowing ? step : -step;
  const float t = std::clamp(transition, 0.0f, 1.0f);
  if (image) image->color = sf::Color{0, 0, 0, t};
  if (transition > 1 || transition < 0) IsInTransition = false;
}

// ---------------------------------------------------------------------------------------

void MenuButtons::onAwake() {
  menuInstances(device()).menuButtons = this;
  menuManager = device().findObjectOfType<MenuManager>();
}

void MenuButtons::onStart() {
  initialiseAds(device());
  // The address has to be in place before Check2() starts, as the check is given it there. Without
  // a menu controller it keeps its present value.
  if (auto* cm = device().system<ConnectMenuInstance>(); cm && cm->instance) checkUrl = cm->instance->adCheckUrl();
  startCoroutine("Check2", Check2());
  Mode = "";
  thisAudioSource = getComponent<sf::AudioSource>();
  // Looked up before the stored switch is applied, because applySound() acts on these objects and
  // skips those that were not found. An unset switch reads as 1 and changes nothing.
  Sound1 = device().findWithTag("Dust2");
  Sound2 = device().findWithTag("car");
  Sound3 = device().findWithTag("c4bip");
  // The switch's last position holds across starts.
  if (sf::prefs(device()).getInt(prefkeys::MenuSound, 1) == 0) applySound(false);
}

void MenuButtons::onUpdate() {
  fade.advance(device().time().deltaTime(), fadeImage.get());
  if (device().input().getKeyDown(sf::Key::Escape)) back();
}

namespace {
bool anyActive(const auto& objects) {
  for (const auto& o : objects)
    if (o && o->activeInHierarchy()) return true;
  return false;
}
}  // namespace

// One press closes at most one layer, and the first match wins. True means the press was used up,
// including when a running sequence merely swallows it.
bool MenuButtons::back() {
  sf::Device& d = device();
  if (ConnectMenu* cm = ConnectMenu::Instance(d); cm && cm->back()) return true;
  for (OptionsSettings* o : d.findObjectsOfType<OptionsSettings>())
    if (o->enabled()) {
      o->back();
      return true;
    }
  // A panel sequence under way ends in its own panel; back waits for it.
  for (const char* n : {"PlaysOn", "CreatesL", "BackAllPlay", "BackLobys", "CreateRommOnBomb", "CreateRommOnTeam",
                        "CreateRommOnOne"})
    if (isCoroutineRunning(n)) return true;
  // Tested before the other panels because it leads elsewhere: the room form returns to the
  // Creates panels, while Loobys and Creates both leave for the main buttons.
  if (anyActive(CreateRoom)) {
    BackLooby();
    return true;
  }
  if (anyActive(Loobys) || anyActive(Creates)) {
    OffAll();
    return true;
  }
  if (Info && Info->activeInHierarchy()) {
    InfoOff();
    return true;
  }
  if (menuManager && menuManager->EgitimPanel && menuManager->EgitimPanel->activeInHierarchy() &&
      menuManager->EgitimToggle) {
    menuManager->EgitimToggle->setIsOn(false);
    return true;
  }
  return false;
}

sf::Task MenuButtons::Check2() {
  co_await OnlineCheck(device(), checkUrl, [this] { xxshowInterstitial3(); });
}

void MenuButtons::xxshowInterstitial3() { sf::ads(device()).showBanner(sf::BannerPosition::Top, sf::BannerSize::SmartBanner); }

sf::Task MenuButtons::panelSequence(int which) {
  Fade(true, 0.85f);
  // The fade to black takes 0.85 s, so 0.95 s leaves a short margin of full black. The fade back
  // and the panel switch then happen in the same step, which hides the change from the player.
  co_await sf::wait::seconds(0.95f);
  Fade(false, 1.0f);
  switchPanels(which);
}

void MenuButtons::startPanel(const char* name, int which) {
  Click();
  // The coroutine name must also be in the list in back(); otherwise Escape could start a second
  // sequence while this one is still waiting.
  startCoroutine(name, panelSequence(which));
}

void MenuButtons::showCreateRoom(const char* mode, bool onlyOne) {
  setActive(Creates, false);
  setActive(Loobys, false);
  setActive(CreateRoom, true);
  Mode = mode;
  if (ModeTex) ModeTex->text = Mode;
  if (onlyOne) setActive(OnlyOneText, true);
}

void MenuButtons::switchPanels(int which) {
  // Applies to every case, so returning to the main buttons does not bring the Play button back.
  hidePlay();
  switch (which) {
    case kPlaysOn: setActive(Creates, true); break;
    case kCreatesL:
      setActive(Creates, false);
      setActive(Loobys, true);
      break;
    case kBackAllPlay:
      setActive(Creates, false);
      setActive(Loobys, false);
      setActive(CreateRoom, false);
      if (menuManager) {
        setActive(menuManager->EgitimBtn, true);
        setActive(menuManager->OnlineBtn, true);
      }
      setActive(OnlyOneText, false);
      break;
    case kBomb: showCreateRoom("BOMB MODE", false); break;
    case kTeam: showCreateRoom("TEAM MODE", false); break;
    case kOnlyOne: showCreateRoom("ONLY ONE", true); break;
    case kBackLobys:
      setActive(Creates, true);
      setActive(Loobys, false);
      setActive(CreateRoom, false);
      break;
    default: break;
  }
}

void MenuButtons::PlayOn() {
  Click();
  // Online play opens only when the stored level equals the last training level. Any other value
  // shows the locked notice through MenuManager and leaves the panels alone.
  if (sf::prefs(device()).getInt(prefkeys::EgitimLevel) != prefkeys::kLastTrainingLevel) {
    if (menuManager) menuManager->OnlineButton();
    return;
  }
  startCoroutine("PlaysOn", panelSequence(kPlaysOn));
  // These go at once instead of waiting for the switch behind the fade, so they cannot be pressed
  // again while the screen darkens.
  hidePlay();
  if (menuManager) {
    setActive(menuManager->EgitimBtn, false);
    setActive(menuManager->OnlineBtn, false);
  }
  sf::ads(device()).showInterstitial();
}

void MenuButtons::CreatesLobi() { startPanel("CreatesL", kCreatesL); }
void MenuButtons::OffAll() { startPanel("BackAllPlay", kBackAllPlay); }
void MenuButtons::BackLooby() { startPanel("BackLobys", kBackLobys); }
void MenuButtons::CreaterBombMode() { startPanel("CreateRommOnBomb", kBomb); }
void MenuButtons::CreaterTeamMode() { startPanel("CreateRommOnTeam", kTeam); }
void MenuButtons::CreaterOnlyOne() { startPanel("CreateRommOnOne", kOnlyOne); }

void MenuButtons::FalseSounds() {
  Click();
  applySound(false);
  sf::prefs(device()).setInt(prefkeys::MenuSound, 0);
}

void MenuButtons::TrueSounds() {
  Click();
  applySound(true);
  sf::prefs(device()).setInt(prefkeys::MenuSound, 1);
}

// Sound1 and Sound2 are started and stopped, while Sound3 only changes volume between 0.5 and 0
// and is never stopped here.
void MenuButtons::applySound(bool on) {
  if (on) {
    setActive(ButtonTrue, true);
    setActive(ButtonFalse, false);
    if (auto* a = audioOf(Sound1)) a->play();
    if (auto* a = audioOf(Sound2)) a->play();
    if (auto* a = audioOf(Sound3)) a->setVolume(0.5f);
    return;
  }
  setActive(ButtonFalse, true);
  setActive(ButtonTrue, false);
  if (auto* a = audioOf(Sound1)) a->stop();
  if (auto* a = audioOf(Sound2)) a->stop();
  if (auto* a = audioOf(Sound3)) a->setVolume(0);
}

void MenuButtons::InfoOn() {
  Click();
  setActive(Info, true);
  setActive(InfoOfff, true);
  setActive(InfoOnn, false);
}

void MenuButtons::InfoOff() {
  Click();
  setActive(Info, false);
  setActive(InfoOfff, false);
  setActive(InfoOnn, true);
}

void MenuButtons::PlayLoff() {
  Click();
  setActive(Play, false);
}

void MenuButtons::hidePlay() { setActive(Play, false); }

void MenuButtons::Click() { playClick(thisAudioSource, ClickSong); }

// ---------------------------------------------------------------------------------------

void MenuManager::onStart() {
  sf::Device& d = device();
  initialiseAds(d);
  setActive(EgitimPanel, false);
  setActive(LockedNotice, false);
  const int level = sf::prefs(d).getInt(prefkeys::EgitimLevel);
  if (level == prefkeys::kLastTrainingLevel) setActive(KilitImg, false);
  // Both displays come from the same level: 0 gives an empty circle and "0%", 4 gives 0.5 and
  // "50%", 9 gives a full circle and "100%".
  if (CampCircle) CampCircle->fillAmount = progressFill(level);
  if (CampText) CampText->text = progressText(level);
  // All locks go off first, so the loop only has to switch on the ones that apply. At level 3 it
  // lights entries 8 down to 3, which lock training levels 4 to 9.
  setActive(Kilitler, false);
  // Entries from 8 down to `level`: exactly the levels above it carry a lock. A negative
  // stored level locks them all, one beyond 8 none.
  for (int j = static_cast<int>(Kilitler.size()) - 1; j >= std::max(level, 0); --j)
    setActive(Kilitler[static_cast<size_t>(j)], true);
}

void MenuManager::EgitimButton() {
  const bool on = EgitimToggle && EgitimToggle->isOn();
  if (on) {
    // Opening sets PanelAcikMi to false and TiklandiMi to true; closing sets the reverse. The
    // layout reads these names and values, so keep the polarity when changing either branch.
    if (LevelAnimator) LevelAnimator->setBool("PanelAcikMi", false);
    if (LevelAnimator1) LevelAnimator1->setBool("TiklandiMi", true);
    setActive(EgitimPanel, true);
    setActive(OnlineBtn, false);
    if (MenuButtons* mb = MenuButtons::Instance(device())) mb->hidePlay();
  } else {
    if (LevelAnimator) LevelAnimator->setBool("PanelAcikMi", true);
    if (LevelAnimator1) LevelAnimator1->setBool("TiklandiMi", false);
    // The panel object stays active for another second after the toggle goes off, while the online
    // button returns immediately.
    invoke("EgitimpanelKapat", 1.0f, [this] { EgitimpanelKapat(); });
    setActive(OnlineBtn, true);
  }
}

void MenuManager::EgitimpanelKapat() { setActive(EgitimPanel, false); }

void MenuManager::OnlineButton() { startCoroutine("Uyarici", Uyarici()); }

sf::Task MenuManager::Uyarici() {
  // The blink alone does not say why: the notice tells how far the campaign is.
  setActive(LockedNotice, true);
  // The whole notice lasts 4 s: this half second, three red phases and two black gaps of 0.5 s
  // each, then one more second after the last change to black.
  co_await sf::wait::seconds(0.5f);
  for (int i = 0; i < 3; ++i) {
    if (CircleUyari) CircleUyari->color = sf::Color{1, 0, 0, 1};
    co_await sf::wait::seconds(0.5f);
    if (CircleUyari) CircleUyari->color = sf::Color{0, 0, 0, 1};
    if (i < 2) co_await sf::wait::seconds(0.5f);
  }
  co_await sf::wait::seconds(1.0f);
  setActive(LockedNotice, false);
}

void MenuManager::LevelciButton(int i) {
  sf::Device& d = device();
  sf::Preferences& p = sf::prefs(d);
  // The stored level itself is playable: with 3 stored, levels 0 to 3 pass and 4 is refused.
  if (i > p.getInt(prefkeys::EgitimLevel)) {
    d.log().info("Level Kilitli");
    return;
  }
  // A negative level has no scene; level 0 is the first.
  if (i < 0) return;
  sf::ads(d).showInterstitial();
  // Stored before the scene load, so the chosen level is already there for whatever reads it in
  // the new scene. Level 2 then loads build index 13.
  p.setInt(prefkeys::EgitimSeciliLevel, i);
  d.loadScene(i + 11);
}

// ---------------------------------------------------------------------------------------

void FadeManager::onAwake() { menuInstances(device()).fadeManager = this; }
void FadeManager::onUpdate() { fade.advance(device().time().deltaTime(), fadeImage.get()); }
void FadeManager::fadeOnOff() { startCoroutine("FadeOutWait", FadeOutWait()); }

sf::Task FadeManager::FadeOutWait() {
  // Black is reached after 0.75 s and held for about a quarter of a second, until the 1 s wait
  // ends and the fade back begins.
  fade.start(true, 0.75f);
  co_await sf::wait::seconds(1.0f);
  fade.start(false, 0.75f);
}

// ---------------------------------------------------------------------------------------

void C4Menu::onStart() {
  fadeLight = device().find("C4Point");
  if (fadeLight) {
    c4point = fadeLight->getComponent<sf::Light>();
    fadeLight->setActive(true);
  }
  canBlink = true;
}

void C4Menu::onUpdate() {
  if (!canBlink) return;
  // Cleared before the coroutine starts, so the following updates do not start a second cycle.
  // Blink() sets it again as its last step.
  canBlink = false;
  startCoroutine("Blink", Blink());
}

sf::Task C4Menu::Blink() {
  if (c4point) c4point->range = 0;
  // One cycle is 2 s dark, then the pip together with the light at range 15 for 0.15 s. The light
  // goes dark again when the next cycle starts.
  co_await sf::wait::seconds(2.0f);
  if (auto* a = getComponent<sf::AudioSource>(); a && pip) a->playOneShot(pip);
  if (c4point) c4point->range = 15;
  co_await sf::wait::seconds(0.15f);
  canBlink = true;
}

// ---------------------------------------------------------------------------------------

void Fare::onUpdate() {
  const sf::Input& in = device().input();
  if (in.touchCount() < 1) return;
  // Only the first touch counts; further fingers are ignored. Its position is recorded even when
  // it lies on the other half or has not moved.
  const sf::Touch& t = in.touches().front();
  lastTouch = t.position;
  // The midpoint comes from an integer division and both halves compare strictly, so a touch
  // exactly on it (x = 540 at width 1080) turns neither Fare nor FareT.
  if (!onMyHalf(t.position.x, device().screen().width()) || t.phase != sf::TouchPhase::Moved) return;
  // The sign makes a drag to the right turn by a negative angle: 40 pixels at 0.25 give -10
  // degrees. Multiplying the step on the left applies it about the world vertical, whatever the
  // object's present tilt.
  rotationStep = sf::Quat::angleAxis(-t.deltaPosition.x * rotationSpeedModifier, sf::Vec3::up());
  transform().setRotation(rotationStep * transform().rotation());
}

}  // namespace sitefall

/*
 * Fills three menu windows and acts on their buttons in the same call. installProfileWindows
 * stores closures on the ConnectMenu, whose GUI pass runs the one that currentWindow selects, and
 * a body closes its window by changing currentWindow. Language and country are saved at each arrow
 * click, whereas the name stays in tmpPlayerName until the save button commits it. The GUI's
 * enabled flag and the credit style outlast a call, so the bodies must put them in order on each
 * pass.
 */
#include "frontend/profile_windows.h"

#include "frontend/connect_menu.h"
#include "frontend/localised_texts.h"
#include "frontend/main_menu.h"
#include "platform/gui/gui.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
void click(ConnectMenu& cm) { playClick(cm.thisAudioSource, cm.ClickSong); }
// An index outside the list shows nothing.
std::string entry(const auto& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)]
                                                                      : std::string();
}

// The credit lines in English, when the resource lacks them.
constexpr const char* kCreditRole1 = "[ Programming & Developer ]";
constexpr const char* kCreditName1 = "The Sitefall developers";
constexpr const char* kCreditRole2 = "[ Map Creator, Model Editor & Beta Tester ]";
constexpr const char* kCreditName2 = "The Sitefall map and model team";
}  // namespace

bool hasNonSpace(const std::string& name) { return name.find_first_not_of(' ') != std::string::npos; }

void DrawProfileWindow(ConnectMenu& cm, sf::gui::Gui& g, int) {
  const GuiStyleSet& st = settings(g.device()).styles;
  sf::Preferences& p = sf::prefs(g.device());
  // Signed counts: for an empty list languageCount - 1 is -1, which keeps the ">" button off,
  // where an unsigned size would wrap to a huge number.
  const int languageCount = static_cast<int>(cm.languagesName.size());
  const int fromCount = static_cast<int>(cm.fromName.size());

  g.label({15, 0, 300, 35}, cm.text(17));
  if (g.button({280, 1, 28, 29}, "", *st.closeButtonStyle)) {
    click(cm);
    cm.currentWindow = CurrentWindow::Main;
    // Closing does not commit the typed name. It writes the current values only under keys that do
    // not exist yet, so a name stored earlier stays as it was.
    if (!p.hasKey(cm.playerNamePrefsName)) p.setString(cm.playerNamePrefsName, cm.playerName);
    if (!p.hasKey(cm.languagesPrefsName)) p.setInt(cm.languagesPrefsName, cm.selectedLanguages);
    if (!p.hasKey(cm.fromPrefsName)) p.setInt(cm.fromPrefsName, cm.selectedFrom);
  }
  g.label({15, 40, 300, 30}, cm.text(18));
  cm.tmpPlayerName = g.textField({15, 77, 270, 27}, cm.tmpPlayerName, kPlayerNameMaxLength);

  g.label({110, 130, 300, 30}, cm.text(48));
  g.setEnabled(cm.selectedLanguages > 0);
  if (g.button({50, 162, 28, 28}, "<")) {
    click(cm);
    --cm.selectedLanguages;
    p.setInt(cm.languagesPrefsName, cm.selectedLanguages);
  }
  g.setEnabled(true);
  g.label({112, 162, 75, 25}, entry(cm.languagesName, cm.selectedLanguages), *st.createRoomOptionsStyle);
  // With 3 languages the last index is 2, so the button works at 0 and 1. The test comes after "<"
  // and sees an index just lowered there.
  g.setEnabled(cm.selectedLanguages < languageCount - 1);
  if (g.button({224, 162, 28, 28}, ">")) {
    click(cm);
    ++cm.selectedLanguages;
    p.setInt(cm.languagesPrefsName, cm.selectedLanguages);
  }
  g.setEnabled(true);

  g.label({110, 200, 300, 30}, cm.text(96));
  g.setEnabled(cm.selectedFrom > 0);
  if (g.button({50, 232, 28, 28}, "<")) {
    click(cm);
    --cm.selectedFrom;
    p.setInt(cm.fromPrefsName, cm.selectedFrom);
  }
  g.setEnabled(true);
  g.label({112, 232, 75, 25}, entry(cm.fromName, cm.selectedFrom), *st.createRoomOptionsStyle);
  g.setEnabled(cm.selectedFrom < fromCount - 1);
  if (g.button({224, 232, 28, 28}, ">")) {
    click(cm);
    ++cm.selectedFrom;
    p.setInt(cm.fromPrefsName, cm.selectedFrom);
  }
  g.setEnabled(true);

  g.setEnabled(hasNonSpace(cm.tmpPlayerName));
  if (g.button({90, 290, 125, 29}, cm.text(19))) {
    click(cm);
    cm.setPlayerName(cm.tmpPlayerName);
    p.setString(cm.playerNamePrefsName, cm.playerName);
    cm.currentWindow = CurrentWindow::Main;
    // The selection is set back to the language the text resource reports; the stored preference
    // is not touched here.
    if (cm.xml) cm.selectedLanguages = cm.xml->currentLanguage;
  }
  g.setEnabled(true);
}

void DrawCreditsWindow(ConnectMenu& cm, sf::gui::Gui& g, int) {
  const GuiStyleSet& st = settings(g.device()).styles;
  g.label({15, 0, 300, 35}, cm.text(4));
  if (g.button({472, 1, 28, 29}, "", *st.closeButtonStyle)) {
    click(cm);
    cm.currentWindow = CurrentWindow::Main;
  }
  // A reference to the controller's shared style, which the search failure windows turn green.
  // White is set after the labels, so the first pass after such a message still draws them in
  // green.
  sf::gui::Style& credit = *cm.guiStyleCredit;
  credit.fontSize = 15;
  credit.alignment = sf::gui::TextAnchor::UpperCenter;
  g.label({15, 40, 460, 30}, localised(cm.xml, "ui_credit_role1", kCreditRole1), credit);
  g.label({15, 60, 460, 30}, localised(cm.xml, "ui_credit_name1", kCreditName1), credit);
  g.label({15, 110, 479, 30}, localised(cm.xml, "ui_credit_role2", kCreditRole2), credit);
  g.label({15, 130, 460, 30}, localised(cm.xml, "ui_credit_name2", kCreditName2), credit);
  credit.normal.textColor = sf::Color::white();
  if (g.button({365, 290, 125, 30}, cm.text(9))) {
    click(cm);
    cm.currentWindow = CurrentWindow::Main;
  }
  g.setEnabled(true);
}

void DrawInformationWindow(ConnectMenu& cm, sf::gui::Gui& g, int) {
  const GuiStyleSet& st = settings(g.device()).styles;
  // Leads back to the create form, not the room list: PlayNow together with createRoom is what
  // makes the browser window draw the form.
  auto back = [&cm] {
    click(cm);
    cm.currentWindow = CurrentWindow::PlayNow;
    cm.createRoom = true;
  };
  g.label({15, 0, 300, 35}, cm.text(49));
  if (g.button({522, 1, 28, 29}, "", *st.closeButtonStyle)) back();
  // Draws texts 50 to 53 at y 40, 60, 80 and 100; the next loop goes on with 54 to 57 from y 140.
  for (int i = 0; i < 4; ++i) g.label({15, 40.0f + 20.0f * static_cast<float>(i), 515, 30}, cm.text(50 + i));
  for (int i = 0; i < 4; ++i)
    g.label({15, 140.0f + 20.0f * static_cast<float>(i), i == 3 ? 517.0f : 515.0f, 30}, cm.text(54 + i));
  if (g.button({415, 250, 125, 30}, cm.text(9))) back();
  g.setEnabled(true);
}

void installProfileWindows(ConnectMenu& cm) {
  // The closures hold a reference to the ConnectMenu that stores them. Copied into another
  // ConnectMenu, they would still act on this one.
  cm.ProfileWindow = [&cm](sf::gui::Gui& g, int id) { DrawProfileWindow(cm, g, id); };
  cm.CreditsWindow = [&cm](sf::gui::Gui& g, int id) { DrawCreditsWindow(cm, g, id); };
  cm.InformationWindow = [&cm](sf::gui::Gui& g, int id) { DrawInformationWindow(cm, g, id); };
}

}  // namespace sitefall

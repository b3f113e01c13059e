/*
 * Builds the practice match's controls on an existing menu canvas and ties them to one
 * PracticeMenu component. The component comes first, because the button callbacks capture it and
 * the widgets made afterwards are stored in its fields. Clicks go from the buttons into its
 * methods, which have the panel, value texts and map picture at hand to write to. Captions are
 * found by element name at the end, so they can join the layout's translated texts only once the
 * widgets exist.
 */
#include "content/frontend/practice_layout.h"

#include "platform/audio/audio.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

namespace {
constexpr sf::Color kPanel = sf::Color::bytes(20, 24, 30, 235);
constexpr sf::Color kAccent = sf::Color::bytes(232, 170, 40, 255);
}  // namespace

PracticeMenu& buildPracticeLayout(sf::Device& d, MainMenuLayout& L) {
  sf::GameObject& canvas = *L.canvas;
  sf::GameObject& o = d.createObject("PracticeMenu");
  auto& source = o.addComponent<sf::AudioSource>();
  source.setSpatial(false);
  PracticeMenu& pm = o.addComponent<PracticeMenu>();
  pm.source = &source;
  if (auto* audio = d.system<sf::AudioSystem>()) pm.ClickSong = audio->clip("click");
  // The menu manager and the texts may be absent from the layout; an empty Ref then takes their
  // place.
  pm.onlineButton = L.menuManager ? L.menuManager->OnlineBtn : sf::Ref<sf::GameObject>{};
  pm.mainButtons = L.plays;
  pm.reader = L.texts ? L.texts->reader : sf::Ref<xmlReader>{};

  // Between TRAINING and ONLINE.
  sf::canvas::Button& open = makeButton(d, canvas, "PracticeBtn", "PRACTICE", 400, 250, 200, 70, [&pm] { pm.Open(); });
  pm.button = &open.gameObject();

  // Children use the panel's own 600 x 430 space with y counted from the bottom: the title at 390
  // with height 40 ends at the top edge, 430.
  sf::canvas::Image& panelImage = makeImage(d, canvas, "PracticePanel", kPanel, 200, 30, 600, 430);
  sf::GameObject& p = panelImage.gameObject();
  pm.panel = &p;
  sf::canvas::Text& title = makeText(d, p, "PracticeTitle", "PRACTICE", 0, 390, 600, 40, 24);
  title.color = kAccent;
  // One row: caption, "<", value, ">".
  auto row = [&](const char* name, const char* caption, float y, void (PracticeMenu::*lower)(),
                 void (PracticeMenu::*raise)()) -> sf::canvas::Text& {
    // The name is part of each element's name: "Mode" gives PracticeModeCaption, PracticeModeE,
    // PracticeModeValue and PracticeModeA. The caption table below relies on this pattern.
    const std::string n = name;
    makeText(d, p, "Practice" + n + "Caption", caption, 30, y, 130, 32);
    // The method pointers are captured by value, because the parameters are gone when the button
    // is clicked.
    makeButton(d, p, "Practice" + n + "E", "<", 165, y, 40, 32, [&pm, lower] { (pm.*lower)(); });
    sf::canvas::Text& value = makeText(d, p, "Practice" + n + "Value", "", 210, y, 190, 32);
    makeButton(d, p, "Practice" + n + "A", ">", 405, y, 40, 32, [&pm, raise] { (pm.*raise)(); });
    return value;
  };
  pm.modeValue = &row("Mode", "MODE", 330, &PracticeMenu::ModeE, &PracticeMenu::ModeA);
  pm.mapValue = &row("Map", "MAP", 275, &PracticeMenu::MapE, &PracticeMenu::MapA);
  pm.botsValue = &row("Bots", "BOTS", 220, &PracticeMenu::BotsE, &PracticeMenu::BotsA);
  pm.skillValue = &row("Skill", "SKILL", 165, &PracticeMenu::SkillE, &PracticeMenu::SkillA);
  sf::canvas::Image& picture = makeImage(d, p, "PracticeMapPicture", sf::Color::white(), 455, 230, 128, 72);
  picture.raycastTarget = false;
  pm.mapPicture = &picture;
  sf::canvas::Text& note = makeText(d, p, "PracticeNote", "", 30, 95, 540, 50, 14);
  note.color = sf::Color::bytes(200, 200, 200, 255);
  makeButton(d, p, "PracticeStart", "START", 380, 30, 190, 50, [&pm] { pm.Start(); });
  makeButton(d, p, "PracticeBack", "BACK", 30, 30, 190, 45, [&pm] { pm.Close(); });
  p.setActive(false);

  // Under the windows' backdrop, the loading screen and the fades, like the rest of the menu.
  if (L.windowBackdrop) {
    // Read once, before either move. With the backdrop at 5, the panel takes 5 and the button then
    // takes 5 from it, which leaves button, panel, backdrop in that order.
    const int under = L.windowBackdrop->transform().siblingIndex();
    panelImage.gameObject().transform().setSiblingIndex(under);
    open.gameObject().transform().setSiblingIndex(under);
  }

  if (L.texts) {
    auto caption = [&](const std::string& name) -> sf::canvas::Text* {
      sf::GameObject* e = sf::canvas::findElement(canvas, name);
      return e ? e->getComponent<sf::canvas::Text>() : nullptr;
    };
    const std::pair<const char*, const char*> keyed[] = {
        {"PracticeBtnText", "ui_practice"},      {"PracticeTitle", "ui_practice"},
        {"PracticeModeCaption", "ui_mode"},      {"PracticeMapCaption", "ui_map"},
        {"PracticeBotsCaption", "ui_bots"},      {"PracticeSkillCaption", "ui_skill"},
        {"PracticeNote", "ui_practice_note"},    {"PracticeStartText", "ui_start"},
        {"PracticeBackText", "ui_back"},
    };
    for (const auto& [name, key] : keyed) L.texts->add(caption(name), key);
  }
  return pm;
}

}  // namespace sitefall::content

/*
 * Assembles the scene of one training level from a table row: the map, the start point, the props
 * and goal component for the level's task, the on-screen texts and buttons, and the match that
 * ties them together. buildTrainingLevel() does this in a single pass, and the level number picks
 * both the row and the text key, so rows and texts must stay in the same order. Button and text
 * callbacks are kept after it returns, which is why they capture plain values or objects that live
 * in the scene.
 */
#include "content/training/training_levels.h"

#include <array>
#include <functional>

#include "content/maps/map_loader.h"
#include "content/player/player_template.h"
#include "content/ui/canvas_layout.h"
#include "content/ui/game_skin.h"
#include "frontend/loader.h"
#include "frontend/localised_texts.h"
#include "frontend/training_goals.h"
#include "frontend/training_level.h"
#include "frontend/training_match.h"
#include "platform/canvas/canvas.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "shared/game_settings.h"
#include "shared/gui_styles.h"
#include "shared/key_bindings.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

namespace {

constexpr sf::Color kAccent = sf::Color::bytes(232, 170, 40, 255);

sf::canvas::Image& makeImage(sf::Device& d, sf::GameObject& parent, std::string name, sf::Color color, float x, float y,
                             float w, float h) {
  auto& img = placeElement(d, parent, std::move(name), x, y, w, h).addComponent<sf::canvas::Image>();
  img.color = color;
  return img;
}

sf::canvas::Text& makeText(sf::Device& d, sf::GameObject& parent, std::string name, std::string text, float x, float y,
                           float w, float h, int fontSize) {
  auto& t = placeElement(d, parent, std::move(name), x, y, w, h).addComponent<sf::canvas::Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = sf::Color::white();
  t.alignment = sf::canvas::TextAnchor::MiddleCenter;
  // Without this the caption, which covers the whole button, could take the pointer in place of
  // the button beneath it.
  t.raycastTarget = false;
  return t;
}

sf::canvas::Button& makeButton(sf::Device& d, sf::GameObject& parent, std::string name, std::string caption, float x,
                               float y, float w, float h, std::function<void()> onClick) {
  // The name is copied here, not moved, because the caption's object name is built from it below.
  sf::canvas::Image& img = makeImage(d, parent, name, sf::Color::bytes(58, 66, 80), x, y, w, h);
  auto& b = img.gameObject().addComponent<sf::canvas::Button>();
  b.targetGraphic = &img;
  b.addListener(std::move(onClick));
  makeText(d, img.gameObject(), name + "Text", std::move(caption), 0, 0, w, h, 16);
  return b;
}

sf::Material plainMaterial(sf::Color color) {
  sf::Material m;
  m.color = color;
  return m;
}

// What a level teaches: where the player starts, the match it plays, the keys its instruction
// names (indices into the key table) and its props and task.
enum class Task { Exit, Targets, Drill, Course, Grenade, Buy, Plant, Defuse, Duel, TeamFight };

// One row of the level table. The order of keys is the order of the placeholders: in the first
// level {0} shows key 6 and {1} shows key 8.
struct LevelSpec {
  Task task;
  sf::Vec3 spawn;
  // In degrees about the vertical axis.
  float yaw;
  int team;
  const char* mode;
  std::vector<int> keys;
};

// Foundry: team 1 starts west (x -23), team 2 east; the casting pit in the middle; site A in
// the south-west corner, site B in the north-east; the catwalk along the north wall, reached by
// the ladder at x 17 or the west stairs.
const std::array<LevelSpec, 10>& specs() {
  // The row index is the zero-based level, so inserting or moving a row also shifts which text it
  // gets. kTrainingLevelCount must not exceed the ten rows, since the level is clamped to that
  // constant and not to the array's size. The last two rows leave the spawn empty because their
  // tasks do not use it.
  static const std::array<LevelSpec, 10> s{{
      {Task::Exit, {-23, 0.05f, -8}, 90, 1, "TDM", {6, 8, 7, 9}},
      {Task::Targets, {-20, 0.05f, -5.5f}, 90, 1, "TDM", {0}},
      {Task::Drill, {-20, 0.05f, -5.5f}, 90, 1, "TDM", {5, 3, 4, 0}},
      {Task::Course, {17, 0.05f, 12}, 0, 1, "TDM", {12, 10}},
      {Task::Grenade, {-4, 0.05f, -19}, 90, 1, "TDM", {0}},
      {Task::Buy, {-23, 0.05f, -2}, 90, 1, "TDM", {13}},
      {Task::Plant, {19, 0.05f, 6}, 0, 2, "NORMAL", {14}},
      {Task::Defuse, {0, 0.05f, -14}, 0, 1, "NORMAL", {14}},
      {Task::Duel, {}, 0, 1, "TDM", {}},
      {Task::TeamFight, {}, 0, 1, "TDM", {}},
  }};
  return s;
}

sf::GameObject& block(sf::Device& d, const std::string& name, sf::Vec3 centre, sf::Vec3 size, sf::Color color) {
  sf::GameObject& o = d.createObject(name);
  o.transform().setPosition(centre);
  o.transform().setLocalScale(size);
  // The collider is a unit cube and relies on the object's scale for its real size, just as the
  // mesh does, so the two stay matched.
  o.addComponent<sf::BoxCollider>(sf::Vec3{1, 1, 1}).setStatic(true);
  o.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, plainMaterial(color));
  return o;
}

// A glowing column the player walks into: the level's exit.
void exitMarker(sf::Device& d, sf::Vec3 at) {
  sf::GameObject& exit = d.createObject("LevelExit");
  // The caller passes a point on the floor. Raising the 2 m high trigger by 1 m makes it reach
  // from that floor to 2 m above it.
  exit.transform().setPosition(at + sf::Vec3{0, 1, 0});
  exit.setLayer(sf::maps::kVolumeLayer);
  // A trigger, so the player can walk into it instead of being stopped.
  exit.addComponent<sf::BoxCollider>(sf::Vec3{1.6f, 2, 1.6f}).setTrigger(true);
  sf::Material glow;
  glow.color = sf::Color{0.2f, 1, 0.3f, 0.5f};
  glow.emission = sf::Color{0.1f, 0.6f, 0.15f, 1};
  glow.blend = sf::BlendMode::AlphaBlend;
  glow.unlit = true;
  // The visible column is a child without a collider, so its size can change without moving the
  // area that counts as the exit.
  sf::GameObject& column = d.createObject("LevelExitMarker", &exit.transform());
  column.transform().setLocalPosition({0, 0.5f, 0});
  column.transform().setLocalScale({1.6f, 3, 1.6f});
  column.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, glow);
  exit.addComponent<LevelGec>();
}

// A ring of marks on the floor (the grenade's target).
void ring(sf::Device& d, sf::Vec3 centre, float radius) {
  // Twelve steps of 30 degrees close the circle. With a radius of 3.5 the first mark lies 3.5 m
  // along z from the centre and the fourth 3.5 m along x. The marks have no colliders, so they do
  // not deflect what lands on them.
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * 30.0f * 0.0174533f;
    sf::GameObject& o = d.createObject("RingMark" + std::to_string(i + 1));
    o.transform().setPosition(centre + sf::Vec3{std::sin(a) * radius, 0.05f, std::cos(a) * radius});
    o.transform().setLocalScale({0.5f, 0.1f, 0.5f});
    sf::Material m = plainMaterial(sf::Color::bytes(220, 40, 30));
    m.unlit = true;
    o.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, m);
  }
}

// The instruction: the level's named text with the player's own keys put in for {0}, {1}...
std::string instruction(const xmlReader& x, int level, const std::vector<int>& keys, const GameSettings& gs) {
  std::string text = x.named(trainingInstructionKey(level));
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    const int k = keys[i];
    // An index outside the key table shows as "?" instead of reading past the end of playerKeys.
    const std::string key = k >= 0 && k < GameSettings::kKeyCount ? keybind::caption(gs.playerKeys[static_cast<size_t>(k)]) : "?";
    // Every occurrence is replaced. The search goes on behind the inserted caption, so a caption
    // that itself contains the mark cannot make the loop run forever.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + key.size()))
      text.replace(at, mark.size(), key);
  }
  return text;
}

}  // namespace

// Levels count from 0 and the texts from 1: level 0 reads "ui_train_1".
std::string trainingInstructionKey(int level) { return "ui_train_" + std::to_string(level + 1); }

void buildTrainingLevel(sf::Device& d, int level, const sf::maps::MapDocument* map) {
  // A level outside the table gets the nearest row, so a negative number builds the first task.
  const LevelSpec& spec = specs()[static_cast<size_t>(std::clamp(level, 0, kTrainingLevelCount - 1))];
  // The menu controller's object must not live on into a training level.
  d.createObject("DeziziDozudov").addComponent<DeziziDozudov>();
  addGuiStyles(d);

  // A missing map is logged and the rest of the scene is still built, so the menu button and texts
  // exist even then.
  if (map) {
    sf::maps::MapBuildOptions options;
    // Has to come before buildMap(), which receives the options it fills.
    addPlayerMapComponents(options);
    sf::maps::buildMap(d, *map, options);
  } else {
    d.log().error("training level " + std::to_string(level) + ": no map \"" + kTrainingMap + "\"");
  }

  sf::GameObject& spawn = d.createObject("TrainingSpawn");
  spawn.transform().setPosition(spec.spawn);
  spawn.transform().setEulerAngles({0, spec.yaw, 0});
  // In the two fights against bots the match gets a null spawn point below, and the TrainingSpawn
  // object goes unused.
  const bool ownSpawn = spec.task != Task::Duel && spec.task != Task::TeamFight;

  TrainingRoom room;
  room.map = kTrainingMap;
  room.mode = spec.mode;
  // The two bomb tasks use "NORMAL" and get 240; the others get 600. A new mode name in the table
  // would fall into the longer one.
  room.roundDuration = room.mode == "NORMAL" ? 240.0f : 600.0f;

  // Stays without a component in the Exit and Course tasks, where the exit marker is the goal.
  sf::GameObject& goalObject = d.createObject("TrainingGoal");
  const sf::Color wood = sf::Color::bytes(150, 110, 60), steel = sf::Color::bytes(95, 100, 108);
  switch (spec.task) {
    case Task::Exit:
      exitMarker(d, {-10, 0, -20});
      break;
    case Task::Targets:
    case Task::Drill: {
      auto& targets = goalObject.addComponent<TrainingTargets>();
      // Both tasks share one component, and the flag is set before any target is added.
      targets.drill = spec.task == Task::Drill;
      if (targets.drill) {
        targets.addTarget({-12, 1.4f, -5.5f}, 270);
      } else {
        // Three targets 2.5 m apart, 8 m in front of the start. The middle one is straight ahead
        // and stands where the drill has its only target.
        targets.addTarget({-12, 1.4f, -8}, 270);
        targets.addTarget({-12, 1.4f, -5.5f}, 270);
        targets.addTarget({-12, 1.4f, -3}, 270);
      }
      break;
    }
    case Task::Course:
      // A walled lane from the start to the catwalk ladder: a hurdle to jump, a beam to crouch under.
      block(d, "CourseWallW", {15.2f, 1.5f, 16.4f}, {0.4f, 3, 10}, steel);
      // The walls' inner faces are at x 15.4 and 18.6, leaving a lane 3.2 m wide. The hurdle and
      // the beam have exactly that width, so there is no way round them.
      block(d, "CourseWallE", {18.8f, 1.5f, 16.4f}, {0.4f, 3, 10}, steel);
      block(d, "CourseBack", {17, 1.5f, 11.2f}, {4, 3, 0.4f}, steel);
      // Its centre is at half its height, so it stands on the floor with its top at 0.9 m.
      block(d, "Hurdle", {17, 0.45f, 14.5f}, {3.2f, 0.9f, 0.5f}, wood);
      // The underside is at 2.2 - 0.6 = 1.6 m. Raising the beam or making it thinner would change
      // whether a standing player fits under it.
      block(d, "Beam", {17, 2.2f, 17.8f}, {3.2f, 1.2f, 1.2f}, wood);
      exitMarker(d, {11, 3.5f, 23.5f});
      break;
    case Task::Grenade: {
      auto& g = goalObject.addComponent<TrainingGrenade>();
      // On the same z as the start and 16 m further along x, so the player already faces it.
      g.centre = {12, 0, -19};  // where a grenade thrown at it from the crate comes down
      g.radius = 3.5f;
      // Drawn from the goal's own centre and radius, so the marks follow if either changes.
      ring(d, g.centre, g.radius);
      break;
    }
    case Task::Buy:
      goalObject.addComponent<TrainingPurchase>();
      break;
    case Task::Plant:
      goalObject.addComponent<TrainingBomb>();
      break;
    case Task::Defuse: {
      // The bomb lies planted in site A when the round starts; nobody guards it, so the lesson
      // is the walk and the defusal alone.
      auto& bomb = goalObject.addComponent<TrainingBomb>();
      // Planting and defusing share TrainingBomb; without this flag it stays in the form the Plant
      // task uses.
      bomb.defuse = true;
      bomb.plantAt = {-16.5f, 0.02f, -16.5f};
      bomb.plantYaw = 45;
      break;
    }
    case Task::Duel: {
      auto& o = goalObject.addComponent<TrainingOpponents>();
      o.team = 2;
      // Must agree with the bots added to the room for team 2, here one.
      o.count = 1;
      room.bots.push_back({2, 0, false, false});
      break;
    }
    case Task::TeamFight: {
      auto& o = goalObject.addComponent<TrainingOpponents>();
      o.team = 2;
      o.count = 2;
      // This one is on the player's own side, so it is left out of o.count: three bots join, two
      // of them opponents.
      room.bots.push_back({1, 0, false, false});
      room.bots.push_back({2, 0, false, false});
      room.bots.push_back({2, 0, false, false});
      break;
    }
  }

  // The instruction, the win panel, the level controller and the match.
  sf::GameObject& canvas = sf::canvas::CanvasSystem::of(d).createCanvas("TrainingCanvas");
  if (auto* c = canvas.getComponent<sf::canvas::Canvas>()) c->sortingOrder = 20;  // over the HUD
  sf::GameObject& textsObject = d.createObject("SceneTexts");
  // The object is switched on again after both components are attached, so neither is active
  // without the other.
  textsObject.setActive(false);
  textsObject.addComponent<xmlReader>();
  LocalisedTexts& texts = textsObject.addComponent<LocalisedTexts>();
  textsObject.setActive(true);

  sf::canvas::Image& panel = makeImage(d, canvas, "TrainingInstruction", sf::Color::bytes(16, 20, 26, 200), 170, 448, 660, 64);  // under the clock
  panel.raycastTarget = false;
  sf::canvas::Text& title = makeText(d, panel.gameObject(), "TrainingTitle", "", 12, 40, 636, 22, 14);
  title.color = kAccent;
  title.raycastTarget = false;
  texts.add(&title, "ui_train_title", [level] { return std::to_string(level + 1); });
  // The text fills 4 to 40 of the panel's 64 units and the title 40 to 62, so the two lines do not
  // overlap.
  sf::canvas::Text& line = makeText(d, panel.gameObject(), "TrainingText", "", 12, 4, 636, 36, 17);
  line.raycastTarget = false;
  // The keys are copied because the callback outlives this function. Settings are read when it
  // runs, so a refreshed text shows the bindings of that moment.
  texts.add(&line, [level, keys = spec.keys, &d](const xmlReader& x) { return instruction(x, level, keys, settings(d)); });

  sf::GameObject& managerObject = d.createObject("LevelManager");
  // Created before the buttons, whose callbacks hold a reference to it; it has to live as long as
  // they can be pressed.
  LevelManager& lm = managerObject.addComponent<LevelManager>();
  sf::canvas::Image& win = makeImage(d, canvas, "WinPanel", sf::Color::bytes(20, 24, 30, 230), 250, 100, 500, 300);
  sf::canvas::Text& winText =
      makeText(d, win.gameObject(), "WinText", "LEVEL " + std::to_string(level + 1) + " CLEARED", 0, 220, 500, 60, 28);
  winText.color = kAccent;
  texts.add(&winText, "ui_cleared", [level] { return std::to_string(level + 1); });
  // Finds the caption that makeButton() put under the button, so that the fixed English word can
  // be replaced by the localised one.
  auto captionOf = [](sf::canvas::Button& b) { return b.gameObject().getComponentInChildren<sf::canvas::Text>(); };
  // The last level has no next button: the campaign ends there ("EgitimLevel" stays 9).
  if (level < kTrainingLevelCount - 1)
    texts.add(captionOf(makeButton(d, win.gameObject(), "NextBtn", "NEXT", 30, 40, 135, 55, [&lm] { lm.NextButton(); })),
              "ui_next");
  // The buttons have fixed places, so on the last level Restart and Menu stay where they are and
  // the left slot is empty.
  texts.add(captionOf(makeButton(d, win.gameObject(), "RestartBtn", "RESTART", 182, 40, 135, 55, [&lm] { lm.Restart(); })),
            "ui_restart");
  texts.add(captionOf(makeButton(d, win.gameObject(), "MenuBtn", "MENU", 335, 40, 135, 55, [&lm] { lm.MenuBtn(); })),
            "ui_menu");
  lm.WinPanel = &win.gameObject();

  // Set up last, because it needs the finished room with its bots, the spawn and the level
  // manager.
  sf::GameObject& matchObject = d.createObject("TrainingMatch");
  auto& match = matchObject.addComponent<TrainingMatch>();
  match.room = room;
  match.team = spec.team;
  match.spawnPoint = ownSpawn ? &spawn.transform() : nullptr;
  match.levelManager = &lm;
}

}  // namespace sitefall::content

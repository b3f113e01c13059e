/*
 * Plays a text script as device input. Parsing turns each line into a command; then, before every
 * frame, the script first lets go of whatever is due and goes on from the current command.
 * Commands that wait or act on controls and keys end the call, while typing, looking and finished
 * waits let the next command run in the same frame. Presses leave an entry in a release list, so
 * letting go happens on a later call without the script waiting for it.
 */
#include "content/app/input_script.h"

#include <cstdlib>
#include <sstream>

#include "content/app/screen_probe.h"
#include "platform/render/render_system.h"

namespace sitefall::content {

namespace {

// The name must match exactly, upper and lower case included. The search starts at 1, so the key
// with value 0 cannot be named, and out is left alone when nothing matches.
bool keyByName(const std::string& name, sf::Key& out) {
  for (int k = 1; k < static_cast<int>(sf::Key::Count); ++k) {
    if (name == sf::keyName(static_cast<sf::Key>(k))) {
      out = static_cast<sf::Key>(k);
      return true;
    }
  }
  return false;
}

// Also strips a carriage return, so scripts with Windows line ends parse the same; a blank line
// comes back empty.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

sf::Vec2 toScreen(sf::Device& d, sf::Vec2 gui) { return {gui.x, static_cast<float>(d.screen().height()) - gui.y}; }

}  // namespace

// Commands are appended to out, and those read before an unknown one stay in it when this returns
// false.
bool InputScript::parse(const std::string& text, InputScript& out, std::string* error) {
  static constexpr const char* kVerbs[] = {"wait", "waitfor", "click", "clickname", "tap", "key", "hold",
                                           "release", "type", "look", "screenshot", "quit"};
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    // A '#' counts as a comment only at the start of a line; later in a line it belongs to the
    // argument.
    if (line.empty() || line[0] == '#') continue;
    Command c;
    c.line = lineNo;
    // Only the first space splits the line, so captions may hold spaces: "click Create Room" has
    // the argument "Create Room".
    const size_t space = line.find(' ');
    c.verb = line.substr(0, space);
    c.arg = space == std::string::npos ? std::string() : trim(line.substr(space + 1));
    bool known = false;
    for (const char* v : kVerbs) known = known || c.verb == v;
    if (!known) {
      if (error) *error = "line " + std::to_string(lineNo) + ": unknown command \"" + c.verb + "\"";
      return false;
    }
    // Text that is not a number gives 0, and such a wait passes at once.
    if (c.verb == "wait") c.number = std::strtod(c.arg.c_str(), nullptr);
    out.commands_.push_back(std::move(c));
  }
  return true;
}

bool InputScript::beforeFrame(sf::Device& d, double dt) {
  for (auto it = releases_.begin(); it != releases_.end();) {
    // The count drops once a call, before new commands run: "key F 3" is released on the third
    // call after the press, so three frames see it down.
    if (--it->frames > 0) {
      ++it;
      continue;
    }
    // Touch is tested first because a touch entry has 0 in its key field, which would otherwise be
    // taken for a key.
    if (it->touch) d.input().queueTouch(0, sf::TouchPhase::Ended, it->at);
    else if (it->key < 0) d.input().queueMouseButton(0, false, it->at);
    else d.input().queueKey(static_cast<sf::Key>(it->key), false);
    it = releases_.erase(it);
  }
  while (next_ < commands_.size()) {
    const Command& c = commands_[next_];
    const std::string where = "script line " + std::to_string(c.line) + ": ";
    if (c.verb == "wait") {
      // Time is added until the sum reaches the number: a wait of 0.05 at 0.02 a frame holds three
      // frames and goes on at the fourth call. The sum is then cleared for the next wait.
      if (waited_ < c.number) {
        waited_ += dt;
        return true;
      }
      waited_ = 0;
    } else if (c.verb == "waitfor") {
      if (!findCaption(d, c.arg) && waited_ < 20.0) {
        waited_ += dt;
        return true;
      }
      if (waited_ >= 20.0) d.log().warning(where + "\"" + c.arg + "\" never appeared");
      waited_ = 0;
    } else if (c.verb == "click" || c.verb == "clickname" || c.verb == "tap") {
      auto control = c.verb == "clickname" ? findNamed(d, c.arg) : findCaption(d, c.arg);
      if (!control) {
        d.log().warning(where + "nothing visible called \"" + c.arg + "\"");
      } else {
        const sf::Vec2 p = toScreen(d, control->rect.center());
        if (c.verb == "tap") {
          d.input().queueTouch(0, sf::TouchPhase::Began, p);
          releases_.push_back({1, 0, p, true});
        } else {
          d.input().queueMouseMove(p);
          d.input().queueMouseButton(0, true, p);
          releases_.push_back({1, -1, p});
        }
      }
      // A control that was not found uses up its frame too.
      ++next_;
      return true;  // one action a frame, as a hand would
    } else if (c.verb == "key" || c.verb == "hold" || c.verb == "release") {
      std::istringstream args(c.arg);
      std::string name;
      int frames = 1;
      args >> name >> frames;
      sf::Key k{};
      if (!keyByName(name, k)) {
        d.log().warning(where + "no key called \"" + name + "\"");
      } else if (c.verb == "release") {
        d.input().queueKey(k, false);
      } else {
        d.input().queueKey(k, true);
        // "hold" leaves no entry here, so its key stays down until a "release" line. A count left
        // out or below 1 means one frame.
        if (c.verb == "key") releases_.push_back({frames < 1 ? 1 : frames, static_cast<int>(k), {}});
      }
      ++next_;
      return true;
    } else if (c.verb == "type") {
      d.input().queueText(c.arg);
    } else if (c.verb == "look") {
      std::istringstream args(c.arg);
      float dx = 0, dy = 0;
      args >> dx >> dy;
      const sf::Vec2 p = d.input().mousePosition();
      d.input().queueMouseMove({p.x + dx, p.y + dy}, {dx, dy});
    } else if (c.verb == "screenshot") {
      if (auto* render = d.system<sf::RenderSystem>()) render->requestScreenshot(c.arg);
      ++next_;
      return true;  // saved at the end of this frame
    } else if (c.verb == "quit") {
      // The command is not stepped past, so further calls return false as well.
      return false;
    }
    ++next_;
  }
  // After the last command this keeps returning true: the end of a script does not close the game.
  return true;
}

}  // namespace sitefall::content

#pragma once
// A player's input read from a script, fed to a device frame by frame: how the executable is
// played unattended (`sitefall --script FILE`), e.g. to take screenshots of screens that only
// clicks reach. One command a line; '#' starts a comment:
//
//   wait SECONDS             do nothing for that much game time
//   waitfor CAPTION          until a control with that caption is visible (gives up after 20 s)
//   click CAPTION            a mouse click on the front-most visible control with that caption
//   clickname NAME           the same, by control name
//   tap CAPTION              a finger on it for one frame
//   key NAME [FRAMES]        a key (sf::keyName: "F", "Alpha1", "Escape", "Mouse0"...) held so long
//   hold NAME / release NAME a key down / up
//   type TEXT                text typed into what has the focus
//   look DX DY               the mouse moves by that many pixels
//   screenshot FILE          the frame is saved as a PNG
//   quit                     the game closes
//
// A command that cannot be carried out (no such caption) logs a warning and the script goes on.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/device.h"

namespace sitefall::content {

class InputScript {
 public:
  // Parses the text; false with a message naming the line for an unknown command.
  static bool parse(const std::string& text, InputScript& out, std::string* error);

  // Call before each device frame. Returns false once the script asks to quit.
  bool beforeFrame(sf::Device& d, double dt);
  bool finished() const { return next_ >= commands_.size(); }

 private:
  struct Command {
    std::string verb, arg;
    double number = 0;
    int line = 0;
  };
  std::vector<Command> commands_;
  size_t next_ = 0;
  double waited_ = 0;
  struct Release {
    int frames;
    int key;  // sf::Key, or -1: the left mouse button
    sf::Vec2 at;
    bool touch = false;
  };
  std::vector<Release> releases_;
};

}  // namespace sitefall::content

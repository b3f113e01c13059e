#pragma once
// Small picture painters for UI art made in code: rounded, graded panels (nine-slice
// friendly), a close icon and a round plate. Pixels are straight RGBA, antialiased.

#include <memory>
#include <string>

#include "platform/core/assets.h"

namespace sf::gui {

struct PanelSpec {
  int width = 24, height = 24;
  struct { float left = 0, top = 0, right = 0, bottom = 0; } inset;  // transparent margin around the panel
  float radius = 4;
  Color32 fillTop{40, 50, 66, 255}, fillBottom{28, 35, 47, 255};
  Color32 border{0, 0, 0, 0};
  float borderWidth = 0;
  Color32 highlight{0, 0, 0, 0};  // a line just inside the top edge
  Color32 accent{0, 0, 0, 0};     // a band along the top inside the border
  float accentHeight = 0;
  bool checkMark = false;         // a tick in the middle (toggles)
};

std::shared_ptr<Picture> paintPanel(std::string name, const PanelSpec& spec);
// A round plate with a cross, for close buttons; `hover` paints the lit variant.
std::shared_ptr<Picture> paintCloseIcon(std::string name, int size, bool hover);
// A filled disc with a soft rim (touch plates, knobs).
std::shared_ptr<Picture> paintDisc(std::string name, int size, Color32 fill, Color32 rim, float rimWidth);

}  // namespace sf::gui

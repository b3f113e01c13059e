#pragma once
// The player's touch layout (shared/touch_layout.h) put onto a built match HUD: each touch
// control's plates and touch square moved and resized, their opacity set, and the second fire
// button made when the layout asks for it.

namespace sitefall {
class RoomUI;
}

namespace sitefall::hud {

void applyTouchLayout(RoomUI& ui);

}  // namespace sitefall::hud

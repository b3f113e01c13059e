#pragma once
// A software rasteriser for UI draw lists: triangles with bilinear texturing, vertex
// colours, scissor rectangles and source-over blending, into a picture. Slow and exact
// enough for tests and snapshots; the renderer draws the same lists on the GPU.

#include <memory>

#include "platform/core/assets.h"
#include "platform/draw/draw_list.h"

namespace sf::gui {

// Draws the list over the picture's current pixels (pixel (0, 0) is the top-left).
void rasterize(const draw::DrawList& list, Picture& target);
// A new picture of the list's size filled with `background`, with the list drawn over it.
std::shared_ptr<Picture> rasterize(const draw::DrawList& list, Color32 background);

}  // namespace sf::gui

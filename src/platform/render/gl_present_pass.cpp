// The composite into the window, scaled without distortion (black bars on the sides that
// differ), and read back for screenshots.

#include <algorithm>
#include <cmath>

#include "platform/render/gl_passes.h"

namespace sf::gl {

void PresentPass::present() {
  Functions& gl = c_.gl;
  const RenderTarget& composite = c_.composite;
  const IntSize d = surface_.drawableSize ? surface_.drawableSize() : IntSize{composite.width, composite.height};
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.Viewport(0, 0, std::max(1, d.width), std::max(1, d.height));
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  const Letterbox lb = fitLetterbox({composite.width, composite.height}, d);
  const int x0 = static_cast<int>(std::lround(lb.x));
  const int x1 = static_cast<int>(std::lround(lb.x + lb.width));
  const int yTop = static_cast<int>(std::lround(lb.y));
  const int yBottom = static_cast<int>(std::lround(lb.y + lb.height));
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, composite.fbo);
  // Same size: a plain copy, which a software renderer does much faster than a filtered blit.
  const bool sameSize = x1 - x0 == composite.width && yBottom - yTop == composite.height;
  gl.BlitFramebuffer(0, 0, composite.width, composite.height, x0, d.height - yBottom, x1, d.height - yTop,
                     GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (surface_.swap) surface_.swap();
}

bool PresentPass::capture(Picture& out) {
  Functions& gl = c_.gl;
  const RenderTarget& composite = c_.composite;
  if (!composite.fbo) return false;
  const int w = composite.width, h = composite.height;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, composite.fbo);
  gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.name = "frame";
  out.width = w;
  out.height = h;
  out.rgba.resize(rows.size());
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y)  // GL rows go bottom-up, pictures top-down
    std::copy_n(rows.data() + static_cast<std::size_t>(h - 1 - y) * stride, stride,
                out.rgba.data() + static_cast<std::size_t>(y) * stride);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  ++out.revision;
  return true;
}

}  // namespace sf::gl

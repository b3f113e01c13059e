// The screen-space draw lists (canvas, immediate-mode GUI) over the composite, scaled from their
// logical size to its pixels; straight alpha, a scissor per command, font atlases re-uploaded
// when their revision changes.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/render/gl_passes.h"

namespace sf::gl {

// Two position, two uv and four colour floats, the same split as the attributes set up in init.
static_assert(sizeof(draw::Vertex) == 8 * sizeof(float), "draw list vertices are read as 8 packed floats");

bool OverlayPass::makeProgram(Program& p, bool textured, std::string* error) {
  p.program = c_.compile(Shader::Overlay, error, textured ? "#define TEXTURED 1\n" : "#define TEXTURED 0\n");
  if (!p.program) return false;
  p.uTex = c_.loc(p.program, "uTex");
  p.uScreen = c_.loc(p.program, "uScreen");
  return true;
}

// Needs a current context with its functions loaded; both programs must build before the vertex
// objects are made.
bool OverlayPass::init(std::string* error) {
  if (!makeProgram(textured_, true, error) || !makeProgram(plain_, false, error)) return false;
  Functions& gl = c_.gl;
  gl.GenVertexArrays(1, &vao_);
  gl.BindVertexArray(vao_);
  gl.GenBuffers(1, &vbo_);
  // The buffer must be bound before the pointers are set: each glVertexAttribPointer call records
  // the current one in the vertex array.
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(draw::Vertex);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, pos)));
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, uv)));
  gl.EnableVertexAttribArray(2);
  gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(draw::Vertex, color)));
  gl.BindVertexArray(0);
  return true;
}

void OverlayPass::release() {
  if (plain_.program) c_.gl.DeleteProgram(plain_.program);
  plain_ = {};
  // The textured program is handed over together with the vertex array and buffer, so only the
  // plain one is deleted by hand.
  c_.releaseDrawObjects(vao_, vbo_, textured_.program);
  textured_ = {};
}

void OverlayPass::use(const Program& p, float lw, float lh) {
  Functions& gl = c_.gl;
  gl.UseProgram(p.program);
  gl.Uniform2f(p.uScreen, lw, lh);
  // The location is -1 when the linked program has no active uTex.
  if (p.uTex >= 0) gl.Uniform1i(p.uTex, 0);
}

void OverlayPass::draw(const OverlayFrame& o) {
  Functions& gl = c_.gl;
  const RenderTarget& composite = c_.composite;
  gl.BindFramebuffer(GL_FRAMEBUFFER, composite.fbo);
  gl.Viewport(0, 0, composite.width, composite.height);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  c_.setBlend(BlendMode::AlphaBlend);
  gl.Enable(GL_SCISSOR_TEST);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindVertexArray(vao_);
  // The vertex array does not restore this binding, and the upload below goes through it.
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  for (const draw::DrawList* list : o.lists) {
    if (!list || list->vertices.empty()) continue;
    // A list without a logical size is taken at composite pixels, scale 1; one 960 wide on a 1920
    // composite gets sx = 2.
    const float lw = static_cast<float>(list->width > 0 ? list->width : composite.width);
    const float lh = static_cast<float>(list->height > 0 ? list->height : composite.height);
    const float sx = static_cast<float>(composite.width) / lw, sy = static_cast<float>(composite.height) / lh;
    // Reset per list, since uScreen holds the list's own size and must be set again.
    const Program* current = nullptr;
    c_.streamBuffer(GL_ARRAY_BUFFER, capacity_, list->vertices.data(), list->vertices.size() * sizeof(draw::Vertex));
    const std::size_t total = list->vertices.size();
    for (const draw::Command& c : list->commands) {
      // A range running past the vertices is dropped whole: first 3, count 6 of 6 vertices is
      // skipped.
      if (c.vertexCount == 0 || c.firstVertex >= total || c.firstVertex + c.vertexCount > total) continue;
      // The clip is cut to the list's area in logical units, then scaled to pixels.
      const float x0 = std::max(0.0f, c.clip.x) * sx, x1 = std::min(lw, c.clip.xMax()) * sx;
      const float y0 = std::max(0.0f, c.clip.y) * sy, y1 = std::min(lh, c.clip.yMax()) * sy;
      if (x1 <= x0 || y1 <= y0) continue;
      // Rounds outwards to keep partly covered pixels: 10.4 to 20.2 gives ix = 10, iw = 11.
      const int ix = static_cast<int>(std::floor(x0)), iw = static_cast<int>(std::ceil(x1)) - ix;
      const int top = static_cast<int>(std::floor(y0)), ih = static_cast<int>(std::ceil(y1)) - top;
      // GL counts scissor rows from the bottom: height 1080, top 100 and ih 50 give y = 930.
      gl.Scissor(ix, composite.height - (top + ih), iw, ih);
      const Program& p = c.texture ? textured_ : plain_;
      if (current != &p) {
        use(p, lw, lh);
        current = &p;
      }
      if (c.texture) gl.BindTexture(GL_TEXTURE_2D, c_.pictureTexture(c.texture, false));
      gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(c.firstVertex), static_cast<GLsizei>(c.vertexCount));
      ++c_.drawCalls;
    }
  }
  // Left on, the last scissor would also cut later clears and blits.
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_BLEND);
  gl.BindVertexArray(0);
}

}  // namespace sf::gl

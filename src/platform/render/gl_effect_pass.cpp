// Sprites and billboard particles: camera-facing quads gathered on the CPU, one draw per sprite
// or particle system (alpha-blended systems sorted back to front within themselves).

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/render/gl_passes.h"

namespace sf::gl {

// On a compile failure it stops before making buffers, so their names stay as they were and error
// holds the reason.
bool EffectPass::init(std::string* error) {
  program_ = c_.compile(Shader::Effect, error);
  if (!program_) return false;
  const GLuint e = program_;
  uViewProj_ = c_.loc(e, "uViewProj");
  uTex_ = c_.loc(e, "uTex");
  uCamPos_ = c_.loc(e, "uCamPos");
  uFogColor_ = c_.loc(e, "uFogColor");
  uFog_ = c_.loc(e, "uFog");
  uFogMode_ = c_.loc(e, "uFogMode");
  uAdditive_ = c_.loc(e, "uAdditive");

  Functions& gl = c_.gl;
  gl.GenVertexArrays(1, &vao_);
  gl.BindVertexArray(vao_);
  gl.GenBuffers(1, &vbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl.EnableVertexAttribArray(0);
  // The three attributes read position, texture coordinate and colour from Vertex; pushQuad fills
  // its members in that same order.
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  gl.EnableVertexAttribArray(2);
  gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
  gl.BindVertexArray(0);
  return true;
}

void EffectPass::release() { c_.releaseDrawObjects(vao_, vbo_, program_); }

// right and up run from the centre to the edges, so they are half extents. The quad becomes two
// triangles of three vertices each, with texture row 0 at the top.
void EffectPass::pushQuad(Vec3 c, Vec3 right, Vec3 up, Color col) {
  const Vec3 tl = c - right + up, tr = c + right + up, br = c + right - up, bl = c - right - up;
  auto v = [&](Vec3 p, float u, float t) { scratch_.push_back({p.x, p.y, p.z, u, t, col.r, col.g, col.b, col.a}); };
  v(tl, 0, 0);
  v(tr, 1, 0);
  v(br, 1, 1);
  v(tl, 0, 0);
  v(br, 1, 1);
  v(bl, 0, 1);
}

// Draws all the quads gathered so far in a single call. With none gathered it returns without
// touching GL state.
void EffectPass::flush(const CameraState& cs, GLuint texture, BlendMode blend, bool fogged) {
  if (scratch_.empty()) return;
  Functions& gl = c_.gl;
  gl.UseProgram(program_);
  gl.UniformMatrix4fv(uViewProj_, 1, GL_FALSE, cs.viewProj.data());
  gl.Uniform3f(uCamPos_, cs.cam->position.x, cs.cam->position.y, cs.cam->position.z);
  gl.Uniform1i(uTex_, 0);
  const SceneLook& look = cs.frame->look;
  const bool fog = look.fog && fogged;
  // The fog switch travels in the colour's fourth component; it is 1 only if both the frame and
  // this draw want fog.
  gl.Uniform4f(uFogColor_, look.fogColor.r, look.fogColor.g, look.fogColor.b, fog ? 1.0f : 0.0f);
  gl.Uniform3f(uFog_, look.fogStart, look.fogEnd, look.fogDensity);
  gl.Uniform1i(uFogMode_, look.fogMode == FogMode::Linear ? 0 : 1);
  gl.Uniform1i(uAdditive_, blend == BlendMode::Additive ? 1 : 0);
  // An opaque request is drawn with alpha blending, so blending is on for each effect draw.
  c_.setBlend(blend == BlendMode::Opaque ? BlendMode::AlphaBlend : blend);
  // Quads may face either way, depending on their axes, so both sides must draw. Culling stays off
  // afterwards.
  gl.Disable(GL_CULL_FACE);
  // The sampler reads unit 0, so that must be the active unit here.
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  c_.streamBuffer(GL_ARRAY_BUFFER, capacity_, scratch_.data(), scratch_.size() * sizeof(Vertex));
  gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(scratch_.size()));
  ++c_.drawCalls;
  // Without this the next sprite or system would draw these quads again.
  scratch_.clear();
}

void EffectPass::drawSprite(const CameraState& cs, const SpriteDraw& s) {
  pushQuad(s.position, s.right, s.up, s.color);
  // A sprite without a picture gets the soft dot texture.
  flush(cs, s.picture ? c_.pictureTexture(s.picture, true) : c_.lookTexture(ParticleLook::SoftDot), s.blend, s.fogged);
}

void EffectPass::drawParticles(const CameraState& cs, const ParticleBatch& b) {
  const Vec3 eye = cs.cam->position;
  order_.clear();
  // Sorting pointers avoids moving whole particles; they point into the batch and are good only
  // for this call.
  for (const Particle& p : b.particles) order_.push_back(&p);
  // Blending over depends on order, so the farthest go first. Additive sums don't, so those keep
  // the batch's order. Squared distances sort the same as real ones.
  if (b.material.blend == BlendMode::AlphaBlend) {
    std::sort(order_.begin(), order_.end(), [&](const Particle* a, const Particle* c) {
      return (a->position - eye).sqrMagnitude() > (c->position - eye).sqrMagnitude();
    });
  }
  for (const Particle* p : order_) {
    const float h = p->size * 0.5f;
    // The limit is on squared speed, so particles at 0.001 or slower have no usable direction and
    // are drawn as plain billboards.
    if (b.renderMode == ParticleRenderMode::StretchedBillboard && p->velocity.sqrMagnitude() > 1e-6f) {
      const Vec3 along = p->velocity.normalized();
      const Vec3 toEye = (eye - p->position).normalized();
      Vec3 side = Vec3::cross(along, toEye).normalized();
      // A particle flying straight at or away from the eye has no sideways direction from the
      // cross product, so the camera's right axis stands in.
      if (side.sqrMagnitude() < 1e-6f) side = cs.camRight;
      // Half the length: size 0.2, speed 5 and stretch 0.1 give 0.1 + 0.5 = 0.6, a streak 1.2 long
      // and 0.2 wide.
      const float len = h + p->velocity.magnitude() * b.stretch;
      pushQuad(p->position, side * h, along * len, p->color);
    } else {
      const float a = p->rotation * mathf::kDeg2Rad;
      const float c = std::cos(a), s = std::sin(a);
      // Turns the camera axes by the rotation, given in degrees: at 90, right becomes camUp and up
      // becomes minus camRight.
      const Vec3 r = (cs.camRight * c + cs.camUp * s) * h;
      const Vec3 u = (cs.camUp * c - cs.camRight * s) * h;
      pushQuad(p->position, r, u, p->color);
    }
  }
  flush(cs, c_.lookTexture(b.look), b.material.blend, true);
}

}  // namespace sf::gl

// Everything that blends, back to front by distance from the camera: transparent meshes (through
// the mesh pass), sprites and billboard particle systems (through the effect pass). Depth is
// tested, not written.

#include <algorithm>

#include "platform/render/gl_passes.h"

namespace sf::gl {

void TransparentPass::draw(const CameraState& cs, MeshPass& meshes, EffectPass& effects) {
  const CameraView& cam = *cs.cam;
  const Vec3 eye = cam.position;
  order_.clear();
  for (std::size_t k = 0; k < meshes.transparentCount(); ++k) order_.push_back({meshes.transparentDistance(k), 0, k});
  for (std::size_t k = 0; k < cam.sprites.size(); ++k)
    order_.push_back({(cam.sprites[k].position - eye).sqrMagnitude(), 1, k});
  for (std::size_t k = 0; k < cam.particles.size(); ++k) {
    const ParticleBatch& b = cam.particles[k];
    if (b.renderMode == ParticleRenderMode::Mesh || b.particles.empty()) continue;
    Vec3 c{};
    for (const Particle& p : b.particles) c += p.position;
    c /= static_cast<float>(b.particles.size());
    order_.push_back({(c - eye).sqrMagnitude(), 2, k});
  }
  std::stable_sort(order_.begin(), order_.end(), [](const Item& a, const Item& b) { return a.dist > b.dist; });
  Functions& gl = c_.gl;
  gl.DepthMask(GL_FALSE);
  bool inMeshPass = true;
  for (const Item& it : order_) {
    if (it.kind == 0) {
      meshes.drawTransparent(it.index, !inMeshPass);
      inMeshPass = true;
      continue;
    }
    inMeshPass = false;
    if (it.kind == 1) effects.drawSprite(cs, cam.sprites[it.index]);
    else effects.drawParticles(cs, cam.particles[it.index]);
  }
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_BLEND);
}

}  // namespace sf::gl

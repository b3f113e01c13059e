#pragma once
// The planted bomb for players who join late. Every device present at the plant creates its
// own copy when the plant is granted, which a joiner never sees; so a device whose match
// starts asks the master ("C4StateAsk", to the others), and the master, while its bomb is
// planted, answers with its position and the seconds since the plant ("C4StateTell": Vec3,
// float; acted on only from the master, and only by a device still waiting for it), whereupon
// the joiner creates its copy there with the countdown already run down. From then on the copy
// shares identity 166 and follows "Explode" and "Difuse2" like the others. Lives on the
// match-controller object, on its network identity.
//
// (Not room properties: any room-property change hands the room's "C4Who" back to the shared
// state, which would give the planted bomb a carrier again.)

#include "platform/core/component.h"

namespace sitefall {

namespace bomb {
inline constexpr const char* kStateAsk = "C4StateAsk";
inline constexpr const char* kStateTell = "C4StateTell";
}  // namespace bomb

class PlantedBombState : public sf::Behaviour {
 public:
  // The joiner asked and has not been answered (or found a bomb of its own) yet.
  bool waiting() const { return waiting_; }

 protected:
  void onAwake() override;
  void onUpdate() override;

 private:
  void answer();
  void told(sf::Vec3 at, float elapsed);
  bool asked_ = false;
  bool waiting_ = false;
  float waitedFor_ = 0;
};

}  // namespace sitefall

#pragma once
// The scene registry (build index and name) and template registry of one device.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace sf {

class Device;
class GameObject;

struct SceneInfo {
  int buildIndex = -1;
  std::string name;
  // Creates the scene's objects; runs when the scene becomes active.
  std::function<void(Device&)> build;
  // Frames an asynchronous load of this scene spreads its progress over.
  int loadFrames = 4;
};

// Progress of an asynchronous level load: 0..0.9 while loading, 1 once the scene is active.
class AsyncLoad {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // The scene does not exist; the load ended at once without changing anything.
  bool failed() const { return failed_; }
  int buildIndex() const { return buildIndex_; }
  // When false the load stops at 0.9 and waits.
  bool allowSceneActivation = true;

 private:
  friend class Device;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  int buildIndex_ = -1;
  int framesDone_ = 0;
  int framesNeeded_ = 1;
};

struct TemplateInfo {
  std::string name;
  // Fills the freshly created root object (already placed) with components and children.
  std::function<void(GameObject& root)> build;
  bool active = true;
};

}  // namespace sf

#pragma once
// One simulated device: its objects and behaviours, the frame loop, time, random numbers,
// log, input, screen, quality, scenes, templates, assets, and the systems (physics, GUI,
// renderer, audio, network...) plugged into it. Nothing here is shared between devices.
//
// One frame, in order: input; network messages; the fixed steps that fit the elapsed time
// (fixed-step callbacks, then each system's fixed step: physics and triggers); start-then-update
// of every enabled behaviour; scheduled operations and timed sequences that are due; animation;
// the late update; render; the GUI passes; what waits for the end of the frame; then destructions
// and level loads.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/core/task.h"
#include "platform/core/time.h"

namespace sf {

namespace detail {
struct CoroutineEntry;
struct Scheduled;

// The live components of one type (derived types included), kept as they are added, change
// activation and are destroyed, so lookups by type cost what is in the scene, not what exists.
struct TypeRegistry {
  struct Entry {
    int object;              // the owner's instance id: objects in creation order
    std::uint64_t attached;  // then components in the order they were added
    Component* component;
    bool operator<(const Entry& o) const { return object != o.object ? object < o.object : attached < o.attached; }
  };
  bool (*matches)(Component&) = nullptr;
  std::vector<Component*> items;  // every live one, in the order they were attached
  std::vector<Entry> active;      // those on objects active in the hierarchy, in object order
  // The attach order of the earliest item destroyed since the last release (none: the most).
  std::uint64_t firstDestroyed = UINT64_MAX;
  void addActive(Component& c);
  void removeActive(Component& c);
};
}  // namespace detail

// A subsystem plugged into a device, called at its phases of the frame.
class DeviceSystem {
 public:
  virtual ~DeviceSystem() = default;
  virtual void onInput() {}
  virtual void onNetwork() {}
  virtual void onFixedStep(float /*dt*/) {}
  // After the timed sequences, before the late update (animation poses go here).
  virtual void onAnimate() {}
  virtual void onRender() {}
  virtual void onGuiPasses() {}
  virtual void onEndOfFrame() {}
  // Before the objects of the old scene are destroyed by a level load.
  virtual void onSceneUnloading() {}
  virtual void onSceneLoaded(int /*buildIndex*/) {}
  // Lower runs first within a phase.
  virtual int order() const { return 0; }
};

struct DeviceConfig {
  std::string name = "device";
  std::uint64_t seed = 1;
  // Where stored preferences and other per-user files go (empty: a default under the user's data directory).
  std::filesystem::path dataDir;
  std::filesystem::path assetRoot;
  int screenWidth = 1000, screenHeight = 562;
  // Overrides the real interface check when set.
  std::optional<Reachability> reachabilityOverride;
  // Seconds of one fixed step (physics, triggers, fixed updates). The game's is 0.02; a
  // simulation nobody watches may take longer ones. Values outside 0.005..0.25 give 0.02.
  double fixedStep = 0.02;
};

class Device {
 public:
  explicit Device(DeviceConfig config = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const DeviceConfig& config() const { return config_; }
  // True while the device is being torn down: objects go without their usual notifications.
  bool shuttingDown() const { return shuttingDown_; }
  const std::string& name() const { return config_.name; }

  // Runs one frame of dt seconds (unscaled).
  void frame(double dt);
  // A device nobody watches (a simulated bot's) may leave frames undrawn: such a frame skips
  // the render and GUI phases, and what was drawn last (the GUI's passes, the canvas layout)
  // stays as it was until a frame draws again. Every other phase runs as always. On by default.
  void setDrawing(bool on) { drawing_ = on; }
  bool drawing() const { return drawing_; }

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Log& log() { return log_; }
  Input& input() { return input_; }
  Screen& screen() { return screen_; }
  Quality& quality() { return quality_; }
  Assets& assets() { return assets_; }
  Reachability internetReachability() const;

  // Systems.
  template <class T, class... Args>
  T& addSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *s;
    addSystemPtr(detail::typeKey<T>(), std::move(s));
    return ref;
  }
  template <class T>
  T* system() const {
    const void* key = detail::typeKey<T>();
    const auto it = std::lower_bound(systemsByType_.begin(), systemsByType_.end(), key,
                                     [](const auto& e, const void* k) { return e.first < k; });
    return it == systemsByType_.end() || it->first != key ? nullptr : static_cast<T*>(it->second);
  }

  // Objects.
  GameObject& createObject(std::string name, Transform* parent = nullptr);
  // Destroys at the end of the frame, or once `delay` seconds of game time have passed.
  void destroy(GameObject* object, float delay = 0.0f);
  void destroy(Component* component, float delay = 0.0f);
  void dontDestroyOnLoad(GameObject& object);
  // An active object by name, or by path from a root ("A/B/C"); pending destructions are skipped.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findObjectsWithTag(std::string_view tag) const;
  // Components of type T (enabled or not) on active objects not pending destruction, in the
  // objects' creation order, then the order they were added.
  template <class T>
  T* findObjectOfType() const {
    for (const auto& e : registryFor<T>().active)
      if (inScene(*e.component)) return detail::componentAs<T>(e.component);
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType() const {
    std::vector<T*> out;
    const auto& active = registryFor<T>().active;
    out.reserve(active.size());
    for (const auto& e : active)
      if (inScene(*e.component)) out.push_back(detail::componentAs<T>(e.component));
    return out;
  }
  // Every live enabled behaviour of type T on an active object, in creation order, as
  // forEachActiveBehaviour visits them; behaviours added meanwhile wait for the next call.
  template <class T, class F>
  void forEachActiveBehaviourOfType(F&& fn) {
    std::vector<Ref<Behaviour>> snapshot;
    for (Component* c : registryFor<T>().items)
      if (c->isBehaviour_ && !c->destroyed_) snapshot.emplace_back(static_cast<Behaviour*>(c));
    for (const auto& r : snapshot)
      if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) fn(*detail::componentAs<T>(b));
  }
  std::vector<GameObject*> rootObjects() const;
  std::size_t objectCount() const { return objects_.size(); }
  // Grows with every change of a transform's pose or parent on this device.
  std::uint64_t transformChanges() const { return transformChanges_; }
  // Grows with every change of a transform's parent or pose group on this device.
  std::uint64_t hierarchyChanges() const { return hierarchyChanges_; }
  // Every live enabled behaviour on an active object, in creation order.
  void forEachActiveBehaviour(const std::function<void(Behaviour&)>& fn);
  // The started, live, enabled behaviours on active objects that draw with onGui (as far as
  // the device knows: one whose default onGui ran is left out from then on), in creation order.
  std::vector<Behaviour*> guiBehaviours() const;

  // Templates.
  void registerTemplate(TemplateInfo info);
  bool hasTemplate(std::string_view name) const;
  // Creates "<name>(Clone)" at the pose; nullptr (and a logged error) for an unknown name.
  GameObject* instantiate(std::string_view templateName, Vec3 position = {}, Quat rotation = {},
                          Transform* parent = nullptr);

  // Scenes.
  void registerScene(SceneInfo info);
  // Takes effect at the end of the frame. Unknown scenes log an error and change nothing.
  void loadScene(int buildIndex);
  void loadScene(std::string_view name);
  std::shared_ptr<AsyncLoad> loadSceneAsync(int buildIndex);
  std::shared_ptr<AsyncLoad> loadSceneAsync(std::string_view name);
  int activeSceneIndex() const { return activeScene_; }
  const std::string& activeSceneName() const { return activeSceneName_; }
  int sceneCount() const { return static_cast<int>(scenes_.size()); }
  bool hasScene(std::string_view name) const;

  // Coroutine and scheduled-operation plumbing used by Behaviour.
  CoroutineHandle startCoroutine(Behaviour& owner, std::string name, Task task);
  void stopCoroutine(Behaviour& owner, std::string_view name);
  void stopCoroutine(CoroutineHandle handle);
  void stopAllCoroutines(Behaviour& owner);
  bool isCoroutineRunning(const Behaviour& owner, std::string_view name) const;
  void invoke(Behaviour& owner, std::string name, float delay, float interval, std::function<void()> op);
  void cancelInvoke(Behaviour& owner, std::string_view name);
  void cancelAllInvokes(Behaviour& owner);
  bool isInvoking(const Behaviour& owner, std::string_view name) const;
  bool isInvoking(const Behaviour& owner) const;
  std::size_t runningCoroutineCount() const;

  // Internal: called by components and objects.
  void registerComponent(Component& c);
  std::uint64_t* transformChangeCounter() { return &transformChanges_; }
  std::uint64_t* hierarchyChangeCounter() { return &hierarchyChanges_; }
  void registerBehaviour(Behaviour& b);
  void objectRenamed(GameObject& o, const std::string& oldName);
  // The object's active-in-hierarchy state changed: its components join or leave the lookups.
  void objectActivationChanged(GameObject& o);
  void objectRetagged(GameObject& o, const std::string& oldTag);
  // The behaviour's enabled, activation, awake, started or phase state changed: the frame's
  // lists follow at once.
  void behaviourStateChanged(Behaviour& b);
  void onObjectDeactivated(GameObject& object);
  void parkCoroutine(detail::CoroutineEntry& entry, detail::WaitState wait);
  detail::CoroutineEntry* runningEntry() const { return running_; }

 private:
  void addSystemPtr(const void* type, std::unique_ptr<DeviceSystem> s);
  template <class T>
  detail::TypeRegistry& registryFor() const {
    const auto it = registries_.find(detail::typeKey<T>());
    if (it != registries_.end()) return *it->second;
    return createRegistry(detail::typeKey<T>(), [](Component& c) { return detail::componentAs<T>(&c) != nullptr; });
  }
  detail::TypeRegistry& createRegistry(const void* key, bool (*matches)(Component&)) const;
  static bool inScene(const Component& c) {
    return !c.destroyed_ && c.owner_->activeInHierarchy() && !c.owner_->pendingDestroy_;
  }
  // Frees destroyed components and objects (after dropping them from the registries).
  void releaseDestroyed();
  const std::vector<detail::TypeRegistry*>& registriesOf(Component& c);
  void runFixedSteps();
  void runStartAndUpdate();
  void runScheduled();
  void runCoroutines(bool endOfFrame);
  void resume(detail::CoroutineEntry& entry);
  void applyDestructions();
  void destroyNow(GameObject& object);
  void destroyComponentNow(Component& c);
  void performSceneLoad(int buildIndex);
  void advanceAsyncLoads();
  void compact();
  const SceneInfo* sceneByIndex(int index) const;
  const SceneInfo* sceneByName(std::string_view name) const;
  GameObject* findByPath(std::string_view path) const;
  template <class F>
  void forSystems(F&& f) {
    // A copy: a system may be added while the phase runs (it joins from the next phase on).
    const std::vector<DeviceSystem*> systems = systemsOrdered_;
    for (auto* s : systems) f(*s);
  }

  DeviceConfig config_;
  Log log_;
  Time time_;
  FixedStepper stepper_;
  Random random_;
  Input input_;
  Screen screen_;
  Quality quality_;
  Assets assets_;

  std::vector<std::unique_ptr<DeviceSystem>> systems_;
  std::vector<DeviceSystem*> systemsOrdered_;
  // Sorted by the per-type key (a pointer compare, where type_index compares the types' names),
  // in one block: systems are looked up many times a frame.
  std::vector<std::pair<const void*, DeviceSystem*>> systemsByType_;

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
  // Objects by name and by tag, each list in creation order, so finding by name or tag costs
  // what shares the name, not the scene.
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ObjectIndex = std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>>;
  ObjectIndex byName_, byTag_;
  static void indexObject(ObjectIndex& index, const std::string& key, GameObject& o);
  static void unindexObject(ObjectIndex& index, const std::string& key, GameObject& o);
  // Lookups by type; built on first use, then kept as components come and go.
  mutable std::unordered_map<const void*, std::unique_ptr<detail::TypeRegistry>> registries_;
  mutable std::vector<detail::TypeRegistry*> registryList_;
  mutable std::unordered_map<std::type_index, std::unique_ptr<detail::TypeRecord>> typeRecords_;
  std::uint64_t nextAttachOrder_ = 1;
  std::uint64_t transformChanges_ = 0;
  std::uint64_t hierarchyChanges_ = 0;
  // What applyDestructions has to release: objects whose components were destroyed, and whether
  // any object was.
  std::vector<GameObject*> objectsWithDestroyedComponents_;
  bool objectsDestroyed_ = false;
  int firstDestroyedObject_ = 0;  // the instance id of the earliest, when objectsDestroyed_
  std::vector<Ref<Behaviour>> behaviours_;            // creation order
  // The behaviours each phase visits: live, enabled, on active objects, and not yet started
  // (for the starts) or with a callback of their own for the phase (as far as the device knows:
  // a default callback that ran tells). Kept sorted by creation and changed at once as
  // behaviours change, so walking one costs what is in it.
  struct PhaseList {
    struct Entry {
      std::uint64_t order;
      Behaviour* behaviour;
    };
    std::vector<Entry> entries;
    unsigned version = 0;  // bumped by every change, so a walk in progress finds its place again
    unsigned char bit = 0;
    void set(Behaviour& b, bool member);
  };
  PhaseList unstarted_, updaters_, lateUpdaters_, fixedUpdaters_, guiDrawers_;
  // Visits the list's members in creation order, each as it is when its turn comes (members
  // that join or leave meanwhile are seen or not by their place), up to the attach order `limit`.
  template <class F>
  void walk(PhaseList& list, std::uint64_t limit, F&& visit);
  int nextInstanceId_ = 1;

  struct DelayedDestroy {
    Ref<Object> target;
    GameObject* object = nullptr;
    Component* component = nullptr;
    double at = 0;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<Ref<GameObject>> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;

  std::vector<std::unique_ptr<detail::CoroutineEntry>> coroutines_;
  detail::CoroutineEntry* running_ = nullptr;
  unsigned long long nextCoroutineId_ = 1;
  std::vector<std::unique_ptr<detail::Scheduled>> scheduled_;

  std::map<std::string, TemplateInfo, std::less<>> templates_;
  std::vector<SceneInfo> scenes_;
  int activeScene_ = -1;
  std::string activeSceneName_;
  std::optional<int> pendingLoad_;
  std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;
  bool inFrame_ = false;
  bool drawing_ = true;
  bool resumingEndOfFrame_ = false;
  bool shuttingDown_ = false;
};

}  // namespace sf

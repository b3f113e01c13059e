/*
 * Runs the game: it holds objects, systems, timed sequences and scheduled operations and drives
 * them in a fixed order from frame. Components are numbered as they attach, and that number sorts
 * the phase lists and type registries, so binary searches depend on it. Destruction has two
 * stages: callbacks run and things are marked dead, then releaseDestroyed sweeps the lists and
 * frees memory. Sequences and scheduled operations are likewise marked first and erased after
 * their loops, because callbacks may start or stop others meanwhile.
 */
#include "platform/core/device.h"

#include <algorithm>

#include "platform/core/coroutine_entry.h"

namespace sf {

// A fixed step outside 0.005 to 0.25 falls back to 0.02.
Device::Device(DeviceConfig config)
    : config_(std::move(config)),
      stepper_(config_.fixedStep >= 0.005 && config_.fixedStep <= 0.25 ? config_.fixedStep : 0.02),
      random_(config_.seed), assets_(log_, config_.assetRoot) {
  // These bits are the lists' marks in Behaviour::listed_, an unsigned char; they must stay
  // distinct for PhaseList::set to know membership without a search.
  unstarted_.bit = 1;
  updaters_.bit = 2;
  lateUpdaters_.bit = 4;
  fixedUpdaters_.bit = 8;
  guiDrawers_.bit = 16;
  screen_.setResolution(config_.screenWidth, config_.screenHeight, false);
}

Device::~Device() {
  shuttingDown_ = true;
  // Objects first: their components unregister from the systems as they go.
  std::vector<GameObject*> roots = rootObjects();
  // The roots are a snapshot, and a callback of one may destroy another, hence the test. Dead
  // objects stay allocated until objects_ is cleared below, so the pointers remain usable.
  for (GameObject* r : roots)
    if (r->isAlive()) destroyNow(*r);
  objectsWithDestroyedComponents_.clear();
  for (auto* list : {&unstarted_, &updaters_, &lateUpdaters_, &fixedUpdaters_, &guiDrawers_}) list->entries.clear();
  byName_.clear();
  byTag_.clear();
  registryList_.clear();
  registries_.clear();
  objects_.clear();
  // A coroutine handle does not own its frame, so frames that are left have to be destroyed by
  // hand.
  for (auto& e : coroutines_)
    if (e->root) e->root.destroy();
  coroutines_.clear();
  scheduled_.clear();
  // The lists of raw pointers go before the systems they point to, which are then destroyed newest
  // first.
  systemsOrdered_.clear();
  systemsByType_.clear();
  while (!systems_.empty()) systems_.pop_back();
}

Reachability Device::internetReachability() const {
  if (config_.reachabilityOverride) return *config_.reachabilityOverride;
  return reachabilityFromInterfaces(listNetworkInterfaces());
}

void Device::addSystemPtr(const void* type, std::unique_ptr<DeviceSystem> s) {
  DeviceSystem* raw = s.get();
  systems_.push_back(std::move(s));
  // systemsByType_ is sorted by the type key's address. A second system of one type takes over the
  // lookup entry, while the first stays owned and keeps getting its calls.
  const auto it = std::lower_bound(systemsByType_.begin(), systemsByType_.end(), type,
                                   [](const auto& e, const void* k) { return e.first < k; });
  if (it != systemsByType_.end() && it->first == type) it->second = raw;
  else systemsByType_.insert(it, {type, raw});
  systemsOrdered_.push_back(raw);
  // The stable sort keeps systems of equal order() in the order they were added.
  std::stable_sort(systemsOrdered_.begin(), systemsOrdered_.end(),
                   [](DeviceSystem* a, DeviceSystem* b) { return a->order() < b->order(); });
}

// ---------------------------------------------------------------- frame

void Device::frame(double dt) {
  if (dt < 0) dt = 0;
  inFrame_ = true;
  time_.unscaledDeltaTime_ = dt;
  // The cap comes before the scale: with a maximum of 0.1 and a scale of 2, a frame of 0.5 seconds
  // advances game time by 0.2, while unscaled time still advances by 0.5.
  time_.deltaTime_ = std::min(dt, time_.maximumDeltaTime_) * time_.timeScale_;
  time_.unscaledTime_ += dt;
  time_.time_ += time_.deltaTime_;
  ++time_.frameCount_;

  forSystems([](DeviceSystem& s) { s.onInput(); });
  input_.beginFrame(static_cast<float>(dt));
  forSystems([](DeviceSystem& s) { s.onNetwork(); });
  runFixedSteps();
  runStartAndUpdate();
  // Runs after the updates and compares with the same game time, so an operation scheduled with
  // delay 0 in onUpdate runs in this frame, and one scheduled in onLateUpdate in the next.
  runScheduled();
  runCoroutines(false);
  forSystems([](DeviceSystem& s) { s.onAnimate(); });
  // A behaviour attached during this frame's updates can be listed already, but it has not started
  // and is passed over.
  walk(lateUpdaters_, nextAttachOrder_, [](Behaviour& b) {
    if (b.started_) b.onLateUpdate();
  });
  if (drawing_) {
    forSystems([](DeviceSystem& s) { s.onRender(); });
    forSystems([](DeviceSystem& s) { s.onGuiPasses(); });
  }
  // Sequences waiting for the end of the frame resume after drawing and before destructions, so
  // they still find objects destroyed during this frame.
  runCoroutines(true);
  forSystems([](DeviceSystem& s) { s.onEndOfFrame(); });
  applyDestructions();
  advanceAsyncLoads();
  if (pendingLoad_) {
    const int idx = *pendingLoad_;
    // Cleared before the load, so a scene requested by the builder stays pending for the next
    // frame instead of being wiped.
    pendingLoad_.reset();
    performSceneLoad(idx);
  }
  compact();
  inFrame_ = false;
}

void Device::runFixedSteps() {
  const int steps = stepper_.advance(time_.deltaTime_);
  time_.fixedDeltaTime_ = stepper_.step();
  for (int s = 0; s < steps; ++s) {
    time_.fixedTime_ += stepper_.step();
    time_.inFixedStep_ = true;
    // Behaviours not yet started are all here: a default onFixedUpdate only shows after a start.
    walk(fixedUpdaters_, nextAttachOrder_, [this](Behaviour& b) {
      // onStart has to come before the first onFixedUpdate. Setting started_ and then refreshing
      // the lists takes the behaviour out of unstarted_, so runStartAndUpdate does not start it
      // again.
      if (!b.started_) {
        b.started_ = true;
        behaviourStateChanged(b);
        b.onStart();
        // onStart may have destroyed or disabled the behaviour, or deactivated its object.
        if (b.destroyed_ || !b.isActiveAndEnabled()) return;
      }
      if (!(b.skipped_ & Behaviour::kFixedUpdatePhase)) b.onFixedUpdate();
    });
    forSystems([&](DeviceSystem& sys) { sys.onFixedStep(static_cast<float>(stepper_.step())); });
    time_.inFixedStep_ = false;
  }
}

void Device::runStartAndUpdate() {
  // Behaviours added by these callbacks wait for the next frame.
  const std::uint64_t limit = nextAttachOrder_;
  walk(unstarted_, limit, [this](Behaviour& b) {
    b.started_ = true;
    behaviourStateChanged(b);
    b.onStart();
  });
  // An onStart above can enable a behaviour with a lower attach order, which that walk has already
  // passed. It is listed here without having started and waits for the next frame.
  walk(updaters_, limit, [](Behaviour& b) {
    if (b.started_) b.onUpdate();
  });
}

// Visits a list in attach order while callbacks add and remove members. The last order visited is
// the real position; the index is just a shortcut that holds until the version changes. With
// orders 3, 5 and 8, if visiting 5 removes 3, the index 2 would now lie past the end; searching
// for the first order above 5 gives index 1, so 8 is still visited.
template <class F>
void Device::walk(PhaseList& list, std::uint64_t limit, F&& visit) {
  std::size_t i = 0;
  std::uint64_t last = 0;
  unsigned version = list.version;
  for (;;) {
    if (list.version != version) {
      version = list.version;
      i = static_cast<std::size_t>(
          std::upper_bound(list.entries.begin(), list.entries.end(), last,
                           [](std::uint64_t k, const PhaseList::Entry& e) { return k < e.order; }) -
          list.entries.begin());
    }
    // The list is sorted, so the first entry at or above the limit ends the walk.
    if (i >= list.entries.size() || list.entries[i].order >= limit) return;
    Behaviour& b = *list.entries[i].behaviour;
    // The position is saved before the visit, since the callback may shift or reallocate the
    // entries.
    last = list.entries[i].order;
    ++i;
    visit(b);
  }
}

void Device::PhaseList::set(Behaviour& b, bool member) {
  // No change means no new version, which spares a running walk its search.
  if (((b.listed_ & bit) != 0) == member) return;
  b.listed_ = static_cast<unsigned char>(member ? b.listed_ | bit : b.listed_ & ~bit);
  // Inserting at the sorted place keeps attach order even when a behaviour is switched on again
  // long after it was attached.
  const auto at = std::lower_bound(entries.begin(), entries.end(), b.attachOrder_,
                                   [](const Entry& e, std::uint64_t k) { return e.order < k; });
  if (member)
    entries.insert(at, {b.attachOrder_, &b});
  else if (at != entries.end() && at->behaviour == &b)
    entries.erase(at);
  ++version;
}

// Works out membership of the five lists afresh from the behaviour's state. It must follow any
// change of started_, skipped_, destroyed_, the enabled flag or the object's activity; a repeated
// call changes nothing.
void Device::behaviourStateChanged(Behaviour& b) {
  const bool on = !b.destroyed_ && b.isActiveAndEnabled();
  unstarted_.set(b, on && !b.started_);
  updaters_.set(b, on && !(b.skipped_ & Behaviour::kUpdatePhase));
  lateUpdaters_.set(b, on && !(b.skipped_ & Behaviour::kLateUpdatePhase));
  fixedUpdaters_.set(b, on && !(b.skipped_ & Behaviour::kFixedUpdatePhase));
  guiDrawers_.set(b, on && b.drawsGui());
}

// Returns a copy, so callbacks that change the list do not disturb the caller's loop.
std::vector<Behaviour*> Device::guiBehaviours() const {
  std::vector<Behaviour*> out;
  for (const auto& e : guiDrawers_.entries)
    if (e.behaviour->started_) out.push_back(e.behaviour);
  return out;
}

void Device::forEachActiveBehaviour(const std::function<void(Behaviour&)>& fn) {
  // Behaviours registered by fn are not visited. The loop uses indices because such a registration
  // can reallocate the vector.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i)
    if (Behaviour* b = behaviours_[i].get(); b && b->isActiveAndEnabled()) fn(*b);
}

void Device::registerBehaviour(Behaviour& b) {
  // The entry outlives the behaviour: a dead one is passed over in forEachActiveBehaviour and
  // dropped later by compact.
  behaviours_.emplace_back(&b);
  behaviourStateChanged(b);
}

// ---------------------------------------------------------------- lookups by type

void detail::TypeRegistry::addActive(Component& c) {
  const Entry e{c.owner_->instanceId(), c.attachOrder_, &c};
  // An entry that sorts last is simply appended; others are inserted at their place, since
  // removeActive relies on the order for its binary search.
  if (active.empty() || active.back() < e)
    active.push_back(e);
  else
    active.insert(std::upper_bound(active.begin(), active.end(), e), e);
}

void detail::TypeRegistry::removeActive(Component& c) {
  const Entry e{c.owner_->instanceId(), c.attachOrder_, &c};
  const auto it = std::lower_bound(active.begin(), active.end(), e);
  // The comparison with the component makes removing one that isn't listed do nothing.
  if (it != active.end() && it->component == &c) active.erase(it);
}

// Builds the registry for one type key by scanning the existing objects once; registerComponent
// keeps it current from then on.
detail::TypeRegistry& Device::createRegistry(const void* key, bool (*matches)(Component&)) const {
  auto reg = std::make_unique<detail::TypeRegistry>();
  reg->matches = matches;
  for (const auto& o : objects_)
    for (const auto& c : o->components_)
      if (!c->destroyed_ && matches(*c)) {
        reg->items.push_back(c.get());
        if (o->activeInHierarchy_) reg->active.push_back({o->instanceId_, c->attachOrder_, c.get()});
      }
  // The scan goes object by object, which need not be attach order: an old object may have
  // received a component after newer objects did. releaseDestroyed searches items by attach order.
  std::sort(reg->items.begin(), reg->items.end(),
            [](const Component* a, const Component* b) { return a->attachOrder_ < b->attachOrder_; });
  // Every concrete type learns again which registries it belongs to.
  for (auto& [type, record] : typeRecords_) record->registriesKnown = false;
  detail::TypeRegistry& ref = *reg;
  registryList_.push_back(&ref);
  registries_.emplace(key, std::move(reg));
  return ref;
}

// Answered from the component's type record, so matches runs once per registry and concrete type
// until a new registry appears. The record must be set already, as registerComponent does before
// calling this.
const std::vector<detail::TypeRegistry*>& Device::registriesOf(Component& c) {
  detail::TypeRecord& rec = *c.typeRecord_;
  if (!rec.registriesKnown) {
    // The list may hold entries from before the last registry was created, which would otherwise
    // appear twice.
    rec.registries.clear();
    for (detail::TypeRegistry* reg : registryList_)
      if (reg->matches(c)) rec.registries.push_back(reg);
    rec.registriesKnown = true;
  }
  return rec.registries;
}

void Device::registerComponent(Component& c) {
  // Numbered before anything else, because the registries below and the phase lists sort by this
  // value. It is the highest so far, so appending to items keeps them sorted.
  c.attachOrder_ = nextAttachOrder_++;
  auto& rec = typeRecords_[std::type_index(typeid(c))];
  if (!rec) {
    rec = std::make_unique<detail::TypeRecord>();
    // The cast runs once per concrete type; later components of that type copy the answer.
    rec->isBehaviour = dynamic_cast<Behaviour*>(&c) != nullptr;
  }
  c.typeRecord_ = rec.get();
  c.isBehaviour_ = rec->isBehaviour;
  const bool active = c.owner_->activeInHierarchy_;
  for (detail::TypeRegistry* reg : registriesOf(c)) {
    reg->items.push_back(&c);
    if (active) reg->addActive(c);
  }
}

// Expects activeInHierarchy_ to hold the new value, and a real change: addActive does not look for
// duplicates, so a second call with the object active would list its components twice.
void Device::objectActivationChanged(GameObject& o) {
  const bool active = o.activeInHierarchy_;
  for (const auto& c : o.components_) {
    // A destroyed component has already left the registries and must not be entered again.
    if (c->destroyed_) continue;
    for (detail::TypeRegistry* reg : registriesOf(*c)) active ? reg->addActive(*c) : reg->removeActive(*c);
    if (c->isBehaviour_) behaviourStateChanged(static_cast<Behaviour&>(*c));
  }
}

void Device::releaseDestroyed() {
  // Registries and objects are kept in creation order, and what goes is mostly what was made a
  // moment ago (effects, shots): each sweep starts at the earliest item that went.
  for (detail::TypeRegistry* reg : registryList_) {
    // UINT64_MAX means that no component of this registry was destroyed since the last sweep.
    if (reg->firstDestroyed == UINT64_MAX) continue;
    const auto gone = [](const Component* c) { return c->destroyed_; };
    const auto from = std::lower_bound(reg->items.begin(), reg->items.end(), reg->firstDestroyed,
                                       [](const Component* c, std::uint64_t k) { return c->attachOrder_ < k; });
    // These raw pointers have to go before the components they point to are freed further down.
    reg->items.erase(std::remove_if(from, reg->items.end(), gone), reg->items.end());
    reg->firstDestroyed = UINT64_MAX;
  }
  // Every object still listed here is allocated: objects are only freed below.
  for (GameObject* o : objectsWithDestroyedComponents_) {
    if (!o->isAlive()) continue;  // freed whole below
    auto& cs = o->components_;
    // An object appears once per destroyed component, so it may come up again; the second pass
    // then finds nothing to erase.
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->destroyed_; }),
             cs.end());
  }
  objectsWithDestroyedComponents_.clear();
  if (objectsDestroyed_) {
    const auto before = [](const std::unique_ptr<GameObject>& o, int id) { return o->instanceId_ < id; };
    // Objects are appended with rising ids, so the list can be searched by id, and nothing before
    // the smallest destroyed id needs a look.
    const auto from = std::lower_bound(objects_.begin(), objects_.end(), firstDestroyedObject_, before);
    // A soldier going takes hundreds of objects that share a few tags and names with thousands
    // of others: each list touched is swept once, not once per object gone.
    std::vector<const std::string*> names, tags;
    for (auto it = from; it != objects_.end(); ++it)
      if (!(*it)->isAlive()) {
        // The pointers lead into the dead objects' own strings, so the sweeps must finish before
        // objects_ drops those objects.
        names.push_back(&(*it)->name_);
        tags.push_back(&(*it)->tag_);
      }
    const auto sweep = [](ObjectIndex& index, std::vector<const std::string*>& keys) {
      const auto less = [](const std::string* a, const std::string* b) { return *a < *b; };
      const auto same = [](const std::string* a, const std::string* b) { return *a == *b; };
      // Sorting puts equal names side by side for unique, so 300 objects sharing one tag cost a
      // single sweep of that tag's list.
      std::sort(keys.begin(), keys.end(), less);
      keys.erase(std::unique(keys.begin(), keys.end(), same), keys.end());
      for (const std::string* key : keys) {
        const auto at = index.find(*key);
        if (at == index.end()) continue;
        auto& list = at->second;
        list.erase(std::remove_if(list.begin(), list.end(), [](const GameObject* o) { return !o->isAlive(); }),
                   list.end());
        // Dropping empty lists keeps names that are no longer used out of the index.
        if (list.empty()) index.erase(at);
      }
    };
    sweep(byName_, names);
    sweep(byTag_, tags);
    const auto dead = [](const std::unique_ptr<GameObject>& o) { return !o->isAlive(); };
    objects_.erase(std::remove_if(from, objects_.end(), dead), objects_.end());
    objectsDestroyed_ = false;
  }
}

void Device::compact() {
  // Dead references do no harm in between, so the list is tidied just on frames divisible by 32
  // and when it has more than 64 entries.
  if (behaviours_.size() > 64 && (time_.frameCount_ % 32) == 0)
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                     [](const Ref<Behaviour>& r) { return !r.alive(); }),
                      behaviours_.end());
}

// ---------------------------------------------------------------- objects

GameObject& Device::createObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  // Ids rise with creation, so appending keeps objects_ and both index lists sorted by id.
  obj->instanceId_ = nextInstanceId_++;
  GameObject& ref = *obj;
  objects_.push_back(std::move(obj));
  byName_[ref.name_].push_back(&ref);
  byTag_[ref.tag_].push_back(&ref);
  if (parent) ref.transform().setParent(parent, false);
  return ref;
}

// Inserts by instance id instead of appending, so find still prefers the oldest object after a
// rename. Giving object 3 a name already used by objects 2 and 5 yields 2, 3, 5.
void Device::indexObject(ObjectIndex& index, const std::string& key, GameObject& o) {
  auto& list = index[key];
  const auto at = std::lower_bound(list.begin(), list.end(), &o, [](const GameObject* a, const GameObject* b) {
    return a->instanceId_ < b->instanceId_;
  });
  list.insert(at, &o);
}

void Device::unindexObject(ObjectIndex& index, const std::string& key, GameObject& o) {
  const auto it = index.find(key);
  if (it == index.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), &o), list.end());
  if (list.empty()) index.erase(it);
}

// Runs after name_ has changed; the old name is needed to find the list the object is still in.
void Device::objectRenamed(GameObject& o, const std::string& oldName) {
  unindexObject(byName_, oldName, o);
  indexObject(byName_, o.name_, o);
}

void Device::objectRetagged(GameObject& o, const std::string& oldTag) {
  unindexObject(byTag_, oldTag, o);
  indexObject(byTag_, o.tag_, o);
}

// Just queues the object; applyDestructions does the work, so the object stays usable until then.
void Device::destroy(GameObject* object, float delay) {
  if (!object || !object->isAlive() || object->pendingDestroy_) return;
  // A delayed request leaves pendingDestroy_ unset, so an immediate destroy can still overtake it.
  if (delay > 0.0f) {
    delayedDestroys_.push_back({Ref<Object>(object), object, nullptr, time_.timeAsDouble() + delay});
    return;
  }
  object->pendingDestroy_ = true;
  pendingObjects_.emplace_back(object);
}

void Device::destroy(Component* component, float delay) {
  if (!component || !component->isAlive() || component->pendingDestroy_) return;
  if (delay > 0.0f) {
    delayedDestroys_.push_back({Ref<Object>(component), nullptr, component, time_.timeAsDouble() + delay});
    return;
  }
  component->pendingDestroy_ = true;
  pendingComponents_.emplace_back(component);
}

// The mark goes on the root, because performSceneLoad looks at roots alone and destroys or keeps
// whole trees.
void Device::dontDestroyOnLoad(GameObject& object) { object.transform().root().gameObject().keepAcrossLoads_ = true; }

void Device::applyDestructions() {
  const double now = time_.timeAsDouble();
  // Due entries move into the pending queues. Resetting the target makes the erase below drop the
  // entry, along with those whose target died in the meantime.
  for (auto& d : delayedDestroys_) {
    if (!d.target.alive() || d.at > now) continue;
    if (d.object) destroy(d.object);
    if (d.component) destroy(d.component);
    d.target.reset();
  }
  delayedDestroys_.erase(std::remove_if(delayedDestroys_.begin(), delayedDestroys_.end(),
                                        [](const DelayedDestroy& d) { return !d.target.alive(); }),
                         delayedDestroys_.end());
  // onDestroy callbacks may destroy more; keep going until nothing is pending.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    // The queue is moved out first, since callbacks may add to it during the loop. What they add
    // is handled by the next round.
    auto comps = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& c : comps)
      if (Component* cp = c.get()) destroyComponentNow(*cp);
    auto objs = std::move(pendingObjects_);
    pendingObjects_.clear();
    for (auto& o : objs)
      if (GameObject* op = o.get()) destroyNow(*op);
  }
  // Memory is freed after the last callback, so pointers held by the loops above stay valid
  // throughout.
  releaseDestroyed();
}

void Device::destroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  // Delivers onDisable first, while the component still counts as undestroyed.
  c.setActiveState(false);
  if (c.isBehaviour_) {
    auto& b = static_cast<Behaviour&>(c);
    stopAllCoroutines(b);
    cancelAllInvokes(b);
  }
  // Set before the lists are refreshed, so the behaviour leaves them, and before onDestroy, so a
  // nested call for the same component returns at the top.
  c.destroyed_ = true;
  if (c.isBehaviour_) behaviourStateChanged(static_cast<Behaviour&>(c));
  for (detail::TypeRegistry* reg : registriesOf(c)) {
    // The sweep in releaseDestroyed starts at this lowest attach order.
    reg->firstDestroyed = std::min(reg->firstDestroyed, c.attachOrder_);
    if (c.owner_->activeInHierarchy_) reg->removeActive(c);
  }
  objectsWithDestroyedComponents_.push_back(c.owner_);
  // A component that never awoke gets no onDestroy. It is marked dead after the callback, not
  // before.
  if (c.awoken_) c.onDestroy();
  c.markDead();
}

// Destroys the children first, then the object's own components, then unlinks it from its parent.
// The memory remains until releaseDestroyed.
void Device::destroyNow(GameObject& object) {
  if (!object.isAlive()) return;
  // A copy, because each child removes itself from its parent's list as it goes.
  auto kids = object.transform().children();
  for (Transform* k : kids) destroyNow(k->gameObject());
  // Switches off the components in a pass of their own, so onDisable reaches them before the first
  // onDestroy. Indices are used because a callback may add components and reallocate the vector.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (!c.destroyed_) c.setActiveState(false);
  }
  for (size_t i = 0; i < object.components_.size(); ++i) destroyComponentNow(*object.components_[i]);
  if (Transform* p = object.transform().parent()) {
    auto& sib = p->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), &object.transform()), sib.end());
    object.transform().touch();  // leaves the parent's list of clean children
    object.transform().parent_ = nullptr;
    object.refreshActiveInHierarchy();
  }
  object.pendingDestroy_ = true;
  object.markDead();
  // Keeps the smallest id destroyed since the last sweep: after objects 12 and 7 it holds 7, where
  // the sweep then starts.
  firstDestroyedObject_ =
      objectsDestroyed_ ? std::min(firstDestroyedObject_, object.instanceId_) : object.instanceId_;
  objectsDestroyed_ = true;
}

void Device::onObjectDeactivated(GameObject& object) {
  // Deactivating an object ends the timed sequences of its behaviours.
  if (coroutines_.empty()) return;
  for (auto& c : object.components_)
    if (c->isBehaviour_) stopAllCoroutines(static_cast<Behaviour&>(*c));
}

// The result is a separate list, so callers can destroy objects while going through it.
std::vector<GameObject*> Device::rootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (o->isAlive() && !o->transform().parent()) out.push_back(o.get());
  return out;
}

// Follows a path from a root object. For "Map/Door" it tries the live roots named "Map" in turn
// until one has an active "Door" below it, so a first root without that child does not end the
// search. A leading slash is dropped.
GameObject* Device::findByPath(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  const auto named = byName_.find(rootName);
  if (named == byName_.end()) return nullptr;
  for (GameObject* o : named->second) {
    if (!o->isAlive() || o->pendingDestroy_ || o->transform().parent()) continue;
    if (slash == std::string_view::npos) {
      if (o->activeInHierarchy()) return o;
      continue;
    }
    if (Transform* t = o->transform().find(path.substr(slash + 1)); t && t->gameObject().activeInHierarchy())
      return &t->gameObject();
  }
  return nullptr;
}

GameObject* Device::find(std::string_view nameOrPath) const {
  // A slash anywhere selects the path search, so "/Door" matches root objects alone while "Door"
  // matches at any depth.
  if (nameOrPath.find('/') != std::string_view::npos) return findByPath(nameOrPath);
  const auto named = byName_.find(nameOrPath);
  if (named == byName_.end()) return nullptr;
  // The list is in id order, so the oldest active match wins.
  for (GameObject* o : named->second)
    if (o->isAlive() && !o->pendingDestroy_ && o->activeInHierarchy()) return o;
  return nullptr;
}

GameObject* Device::findWithTag(std::string_view tag) const {
  const auto tagged = byTag_.find(tag);
  if (tagged == byTag_.end()) return nullptr;
  for (GameObject* o : tagged->second)
    if (o->isAlive() && !o->pendingDestroy_ && o->activeInHierarchy()) return o;
  return nullptr;
}

// Returns matches in creation order, leaving out inactive objects and those queued for
// destruction.
std::vector<GameObject*> Device::findObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  const auto tagged = byTag_.find(tag);
  if (tagged == byTag_.end()) return out;
  for (GameObject* o : tagged->second)
    if (o->isAlive() && !o->pendingDestroy_ && o->activeInHierarchy()) out.push_back(o);
  return out;
}

// ---------------------------------------------------------------- templates

void Device::registerTemplate(TemplateInfo info) {
  std::string key = info.name;
  // Registering a name again replaces the earlier template.
  templates_[key] = std::move(info);
}

bool Device::hasTemplate(std::string_view name) const { return templates_.find(name) != templates_.end(); }

GameObject* Device::instantiate(std::string_view templateName, Vec3 position, Quat rotation, Transform* parent) {
  auto it = templates_.find(templateName);
  if (it == templates_.end()) {
    log_.error("Template '" + std::string(templateName) + "' does not exist; nothing was created.");
    return nullptr;
  }
  GameObject& root = createObject(std::string(templateName) + "(Clone)");
  // Built inactive so every component wakes once, with the object already placed and complete.
  root.activeSelf_ = false;
  root.refreshActiveInHierarchy();
  if (parent) root.transform().setParent(parent, false);
  root.transform().setPosition(position);
  root.transform().setRotation(rotation);
  if (it->second.build) it->second.build(root);
  // A template that isn't marked active is returned inactive, and waking it is left to the caller.
  if (it->second.active) root.setActive(true);
  return &root;
}

// ---------------------------------------------------------------- scenes

void Device::registerScene(SceneInfo info) {
  // Replacing a scene with the same build index keeps indices unique, so sceneByIndex has at most
  // one candidate.
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                               [&](const SceneInfo& s) { return s.buildIndex == info.buildIndex; }),
                scenes_.end());
  scenes_.push_back(std::move(info));
}

// The pointer leads into scenes_, so a later registerScene can invalidate it.
const SceneInfo* Device::sceneByIndex(int index) const {
  for (const auto& s : scenes_)
    if (s.buildIndex == index) return &s;
  return nullptr;
}

const SceneInfo* Device::sceneByName(std::string_view name) const {
  for (const auto& s : scenes_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Device::hasScene(std::string_view name) const { return sceneByName(name) != nullptr; }

// Inside a frame the load waits for the frame's end, and a later request replaces an earlier one.
// Outside a frame it happens before the call returns.
void Device::loadScene(int buildIndex) {
  if (!sceneByIndex(buildIndex)) {
    log_.error("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded: it is not registered.");
    return;
  }
  pendingLoad_ = buildIndex;
  if (!inFrame_) {
    pendingLoad_.reset();
    performSceneLoad(buildIndex);
  }
}

void Device::loadScene(std::string_view name) {
  const SceneInfo* s = sceneByName(name);
  if (!s) {
    log_.error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered.");
    return;
  }
  loadScene(s->buildIndex);
}

std::shared_ptr<AsyncLoad> Device::loadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncLoad>();
  op->buildIndex_ = buildIndex;
  const SceneInfo* s = sceneByIndex(buildIndex);
  if (!s) {
    log_.error("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded: it is not registered.");
    // A failed load is also marked done, so code waiting for done does not wait forever.
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  // At least one frame, which also keeps the division in advanceAsyncLoads away from zero.
  op->framesNeeded_ = std::max(1, s->loadFrames);
  asyncLoads_.push_back(op);
  return op;
}

std::shared_ptr<AsyncLoad> Device::loadSceneAsync(std::string_view name) {
  const SceneInfo* s = sceneByName(name);
  if (!s) {
    log_.error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered.");
    auto op = std::make_shared<AsyncLoad>();
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  return loadSceneAsync(s->buildIndex);
}

void Device::advanceAsyncLoads() {
  for (auto& op : asyncLoads_) {
    if (op->done_) continue;
    if (op->framesDone_ < op->framesNeeded_) ++op->framesDone_;
    // Loading fills the first 0.9: with three frames needed, progress goes 0.3, 0.6, 0.9. It stays
    // there while allowSceneActivation is false and jumps to 1 once the scene is handed to
    // pendingLoad_, which frame picks up right after this call.
    op->progress_ = 0.9f * static_cast<float>(op->framesDone_) / static_cast<float>(op->framesNeeded_);
    if (op->framesDone_ >= op->framesNeeded_ && op->allowSceneActivation) {
      pendingLoad_ = op->buildIndex_;
      op->progress_ = 1.0f;
      op->done_ = true;
    }
  }
  asyncLoads_.erase(std::remove_if(asyncLoads_.begin(), asyncLoads_.end(),
                                   [](const std::shared_ptr<AsyncLoad>& o) { return o->done_; }),
                    asyncLoads_.end());
}

// Systems hear of the unloading while the old objects still exist, and of the new scene after its
// builder has run. Roots marked to be kept survive with everything below them.
void Device::performSceneLoad(int buildIndex) {
  const SceneInfo* s = sceneByIndex(buildIndex);
  if (!s) return;
  forSystems([](DeviceSystem& sys) { sys.onSceneUnloading(); });
  for (GameObject* r : rootObjects())
    if (!r->keepAcrossLoads_ && r->isAlive()) destroyNow(*r);
  // The old scene's objects are freed before the builder creates new ones.
  releaseDestroyed();
  activeScene_ = s->buildIndex;
  activeSceneName_ = s->name;
  const SceneInfo copy = *s;  // the builder may register scenes
  if (copy.build) copy.build(*this);
  forSystems([&](DeviceSystem& sys) { sys.onSceneLoaded(copy.buildIndex); });
}

// ---------------------------------------------------------------- timed sequences

CoroutineHandle Device::startCoroutine(Behaviour& owner, std::string name, Task task) {
  // From here the device owns the coroutine frame and has to destroy it on every path, including
  // the refusal below.
  Task::Handle h = task.release();
  if (!h) return {};
  if (!owner.isAlive() || !owner.gameObject().activeInHierarchy()) {
    // As the runtime does: an inactive object cannot start sequences.
    log_.warning("Timed sequence '" + name + "' couldn't be started: object '" + owner.gameObject().name() +
                 "' is inactive.");
    h.destroy();
    return {};
  }
  auto entry = std::make_unique<detail::CoroutineEntry>();
  entry->id = nextCoroutineId_++;
  entry->device = this;
  entry->owner = &owner;
  entry->ownerLife = owner.lifeToken();
  entry->name = std::move(name);
  entry->root = h;
  entry->leaf = h;
  // Lets a suspending sequence find its way back to this device. The entry is allocated on its
  // own, so its address holds while coroutines_ grows.
  h.promise().entry = entry.get();
  detail::CoroutineEntry* raw = entry.get();
  coroutines_.push_back(std::move(entry));
  const CoroutineHandle handle{raw->id};
  // The sequence runs up to its first wait before this call returns, so it may already be finished
  // when the caller gets the handle.
  resume(*raw);
  return handle;
}

// Called as a sequence suspends, to turn its wait into something runCoroutines can test. A wait of
// 2 seconds begun at time 10 gets resumeAt 12. Noting the current frame stops it from resuming
// again within the same frame.
void Device::parkCoroutine(detail::CoroutineEntry& e, detail::WaitState wait) {
  const bool inEndPhase = resumingEndOfFrame_;
  e.wait = std::move(wait);
  e.wait.afterFrame = time_.frameCount_;
  switch (e.wait.kind) {
    case detail::WaitKind::Seconds: e.wait.resumeAt += time_.time_; break;
    case detail::WaitKind::RealSeconds: e.wait.resumeAt += time_.unscaledTime_; break;
    case detail::WaitKind::EndOfFrame:
      // Yielded while the end-of-frame waits run: the next frame's end.
      e.wait.afterFrame = inEndPhase || !inFrame_ ? time_.frameCount_ + 1 : time_.frameCount_;
      break;
    default: break;
  }
}

void Device::resume(detail::CoroutineEntry& e) {
  // Calls can nest, since a running sequence may start another one; the outer one is put back
  // afterwards.
  detail::CoroutineEntry* prev = running_;
  running_ = &e;
  // While this is set, the stop functions merely mark the entry, because a frame must not be
  // destroyed while its code is executing.
  e.running = true;
  e.leaf.resume();
  e.running = false;
  running_ = prev;
  if (e.root.done()) e.finished = true;
}

void Device::runCoroutines(bool endOfFrame) {
  resumingEndOfFrame_ = endOfFrame;
  const long long frame = time_.frameCount_;
  // The size is read again on each turn, as resumed sequences may start new ones. Those parked in
  // this pass are not due until a later frame or a later phase.
  for (size_t i = 0; i < coroutines_.size(); ++i) {
    detail::CoroutineEntry& e = *coroutines_[i];
    if (e.finished || e.stopped || e.running) continue;
    // Asks the shared life token, because the owner pointer may lead to freed memory by now.
    if (!e.ownerLife->alive) {
      e.stopped = true;
      continue;
    }
    bool due = false;
    const auto& w = e.wait;
    if (endOfFrame) {
      due = w.kind == detail::WaitKind::EndOfFrame && w.afterFrame <= frame;
    } else {
      switch (w.kind) {
        case detail::WaitKind::Seconds: due = frame > w.afterFrame && time_.time_ >= w.resumeAt; break;
        case detail::WaitKind::RealSeconds: due = frame > w.afterFrame && time_.unscaledTime_ >= w.resumeAt; break;
        case detail::WaitKind::Frame: due = frame > w.afterFrame; break;
        // A wait without a predicate counts as fulfilled, and the predicate isn't called in the
        // frame the wait began.
        case detail::WaitKind::Until: due = frame > w.afterFrame && (!w.predicate || w.predicate()); break;
        case detail::WaitKind::None: due = frame > w.afterFrame; break;
        case detail::WaitKind::EndOfFrame: break;
      }
    }
    if (due) resume(*coroutines_[i]);
  }
  resumingEndOfFrame_ = false;
  // Release what ended; frames of sequences stopped while running are released here too.
  for (auto& e : coroutines_)
    if ((e->finished || e->stopped) && !e->running && e->root) {
      e->root.destroy();
      e->root = nullptr;
    }
  // Entries are erased here and not in the stop functions, so stopping a sequence from within
  // another does not shift the indices of the loop above.
  coroutines_.erase(std::remove_if(coroutines_.begin(), coroutines_.end(),
                                   [](const std::unique_ptr<detail::CoroutineEntry>& e) { return !e->root; }),
                    coroutines_.end());
}

// Stops every unfinished sequence of this owner with the name. One that is stopping itself is just
// marked; runCoroutines destroys its frame once it has suspended.
void Device::stopCoroutine(Behaviour& owner, std::string_view name) {
  for (auto& e : coroutines_)
    if (e->owner == &owner && !e->stopped && !e->finished && e->name == name) {
      e->stopped = true;
      if (!e->running && e->root) {
        e->root.destroy();
        e->root = nullptr;
      }
    }
}

void Device::stopCoroutine(CoroutineHandle handle) {
  for (auto& e : coroutines_)
    if (e->id == handle.id && !e->stopped) {
      e->stopped = true;
      if (!e->running && e->root) {
        e->root.destroy();
        e->root = nullptr;
      }
    }
}

// Also runs when the owner is destroyed or its object deactivated, so it may be called from inside
// one of the very sequences it stops.
void Device::stopAllCoroutines(Behaviour& owner) {
  for (auto& e : coroutines_)
    if (e->owner == &owner && !e->stopped) {
      e->stopped = true;
      if (!e->running && e->root) {
        e->root.destroy();
        e->root = nullptr;
      }
    }
}

bool Device::isCoroutineRunning(const Behaviour& owner, std::string_view name) const {
  for (const auto& e : coroutines_)
    if (e->owner == &owner && !e->stopped && !e->finished && e->root && e->name == name) return true;
  return false;
}

std::size_t Device::runningCoroutineCount() const {
  std::size_t n = 0;
  for (const auto& e : coroutines_)
    if (!e->stopped && !e->finished && e->root) ++n;
  return n;
}

// ---------------------------------------------------------------- scheduled operations

void Device::invoke(Behaviour& owner, std::string name, float delay, float interval, std::function<void()> op) {
  auto s = std::make_unique<detail::Scheduled>();
  s->owner = &owner;
  s->ownerLife = owner.lifeToken();
  s->name = std::move(name);
  // A negative delay counts as 0.
  s->at = time_.timeAsDouble() + std::max(0.0f, delay);
  if (interval == 0.0f) {
    log_.error("Scheduled operation '" + s->name + "' needs an interval above 0; it runs once.");
    interval = -1.0f;
  }
  s->interval = interval;
  s->op = std::move(op);
  scheduled_.push_back(std::move(s));
}

void Device::runScheduled() {
  const double now = time_.timeAsDouble();
  // Operations scheduled by the ones run here wait for the next frame, even with delay 0.
  const size_t n = scheduled_.size();
  for (size_t i = 0; i < n && i < scheduled_.size(); ++i) {
    detail::Scheduled* s = scheduled_[i].get();
    if (s->cancelled || !s->ownerLife->alive || s->at > now) continue;
    // The next time is set, or the single run marked as used, before the operation runs, so
    // isInvoking is already false inside a single-run operation.
    if (s->interval > 0)
      s->at += s->interval;
    else
      s->cancelled = true;
    // Missed runs are dropped, not made up for. With an interval of 0.1, a run due at 1.0 but
    // reached at 1.35 would next be due at 1.1, so it moves to 1.45.
    if (s->at <= now) s->at = now + s->interval;  // at most once per frame
    auto op = s->op;  // the operation may cancel (and so clear) itself
    if (op) op();
  }
  scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(),
                                  [](const std::unique_ptr<detail::Scheduled>& s) {
                                    return s->cancelled || !s->ownerLife->alive;
                                  }),
                   scheduled_.end());
}

// Marks the entries without erasing them, because the call may come from an operation inside
// runScheduled's loop, which does the erasing at its end.
void Device::cancelInvoke(Behaviour& owner, std::string_view name) {
  for (auto& s : scheduled_)
    if (s->owner == &owner && s->name == name) s->cancelled = true;
}

void Device::cancelAllInvokes(Behaviour& owner) {
  for (auto& s : scheduled_)
    if (s->owner == &owner) s->cancelled = true;
}

bool Device::isInvoking(const Behaviour& owner, std::string_view name) const {
  for (const auto& s : scheduled_)
    if (s->owner == &owner && !s->cancelled && s->name == name) return true;
  return false;
}

bool Device::isInvoking(const Behaviour& owner) const {
  for (const auto& s : scheduled_)
    if (s->owner == &owner && !s->cancelled) return true;
  return false;
}

}  // namespace sf

/*
 * Runs the frame and owns the game objects with their components. Each step() sets the clock, then
 * goes through input, queued work, starts, updates, timers, routines, motion, late updates and
 * scene loads, and ends with reclaim(). Callbacks may create or destroy things in the middle of a
 * pass, so passes walk lists by index up to a size fixed at the start, and destruction marks and
 * unlinks at once but frees memory in reclaim(). New components go through registerComponent() and
 * wake(), put off to the end of the outermost Build when one is open.
 */
#include "platform/engine/engine.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "platform/engine/animation.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/particles.hpp"
#include "platform/engine/ui_event_system.hpp"

namespace engine {

namespace {
Engine* gCurrent = nullptr;
}

std::uint64_t currentFrame() {
    return Time::frameCount;
}

// ---- MainThreadQueue ----

void MainThreadQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole batch frees the lock before the functions run, so one of them can post
        // again without deadlock; that new item waits for the next drain.
        batch.swap(items_);
    }
    for (auto& fn : batch) fn();
    return batch.size();
}

// ---- Engine ----

Engine::Engine() {
    if (gCurrent) throw std::logic_error("only one engine may exist at a time");
    gCurrent = this;
    Time::deltaTime = Time::unscaledDeltaTime = 0;
    Time::time = Time::unscaledTime = 0;
    Time::timeScale = 1;
    Time::frameCount = 0;
    EventSystem::install(*this);  // step 1: input snapshot, UI events, pointer picking
}

Engine::~Engine() {
    // The current engine stays set until the end, because onDisable() and onDestroy() may still
    // call Engine::current(). Destroying the roots takes their children along.
    scenes_.unloadAllForShutdown();
    for (auto& o : objects_)
        if (o && !o->destroyed_ && !o->parent_) destroyNow(*o);
    reclaim();
    gCurrent = nullptr;
}

Engine& Engine::current() {
    if (!gCurrent) throw std::logic_error("no engine exists");
    return *gCurrent;
}

bool Engine::exists() {
    return gCurrent != nullptr;
}

void Engine::step(float unscaledDt) {
    // The clock moves first, so the passes below share one time. With unscaledDt 0.02 and
    // timeScale 0.5, time gains 0.01 and unscaledTime 0.02; with timeScale 0, scaled timers stand
    // still.
    Time::unscaledDeltaTime = unscaledDt;
    Time::deltaTime = unscaledDt * Time::timeScale;
    Time::unscaledTime += unscaledDt;
    Time::time += Time::deltaTime;
    ++Time::frameCount;

    // 1. Input snapshot.
    for (auto& f : inputSteps_) f();

    // 2. Main-thread queue.
    queue_.drain();
    for (auto& f : queueSteps_) f();

    // 3. Start steps. Components that are not active yet keep waiting for their start.
    {
        std::vector<Component*> waiting;
        std::vector<Component*> batch;
        // Swapped out because start() may create components, which append to pendingStart_ and
        // would upset a loop over it. Those newcomers get their start in the next frame.
        batch.swap(pendingStart_);
        for (Component* c : batch) {
            if (c->destroyed_ || c->started_) continue;
            if (!c->isActiveAndEnabled()) {
                waiting.push_back(c);
                continue;
            }
            // Set before the call, so a component counts as started while its own start() runs.
            c->started_ = true;
            c->start();
        }
        // Components created during the start steps were appended to pendingStart_ meanwhile.
        waiting.insert(waiting.end(), pendingStart_.begin(), pendingStart_.end());
        pendingStart_.swap(waiting);
    }

    // 4. Per-frame steps.
    for (std::size_t i = 0, n = stepList_.size(); i < n; ++i) {
        Component* c = stepList_[i];
        if (c && c->started_ && c->enabled_ && c->owner_->activeInHierarchy_) c->update();
    }

    // 5. Scheduled calls and delayed destroys that are due.
    runScheduled();
    runDelayedDestroys();

    // 6. Routines.
    runRoutines();

    // 7. Motion: agents move, then animators advance and call their events in time order, then
    // particles (those the events started included) move.
    NavMeshSurface::stepAll(Time::deltaTime);
    Animator::stepAll(Time::deltaTime);
    ParticleSystem::stepAll(Time::deltaTime);

    // 8. Late steps.
    for (std::size_t i = 0, n = stepList_.size(); i < n; ++i) {
        Component* c = stepList_[i];
        if (c && c->started_ && c->enabled_ && c->owner_->activeInHierarchy_) c->lateUpdate();
    }

    // 9. Scene loads advance. This comes last so a scene is never built or torn down mid-pass.
    scenes_.advance(Time::unscaledDeltaTime);

    reclaim();
}

// Calls whatever is due, at most once per entry and frame. A repeating entry moves on from its due
// time, not from now, so lateness does not add up: due at 1.0 with repeat 0.5 and run at 1.1, it
// is next due at 1.5. Calls added by a running function wait for the next frame.
void Engine::runScheduled() {
    constexpr double kEpsilon = 1e-6;  // frame times do not sum exactly
    for (std::size_t i = 0, n = scheduled_.size(); i < n; ++i) {
        Scheduled* s = scheduled_[i].get();
        if (s->cancelled) continue;
        if (!s->owner) {
            s->cancelled = true;
            continue;
        }
        if (Time::time + kEpsilon < s->due) continue;
        // Updated before the call, so inside a one-shot function isInvoking() no longer finds this
        // entry, and the function may schedule itself again under the same name.
        if (s->repeat > 0)
            s->due += s->repeat;
        else
            s->cancelled = true;
        // The copy also keeps the function's captures alive if scheduled_ changes during the call.
        auto fn = s->fn;  // the call may cancel its own entry
        fn();
    }
    std::erase_if(scheduled_, [](const auto& s) { return s->cancelled; });
}

void Engine::runDelayedDestroys() {
    constexpr double kEpsilon = 1e-6;
    std::vector<DelayedDestroy> due;
    // Due entries leave the list before anything is destroyed, since onDestroy() may ask for
    // further delayed destroys and grow the list.
    std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) {
        if (Time::time + kEpsilon < d.due) return false;
        due.push_back(d);
        return true;
    });
    for (auto& d : due) {
        // An entry has one of the two handles set. Handles give null for something destroyed
        // earlier in this loop, so it is not destroyed twice.
        if (GameObject* o = d.object.get()) destroyNow(*o);
        if (Component* c = d.component.get()) destroyNow(*c);
    }
}

// Looks at whether the object is shown, not whether the component is enabled, so a disabled
// component's routines go on. A routine started by another routine first advances in the next
// frame.
void Engine::runRoutines() {
    for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
        RoutineSlot* r = routines_[i].get();
        Component* owner = r->owner.get();
        if (!owner || r->routine.done() || !owner->owner_->activeInHierarchy_) continue;
        r->routine.advance(Time::deltaTime, Time::frameCount);
    }
}

// Frees what was destroyed during the frame. The waiting lists hold raw pointers and read
// destroyed_ through them, so they must be purged before the objects and deadComponents_ are
// released.
void Engine::reclaim() {
    std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
    std::erase_if(pendingWake_, [](Component* c) { return c->destroyed_; });
    std::erase_if(routines_, [](const auto& r) { return !r->owner || r->routine.done(); });
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.object && !d.component; });
    if (reclaimObjects_) {
        reclaimObjects_ = false;
        std::erase_if(stepList_, [](Component* c) { return c == nullptr; });
        // Closing the gaps shifts positions, and destroyNow() finds a component's place by its
        // stepIndex_.
        for (std::size_t i = 0; i < stepList_.size(); ++i) stepList_[i]->stepIndex_ = i;
        std::erase_if(objects_, [](const auto& o) { return o->destroyed_; });
    }
    deadComponents_.clear();
}

// Picks the scene for a new root object: the one being built, else the active one, else a fresh
// untitled scene.
Scene* Engine::targetScene() {
    if (building_) return building_;
    if (Scene* a = scenes_.active()) return a;
    return scenes_.createUntitled();
}

GameObject& Engine::createObject(std::string name, GameObject* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject& o = *owned;
    o.slot_ = objectSlots().add(&o);
    // A child takes its parent's scene and visibility. A parent already destroyed is ignored and
    // the new object becomes a root.
    if (parent && !parent->destroyed_) {
        o.scene_ = parent->scene_;
        o.parent_ = parent;
        parent->children_.push_back(&o);
        o.activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        o.scene_ = targetScene();
        o.scene_->roots_.push_back(&o);
    }
    objects_.push_back(std::move(owned));
    return o;
}

void Engine::registerComponent(Component& c) {
    c.stepIndex_ = stepList_.size();
    stepList_.push_back(&c);
    if (buildDepth_ > 0)
        pendingWake_.push_back(&c);
    else
        wake(c);
}

// Runs awake(), then onEnable() if due, then queues start(). The flag is set before awake(), so a
// nested call does nothing. The checks are repeated because a callback may destroy the component.
void Engine::wake(Component& c) {
    if (c.destroyed_ || c.awoken_ || !c.owner_->activeInHierarchy_) return;  // hidden: wakes when shown
    c.awoken_ = true;
    c.awake();
    if (!c.destroyed_) sendEnableState(c);
    if (!c.destroyed_) pendingStart_.push_back(&c);
}

void Engine::sendEnableState(Component& c) {
    bool on = c.enabled_ && c.owner_->activeInHierarchy_ && !c.destroyed_;
    // Compares with the last notice sent, so onEnable() and onDisable() alternate however often
    // this is called. Storing the new state before the callback lets that callback change the
    // state again and be notified correctly.
    if (on == c.enabledNotified_) return;
    c.enabledNotified_ = on;
    if (on)
        c.onEnable();
    else
        c.onDisable();
}

void Engine::notifyActiveChanged(GameObject& object) {
    // Snapshot: a notice may add components to this object.
    std::vector<Component*> list;
    // The pointers stay valid if a notice destroys a component, as its memory is kept until
    // reclaim().
    for (auto& c : object.components_) list.push_back(c.get());
    for (Component* c : list) {
        if (c->destroyed_) continue;
        if (!c->awoken_) {
            if (buildDepth_ == 0) wake(*c);  // inside a build, the end of the build wakes it
        } else {
            sendEnableState(*c);
        }
    }
}

void Engine::destroy(GameObject* object, float delay) {
    if (!object || object->destroyed_) return;
    if (delay > 0)
        delayedDestroys_.push_back({Handle<GameObject>(object), {}, Time::time + delay});
    else
        destroyNow(*object);
}

void Engine::destroy(Component* component, float delay) {
    if (!component || component->destroyed_) return;
    if (delay > 0)
        delayedDestroys_.push_back({{}, Handle<Component>(component), Time::time + delay});
    else
        destroyNow(*component);
}

void Engine::destroyNow(Component& c) {
    if (c.destroyed_) return;
    // An onDisable() goes out only if onEnable() was sent, and onDestroy() only if awake() ran, so
    // a component that was hidden all its life ends without either.
    if (c.enabledNotified_) {
        c.enabledNotified_ = false;
        c.onDisable();
    }
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
    componentSlots().remove(c.slot_);
    if (c.stepIndex_ < stepList_.size() && stepList_[c.stepIndex_] == &c) stepList_[c.stepIndex_] = nullptr;
    reclaimObjects_ = true;
    // A component destroyed on its own is freed at the end of the frame; with its object otherwise.
    GameObject& o = *c.owner_;
    // When the whole object is going, its destroyed_ flag is already set and this block is
    // skipped; erasing here would break the loop over components_ in destroyNow(GameObject&).
    if (!o.destroyed_) {
        auto it = std::find_if(o.components_.begin(), o.components_.end(),
                               [&](const auto& p) { return p.get() == &c; });
        if (it != o.components_.end()) {
            deadComponents_.push_back(std::move(*it));
            o.components_.erase(it);
        }
    }
}

void Engine::destroyNow(GameObject& object) {
    if (object.destroyed_) return;
    // Detach first, so the object is gone from its parent and its scene from this moment on.
    auto& list = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
    list.erase(std::remove(list.begin(), list.end(), &object), list.end());

    // Marks the whole subtree before the first callback, so callbacks see any object in it as
    // destroyed. Parents come before their children, and later siblings first: children A and B
    // give object, B, A.
    std::vector<GameObject*> stack{&object};
    std::vector<GameObject*> order;
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        o->destroyed_ = true;
        for (auto* c : o->children_) stack.push_back(c);
    }
    for (GameObject* o : order) {
        for (auto& c : o->components_) destroyNow(*c);
        objectSlots().remove(o->slot_);
    }
    reclaimObjects_ = true;
}

void Engine::keepOnLoad(GameObject& root) {
    // Detached from its parent first, because scenes_ is handed a root object; as a child it would
    // go down with its parent.
    if (root.parent_) root.setParent(nullptr);
    scenes_.keep(root);
}

void Engine::pause(bool paused) {
    // Disabled components are told too, as long as they have woken and their object is shown. The
    // same holds for focus() and quit().
    for (std::size_t i = 0, n = stepList_.size(); i < n; ++i)
        if (Component* c = stepList_[i]; c && c->awoken_ && c->owner_->activeInHierarchy_)
            c->onApplicationPause(paused);
}

void Engine::focus(bool focused) {
    for (std::size_t i = 0, n = stepList_.size(); i < n; ++i)
        if (Component* c = stepList_[i]; c && c->awoken_ && c->owner_->activeInHierarchy_)
            c->onApplicationFocus(focused);
}

void Engine::quit() {
    for (std::size_t i = 0, n = stepList_.size(); i < n; ++i)
        if (Component* c = stepList_[i]; c && c->awoken_ && c->owner_->activeInHierarchy_)
            c->onApplicationQuit();
}

// Walks the objects in creation order and returns the first shown match, so the cost grows with
// the number of objects.
GameObject* Engine::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->tag == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->tag == tag) out.push_back(o.get());
    return out;
}

GameObject* Engine::find(std::string_view name) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->name == name) return o.get();
    return nullptr;
}

// ---- Build ----

Engine::Build::Build(Scene* into) {
    Engine& e = Engine::current();
    // Saved so that builds can nest: the inner one restores the outer one's scene when it ends. A
    // null `into` keeps the scene already in use.
    previous_ = e.building_;
    if (into) e.building_ = into;
    ++e.buildDepth_;
}

Engine::Build::~Build() {
    Engine& e = Engine::current();
    e.building_ = previous_;
    // An inner build leaves its components waiting, so they wake together once the outermost one
    // ends and their fields are filled in.
    if (--e.buildDepth_ > 0) return;
    std::vector<Component*> batch;
    // The depth is 0 by now, so components made inside an awake() wake at once, and a new build
    // opened there fills pendingWake_ without touching this batch.
    batch.swap(e.pendingWake_);
    for (Component* c : batch) e.wake(*c);
}

}  // namespace engine

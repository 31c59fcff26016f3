/*
 * Holds a component's enabled flag and passes its scheduled calls and routines to the current
 * engine, which runs them during its step. Entries refer to the component through a handle, so
 * they lapse when it is destroyed. Cancelling marks entries and leaves the removal to the engine.
 */
#include "platform/engine/component.hpp"

#include "platform/engine/engine.hpp"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const {
    return owner_->transform();
}

bool Component::isActiveAndEnabled() const {
    return !destroyed_ && enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before awake() the flag is just stored; Engine::wake() reads it afterwards and sends
    // onEnable() if it is due.
    if (awoken_ && !destroyed_) Engine::current().sendEnableState(*this);
}

void Component::invoke(std::string name, std::function<void()> fn, float delay, float repeat) {
    auto& e = Engine::current();
    auto s = std::make_unique<Engine::Scheduled>();
    s->owner = Handle<Component>(this);
    s->name = std::move(name);
    s->fn = std::move(fn);
    s->due = Time::time + delay;
    s->repeat = repeat;
    e.scheduled_.push_back(std::move(s));
}

void Component::cancelInvoke(const std::string& name) {
    // Marked, not erased, because the caller may itself be a scheduled function that
    // Engine::runScheduled() is in the middle of running.
    for (auto& s : Engine::current().scheduled_)
        if (s->owner.get() == this && s->name == name) s->cancelled = true;
}

void Component::cancelInvoke() {
    for (auto& s : Engine::current().scheduled_)
        if (s->owner.get() == this) s->cancelled = true;
}

bool Component::isInvoking(const std::string& name) const {
    for (auto& s : Engine::current().scheduled_)
        if (!s->cancelled && s->owner.get() == this && s->name == name) return true;
    return false;
}

void Component::startRoutine(Routine routine) {
    if (routine.done() || destroyed_) return;
    auto slot = std::make_unique<Engine::RoutineSlot>();
    slot->owner = Handle<Component>(this);
    slot->routine = std::move(routine);
    Engine::current().routines_.push_back(std::move(slot));
}

void Component::stopRoutines() {
    // An empty owner makes runRoutines() skip the slot at once, while the coroutine survives long
    // enough to stop itself from inside.
    for (auto& r : Engine::current().routines_)
        if (r->owner.get() == this) r->owner = Handle<Component>();  // freed at the end of the frame
}

}  // namespace engine

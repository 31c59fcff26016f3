#pragma once
// Component: a behaviour attached to a GameObject. The engine calls its steps; see engine.hpp for the
// order of a frame.
//
// Lifecycle: awake() when the component is created (for objects built by a scene or a template: once
// the whole build is done, so the builder's field values are in place); onEnable() whenever it becomes
// active and enabled; start() once, before its first update(); update() every frame; lateUpdate()
// after every update() of the frame; onDisable() when it stops being active and enabled; onDestroy()
// when it is destroyed. Only components that are enabled and on an object shown in the hierarchy step.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/handle.hpp"
#include "platform/engine/routine.hpp"

namespace engine {

class GameObject;
class Transform;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);  // sends onEnable/onDisable when that changes what is active
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }
    SlotId slotId() const { return slot_; }

    // Steps and notices, overridden by behaviours.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onApplicationQuit() {}

    // Scheduled own operations: run fn after delay seconds of scaled time, then every repeat seconds
    // when repeat > 0. They die with the component. The name lets them be cancelled or asked about.
    void invoke(std::string name, std::function<void()> fn, float delay, float repeat = 0);
    void cancelInvoke(const std::string& name);  // cancels every pending call with this name
    void cancelInvoke();                         // cancels all of this component's calls
    bool isInvoking(const std::string& name) const;

    // Routines: adopts a running coroutine; it advances in the routine step while this component's
    // object is shown, and dies with the component.
    void startRoutine(Routine routine);
    void stopRoutines();

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    SlotId slot_{};
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledNotified_ = false;  // onEnable has been sent and onDisable not yet
    bool destroyed_ = false;
    std::size_t stepIndex_ = 0;  // position in the engine's step list
};

}  // namespace engine

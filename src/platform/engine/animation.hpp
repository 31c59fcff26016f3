#pragma once
// Animation: keyframed clips of a model's named parts, played by an Animator through a controller of
// states and transitions, with events at clip times that call operations registered by components.
//
//   AnimationClip         length (seconds), loop or once, curves and events. A curve animates one
//                         property (position, rotation as Euler degrees, scale) of one part, named by
//                         its path of child names below the animator's object ("" = the object itself,
//                         "body/armR"). Values between keys are linear (rotations: shortest arc).
//   AnimatorController    parameters (bool, int, float, trigger) with defaults; states, each playing a
//                         clip at `speed` times an optional float parameter (`speedParameter`);
//                         transitions from a state (or from any state, from = "") when all their
//                         conditions hold and, with `hasExitTime`, once the normalized time reaches
//                         `exitTime`; `duration` seconds of blending. A trigger is consumed by the
//                         transition it fires. Any-state transitions are looked at first, then the
//                         current state's, in the order they were added; a blend runs to its end
//                         before the next transition is looked at. Shared between animators.
//   Animator              the component: parameters by name, the current state, advanced in the
//                         engine's motion step (engine.hpp) by the scaled frame time times `speed`.
//                         Disabled (or on a hidden object): frozen, and no events fire.
//   AnimationEventReceiver  a component that also derives from this registers operations by name
//                         (onAnimationEvent("Hit", [this] { ... })); an event calls every operation of
//                         that name on the animator's object, in component order (switched-off
//                         components too, as messages are). An event no one takes is logged once.
//
// Events fire exactly once each time play passes their moment: play covers [t0, t1) of unwrapped clip
// time each frame, so a long frame that spans an event still fires it, a frame that spans two loops
// fires it twice, and a moment on a frame boundary fires once. All animators advance first; then the
// events of the frame are called in the order their moments were passed (frame time; ties by animator
// creation order). An event whose animator was switched off or destroyed meanwhile is dropped.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/handle.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

class GameObject;

enum class AnimatedProperty { Position, Rotation, Scale };  // local; rotation values in Euler degrees

struct Keyframe {
    float time = 0;  // seconds from the clip's start
    Vector3 value;
};

struct AnimationCurve {
    std::string path;  // part below the animator's object; "" = the object itself
    AnimatedProperty property = AnimatedProperty::Position;
    std::vector<Keyframe> keys;     // by time
    Vector3 sample(float t) const;  // held before the first key and after the last
    Quaternion sampleRotation(float t) const;
};

struct AnimationEvent {
    float time = 0;        // seconds from the clip's start [Limits: 0 <= time <= length]
    std::string function;  // name of the operation called
    float floatParameter = 0;
    int intParameter = 0;
    std::string stringParameter;
};

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds [Limits: > 0]
    bool loop = true;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;

    // Building: a key on the curve of (path, property), made when missing; keys may come in any order.
    AnimationClip& key(std::string_view path, AnimatedProperty property, float time, Vector3 value);
    AnimationClip& event(float time, std::string function);  // time in seconds
};

enum class AnimatorParameterType { Bool, Int, Float, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultValue = 0;  // bool and trigger: non-zero is true; int: rounded
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };  // If/IfNot: bools and triggers

struct AnimatorCondition {
    ConditionMode mode = ConditionMode::If;
    std::string parameter;
    float threshold = 0;  // Greater/Less/Equals/NotEqual, for int and float parameters
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // none: the state holds the pose it starts with
    float speed = 1;
    std::string speedParameter;  // float parameter multiplied into speed; "" = none
};

struct AnimatorTransition {
    std::string from;  // state name; "" = any state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;                // normalized time of the source state (loops: each loop's moment)
    float duration = 0;                // seconds of blending from the old pose to the new
    bool canTransitionToSelf = false;  // any-state transitions only

    AnimatorTransition& when(std::string parameter, ConditionMode mode = ConditionMode::If,
                             float threshold = 0);
};

class AnimatorController {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;  // "" = the first state

    AnimatorController& addParameter(std::string name, AnimatorParameterType type, float defaultValue = 0);
    AnimatorState& addState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed = 1,
                            std::string speedParameter = "");
    AnimatorTransition& addTransition(std::string from, std::string to, float duration = 0);
    int stateIndex(std::string_view name) const;      // -1 when absent
    int parameterIndex(std::string_view name) const;  // -1 when absent
};

class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    void onAnimationEvent(std::string name, std::function<void()> fn);
    void onAnimationEvent(std::string name, std::function<void(const AnimationEvent&)> fn);
    bool receive(const AnimationEvent& e);  // calls the operations of e.function; false when none

private:
    std::vector<std::pair<std::string, std::function<void(const AnimationEvent&)>>> ops_;
};

class Animator : public Component, public Registered<Animator> {
public:
    Animator();
    ~Animator() override;

    std::shared_ptr<const AnimatorController> controller;  // set before the first frame, or replace later
    float speed = 1;                                       // multiplies every state's speed [Limits: >= 0]

    // Parameters by name. An unknown name (or the wrong kind) is logged once per animator and ignored;
    // getters then answer false / 0.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    void setTrigger(std::string_view name);  // stays set until a transition consumes it
    void resetTrigger(std::string_view name);
    bool hasParameter(std::string_view name) const;

    // The state being played (the one blended to during a transition), "" before the first frame.
    std::string currentState() const;
    bool isInState(std::string_view name) const;
    float normalizedTime() const;  // of the current state: loops counted in the integer part
    bool isInTransition() const { return next_.state >= 0; }
    void play(std::string_view state, float normalizedTime = 0);  // at once, no blend
    void crossFade(std::string_view state, float duration);       // blend over duration seconds

    // Advances every animator by dt scaled seconds, then calls the frame's events in time order.
    // The engine's motion step calls it.
    static void stepAll(float dt);

private:
    struct Playing {
        int state = -1;
        double time = 0;  // seconds of clip time since the state was entered, loops unwrapped
    };
    struct Channel {
        Handle<GameObject> part;
        AnimatedProperty property;
        Vector3 rest;  // the part's value when bound: used where a state's clip has no curve
        Quaternion restRotation;
    };
    struct Value {
        float f = 0;
        bool trigger = false;
    };
    void advance(float dt, std::uint64_t order);
    void bind();
    int findParameter(std::string_view name, AnimatorParameterType type, bool quiet = false) const;
    bool conditionsHold(const AnimatorTransition& t) const;
    void consumeTriggers(const AnimatorTransition& t);
    float stateSpeed(int state) const;
    float clipLength(int state) const;
    void collectEvents(const Playing& p, double t0, double t1, float speed, double frameOffset,
                       std::uint64_t order, bool inclusive);
    const AnimatorTransition* readyTransition() const;
    const AnimatorTransition* nextExit(float speed, double& until) const;
    void startTransition(int to, float duration);
    void applyPose();

    std::shared_ptr<const AnimatorController> bound_;
    std::vector<Value> values_;
    std::vector<Channel> channels_;
    std::vector<std::vector<std::pair<int, int>>> stateCurves_;  // per state: (curve index, channel index)
    Playing current_, next_;
    float blendElapsed_ = 0, blendDuration_ = 0;
    mutable std::vector<std::string> warned_;  // names already logged
};

}  // namespace engine

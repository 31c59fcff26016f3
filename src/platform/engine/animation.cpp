/*
 * Plays keyframed clips on an object's parts through a state machine, and calls named functions as
 * play passes moments in the clips. Once a frame the active animators advance in turn, each
 * cutting the frame at transitions, writing its pose and adding passed events to one shared list,
 * which is then sorted and handed to receivers. bind() turns the controller into arrays that
 * playback indexes directly, so it runs before a state or value is set or advanced. next_ holds a
 * state only during a blend, then becomes current_. Clip time stays unwrapped across loops because
 * event and exit moments are worked out from it; only sampling wraps it.
 */
#include "platform/engine/animation.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/engine/object.hpp"

namespace engine {

namespace {

// Events passed during the frame, called after every animator has advanced.
struct PendingEvent {
    double offset;  // scaled seconds into the frame at which play passed the moment
    // The animator's turn in this frame's advance loop; it settles ties between animators whose
    // events share an offset.
    std::uint64_t order;
    // List length when the event was added. It is unique within a frame, so no two events compare
    // equal in the sort.
    std::size_t seq;
    Handle<Animator> animator;
    std::shared_ptr<const AnimationClip> clip;  // keeps the event alive even if the controller changes
    const AnimationEvent* event;
};
// One list for every animator, with no lock: animators have to advance one after another on one
// thread.
std::vector<PendingEvent>& pending() {
    static std::vector<PendingEvent> list;
    return list;
}

// Needs keys sorted by time and not empty. Of several keys at the same time it picks the last, and
// it gives 0 when t is before the first key.
int keyIndex(const std::vector<Keyframe>& keys, float t) {
    // Index of the last key at or before t (keys are few: a straight scan).
    int i = 0;
    while (i + 1 < static_cast<int>(keys.size()) && keys[i + 1].time <= t) ++i;
    return i;
}

}  // namespace

// ---- Clips ----

Vector3 AnimationCurve::sample(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Here t lies strictly between the first and last key, so the scan stops before the last one
    // and keys[i + 1] exists. With keys at 0 s and 2 s, t = 0.5 gives a fraction of 0.25.
    int i = keyIndex(keys, t);
    const Keyframe &a = keys[i], &b = keys[i + 1];
    float span = b.time - a.time;
    return Vector3::lerpUnclamped(a.value, b.value, span > 0 ? (t - a.time) / span : 1);
}

// Turns the Euler keys into quaternions before blending, so only the orientations at the keys
// count: keys at 0 and 360 degrees are the same orientation and give no turn between them.
Quaternion AnimationCurve::sampleRotation(float t) const {
    if (keys.empty()) return Quaternion::identity();
    if (t <= keys.front().time) return Quaternion::euler(keys.front().value);
    if (t >= keys.back().time) return Quaternion::euler(keys.back().value);
    int i = keyIndex(keys, t);
    const Keyframe &a = keys[i], &b = keys[i + 1];
    float span = b.time - a.time;
    return Quaternion::slerp(Quaternion::euler(a.value), Quaternion::euler(b.value),
                             span > 0 ? (t - a.time) / span : 1);
}

AnimationClip& AnimationClip::key(std::string_view path, AnimatedProperty property, float time,
                                  Vector3 value) {
    // Curves are matched by path and property together, so one part can have a separate curve for
    // each property.
    auto it = std::find_if(curves.begin(), curves.end(),
                           [&](const AnimationCurve& c) { return c.path == path && c.property == property; });
    if (it == curves.end()) {
        curves.push_back({std::string(path), property, {}});
        // push_back may reallocate the vector and leave the old iterator dangling, so it is taken
        // again.
        it = curves.end() - 1;
    }
    // Keeps the keys sorted, as sampling relies on it. A key at a time already present goes after
    // the earlier one, which makes the curve jump there: with keys at 0, 1, 1 and 2, t just below
    // 1 leads to the first of the pair and t = 1 starts from the second.
    auto at = std::upper_bound(it->keys.begin(), it->keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    it->keys.insert(at, {time, value});
    return *this;
}

// Events stay in the order they were added; stepAll() sorts the passed ones by moment. The event's
// other parameters keep their defaults.
AnimationClip& AnimationClip::event(float time, std::string function) {
    AnimationEvent e;
    e.time = time;
    e.function = std::move(function);
    events.push_back(std::move(e));
    return *this;
}

// ---- Controller ----

AnimatorTransition& AnimatorTransition::when(std::string parameter, ConditionMode mode, float threshold) {
    conditions.push_back({mode, std::move(parameter), threshold});
    return *this;
}

AnimatorController& AnimatorController::addParameter(std::string name, AnimatorParameterType type,
                                                     float value) {
    parameters.push_back({std::move(name), type, value});
    return *this;
}

// The returned reference points into a vector, so it is good only until the next addState(), which
// may move the states.
AnimatorState& AnimatorController::addState(std::string name, std::shared_ptr<const AnimationClip> clip,
                                            float speed, std::string speedParameter) {
    states.push_back({std::move(name), std::move(clip), speed, std::move(speedParameter)});
    return states.back();
}

// State names are not checked here; a transition whose target is unknown is skipped during play.
// Use the returned reference, for example to chain when(), before adding another transition, as
// that may move the vector.
AnimatorTransition& AnimatorController::addTransition(std::string from, std::string to, float duration) {
    AnimatorTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.duration = duration;
    transitions.push_back(std::move(t));
    return transitions.back();
}

// The first match wins, so a later state with a duplicate name can't be reached by name.
int AnimatorController::stateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::parameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---- Event receivers ----

void AnimationEventReceiver::onAnimationEvent(std::string name, std::function<void()> fn) {
    // Wraps the plain function so that both overloads store the same type and receive() needs one
    // kind of call.
    ops_.emplace_back(std::move(name), [fn = std::move(fn)](const AnimationEvent&) { fn(); });
}

void AnimationEventReceiver::onAnimationEvent(std::string name,
                                              std::function<void(const AnimationEvent&)> fn) {
    ops_.emplace_back(std::move(name), std::move(fn));
}

bool AnimationEventReceiver::receive(const AnimationEvent& e) {
    bool any = false;
    // Goes by index and reads the size again on each turn, because a handler may grow ops_ and
    // move its storage. An operation added under the same name during the call is therefore called
    // in this same pass.
    for (std::size_t i = 0; i < ops_.size(); ++i)
        if (ops_[i].first == e.function) {
            auto fn = ops_[i].second;  // the operation may register more
            fn(e);
            any = true;
        }
    return any;
}

// ---- Animator ----

Animator::Animator() = default;
Animator::~Animator() = default;

// Returns the parameter's index only when its kind fits. A request for Bool also accepts a
// Trigger, so setBool() and getBool() work on triggers, but setTrigger() refuses a plain bool.
int Animator::findParameter(std::string_view name, AnimatorParameterType type, bool quiet) const {
    int i = controller ? controller->parameterIndex(name) : -1;
    bool ok = i >= 0 && (controller->parameters[i].type == type ||
                         (type == AnimatorParameterType::Bool &&
                          controller->parameters[i].type == AnimatorParameterType::Trigger));
    if (ok) return i;
    // warned_ is shared with the missing part and unreceived event messages. Those put "part:" or
    // "event:" before their text, so a parameter called "Hit" and an event called "Hit" are each
    // logged.
    if (!quiet && std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.emplace_back(name);
        log::warnf("Animator on \"{}\": {} \"{}\"", gameObject().name,
                   i < 0 ? "no parameter" : "parameter of another kind:", name);
    }
    return -1;
}

void Animator::setBool(std::string_view name, bool value) {
    // values_ is filled by bind(). Without this call, a value set before the first frame would
    // have no slot, and one set after a controller change would be wiped by the next bind().
    bind();
    if (int i = findParameter(name, AnimatorParameterType::Bool); i >= 0)
        values_[i] = {value ? 1.0f : 0.0f, value};
}

bool Animator::getBool(std::string_view name) const {
    int i = findParameter(name, AnimatorParameterType::Bool);
    // Getters are const and can't bind, so values_ may still be empty before the first frame; the
    // size check then makes the answer false.
    return i >= 0 && i < static_cast<int>(values_.size()) && values_[i].f != 0;
}

// Every kind of parameter is stored as a float, so whole numbers are exact only up to 16777216 in
// size.
void Animator::setInteger(std::string_view name, int value) {
    bind();
    if (int i = findParameter(name, AnimatorParameterType::Int); i >= 0)
        values_[i].f = static_cast<float>(value);
}

int Animator::getInteger(std::string_view name) const {
    int i = findParameter(name, AnimatorParameterType::Int);
    return i >= 0 && i < static_cast<int>(values_.size()) ? static_cast<int>(std::lround(values_[i].f)) : 0;
}

void Animator::setFloat(std::string_view name, float value) {
    bind();
    if (int i = findParameter(name, AnimatorParameterType::Float); i >= 0) values_[i].f = value;
}

float Animator::getFloat(std::string_view name) const {
    int i = findParameter(name, AnimatorParameterType::Float);
    return i >= 0 && i < static_cast<int>(values_.size()) ? values_[i].f : 0;
}

void Animator::setTrigger(std::string_view name) {
    bind();
    if (int i = findParameter(name, AnimatorParameterType::Trigger); i >= 0) values_[i] = {1, true};
}

void Animator::resetTrigger(std::string_view name) {
    bind();
    if (int i = findParameter(name, AnimatorParameterType::Trigger); i >= 0) values_[i] = {0, false};
}

// Asks the controller directly and logs nothing, so it suits testing for a parameter that may be
// absent.
bool Animator::hasParameter(std::string_view name) const {
    return controller && controller->parameterIndex(name) >= 0;
}

std::string Animator::currentState() const {
    int s = next_.state >= 0 ? next_.state : current_.state;
    return bound_ && s >= 0 ? bound_->states[s].name : std::string();
}

// False for both states while a blend runs, whereas currentState() already names the one blended
// to.
bool Animator::isInState(std::string_view name) const {
    return bound_ && current_.state >= 0 && next_.state < 0 && bound_->states[current_.state].name == name;
}

float Animator::normalizedTime() const {
    const Playing& p = next_.state >= 0 ? next_ : current_;
    if (p.state < 0) return 0;
    // A state index of 0 or more implies that bound_ is set, as bind() changes both together;
    // clipLength() relies on that. For a 2 s clip at 4.5 s the result is 2.25: two full loops and
    // a quarter.
    float length = clipLength(p.state);
    return length > 0 ? static_cast<float>(p.time / length) : 0;
}

void Animator::play(std::string_view state, float normalized) {
    bind();
    int s = bound_ ? bound_->stateIndex(state) : -1;
    if (s < 0) {
        log::warnf("Animator on \"{}\": no state \"{}\"", gameObject().name, state);
        return;
    }
    // Jumps straight to the time, so events skipped over don't fire. One exactly at the new time
    // fires on the next advance, as play includes its starting moment.
    current_ = {s, static_cast<double>(normalized) * clipLength(s)};
    next_ = {};
    // Shows the new pose at once; crossFade() leaves that to the next advance.
    applyPose();
}

void Animator::crossFade(std::string_view state, float duration) {
    bind();
    int s = bound_ ? bound_->stateIndex(state) : -1;
    if (s < 0) {
        log::warnf("Animator on \"{}\": no state \"{}\"", gameObject().name, state);
        return;
    }
    startTransition(s, duration);
}

void Animator::bind() {
    // Compares pointers, so this costs almost nothing on each call, but edits made inside the same
    // controller object are not noticed. A different controller resets parameters, state and
    // blend.
    if (bound_ == controller) return;
    bound_ = controller;
    channels_.clear();
    stateCurves_.clear();
    current_ = next_ = {};
    values_.clear();
    if (!bound_) return;
    for (const auto& p : bound_->parameters) {
        bool on = p.defaultValue != 0;
        float f = p.type == AnimatorParameterType::Int     ? std::round(p.defaultValue)
                  : p.type == AnimatorParameterType::Float ? p.defaultValue
                                                           : (on ? 1.0f : 0.0f);
        values_.push_back({f, p.type == AnimatorParameterType::Trigger && on});
    }
    // One channel per animated (part, property) of every clip; each state maps its curves to them.
    for (const auto& st : bound_->states) {
        std::vector<std::pair<int, int>> map;
        if (st.clip)
            for (std::size_t ci = 0; ci < st.clip->curves.size(); ++ci) {
                const AnimationCurve& c = st.clip->curves[ci];
                // Parts are looked up once, here. One added or renamed later is not found until a
                // different controller is bound.
                GameObject* part = c.path.empty() ? &gameObject() : gameObject().find(c.path);
                int ch = -1;
                for (std::size_t k = 0; k < channels_.size(); ++k)
                    if (channels_[k].part.get() == part && channels_[k].property == c.property)
                        ch = static_cast<int>(k);
                if (!part) {
                    std::string key = "part:" + c.path;
                    if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
                        warned_.push_back(key);
                        log::warnf("Animator on \"{}\": clip \"{}\" animates \"{}\", which is not there",
                                   gameObject().name, st.clip->name, c.path);
                    }
                    continue;
                }
                if (ch < 0) {
                    Transform& t = part->transform();
                    // The rest values are the part's transform as it stands at this moment. States
                    // that don't animate the channel fall back to them.
                    channels_.push_back(
                        {Handle<GameObject>(part), c.property,
                         c.property == AnimatedProperty::Scale ? t.localScale : t.localPosition,
                         t.localRotation});
                    ch = static_cast<int>(channels_.size() - 1);
                }
                map.emplace_back(static_cast<int>(ci), ch);
            }
        // Added for states without a clip too, so that stateCurves_ has the same indexes as the
        // states.
        stateCurves_.push_back(std::move(map));
    }
    int first = bound_->defaultState.empty() ? 0 : bound_->stateIndex(bound_->defaultState);
    // An unknown default state gives -1 and falls back to the first state. A controller without
    // states leaves current_ at -1, and advance() then does nothing.
    if (!bound_->states.empty()) current_ = {std::max(first, 0), 0};
}

float Animator::clipLength(int state) const {
    const auto& clip = bound_->states[state].clip;
    return clip ? clip->length : 0;
}

float Animator::stateSpeed(int state) const {
    const AnimatorState& s = bound_->states[state];
    float k = s.speed * speed;
    if (!s.speedParameter.empty())
        if (int i = findParameter(s.speedParameter, AnimatorParameterType::Float); i >= 0) k *= values_[i].f;
    return std::max(k, 0.0f);
}

// True when there are no conditions. An unknown parameter fails its condition in every mode, IfNot
// included.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        int i = bound_->parameterIndex(c.parameter);
        if (i < 0) return false;
        float v = values_[i].f;
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v != 0;
                break;
            case ConditionMode::IfNot:
                ok = v == 0;
                break;
            case ConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case ConditionMode::Less:
                ok = v < c.threshold;
                break;
            case ConditionMode::Equals:
                ok = v == c.threshold;
                break;
            case ConditionMode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Clears every trigger the transition names, whatever the condition's mode; bools and numbers keep
// their values.
void Animator::consumeTriggers(const AnimatorTransition& t) {
    for (const auto& c : t.conditions) {
        int i = bound_->parameterIndex(c.parameter);
        if (i >= 0 && bound_->parameters[i].type == AnimatorParameterType::Trigger) values_[i] = {0, false};
    }
}

void Animator::startTransition(int to, float duration) {
    // Without a blend time the switch is immediate and cancels a running blend.
    if (duration <= 0) {
        current_ = {to, 0};
        next_ = {};
        return;
    }
    // current_ goes on playing as the source of the blend. Its clip time is kept, while the new
    // state starts from 0.
    next_ = {to, 0};
    blendElapsed_ = 0;
    blendDuration_ = duration;
}

// Queues the events passed between clip times t0 and t1. t1 itself is left to the next call, which
// starts there, so a moment on the border fires once; inclusive takes it now, for when the state
// is left at t1. k is clip seconds per frame second.
void Animator::collectEvents(const Playing& p, double t0, double t1, float k, double frameOffset,
                             std::uint64_t order, bool inclusive) {
    const auto& clip = bound_->states[p.state].clip;
    // Also guards the division by k below: a state standing still passes no moments.
    if (!clip || clip->events.empty() || k <= 0 || t1 < t0 || (t1 == t0 && !inclusive)) return;
    double length = clip->length;
    auto& out = pending();
    for (const auto& e : clip->events) {
        if (clip->loop && length > 0) {
            // Every moment k * length + e in [t0, t1): the count is exact, frame boundaries included.
            double at = std::fmod(static_cast<double>(e.time), length);
            // With length 1, an event at 0.5 and play from 0.2 to 2.5, first is 0 and last is 2,
            // giving moments 0.5 and 1.5. With inclusive, last is 3 and 2.5 fires too.
            double first = std::ceil((t0 - at) / length);
            double last = inclusive ? std::floor((t1 - at) / length) + 1 : std::ceil((t1 - at) / length);
            for (double n = std::max(first, 0.0); n < last; ++n) {
                double moment = n * length + at;
                // Dividing by k turns clip seconds back into frame seconds, so events of
                // differently paced states can be sorted together. From t0 = 1 at k = 2, a moment
                // at 1.5 lies 0.25 s after frameOffset.
                out.push_back(
                    {frameOffset + (moment - t0) / k, order, out.size(), Handle<Animator>(this), clip, &e});
            }
        } else if (e.time >= t0 && (e.time < t1 || (inclusive && e.time == t1))) {
            out.push_back(
                {frameOffset + (e.time - t0) / k, order, out.size(), Handle<Animator>(this), clip, &e});
        }
    }
}

const AnimatorTransition* Animator::readyTransition() const {
    // Any-state transitions first, then the current state's; exit-time ones wait for their moment.
    const std::string& name = bound_->states[current_.state].name;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& t : bound_->transitions) {
            bool any = t.from.empty();
            if (t.hasExitTime || (pass == 0) != any || (!any && t.from != name)) continue;
            int to = bound_->stateIndex(t.to);
            // An any-state transition whose conditions stay true would otherwise restart its own
            // target again and again.
            if (to < 0 || (any && to == current_.state && !t.canTransitionToSelf)) continue;
            if (conditionsHold(t)) return &t;
        }
    return nullptr;
}

const AnimatorTransition* Animator::nextExit(float k, double& until) const {
    // The exit-time transition of the current state whose moment comes first, and the frame seconds
    // until it. Once clips: at or past the exit time counts as now. Loops: exitTime, then every loop.
    const AnimatorTransition* best = nullptr;
    float length = clipLength(current_.state);
    // Exit times are fractions of the clip length, so a state with no clip or no length has no
    // exit moment.
    if (length <= 0) return nullptr;
    double norm = current_.time / length;
    bool loop = bound_->states[current_.state].clip->loop;
    const std::string& name = bound_->states[current_.state].name;
    for (const auto& t : bound_->transitions) {
        if (!t.hasExitTime || t.from != name || bound_->stateIndex(t.to) < 0 || !conditionsHold(t)) continue;
        double moment = t.exitTime;
        // Moves on to the next loop's moment, strictly ahead of now: with exitTime 0.75 at 2.1
        // loops, floor(1.35) + 1 = 2 gives 2.75.
        if (loop && norm >= moment) moment += std::floor(norm - moment) + 1;
        // Clip time still to go, as frame seconds: 0.65 loops of a 2 s clip at speed 1 is 1.3 s. A
        // stopped state never gets there, and -1 marks that.
        double wait = norm >= moment ? 0 : (k > 0 ? (moment - norm) * length / k : -1);
        if (wait < 0) continue;
        // The strict comparison lets the transition added first win a tie. until is written only
        // when a transition is found.
        if (!best || wait < until) best = &t, until = wait;
    }
    return best;
}

void Animator::advance(float dt, std::uint64_t order) {
    bind();
    if (!bound_ || current_.state < 0) return;
    double left = dt, offset = 0;
    // A frame is cut where something happens in it (an exit moment, the end of a blend), so a long
    // frame plays the same as many short ones.
    // Past kCuts in one frame (transitions that fire at once, over and over), the rest of the frame
    // plays on in the state it is in, so no time and no event is lost.
    constexpr int kCuts = 4096;
    // Each turn plays one piece of the frame; offset counts what has been played and left what
    // remains. Some turns take no time, as when an exit is already due, which is why they are
    // counted.
    for (int cuts = 0; left > 0; ++cuts) {
        bool settle = cuts >= kCuts;
        // Checked before the speed is read below, because an immediate transition changes
        // current_.
        if (next_.state < 0 && !settle)
            if (const AnimatorTransition* t = readyTransition()) {
                consumeTriggers(*t);
                startTransition(bound_->stateIndex(t->to), t->duration);
            }
        float kc = stateSpeed(current_.state);
        if (next_.state >= 0) {
            // Stops at the end of the blend. With 0.5 s left and 0.2 s of blend to go, 0.2 s is
            // played here and the other 0.3 s in the following turns, where new transitions may
            // fire.
            double step = settle ? left : std::min(left, static_cast<double>(blendDuration_ - blendElapsed_));
            step = std::max(step, 0.0);
            float kn = stateSpeed(next_.state);
            // Both states play on and fire their events during a blend, each at its own speed.
            collectEvents(current_, current_.time, current_.time + step * kc, kc, offset, order, false);
            collectEvents(next_, next_.time, next_.time + step * kn, kn, offset, order, false);
            current_.time += step * kc;
            next_.time += step * kn;
            blendElapsed_ += static_cast<float>(step);
            // The small margin absorbs float rounding in the sum, which could otherwise leave a
            // sliver of blend behind.
            if (blendElapsed_ >= blendDuration_ - 1e-7f) {
                // Takes over the time already played as well, so the new state carries on without
                // a jump.
                current_ = next_;
                next_ = {};
            }
            offset += step;
            left -= step;
            continue;
        }
        double until = 0;
        const AnimatorTransition* exit = settle ? nullptr : nextExit(kc, until);
        if (exit && until <= left) {
            // Play up to the exit moment (including it when nothing blends on from there), then go.
            double t1 = current_.time + until * kc;
            // With a blend, current_ plays on from t1 and the next piece includes that moment.
            // Without one the state is dropped here, so an event exactly at t1 has to be taken now
            // or it would be lost.
            collectEvents(current_, current_.time, t1, kc, offset, order, exit->duration <= 0);
            current_.time = t1;
            consumeTriggers(*exit);
            startTransition(bound_->stateIndex(exit->to), exit->duration);
            offset += until;
            left -= until;
            continue;
        }
        collectEvents(current_, current_.time, current_.time + left * kc, kc, offset, order, false);
        current_.time += left * kc;
        left = 0;
    }
    applyPose();
}

void Animator::applyPose() {
    if (!bound_ || current_.state < 0) return;
    auto sample = [&](const Playing& p, std::size_t ch, Vector3& v, Quaternion& q) {
        const Channel& c = channels_[ch];
        // Starts from the rest values, which stand when the state has no clip or no curve for this
        // channel. Blending into such a state therefore eases the part back to rest.
        v = c.rest;
        q = c.restRotation;
        const auto& clip = bound_->states[p.state].clip;
        if (!clip) return;
        double t = p.time;
        // Looping time wraps, so 2.5 s in a 1 s clip samples 0.5 s. A clip played once holds its
        // pose at its length.
        if (clip->loop && clip->length > 0)
            t = std::fmod(t, static_cast<double>(clip->length));
        else
            t = std::min(t, static_cast<double>(clip->length));
        for (auto [ci, chi] : stateCurves_[p.state]) {
            if (static_cast<std::size_t>(chi) != ch) continue;
            const AnimationCurve& curve = clip->curves[ci];
            if (curve.property == AnimatedProperty::Rotation)
                q = curve.sampleRotation(static_cast<float>(t));
            else
                v = curve.sample(static_cast<float>(t));
        }
    };
    // Share of the new state: 0.1 s into a 0.4 s blend gives 0.25. It is 0 when no blend runs.
    float w =
        next_.state >= 0 && blendDuration_ > 0 ? std::clamp(blendElapsed_ / blendDuration_, 0.0f, 1.0f) : 0;
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        GameObject* part = channels_[ch].part.get();
        // The handle may no longer lead to a part found at bind time; its channel is then skipped.
        if (!part) continue;
        Vector3 v;
        Quaternion q;
        sample(current_, ch, v, q);
        if (next_.state >= 0) {
            Vector3 v2;
            Quaternion q2;
            sample(next_, ch, v2, q2);
            v = Vector3::lerpUnclamped(v, v2, w);
            q = Quaternion::slerp(q, q2, w);
        }
        Transform& t = part->transform();
        // Writes only the animated property, so other code can drive the part's remaining ones.
        switch (channels_[ch].property) {
            case AnimatedProperty::Position:
                t.localPosition = v;
                break;
            case AnimatedProperty::Scale:
                t.localScale = v;
                break;
            case AnimatedProperty::Rotation:
                t.localRotation = q;
                break;
        }
    }
}

void Animator::stepAll(float dt) {
    auto& events = pending();
    // Cleared even when dt is 0, so a paused frame fires nothing.
    events.clear();
    if (dt > 0) {
        std::uint64_t order = 0;
        // A snapshot: an animator made by an event handler first advances next frame.
        std::vector<Animator*> list = Registered<Animator>::all();
        for (Animator* a : list)
            if (!a->destroyed() && a->isActiveAndEnabled()) a->advance(dt, order++);
    }
    if (events.empty()) return;
    std::stable_sort(events.begin(), events.end(), [](const PendingEvent& a, const PendingEvent& b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    std::vector<PendingEvent> batch;
    // Takes the events out of the static list before any handler runs, so the loop below walks a
    // vector that handlers can't reach.
    batch.swap(events);
    for (const PendingEvent& e : batch) {
        Animator* a = e.animator.get();
        // Checked again for each event, as an earlier handler may have switched this animator off
        // or destroyed it.
        if (!a || !a->isActiveAndEnabled()) continue;
        // Every receiver of the object, in component order; a snapshot, as handlers may add components.
        std::vector<Component*> list;
        for (const auto& c : a->gameObject().components()) list.push_back(c.get());
        Handle<Animator> self(a);
        bool received = false;
        for (Component* c : list) {
            if (c->destroyed()) continue;
            // The receiver is a second base class beside Component, so it takes a dynamic_cast to
            // find it. receive() stands left of the || so that it is still called after another
            // receiver has taken the event.
            if (auto* r = dynamic_cast<AnimationEventReceiver*>(c))
                received = r->receive(*e.event) || received;
            if (!self) break;  // the handler destroyed the animator's object
        }
        // self is tested before a is used again, since a handler may have destroyed the animator.
        if (!received && self) {
            std::string key = "event:" + e.event->function;
            if (std::find(a->warned_.begin(), a->warned_.end(), key) == a->warned_.end()) {
                a->warned_.push_back(key);
                log::warnf("Animator on \"{}\": nothing receives the event \"{}\"", a->gameObject().name,
                           e.event->function);
            }
        }
    }
}

}  // namespace engine

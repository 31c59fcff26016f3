/*
 * Runs a reward's flight as a routine over many frames and keeps the running total in the
 * counter's label text. initialise must come before startFlight, as the flight starts from the
 * position it sets. On landing, the item calls addOne, which raises the number and starts the
 * pulse that the counter's update plays.
 */
#include "cards/CollectingItem.hpp"

#include <charconv>
#include <cmath>

#include "cards/RoyalCollectingController.hpp"
#include "platform/engine/random.hpp"

void CollectingCounter::awake() {
    if (!label) label = engine::Handle<engine::Text>(gameObject().getComponent<engine::Text>());
}

bool CollectingCounter::addOne() {
    if (!label) return false;
    const std::string& text = label->text;
    long value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12" becomes "13", while an empty label or "12x" is refused
    // without a pulse.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return false;
    label->text = std::to_string(value + 1);
    pulseLeft_ = pulseSeconds;
    return true;
}

void CollectingCounter::update() {
    if (pulseLeft_ <= 0) return;
    pulseLeft_ = std::max(0.0f, pulseLeft_ - engine::Time::deltaTime);
    // Up and back down again: a sine hump over the pulse.
    float t = 1 - pulseLeft_ / pulseSeconds;
    // Halfway through, the sine is 1 and the scale is pulseScale; at the end it is about 0, so the
    // last frame brings the scale back to 1.
    float s = 1 + (pulseScale - 1) * std::sin(t * 3.14159265f);
    transform().localScale = {s, s, 1};
}

void CollectingItem::initialise(CollectingCounter* destination, engine::GameObject* parent,
                                PlaySoundMode sound, ExpansionMode expansion,
                                RoyalCollectingController* controller) {
    destination_ = engine::Handle<CollectingCounter>(destination);
    controller_ = engine::Handle<RoyalCollectingController>(controller);
    sound_ = sound;
    expansion_ = expansion;
    if (parent) gameObject().setParent(parent, false);
    transform().localPosition = engine::Vector3::zero;
    transform().localScale = engine::Vector3::one;
}

void CollectingItem::startFlight() {
    // Ends a flight still under way, so two routines don't move the same item.
    stopRoutines();
    gameObject().setActive(true);
    startRoutine(flight());
}

engine::Routine CollectingItem::flight() {
    animating_ = true;
    if (sound_ == PlaySoundMode::OnStart && controller_) controller_->PlayCollectingSound();
    engine::Random& random = engine::Random::global();
    engine::Vector3 from = transform().position();
    engine::Vector3 spread;
    if (expansion_ == ExpansionMode::Upwards) {
        spread = {random.range(-0.4f, 0.4f) * spreadDistance, random.range(0.5f, 1.0f) * spreadDistance, 0};
    } else {
        float angle = random.range(0.0f, 6.2831853f);
        float r = random.range(0.5f, 1.0f) * spreadDistance;
        spread = {std::cos(angle) * r, std::sin(angle) * r, 0};
    }
    engine::Vector3 out = from + spread;

    // Spread out, slowing down (ease-out).
    for (float t = 0; t < spreadSeconds;) {
        co_await engine::nextFrame();
        t += engine::Time::deltaTime;
        float k = std::min(1.0f, t / spreadSeconds);
        k = 1 - (1 - k) * (1 - k);
        transform().setPosition(from + spread * k);
    }

    // Fly along a curve that bows away from the straight line, speeding up towards the counter.
    for (float t = 0; t < flySeconds;) {
        co_await engine::nextFrame();
        t += engine::Time::deltaTime;
        float k = std::min(1.0f, t / flySeconds);
        k = k * k;
        // Read anew each frame to follow a counter that moves; once it is gone, the item stays at
        // out and only shrinks.
        engine::Vector3 to = destination_ ? destination_->transform().position() : out;
        // Control point of a quadratic Bezier curve, set off at right angles to the straight line:
        // from (0, 0) to (0, 100) it is (30, 0).
        engine::Vector3 bow = out + engine::Vector3{(to.y - out.y) * 0.3f, (out.x - to.x) * 0.3f, 0};
        engine::Vector3 a = out + (bow - out) * k, b = bow + (to - bow) * k;
        transform().setPosition(a + (b - a) * k);
        float s = 1 - 0.4f * k;  // smaller as it nears the counter
        transform().localScale = {s, s, 1};
    }

    // Land.
    if (destination_) destination_->addOne();
    if (sound_ == PlaySoundMode::OnArrival && controller_) controller_->PlayCollectingSound();
    // Cleared after addOne, so the controller's popping() doesn't report the end before the number
    // is raised.
    animating_ = false;
    gameObject().setActive(false);
}

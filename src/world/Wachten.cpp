/*
 * Runs a building's cool-down, with the object's tag as the state: start restores it from the
 * settings, update counts it down and puts the tag back, and quitting or destruction stores or
 * clears it. waiting_ remembers the tag of the last step, so update can tell a new loss from a
 * running cool-down.
 */
#include "world/Wachten.hpp"

#include "platform/engine/settings.hpp"
#include "world/MapBuilding.hpp"
#include "world/SavedMoment.hpp"

void Wachten::start() {
    auto& settings = engine::Settings::current();
    uniqueID = gameObject().name;
    currentDate = now();
    std::string saved = settings.getString(kMomentKey + uniqueID);
    // Without a saved moment the marker stays unset and counter keeps its initial value.
    if (saved.empty()) return;
    auto moment = world::parseSavedMoment(saved);
    double savedCounter = world::parseSeconds(settings.getString(kCounterKey + uniqueID)).value_or(0);
    uniqueIDRESULT = settings.getString(uniqueID, "0");
    if (*uniqueIDRESULT != "0") gameObject().tag = world::kTagWachten;
    double elapsed = moment ? std::chrono::duration<double>(currentDate - *moment).count() : 0;
    // With 600 s saved and 250 s passed, 350 s are left. With 300 s saved and 500 s passed the
    // counter is -200, and the first update ends the cool-down.
    if (Resetknopje == 0 && gameObject().tag == world::kTagWachten) counter = savedCounter - elapsed;
    // Set here so that update does not take a resumed counter below 0 for a new loss and refill it
    // to 1000.
    waiting_ = gameObject().tag == world::kTagWachten;
}

void Wachten::update() {
    if (uniqueIDRESULT2 != uniqueIDRESULT) uniqueIDRESULT2 = uniqueIDRESULT;
    bool waiting = gameObject().tag == world::kTagWachten;
    // A building lost against again rests the full time, not what an earlier cool-down left.
    if (waiting && !waiting_ && counter < 0) counter = kInitialCounter;
    waiting_ = waiting;
    if (!waiting) return;
    counter -= engine::Time::deltaTime;
    if (counter < 0) {
        gameObject().tag = world::kTagBuilding;
        waiting_ = false;
    }
}

void Wachten::onDestroy() {
    // After a quit notice the keys are already written, so they are not written a second time with
    // a later moment.
    if (!saved_) onApplicationQuit();
}

void Wachten::onApplicationQuit() {
    saved_ = true;
    auto& settings = engine::Settings::current();
    const std::string& tag = gameObject().tag;
    if (tag == world::kTagWachten) {
        // Moment and counter belong together: start subtracts the time since this moment from this
        // counter.
        settings.setString(kMomentKey + uniqueID, world::savedMomentText(now()));
        settings.setString(kCounterKey + uniqueID, world::secondsText(counter));
        settings.setString(uniqueID, uniqueID);
    } else if (tag == world::kTagBuilding && uniqueIDRESULT2 != "0") {
        // An unset marker counts as not "0" too.
        settings.deleteKey(kMomentKey + uniqueID);
        settings.deleteKey(kCounterKey + uniqueID);
        settings.deleteKey(uniqueID);
    }
}

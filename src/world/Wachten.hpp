#pragma once
// The cool-down of a map building after a lost attack. While the building's tag is "Wachten" its
// counter runs down by the frame time; in the first frame it is below 0 the tag goes back to
// "Building". A cool-down running when the app quits is written to the device settings store under
// the building's ID and resumed at the next start, less the time that passed (the closed app's
// time counts in full). Only the quit notice saves (or the building's end, when its scene is unloaded
// before the quit); pausing or losing focus saves nothing.
//
// Keys per building (ID joined without a separator): "verschiltijd" + ID = the moment of saving
// (SavedMoment.hpp); "oudecounter" + ID = the counter in seconds, with "." as the decimal separator
// whatever the locale, so it reads back on any device; ID = ID (the marker).
// A building lost against a second time in a run rests the full 1000 s again.

#include <chrono>
#include <optional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/registry.hpp"

// Every map building carries one, so the live Wachten components are also the list of map buildings.
class Wachten : public engine::Component, public engine::Registered<Wachten> {
public:
    static constexpr double kInitialCounter = 1000;  // seconds (16 min 40 s)
    static constexpr const char* kMomentKey = "verschiltijd";
    static constexpr const char* kCounterKey = "oudecounter";
    // The clock; tests put their own in.
    static inline std::chrono::system_clock::time_point (*now)() = std::chrono::system_clock::now;

    std::string uniqueID;                               // the building ID (the object's name)
    std::chrono::system_clock::time_point currentDate;  // when the component started
    double counter = kInitialCounter;                   // seconds of cool-down left
    int Resetknopje = 0;                                // not 0: a saved cool-down is not resumed
    std::optional<std::string> uniqueIDRESULT;   // the marker read at start-up; unset when none was saved
    std::optional<std::string> uniqueIDRESULT2;  // copy of it, every frame; read at quit

    void start() override;
    void update() override;
    void onApplicationQuit() override;
    // A building that ends without the quit notice (its scene unloaded while the game runs on, as the
    // chest scene replaces every scene, or hidden with the map when the game quits) keeps its
    // cool-down as the quit would have.
    void onDestroy() override;

private:
    bool waiting_ = false;  // the tag was "Wachten" in the last step
    bool saved_ = false;    // the quit notice has saved it
};

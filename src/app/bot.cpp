/*
 * Runs scripted bots one frame at a time and keeps the table of named factories that make them.
 * Registrations fill the table, makeBot looks up a name and calls its factory, and frame is then
 * called until it yields an exit code.
 */
#include "app/bot.hpp"

#include <map>

#include "app/journey_steps.hpp"
#include "platform/engine/log.hpp"

namespace app {

std::optional<int> Bot::frame(double gameTime) {
    if (watch_.frame) watch_.frame();
    while (at_ < steps_.size()) {
        BotStep& s = steps_[at_];
        if (!begun_) {
            if (s.skip && s.skip()) {
                engine::log::infof("bot {} at {:.2f} s: {} (not needed)", name_, gameTime, s.name);
                ++at_;
                continue;
            }
            begun_ = true;
            since_ = gameTime;
            engine::log::infof("bot {} at {:.2f} s: {}", name_, gameTime, s.name);
            if (s.act) s.act();
            if (s.done) return std::nullopt;  // conditions are looked at from the next frame on
        } else if (s.done && !s.done()) {
            // The condition was tried first, so one that turns true late still passes. A step
            // begun at 10 s with a limit of 20 fails only past 30 s.
            if (gameTime - since_ > s.timeout) {
                failed_ = s.name;
                std::string hint = watch_.hint ? watch_.hint() : std::string();
                engine::log::errorf("bot {}: step failed: {} (not within {} s){}{}", name_, s.name, s.timeout,
                                    hint.empty() ? "" : ": ", hint);
                return 1;
            }
            return std::nullopt;
        }
        // No return here, so the next step begins in this same frame.
        ++at_;
        begun_ = false;
    }
    engine::log::infof("bot {} at {:.2f} s: every step held", name_, gameTime);
    return 0;
}

namespace {

// Filled by the journey files' registrations before main() runs.
std::map<std::string, std::function<Bot()>>& journeys() {
    // Built on the first call, so registrations can use it whatever order the source files are
    // initialized in.
    static std::map<std::string, std::function<Bot()>> all;
    return all;
}

}  // namespace

JourneyRegistration::JourneyRegistration(std::string name, std::function<Bot()> make) {
    // For a duplicate name emplace keeps the factory registered first.
    journeys().emplace(std::move(name), std::move(make));
}

std::vector<std::string> botNames() {
    std::vector<std::string> names;
    for (const auto& [name, make] : journeys()) names.push_back(name);
    return names;
}

std::optional<Bot> makeBot(const std::string& name) {
    auto it = journeys().find(name);
    if (it == journeys().end()) return std::nullopt;
    Bot bot = it->second();
    // Every journey but the one that makes the account plays a player who has one.
    if (name != kNewPlayerBot) bot.setWatch(missingAccountWatch());
    return bot;
}

}  // namespace app

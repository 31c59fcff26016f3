/*
 * Looks up a unit kind's numbers by its name and turns them into label text. Each frame, update()
 * fills a Stats from the GameDataStats statics, then formats the speed and ranges with a category
 * word. Labels that are not linked are skipped.
 */
#include "defence/detailScreen.hpp"

#include <charconv>

#include "defence/DefenceDragOnField.hpp"
#include "state/GameDataStats.hpp"

namespace {

struct Stats {
    int hp, ap;
    float ws, rs, rw;
};

// Leaves s untouched and returns false for a name outside the three kinds.
bool statsOf(const std::string& name, Stats& s) {
    using D = GameDataStats;
    if (name == "BuffBill")
        s = {D::hpBuffBill, D::apBuffBill, D::wsBuffBill, D::rsBuffBill, D::rwBuffBill};
    else if (name == "BlackHatGuy")
        s = {D::hpBlackHatGuy, D::apBlackHatGuy, D::wsBlackHatGuy, D::rsBlackHatGuy, D::rwBlackHatGuy};
    else if (name == "MarlonSquad")
        s = {D::hpMarlonSquad, D::apMarlonSquad, D::wsMarlonSquad, D::rsMarlonSquad, D::rwMarlonSquad};
    else
        return false;
    return true;
}

void set(const engine::Handle<engine::Text>& label, const std::string& text) {
    if (label) label->text = text;
}

}  // namespace

std::string detailScreen::number(float value) {
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string detailScreen::speedText(float v) {
    const char* category = v > 1.5f ? "FAST (" : v > 0.5f ? "MEDIUM (" : "SLOW (";
    return category + number(v) + ")";
}

std::string detailScreen::rangeText(float v) {
    const char* category = v > 1.5f ? "FAR (" : v > 1.0f ? "MEDIUM (" : "NEARBY (";
    return category + number(v) + ")";
}

void detailScreen::update() {
    const std::string& name = DefenceDragOnField::characterSelect;
    set(characterNameText, name);
    Stats s{};
    // For another name only the name label changes; the rest keep their text.
    if (!statsOf(name, s)) return;
    set(healthPointsText, std::to_string(s.hp));
    set(attackingPointsText, std::to_string(s.ap));
    set(walkingSpeedText, speedText(s.ws));
    set(rangeShootingText, rangeText(s.rs));
    set(rangeWalkingText, rangeText(s.rw));
}

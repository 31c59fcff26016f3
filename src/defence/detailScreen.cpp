/*
 * Each update reads the selection that DefenceDragOnField holds in two statics, a name and a unit
 * handle, and refills the labels from them; nothing is kept from one frame to the next. The name
 * goes through shownName(), the numbers through figuresOf(), whose one optional result decides for
 * all five figure labels together. The static helpers take their input as arguments, so they work
 * without a screen.
 */
#include "defence/detailScreen.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

#include "battle/CharacterSet.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/UnitStats.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "platform/engine/navigation.hpp"
#include "state/DefenceTable.hpp"

namespace {

void set(const engine::Handle<engine::Text>& label, const std::string& text) {
    if (label) label->text = text;
}

// "BuffBill" -> "Buff Bill": a space before every capital that follows a small letter.
std::string spaced(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Looks back at the input, not at out, so an added space never counts as the previous
        // letter. A run of capitals stays joined: "ABCo" is unchanged. The casts are needed
        // because a negative char is undefined for the cctype functions.
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[i - 1]))) out += ' ';
        out += name[i];
    }
    return out;
}

}  // namespace

std::optional<detailScreen::Figures> detailScreen::figuresOf(const std::string& name,
                                                             const engine::GameObject* unit) {
    if (auto s = unitStats(name)) return Figures{s->hp, s->ap, s->ws, s->rs, s->rw};
    if (!unit) return std::nullopt;
    auto* controller = unit->getComponent<DefenceCharController>();
    // Name and unit arrive separately, so a unit of another name must not lend its figures to this
    // one.
    if (!controller || controller->characterName != name) return std::nullopt;
    // The health bar sits beside the unit object, under the defender's root.
    const engine::GameObject* root = unit->parent() ? unit->parent() : unit;
    auto* bar = root->getComponentInChildren<HealthBar>(true);
    auto* agent = unit->getComponent<engine::NavMeshAgent>();
    if (!bar || !agent) return std::nullopt;
    // Filled by position: health, attack, walking speed, shooting range, walking range. Swapped
    // floats would still compile. lround gives 100 for 99.6, where a plain cast would give 99.
    return Figures{static_cast<int>(std::lround(bar->health)),
                   static_cast<int>(std::lround(bar->deductionRate)), agent->speed, controller->DistanceShoot,
                   controller->DistanceWalk};
}

std::string detailScreen::shownName(const std::string& name, const engine::GameObject* unit) {
    if (unit)
        if (auto* set = unit->getComponent<CharacterSet>())
            if (const DefenderKind* kind = DefenceTable::shipped().kind(set->Character))
                return spaced(kind->name);
    return spaced(name);
}

std::string detailScreen::number(float value) {
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the start and end pointers.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string detailScreen::speedText(float v) {
    const char* category = v > 1.5f ? "FAST (" : v > 0.5f ? "MEDIUM (" : "SLOW (";
    return category + number(v) + ")";
}

std::string detailScreen::rangeText(float v) {
    // The middle band starts higher than for speed: 0.8 is MEDIUM as a speed but NEARBY as a
    // range.
    const char* category = v > 1.5f ? "FAR (" : v > 1.0f ? "MEDIUM (" : "NEARBY (";
    return category + number(v) + ")";
}

void detailScreen::update() {
    const std::string& name = DefenceDragOnField::characterSelect;
    const engine::GameObject* unit = DefenceDragOnField::selectedUnit.get();
    set(characterNameText, shownName(name, unit));
    std::optional<Figures> f = figuresOf(name, unit);
    set(healthPointsText, f ? std::to_string(f->health) : std::string());
    set(attackingPointsText, f ? std::to_string(f->attack) : std::string());
    set(walkingSpeedText, f ? speedText(f->walkingSpeed) : std::string());
    set(rangeShootingText, f ? rangeText(f->rangeShooting) : std::string());
    set(rangeWalkingText, f ? rangeText(f->rangeWalking) : std::string());
}

#pragma once
// The battle's catalogue of units for the cards (names, attacking templates, faces, cost images, the
// next-card display), and the placement of a stored defence on the field. In the battle scene it also
// unloads the hub when it starts.
//
// The lists are parallel: entry j of each describes the same unit. A cost image's name, read as a
// decimal number, is the unit's cost in elixir.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class Spawner : public engine::Component {
public:
    static inline engine::Handle<Spawner> instance;  // the scene's Spawner, set when it is created

    static constexpr float kDefenceHeight = -6.08999f;  // local y of a placed defender under sceneWorld
    static constexpr float kSpawnDelay = 2;             // seconds after start-up: the stored layout is placed
    static constexpr int kBudgetPerDefender = 3;

    std::vector<std::string> spawiningObjectsNames;
    std::vector<engine::Template> spawnAttackingObjects;
    std::vector<std::string> spawningObjectsSpritesEnabled;   // card faces while affordable
    std::vector<std::string> spawningObjectsSpritesDisabled;  // card faces while not
    std::vector<std::string> ElixerPoints;                    // cost images, named by their cost
    engine::Handle<engine::Image> nextAvailCard;  // next card's face; its first child's image the cost
    std::string nextCardName;

    std::vector<CharacterPosition> positionCharacters;  // stored placements loaded for this scene
    std::array<engine::Template, 3> defenderTemplates;  // unit sets 0, 1, 2; unset ones place nothing
    engine::Handle<engine::GameObject> sceneWorld;      // parent of the placed defenders
    bool isDefenseScene = false;

    // The editor's share of the placement (the defence editor sets them): makes a placed copy
    // editable, and lowers the editor's budget by the given points once the loop is done.
    std::function<void(engine::GameObject& copy, const CharacterPosition& record)> makeEditable;
    std::function<void(int points)> lowerBudget;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void GetPositionsDB();
    // The stored layout's answer: kept for the placement moment, or, after it, placed late in the
    // editor while the player has placed nothing (else only logged).
    void layoutArrived(std::vector<CharacterPosition> arrived);
    void SpawnDefence();
    void DatabaseDefence();

    int indexOf(const std::string& name) const;  // first index with that name; -1 when none

    const std::vector<engine::Handle<engine::GameObject>>& placed() const { return placed_; }
    // The stored layout is on the field as far as it will be: its placement moment has passed and its
    // read has answered (a failed read never answers).
    bool layoutSettled() const { return layoutChosen_ && answered_; }

private:
    std::vector<engine::Handle<engine::GameObject>> placed_;
    bool layoutChosen_ = false;  // the placement moment has passed
    bool answered_ = false;      // the stored layout's read has answered, with a layout or none
};

// The cost a cost image stands for: its name as a decimal number; nullopt when it is not one.
std::optional<int> costOfImage(const std::string& spriteName);

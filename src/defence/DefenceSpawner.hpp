#pragma once
// The editor's catalogue: one entry per defender kind (template, name, card looks, tray card, by the
// same index), and the cards' availability: every card can be dragged while at least 3 points are
// left, whatever it costs, so the last card placed may take the budget below zero.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"

class DefenceSpawner : public engine::Component {
public:
    static constexpr float kPointsToDrag = 3;  // points a card needs to be dragged

    static inline engine::Handle<DefenceSpawner> instance;    // the scene's catalogue
    std::vector<engine::Template> spawnDefenceObjects;        // defender template per entry
    std::vector<std::string> spawiningObjectsNames;           // entry names ("D6" Colt, "D4" BuffBill, ...)
    std::vector<std::string> spawningObjectsSpritesEnabled;   // card looks while affordable
    std::vector<std::string> spawningObjectsSpritesDisabled;  // and while not
    std::vector<engine::Handle<engine::GameObject>> DefenceCards;  // the tray cards

    void awake() override;   // becomes the instance
    void start() override;   // unloads the hub
    void update() override;  // card availability

    int indexOf(const std::string& name) const;  // first entry of that name; -1 when none
    // The instance, when it is alive.
    static DefenceSpawner* get() { return instance.get(); }
};

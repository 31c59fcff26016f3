#pragma once
// The owned list: the player's buildings from the cloud, one row each. The shared list of owned
// buildings outlives scene changes; it also counts the player's buildings for the daily earnings.

#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"

class ListController : public engine::Component {
public:
    static inline std::vector<OwnedBuilding> ownedBuildings;  // the player's buildings
    static inline std::vector<std::string>
        ownedBuildingsNames;  // buildingName of each one loaded from the cloud
    static inline bool answered = false;  // the cloud has answered since the list last asked

    engine::Handle<engine::GameObject> ContentPanel;  // rows go under it
    engine::Template rowTemplate;                     // a row with a ListItemController
    bool dataLoaded = false;                          // rows are due

    // Unless rows are already due: empties both shared lists and asks the cloud.
    void start() override;
    // While rows are due: one row per owned building that has none, in list order.
    void update() override;
    // DatabaseHandler.GetUsers; rows are due at once (the empty list), and again when the answer is in.
    void GetOwnedPropertiesDB();
    // One row for the last owned building (after a capture); its defenceSet is not copied.
    void AddingNewProperty();
    // The player's buildings hold one of this ID (loaded with the hub or captured since).
    static bool holds(const std::string& buildingID);
    // The player's buildings as the cloud streams them now: those gone leave both shared lists with
    // their rows, new ones get a row at the end; returns the buildings that went.
    std::vector<OwnedBuilding> follow(const RecordMap<OwnedBuilding>& now);

private:
    void addRow(const OwnedBuilding& b, bool copyDefence);  // none for a building that has a row
    std::vector<std::string> rowIds_;  // the buildings with a row
};

// A row of the owned list. Its set and edit defence controls can be pressed only 2.5 s after it is
// made; once its building has a defence, the edit control and the success text show instead of the
// set control.
class ListItemController : public engine::Component {
public:
    static constexpr float kActivateAfter = 2.5f;  // seconds

    engine::Handle<engine::Text> Owner, Location, Earnings, BuildingID, BuildingType;
    bool defenceSet = false;
    engine::Handle<engine::Button> setDefenceButton, editDefenceButton;
    engine::Handle<engine::GameObject> successText;

    void start() override;
    void update() override;
    void Activate();  // both defence controls can be pressed again
};

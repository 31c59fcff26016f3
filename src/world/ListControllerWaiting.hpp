#pragma once
// The waiting list: the buildings against which the player lost an attack. At start-up one row per
// building saved in the device settings store ("numberOfBuildings", "attackedBuilding" + 1, 2, ... the
// name), with its ID and type where the store keeps them beside the name ("attackedBuildingID" and
// "attackedBuildingType" + the same number); then a row for every nearby-list row handed over after a
// lost attack, copied from that row's labels. One row per building: a building lost against again
// fills its row anew. Buildings are told apart by ID (names repeat across maps); a loss kept without
// its ID by name.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class ListControllerWaiting : public engine::Component {
public:
    static constexpr const char* kCountKey = "numberOfBuildings";
    static constexpr const char* kNameKey = "attackedBuilding";  // + i from 1, no padding
    static inline std::vector<std::string> attackedBuildings;    // names of the buildings lost against
    static constexpr const char* kIdKey = "attackedBuildingID";  // + the same number: the name's building
    static constexpr const char* kTypeKey = "attackedBuildingType";  // + the same number: its type
    static inline std::vector<std::string> attackedBuildingIDs;  // beside each name: its ID, or "" (kept
                                                                 // before IDs were)
    static inline int numberOfBuildings = 0;                     // how many names the settings store holds

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;                                  // a row with a ListItemControllerWaiting
    std::vector<engine::Handle<engine::GameObject>> waitingArray;  // nearby-list rows handed over
    int checkArrayWaitingLength = 0;
    bool changeBool = false;

    // Hands over the nearby-list row of a building just lost against. Its texts are taken now, since
    // the row may be destroyed right afterwards; the waiting row is made in the next per-frame step.
    void handOver(engine::GameObject& surroundingRow);

    // How many saved names to read: the stored count, but none when it is negative or not a whole
    // number, and no more than the highest index under which a name is stored (a count beyond the
    // names is stale or damaged data). A name missing below that index reads as empty, as long as no
    // more names are missing below it than stored. Logs what it set aside.
    static int savedCount(const engine::Settings& settings);
    // A building lost against: by its ID, or by name for a loss kept without its ID.
    static bool holds(const std::string& buildingID, const std::string& buildingName);
    // The number under which the settings store keeps the loss against this building (as holds()
    // tells buildings apart), or 0 when it keeps none.
    static int savedIndexOf(const engine::Settings& settings, const std::string& buildingID,
                            const std::string& buildingName);

    void awake() override;   // numberOfBuildings from the settings store
    void start() override;   // the saved names and their rows
    void update() override;  // a row for a newly handed-over row

private:
    struct Texts {
        std::string buildingID, location, type, earnings;
    };
    std::vector<Texts> handedOver_;  // the texts of each handed-over row, in waitingArray order
    static Texts textsOf(engine::GameObject& surroundingRow);
    // A row for the building, or its own row filled anew when it has one.
    void addRow(const Texts& t);
};

class ListItemControllerWaiting : public engine::Component {
public:
    engine::Handle<engine::Text> Owner, Location, Earnings, BuildingID;
    engine::Handle<engine::Text> BuildingType;  // [opt]
};

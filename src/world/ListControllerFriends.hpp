#pragma once
// The all-owners list: the buildings the index names an owner for, with that owner, less the
// player's own (the index names the player, or the owned list holds its ID), asked for 5 s after the
// list starts. The index holds every owned building of the game, so it is read a page at a time in
// key order (the first page then, the next one as the player scrolls towards the end of what has been
// read; a page that comes back short is the last), and rows exist only for the entries in view
// (world::RowWindow). The shared lists are the component's own two lists, so they start empty with
// every new hub and hold the pages read so far. Owners show by the names they chose.

#include <optional>
#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "world/ListRows.hpp"

class ListControllerFriends : public engine::Component {
public:
    static constexpr float kAskAfter = 5;  // seconds after start-up
    static constexpr float kRetryAfter = 5;  // seconds before a failed page is asked for again
    // The next page is asked for once the rows show an entry this close to the end of those read.
    static constexpr std::size_t kReadAhead = 25;
    static inline std::vector<FriendsBuilding> friendsBuildings;   // the owned buildings read so far
    static inline std::vector<std::string> friendsBuildingsNames;  // the buildingName of each
    static inline bool answered = false;  // the cloud has answered since the list last started

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;  // a row with a ListItemControllerFriends
    bool dataLoaded = false;       // rows are due
    int pageSize = 50;             // index entries per read
    std::vector<FriendsBuilding> friendsBuildingsSHOW;  // the lists the shared fields show
    std::vector<std::string> friendsBuildingsNamesSHOW;

    void start() override;
    void update() override;
    void GetFriendsPropertiesDB();  // the first page; rows are due at once

    bool endReached() const { return end_; }  // every page has been read

    // The IDs of the buildings the rows show now (what the hub follows of the index).
    std::vector<std::string> shownIds() const;
    // The index entry of building id as the cloud streams it now (none: nobody owns it): the entry
    // read is changed or leaves the list, and one new to the list is put in at its key's place when
    // the pages read reach that place. Rows show it at once.
    void applyEntry(const std::string& id, const std::optional<FriendsBuilding>& now);

private:
    void askNextPage();
    void makeRows();
    void fill(engine::GameObject& row, std::size_t i);

    world::RowWindow window_;
    std::vector<std::size_t> listed_;  // the entries of friendsBuildingsSHOW that get rows
    std::string last_;                 // the index key the next page starts after
    bool asked_ = false;  // the first page has been asked for
    bool asking_ = false, end_ = false;
    double retryAt_ = 0;
};

// An all-owners row. Owner holds the owner's key, which its attack control hands to the battle;
// OwnerName [opt] shows the name the owner chose: the index entry's ownerName, else that owner's name
// read for this row alone (world::PlayerNames) while the row is on the screen.
class ListItemControllerFriends : public engine::Component {
public:
    engine::Handle<engine::Text> Owner, OwnerName, Location, BuildingID, BuildingType;
    std::string ownerKey, ownerName;  // of the entry the row shows

    void update() override;
};

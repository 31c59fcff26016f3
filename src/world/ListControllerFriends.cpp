/*
 * Reads the index of owned buildings page by page into friendsBuildingsSHOW and draws the entries
 * that are not the player's through window_. After the delay set in start, the first page is asked
 * for; update then asks for more as the window nears the end of listed_, one read at a time.
 * Answers and applyEntry change the component's lists, copy them to the shared ones and set
 * dataLoaded, on which makeRows works out listed_ again.
 */
#include "world/ListControllerFriends.hpp"

#include <algorithm>

#include "cloud/DatabaseHandler.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingOwner.hpp"
#include "world/ListController.hpp"

void ListControllerFriends::start() {
    if (dataLoaded) return;
    friendsBuildings.clear();
    friendsBuildingsNames.clear();
    answered = false;
    world::PlayerNames::forgetAll();  // names are read again once a visit
    invoke(
        "GetFriendsPropertiesDB", [this] { GetFriendsPropertiesDB(); }, kAskAfter);
}

void ListControllerFriends::GetFriendsPropertiesDB() {
    asked_ = true;
    askNextPage();
    dataLoaded = true;
}

void ListControllerFriends::askNextPage() {
    if (asking_ || end_) return;
    asking_ = true;
    DatabaseHandler::GetFriendsBuilding(
        [self = engine::Handle<ListControllerFriends>(this)](auto page) {
            // The component may be gone when the answer comes; the shared lists and answered then
            // stay as they are.
            if (!self) return;
            self->asking_ = false;
            answered = true;  // an empty answer too: then nobody owns anything
            if (!page) {      // no such list: asked again later
                self->retryAt_ = engine::Time::time + kRetryAfter;
                return;
            }
            // A page without a last key also ends the reading, as the next read would have no key
            // to start after.
            self->end_ = page->end || page->last.empty();
            if (!page->last.empty()) self->last_ = page->last;
            for (auto& [key, b] : page->entries) {
                // The name is copied first because the next line moves the entry away.
                self->friendsBuildingsNamesSHOW.push_back(b.buildingName);
                self->friendsBuildingsSHOW.push_back(std::move(b));
                self->dataLoaded = true;
            }
            friendsBuildings = self->friendsBuildingsSHOW;
            friendsBuildingsNames = self->friendsBuildingsNamesSHOW;
        },
        last_, pageSize);
}

void ListControllerFriends::update() {
    if (dataLoaded) makeRows();
    window_.update(rowTemplate, ContentPanel, listed_.size(), false,
                   [this](engine::GameObject& row, std::size_t i) { fill(row, i); });
    // The count is of listed entries, not of those read: with 50 listed the next page is asked for
    // once the window ends at 25 or later, and with 25 or fewer at once. A page made up of the
    // player's own buildings therefore cannot stall the reading.
    if (asked_ && !end_ && !asking_ && engine::Time::time >= retryAt_ &&
        window_.end() + kReadAhead >= listed_.size())
        askNextPage();
    // The shared lists show this component's own; they change only when an answer adds to them.
    if (friendsBuildings.size() != friendsBuildingsSHOW.size()) friendsBuildings = friendsBuildingsSHOW;
    if (friendsBuildingsNames.size() != friendsBuildingsNamesSHOW.size())
        friendsBuildingsNames = friendsBuildingsNamesSHOW;
}

void ListControllerFriends::makeRows() {
    // listed_ holds positions in friendsBuildingsSHOW, which an insertion or erase shifts, so such
    // a change must set dataLoaded to have them worked out again before rows are filled.
    listed_.clear();
    for (std::size_t i = 0; i < friendsBuildingsSHOW.size(); ++i) {
        const FriendsBuilding& b = friendsBuildingsSHOW[i];
        // The player's own: the index names the player, or the player's list holds it (by ID).
        if (b.ownerProperty == GlobalVariablesState::userName || ListController::holds(b.buildingID)) continue;
        listed_.push_back(i);
    }
    window_.update(rowTemplate, ContentPanel, listed_.size(), true,
                   [this](engine::GameObject& row, std::size_t i) { fill(row, i); });
    dataLoaded = false;
}

void ListControllerFriends::fill(engine::GameObject& copy, std::size_t i) {
    auto* row = copy.getComponent<ListItemControllerFriends>();
    if (!row) return;
    const FriendsBuilding& b = friendsBuildingsSHOW[listed_[i]];
    world::setText(row->BuildingID, b.buildingID);
    world::setText(row->Location, b.buildingName);
    world::setText(row->BuildingType, b.buildingType);
    world::setText(row->Owner, b.ownerProperty);
    row->ownerKey = b.ownerProperty;
    row->ownerName = b.ownerName;
    // Called here so that OwnerName belongs to the new entry at once instead of after the row's
    // own next update.
    row->update();
}

void ListItemControllerFriends::update() {
    if (!OwnerName) return;
    // With no name in the entry, PlayerNames is asked again each frame, so a name that arrives
    // later replaces what is shown.
    std::string shown =
        ownerName.empty() ? world::PlayerNames::shown(ownerKey) : world::shownPlayerName(ownerKey, ownerName);
    if (OwnerName->text != shown) OwnerName->text = shown;
}

std::vector<std::string> ListControllerFriends::shownIds() const {
    std::vector<std::string> ids;
    for (std::size_t i = window_.first(); i < window_.end() && i < listed_.size(); ++i)
        ids.push_back(friendsBuildingsSHOW[listed_[i]].buildingID);
    return ids;
}

void ListControllerFriends::applyEntry(const std::string& id, const std::optional<FriendsBuilding>& now) {
    auto& list = friendsBuildingsSHOW;
    auto& names = friendsBuildingsNamesSHOW;
    auto at = std::find_if(list.begin(), list.end(), [&](const FriendsBuilding& b) { return b.buildingID == id; });
    // Both lists run in parallel; the offset is taken before the erase, which makes the iterator
    // invalid.
    const auto i = at - list.begin();
    if (at != list.end()) {
        if (now) {
            *at = *now;
            names[static_cast<std::size_t>(i)] = now->buildingName;
        } else {
            list.erase(at);
            names.erase(names.begin() + i);
        }
    } else if (now) {
        // The index is read in key order (" " + ID); past the last page read the next page brings it.
        const std::string key = " " + id;
        // With last_ at " B20", an entry for B30 is left to a later page, while B10 goes in now;
        // the next page starts after last_, so it does not bring B10 a second time.
        if (!end_ && (last_.empty() || key > last_)) return;
        // The keys' order is their IDs' order: each key is " " + ID.
        auto place =
            std::lower_bound(list.begin(), list.end(), id,
                             [](const FriendsBuilding& b, const std::string& i) { return b.buildingID < i; });
        // The names go first because inserting into list makes place invalid.
        names.insert(names.begin() + (place - list.begin()), now->buildingName);
        list.insert(place, *now);
    } else {
        return;
    }
    // update compares sizes alone, so it would miss an entry that was changed in place.
    friendsBuildings = list;
    friendsBuildingsNames = names;
    dataLoaded = true;
}

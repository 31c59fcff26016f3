/*
 * Fills the waiting list from two sources, the settings store and rows handed over during play.
 * awake() settles how many saved names to read, and start() reads them into the static lists and
 * makes their rows. handOver() copies a row's texts into handedOver_, where update() finds them
 * once waitingArray has changed size. Both ways end in addRow(), which looks for the building's
 * present row before it makes one.
 */
#include "world/ListControllerWaiting.hpp"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/engine/log.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListRows.hpp"

int ListControllerWaiting::savedCount(const engine::Settings& settings) {
    if (!settings.hasKey(kCountKey)) return 0;
    int count = settings.getInt(kCountKey, INT_MIN);
    // Both reads return their fallback when the value is no whole number, so INT_MIN and then 0
    // give that case away. A stored INT_MIN would come back both times and is caught as negative
    // below.
    if (count == INT_MIN && settings.getInt(kCountKey, 0) == 0) {
        engine::log::warnf("waiting list: the stored '{}' is no whole number; no saved rows", kCountKey);
        return 0;
    }
    if (count < 0) {
        engine::log::warnf("waiting list: the stored '{}' is negative ({}); no saved rows", kCountKey, count);
        return 0;
    }
    // The indices of the stored names within the count: "attackedBuilding" + i, i from 1, no padding.
    const std::string prefix = kNameKey;
    std::vector<int> indices;
    for (const std::string& key : settings.keysStartingWith(prefix)) {
        const char* first = key.data() + prefix.size();
        const char* last = key.data() + key.size();
        int i = 0;
        auto r = std::from_chars(first, last, i);
        // The prefix also begins the ID and type keys, so "attackedBuildingID3" fails to parse
        // here. A leading zero, a sign or trailing text is refused too, because start() builds its
        // keys from plain numbers.
        if (r.ec == std::errc{} && r.ptr == last && *first != '0' && *first != '-' && i <= count)
            indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    // Up to the highest of them that has no more missing names below it than stored ones.
    int highest = 0;
    // The n-th index has n stored names up to it and index - n missing, so it passes up to 2n.
    // Stored 1, 2, 5 gives 5 (5 <= 6); stored 1, 2, 9 gives 2 (9 > 6).
    for (std::size_t n = 1; n <= indices.size(); ++n)
        if (static_cast<std::size_t>(indices[n - 1]) <= 2 * n) highest = indices[n - 1];
    if (highest < count)
        engine::log::warnf("waiting list: the stored '{}' ({}) is more than the names saved (up to {}); reading {}",
                           kCountKey, count, highest, highest);
    return highest;
}

void ListControllerWaiting::awake() {
    numberOfBuildings = savedCount(engine::Settings::current());
}

void ListControllerWaiting::start() {
    // The lists are static and outlive the component, so without this a second start would append
    // the saved names again.
    attackedBuildings.clear();
    attackedBuildingIDs.clear();
    auto& settings = engine::Settings::current();
    for (int i = 1; i <= numberOfBuildings; ++i) {
        attackedBuildings.push_back(settings.getString(kNameKey + std::to_string(i)));
        attackedBuildingIDs.push_back(settings.getString(kIdKey + std::to_string(i)));
        // A saved row has no earnings to show: the figure was the nearby row's, and is not kept.
        addRow({attackedBuildingIDs.back(), attackedBuildings.back(), settings.getString(kTypeKey + std::to_string(i)),
                ""});
    }
}

int ListControllerWaiting::savedIndexOf(const engine::Settings& settings, const std::string& buildingID,
                                        const std::string& buildingName) {
    for (int i = 1, n = savedCount(settings); i <= n; ++i) {
        const std::string id = settings.getString(kIdKey + std::to_string(i));
        if (id.empty() ? settings.getString(kNameKey + std::to_string(i)) == buildingName : id == buildingID)
            return i;
    }
    return 0;
}

bool ListControllerWaiting::holds(const std::string& buildingID, const std::string& buildingName) {
    for (std::size_t i = 0; i < attackedBuildings.size(); ++i) {
        const std::string id = i < attackedBuildingIDs.size() ? attackedBuildingIDs[i] : std::string();
        if (id.empty() ? attackedBuildings[i] == buildingName : id == buildingID) return true;
    }
    return false;
}

ListControllerWaiting::Texts ListControllerWaiting::textsOf(engine::GameObject& row) {
    Texts t;
    if (auto* r = row.getComponent<ListItemControllerSurrounding>())
        t = {world::textOf(r->BuildingID), world::textOf(r->Location), world::textOf(r->BuildingType),
             world::textOf(r->Earnings)};
    return t;
}

void ListControllerWaiting::handOver(engine::GameObject& row) {
    waitingArray.emplace_back(row);
    // Rows appended to waitingArray directly have no texts here; resizing pads them with empty
    // ones, so both arrays stay in step index for index.
    handedOver_.resize(waitingArray.size() - 1);
    handedOver_.push_back(textsOf(row));
}

void ListControllerWaiting::update() {
    if (static_cast<int>(waitingArray.size()) == checkArrayWaitingLength) return;
    checkArrayWaitingLength = static_cast<int>(waitingArray.size());
    if (waitingArray.empty()) return;
    // The texts as they were when the row was handed over; a row appended directly is read now.
    Texts t = handedOver_.size() == waitingArray.size() ? handedOver_.back() : Texts{};
    if (handedOver_.size() != waitingArray.size())
        if (engine::GameObject* last = waitingArray.back().get()) t = textsOf(*last);
    addRow(t);
}

void ListControllerWaiting::addRow(const Texts& t) {
    ListItemControllerWaiting* row = nullptr;
    if (ContentPanel)
        for (std::size_t i = 0; i < ContentPanel->childCount() && !row; ++i) {
            auto* r = ContentPanel->child(i)->getComponent<ListItemControllerWaiting>();
            if (!r) continue;
            const std::string id = world::textOf(r->BuildingID);
            // If either side lacks an ID the names decide, so a saved loss without an ID and a new
            // loss of the same name share one row, which then takes the new loss's ID.
            if (id.empty() || t.buildingID.empty() ? world::textOf(r->Location) == t.location : id == t.buildingID)
                row = r;
        }
    if (!row) row = world::makeRowOf<ListItemControllerWaiting>(rowTemplate, ContentPanel);
    if (!row) return;
    world::setText(row->BuildingID, t.buildingID);
    world::setText(row->Location, t.location);
    world::setText(row->BuildingType, t.type);
    world::setText(row->Earnings, t.earnings);
}

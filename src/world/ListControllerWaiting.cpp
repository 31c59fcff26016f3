#include "world/ListControllerWaiting.hpp"

#include "platform/engine/settings.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListRows.hpp"

void ListControllerWaiting::awake() {
    numberOfBuildings = engine::Settings::current().getInt(kCountKey, 0);
}

void ListControllerWaiting::start() {
    attackedBuildings.clear();
    auto& settings = engine::Settings::current();
    for (int i = 1; i <= numberOfBuildings; ++i)
        attackedBuildings.push_back(settings.getString(kNameKey + std::to_string(i)));
    for (const std::string& name : attackedBuildings) addRow("Test", name, "Test");
}

void ListControllerWaiting::handOver(engine::GameObject& row) {
    Texts t;
    if (auto* r = row.getComponent<ListItemControllerSurrounding>()) {
        t.buildingID = world::textOf(r->BuildingID);
        t.location = world::textOf(r->Location);
        t.earnings = world::textOf(r->Earnings);
    }
    waitingArray.emplace_back(row);
    handedOver_.resize(waitingArray.size() - 1);
    handedOver_.push_back(std::move(t));
}

void ListControllerWaiting::update() {
    if (static_cast<int>(waitingArray.size()) == checkArrayWaitingLength) return;
    checkArrayWaitingLength = static_cast<int>(waitingArray.size());
    if (waitingArray.empty()) return;
    // The texts as they were when the row was handed over; a row appended directly is read now.
    Texts t = handedOver_.size() == waitingArray.size() ? handedOver_.back() : Texts{};
    if (handedOver_.size() != waitingArray.size())
        if (engine::GameObject* last = waitingArray.back().get())
            if (auto* r = last->getComponent<ListItemControllerSurrounding>())
                t = {world::textOf(r->BuildingID), world::textOf(r->Location), world::textOf(r->Earnings)};
    addRow(t.buildingID, t.location, t.earnings);
}

void ListControllerWaiting::addRow(const std::string& id, const std::string& location,
                                   const std::string& earnings) {
    auto* row = world::makeRowOf<ListItemControllerWaiting>(rowTemplate, ContentPanel);
    if (!row) return;
    world::setText(row->BuildingID, id);
    world::setText(row->Location, location);
    world::setText(row->Earnings, earnings);
}

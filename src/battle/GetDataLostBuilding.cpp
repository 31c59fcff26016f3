/*
 * Handles a lost match once: GetData sends the match record, then moves the row in dataPanel to
 * the waiting list and saves its location under the next number. start has to load the saved count
 * first, because the new key is built from it.
 */
#include "battle/GetDataLostBuilding.hpp"

#include "battle/GetDataWinBuilding.hpp"
#include "battle/WINST.hpp"
#include "cloud/record_json.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"

using G = GlobalVariablesState;

void GetDataLostBuilding::start() {
    numberOfBuildings = ListControllerWaiting::savedCount(engine::Settings::current());
}

void GetDataLostBuilding::GetData() {
    // The flag is raised before any work, so a call that stops early for lack of a list or row is
    // not tried again, and the match is not sent twice.
    if (recorded_) return;
    recorded_ = true;
    PostToFirebaseNewMatch();

    engine::GameObject* waiting = findTaggedAnywhere("WaitingContent");
    auto* list = waiting ? waiting->getComponent<ListControllerWaiting>() : nullptr;
    engine::GameObject* row = dataPanel.get();
    auto* item = row ? row->getComponent<ListItemControllerSurrounding>() : nullptr;
    if (!list || !item) return;
    list->handOver(*row);
    attackedLocation = item->Location ? item->Location->text : std::string();
    // The count doubles as the key's suffix: with 2 saved, this location is stored under number 3
    // and the count becomes 3.
    ++numberOfBuildings;
    auto& settings = engine::Settings::current();
    settings.setInt(ListControllerWaiting::kCountKey, numberOfBuildings);
    settings.setString(ListControllerWaiting::kNameKey + std::to_string(numberOfBuildings), attackedLocation);
    settings.save();
    engine::destroy(row);
}

void GetDataLostBuilding::PostToFirebaseNewMatch() {
    InfoMatch match;
    match.buildingName = G::buildingName;
    match.attackerName = account::GameServicesAccount::userName();
    match.defenderName = G::ownerProperty;
    match.outcomeMatch = "Verlies";
    http::put(G::firebaseLinkBeta + "allPlayedMatches/" + GetDataWinBuilding::matchKey() + ".json",
              records::encode(match, InfoMatch::Form::Loss));
}

#include "outcome/GetDataLostBuilding.hpp"

#include "outcome/GetDataWinBuilding.hpp"
#include "outcome/WINST.hpp"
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
    // The key and the body are fixed now: a later attempt writes the same record under the same key.
    std::string url = G::firebaseLinkBeta + "allPlayedMatches/" + GetDataWinBuilding::matchKey() + ".json";
    std::string body = records::encode(match, InfoMatch::Form::Loss);
    if (!record) record = engine::Handle<RetryingWrite>(&gameObject().addComponent<RetryingWrite>());
    record->what = "Recording the match";
    engine::Handle<GetDataLostBuilding> self(this);
    auto back = [self] {
        if (self && self->backToMenu) self->backToMenu->popupvoid();
    };
    record->onStored = back;
    record->onBack = back;
    record->begin([url, body](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
        http::put(
            url, body, [stored](const http::Response&) { stored(); },
            [failed](const std::string& e) { failed(e); });
    });
}

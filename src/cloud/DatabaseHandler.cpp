#include "cloud/DatabaseHandler.hpp"

#include "cloud/record_requests.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

// GET address; on a success the answer decoded as a map of R (or no map) goes to callback.
template <class R, class Callback>
void readMap(std::string address, Callback callback, http::FailCallback onFail = {}) {
    http::get(
        std::move(address),
        [callback = std::move(callback)](const http::Response& response) {
            std::optional<RecordMap<R>> map = DatabaseHandler::serializer->decode<R>(response.body);
            if (callback) callback(std::move(map));
        },
        std::move(onFail));
}

}  // namespace

void DatabaseHandler::ensureReady() {
    if (serializer) return;
    databaseURL = GlobalVariablesState::firebaseLinkToBeUsed;
    serializer = std::make_unique<JsonMapDecoder>();
}

void DatabaseHandler::GetUsers(GetUsersCallback callback) {
    ensureReady();
    readMap<OwnedBuilding>(databaseURL + "/" + GlobalVariablesState::userName + "/ownedProperties.json",
                           std::move(callback));
}

void DatabaseHandler::GetPositions(GetPositionsCallback callback) {
    ensureReady();
    readMap<CharacterPosition>(databaseURL + "/" + GlobalVariablesState::ownerProperty + "/ownedProperties/" +
                                   GlobalVariablesState::buildingIDattack + "/characterPositions.json",
                               std::move(callback));
}

void DatabaseHandler::GetPositionsDefence(GetPositionsDefenceCallback callback) {
    ensureReady();
    readMap<CharacterPosition>(databaseURL + "/" + GlobalVariablesState::userName + "/ownedProperties/" +
                                   GlobalVariablesState::buildingIDdefence + "/characterPositions.json",
                               std::move(callback));
}

void DatabaseHandler::GetFriendsBuilding(GetFriendsBuildingCallBack callback) {
    ensureReady();
    readMap<FriendsBuilding>(databaseURL + "/allOwnedProperties.json", std::move(callback));
}

void DatabaseHandler::GetRankingData(GetRankingDataCallBack callback) {
    ensureReady();
    readMap<PlayerRanking>(databaseURL + "/allUsers.json", std::move(callback),
                           [](const std::string& error) { engine::log::debug(error); });
}

void DatabaseHandler::GetUserNames(GetUserNamesCallBack callback) {
    ensureReady();
    readMap<PlayerUser>(databaseURL + "/allUsers.json", std::move(callback));
}

void DatabaseHandler::PostPlayerData(int goldBars) {
    ensureReady();
    std::string address = databaseURL + GlobalVariablesState::userName + "/playerData.json";
    records::getRecord<UserFireBaseGet>(address, [address, goldBars](std::optional<UserFireBaseGet>) {
        PlayerData figures;
        figures.amountCoins = 0;
        figures.amountGold = goldBars;
        figures.familyName = "";
        figures.numberOfHats = 0;
        records::putRecord(address, records::encode(figures, PlayerData::Form::Short));
    });
}

void DatabaseHandler::resetForTests() {
    databaseURL.clear();
    serializer.reset();
}

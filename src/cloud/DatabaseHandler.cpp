#include "cloud/DatabaseHandler.hpp"

#include "cloud/keys.hpp"
#include "cloud/record_requests.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "platform/http/url.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

// What a read makes of a 2xx answer whose text is not JSON at all (an error page, a cut answer).
enum class NotJson {
    NoMap,    // the callback gets no map, as for any answer that is not a collection
    Failure,  // the read fails: onFail hears it and the callback is not called
};

// GET address; on a success the answer is decoded as a map of R (or no map) on the HTTP worker, and
// the map goes to callback on the main thread, after a debug line for each entry left out.
template <class R, class Callback>
void readMap(std::string address, Callback callback, http::FailCallback onFail = {},
             NotJson notJson = NotJson::NoMap) {
    std::string logUrl = http::forLog(address);
    std::shared_ptr<const JsonMapDecoder> decoder = DatabaseHandler::serializer;
    // The worker only passes the callbacks on: they are never copied or called there.
    auto shared = std::make_shared<Callback>(std::move(callback));
    auto failShared = std::make_shared<http::FailCallback>(onFail);
    http::getDecoded(
        std::move(address),
        [decoder, callback = std::move(shared), fail = std::move(failShared), notJson,
         logUrl](const http::Response& response) -> std::function<void()> {
            auto unreadable = std::make_shared<std::vector<std::string>>();
            auto map = std::make_shared<std::optional<RecordMap<R>>>(
                decoder->decode<R>(response.body, unreadable.get()));
            if (!*map && notJson == NotJson::Failure && !records::isNull(response.body) &&
                records::parse(response.body).is_discarded()) {
                return [fail, logUrl] {
                    engine::log::debugf("cloud: the answer to GET {} is not JSON", logUrl);
                    if (*fail) (*fail)("the answer is not JSON");
                };
            }
            return [callback, logUrl, map, unreadable] {
                for (const std::string& key : *unreadable) {
                    engine::log::debugf("cloud: left out the entry {} of {}: it cannot be read as a record",
                                        records::dump(records::Json(key)), logUrl);
                }
                if (*callback) (*callback)(std::move(*map));
            };
        },
        std::move(onFail));
}

}  // namespace

void DatabaseHandler::ensureReady() {
    if (serializer) return;
    databaseURL = GlobalVariablesState::firebaseLinkToBeUsed;
    serializer = std::make_shared<const JsonMapDecoder>();
}

void DatabaseHandler::GetUsers(GetUsersCallback callback) {
    ensureReady();
    readMap<OwnedBuilding>(databaseURL + "/" + GlobalVariablesState::userName + "/ownedProperties.json",
                           std::move(callback));
}

void DatabaseHandler::GetPositions(GetPositionsCallback callback,
                                   std::function<void(const std::string& error)> onFail) {
    ensureReady();
    const NotJson notJson = onFail ? NotJson::Failure : NotJson::NoMap;
    readMap<CharacterPosition>(databaseURL + "/" + GlobalVariablesState::ownerProperty + "/ownedProperties/" +
                                   GlobalVariablesState::buildingIDattack + "/characterPositions.json",
                               std::move(callback), std::move(onFail), notJson);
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

namespace {

// GET address as one R: onRecord(record), onRecord(none) when nothing is stored there, onFail(error)
// when the read fails or the answer is not such a record.
template <class R>
void readOne(std::string address, std::function<void(std::optional<R>)> onRecord,
             std::function<void(const std::string&)> onFail) {
    http::get(
        std::move(address),
        [onRecord, onFail](const http::Response& r) {
            if (records::isNull(r.body)) return onRecord(std::nullopt);
            if (std::optional<R> record = records::decode<R>(r.body)) return onRecord(std::move(record));
            if (onFail) onFail("the answer is not a building record");
        },
        [onFail](const std::string& e) {
            if (onFail) onFail(e);
        });
}

}  // namespace

void DatabaseHandler::GetBuildingOwner(const std::string& id, std::function<void(std::string owner)> onOwner,
                                       std::function<void(const std::string& error)> onFail) {
    ensureReady();
    if (std::string problem = cloud::keyProblem(id); !problem.empty()) {
        if (onFail) onFail("the building ID: " + problem);
        return;
    }
    // An owner is a key of the tree (the battle reads the defence under it): any other text is no answer.
    auto answer = [onOwner, onFail](const std::string& owner) {
        if (!owner.empty() && !cloud::keyProblem(owner).empty()) {
            if (onFail) onFail("the stored owner is not a player's key");
        } else if (onOwner) {
            onOwner(owner);
        }
    };
    std::string base = databaseURL;
    readOne<InfoBuilding>(
        base + "/allOwnedProperties/ " + id + ".json",
        [base, id, answer, onFail](std::optional<InfoBuilding> entry) {
            if (entry && !entry->ownerProperty.empty()) return answer(entry->ownerProperty);
            readOne<InfoOwnedBuilding>(
                base + "/" + id + ".json",
                [answer](std::optional<InfoOwnedBuilding> record) {
                    answer(record ? record->ownerProperty : std::string());
                },
                onFail);
        },
        onFail);
}

void DatabaseHandler::GetRankingData(GetRankingDataCallBack callback) {
    ensureReady();
    readMap<PlayerRanking>(databaseURL + "/allUsers.json", std::move(callback),
                           [](const std::string& error) { engine::log::debug(error); });
}

void DatabaseHandler::GetUserNames(GetUserNamesCallBack callback,
                                   std::function<void(const std::string& error)> onFail) {
    ensureReady();
    // An answer that is not JSON says nothing about who is known, as little as a failed read does: read
    // as an empty list, it would offer a known player a new account.
    readMap<PlayerUser>(databaseURL + "/allUsers.json", std::move(callback), std::move(onFail),
                        NotJson::Failure);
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

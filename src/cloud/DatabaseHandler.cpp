#include "cloud/DatabaseHandler.hpp"

#include <algorithm>

#include "cloud/keys.hpp"
#include "cloud/rank_key.hpp"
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

void logLeftOut(const std::vector<std::string>& keys, const std::string& logUrl) {
    for (const std::string& key : keys) {
        engine::log::debugf("cloud: left out the entry {} of {}: it cannot be read as a record",
                            records::dump(records::Json(key)), logUrl);
    }
}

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
                logLeftOut(*unreadable, logUrl);
                if (*callback) (*callback)(std::move(*map));
            };
        },
        std::move(onFail));
}

// One page of a collection in order: GET address with orderBy (a JSON text: "$key" or a child's name
// in quotes) and count children from the first one after `after`, or from `from` for the first page
// ("" for none). The hosted bound startAt takes its own value too, so a later page asks for one child
// more and drops the one it starts at. On the HTTP worker the answer is decoded and put in order by
// orderOf(key, record); arrange [opt] then leaves out entries (their keys in a list of its own for
// the log). The page goes to callback on the main thread; an answer that is not such a map gives no
// page, nothing stored there an empty last page.
template <class R, class OrderOf>
void readPage(std::string address, const std::string& orderBy, const std::string& after,
              const std::string& from, int count, OrderOf orderOf,
              std::function<bool(const std::string& key, const R& record)> keep, std::string whyLeftOut,
              std::function<void(std::optional<RecordPage<R>>)> callback, http::FailCallback onFail) {
    const std::string start = after.empty() ? from : after;
    const std::size_t asked = static_cast<std::size_t>(std::max(count, 1)) + (after.empty() ? 0 : 1);
    std::string query = "orderBy=" + http::encodeComponent(orderBy);
    if (!start.empty()) query += "&startAt=" + http::encodeComponent(records::dump(records::Json(start)));
    query += "&limitToFirst=" + std::to_string(asked);
    std::string logUrl = http::forLog(address);
    std::shared_ptr<const JsonMapDecoder> decoder = DatabaseHandler::serializer;
    auto shared = std::make_shared<std::function<void(std::optional<RecordPage<R>>)>>(std::move(callback));
    http::Client* client = http::defaultClient();
    if (!client) {
        engine::log::errorf("http: no client is set; GET {} not sent", logUrl);
        return;
    }
    client->sendDecoded(
        http::Request{http::Method::Get, std::move(address), {}, {}, http::Delivery::MainThread, std::move(query)},
        [decoder, callback = std::move(shared), logUrl, after, asked, orderOf, keep,
         whyLeftOut](const http::Response& response) -> std::function<void()> {
            auto unreadable = std::make_shared<std::vector<std::string>>();
            auto leftOut = std::make_shared<std::vector<std::string>>();
            std::optional<RecordPage<R>> page;
            if (records::isNull(response.body)) {
                page = RecordPage<R>{{}, {}, true};
            } else if (auto map = decoder->decode<R>(response.body, unreadable.get())) {
                page.emplace();
                std::vector<std::pair<std::string, std::pair<std::string, R>>> ordered;
                ordered.reserve(map->size());
                for (auto& entry : *map) {
                    std::string at = orderOf(entry.first, entry.second);
                    ordered.emplace_back(std::move(at), std::move(entry));
                }
                std::sort(ordered.begin(), ordered.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                page->end = ordered.size() + unreadable->size() < asked;
                if (!ordered.empty()) page->last = ordered.back().first;
                for (auto& [at, entry] : ordered) {
                    if (!after.empty() && at <= after) continue;  // where this page starts
                    if (keep && !keep(entry.first, entry.second)) {
                        leftOut->push_back(entry.first);
                        continue;
                    }
                    page->entries.push_back(std::move(entry));
                }
            }
            auto result = std::make_shared<std::optional<RecordPage<R>>>(std::move(page));
            return [callback, logUrl, result, unreadable, leftOut, whyLeftOut] {
                logLeftOut(*unreadable, logUrl);
                for (const std::string& key : *leftOut)
                    engine::log::debugf("cloud: left out the entry {} of {}: {}", records::dump(records::Json(key)),
                                        logUrl, whyLeftOut);
                if (*callback) (*callback)(std::move(*result));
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

void DatabaseHandler::GetFriendsBuilding(GetFriendsBuildingCallBack callback, const std::string& after,
                                         int count) {
    ensureReady();
    // Index keys are a blank and a building ID, never a number: "$key" order is their byte order.
    readPage<FriendsBuilding>(
        databaseURL + "/allOwnedProperties.json", "\"$key\"", after, "", count,
        [](const std::string& key, const FriendsBuilding&) { return key; }, {}, {}, std::move(callback), {});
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

void DatabaseHandler::GetBuildingOwner(const std::string& id,
                                       std::function<void(std::string owner, std::string ownerName)> onOwner,
                                       std::function<void(const std::string& error)> onFail) {
    ensureReady();
    if (std::string problem = cloud::keyProblem(id); !problem.empty()) {
        if (onFail) onFail("the building ID: " + problem);
        return;
    }
    // An owner is a key of the tree (the battle reads the defence under it): any other text is no answer.
    auto answer = [onOwner, onFail](const std::string& owner, const std::string& ownerName) {
        if (!owner.empty() && !cloud::keyProblem(owner).empty()) {
            if (onFail) onFail("the stored owner is not a player's key");
        } else if (onOwner) {
            onOwner(owner, ownerName);
        }
    };
    std::string base = databaseURL;
    readOne<InfoBuilding>(
        base + "/allOwnedProperties/ " + id + ".json",
        [base, id, answer, onFail](std::optional<InfoBuilding> entry) {
            if (entry && !entry->ownerProperty.empty()) return answer(entry->ownerProperty, entry->ownerName);
            readOne<InfoOwnedBuilding>(
                base + "/" + id + ".json",
                [answer](std::optional<InfoOwnedBuilding> record) {
                    answer(record ? record->ownerProperty : std::string(), std::string());
                },
                onFail);
        },
        onFail);
}

void DatabaseHandler::GetPlayerName(const std::string& key, std::function<void(std::string name)> onName,
                                    std::function<void(const std::string& error)> onFail) {
    ensureReady();
    if (std::string problem = cloud::keyProblem(key); !problem.empty()) {
        if (onFail) onFail("the player's key: " + problem);
        return;
    }
    http::get(
        databaseURL + "/" + key + "/playerData/displayName.json",
        [onName, onFail](const http::Response& r) {
            records::Json name = records::parse(r.body);
            if (name.is_null()) {
                if (onName) onName(std::string());
            } else if (name.is_string()) {
                if (onName) onName(name.get<std::string>());
            } else if (onFail) {
                onFail("the stored name is not a text");
            }
        },
        [onFail](const std::string& error) {
            if (onFail) onFail(error);
        });
}

void DatabaseHandler::GetRankingData(GetRankingDataCallBack callback, const std::string& after, int count) {
    ensureReady();
    readPage<PlayerRanking>(
        databaseURL + "/allUsers.json", "\"rankKey\"", after, cloud::kFirstRankKey, count,
        [](const std::string&, const PlayerRanking& r) { return r.rankKey; },
        // A place the hats do not give (written past the rules, or before the hats changed) is no place.
        [](const std::string& key, const PlayerRanking& r) {
            return cloud::rankKeyHolds(r.rankKey, r.numberOfHats, key);
        },
        "its rankKey is not the one its hats give", std::move(callback),
        [](const std::string& error) { engine::log::debug(error); });
}

void DatabaseHandler::GetOwnEntry(GetOwnEntryCallBack callback,
                                  std::function<void(const std::string& error)> onFail) {
    ensureReady();
    // An answer that is not JSON says nothing about the account, as little as a failed read does:
    // read as no entry, it would offer a known player a new account.
    http::get(
        databaseURL + "/allUsers/" + GlobalVariablesState::userName + ".json",
        [callback, onFail](const http::Response& r) {
            OwnEntry own;
            if (!records::isNull(r.body)) {
                if (records::parse(r.body).is_discarded()) {
                    if (onFail) onFail("the answer is not JSON");
                    return;
                }
                own.stored = true;
                own.entry = records::decode<PlayerRanking>(r.body);
            }
            if (callback) callback(std::move(own));
        },
        [onFail](const std::string& error) {
            if (onFail) onFail(error);
        });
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

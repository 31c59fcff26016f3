#pragma once
// Collection reads of the cloud database, handed to a callback as a map from key to record. A
// class-level module: no instances. Every read takes the shared game state it needs at the moment of
// the call, sends one GET through the process-wide HTTP client and returns at once; its callback runs
// on the main thread in a later frame, exactly once per successful request, with the map or with no
// map (nothing stored there, or an answer that is not such a map; callers treat it as empty). A failed
// request calls nothing; GetRankingData alone writes the error to the debug log.
//
// The lists that grow with the game (the ranking, the index of owned buildings) are read a page at
// a time, by the hosted query parameters (orderBy, startAt, limitToFirst): a start costs what the
// player sees, not the size of the game. The hosted service answers a query as an object whose
// member order means nothing, so a page is put in its order on the worker.
//
// Answers are decoded on the HTTP worker thread, entry by entry and in time linear in their length,
// so a frame never waits for a large list; the callback gets the records in answer order. An entry
// that cannot be read as a record (a member of the wrong type: any client can write one) is left out
// with one debug-log line naming its key; the rest of the map stands.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/record_json.hpp"
#include "cloud/records.hpp"

// Decodes answers as maps of records; one instance serves every read, from the HTTP worker thread.
// unreadable [opt] gets the keys of the entries that were left out.
class JsonMapDecoder {
public:
    template <class R>
    std::optional<RecordMap<R>> decode(std::string_view text,
                                       std::vector<std::string>* unreadable = nullptr) const {
        return records::decodeMap<R>(text, unreadable);
    }
};

// One page of a collection read in order (a query): the entries in list order, where the next page
// starts, and whether this was the last one.
template <class R>
struct RecordPage {
    RecordMap<R> entries;
    std::string last;  // the order value of the last child the answer held; "" when it held none
    bool end = false;  // the answer held fewer children than were asked for: nothing comes after
};

// What the cloud stores under the player's own ranking entry.
struct OwnEntry {
    bool stored = false;                 // something is stored at allUsers/<userName>
    std::optional<PlayerRanking> entry;  // it, when it reads as a ranking entry
};

class DatabaseHandler {
public:
    using GetUsersCallback = std::function<void(std::optional<RecordMap<OwnedBuilding>>)>;
    using GetPositionsCallback = std::function<void(std::optional<RecordMap<CharacterPosition>>)>;
    using GetPositionsDefenceCallback = std::function<void(std::optional<RecordMap<CharacterPosition>>)>;
    using GetFriendsBuildingCallBack = std::function<void(std::optional<RecordPage<FriendsBuilding>>)>;
    using GetRankingDataCallBack = std::function<void(std::optional<RecordPage<PlayerRanking>>)>;
    using GetOwnEntryCallBack = std::function<void(OwnEntry)>;

    static constexpr int kRankingPage = 50;  // ranking entries per read
    static constexpr int kOwnersPage = 50;   // index entries per read of the all-owners list

    DatabaseHandler() = delete;

    // Base address, copied from GlobalVariablesState::firebaseLinkToBeUsed the first time any
    // operation is used; read-only after that.
    static inline std::string databaseURL;
    static inline std::shared_ptr<const JsonMapDecoder> serializer;  // made together with databaseURL

    // GET databaseURL + "/" + userName + "/ownedProperties.json": the player's buildings.
    static void GetUsers(GetUsersCallback callback);
    // GET databaseURL + "/" + ownerProperty + "/ownedProperties/" + buildingIDattack +
    // "/characterPositions.json": the stored defence of the attacked building. With onFail [opt], a
    // read that got no answer, an answer that is not a 2xx, or one whose text is not JSON goes there
    // and the callback is not called.
    static void GetPositions(GetPositionsCallback callback,
                             std::function<void(const std::string& error)> onFail = {});
    // GET databaseURL + "/" + userName + "/ownedProperties/" + buildingIDdefence +
    // "/characterPositions.json": the stored defence of the player's own building.
    static void GetPositionsDefence(GetPositionsDefenceCallback callback);
    // A page of the index of won buildings (keys start with a blank), in key order: GET
    // databaseURL + "/allOwnedProperties.json" ordered by "$key", count entries from the first key
    // after `after` ("" for the first page). No page for an answer that is not such a map.
    static void GetFriendsBuilding(GetFriendsBuildingCallBack callback, const std::string& after = "",
                                   int count = kOwnersPage);
    // Who owns building id, read for that building alone: GET databaseURL + "/allOwnedProperties/ " +
    // id + ".json" (the index the game keeps); where that entry names no owner, GET databaseURL + "/" +
    // id + ".json" (a record placed at the root from outside the game). onOwner gets the owner's key,
    // or "" when neither names one. onFail hears a read that failed, an answer that is not such a
    // record, or an id that cannot be a key of the tree (then at once); onOwner is then not called.
    // ownerName is the name the index entry gives the owner ("" where it gives none, and for an owner
    // named by a root-level record).
    static void GetBuildingOwner(const std::string& id,
                                 std::function<void(std::string owner, std::string ownerName)> onOwner,
                                 std::function<void(const std::string& error)> onFail = {});
    // The name one player chose, read for that player alone: GET databaseURL + "/" + key +
    // "/playerData/displayName.json". onName gets it, or "" when none is stored; onFail hears a read
    // that failed, an answer that is not a text, or a key that cannot be one of the tree (then at once).
    static void GetPlayerName(const std::string& key, std::function<void(std::string name)> onName,
                              std::function<void(const std::string& error)> onFail = {});
    // A page of the ranking: GET databaseURL + "/allUsers.json" ordered by the child rankKey
    // (cloud/rank_key.hpp), count entries from the first rankKey after `after` ("" for the top page):
    // high hats first, equal hats by key. An entry without a rankKey is not in the ranking's order and
    // is not read; one whose rankKey is not the one its hats and key give is left out (a debug line).
    // No page for an answer that is not such a map; a failure is written to the debug log.
    static void GetRankingData(GetRankingDataCallBack callback, const std::string& after = "",
                               int count = kRankingPage);
    // GET databaseURL + "/allUsers/" + userName + ".json": the player's own ranking entry, which
    // says whether the player has an account. onFail hears a read that got no answer, an answer
    // that is not a 2xx, or one whose text is not JSON (none says anything about the account); the
    // callback is then not called.
    static void GetOwnEntry(GetOwnEntryCallBack callback, std::function<void(const std::string& error)> onFail = {});
    // GET databaseURL + userName + "/playerData.json"; once answered, PUT there the short-form player
    // figures 0 coins, goldBars gold bars, "" family and 0 hats. Nothing in the game calls it.
    static void PostPlayerData(int goldBars);

    // Test only: forgets the copied databaseURL and the decoder, so the next operation copies the
    // base address again. The game never calls it: the address stays for the life of the process.
    static void resetForTests();

private:
    static void ensureReady();  // first use: copy the base address and make the decoder
};

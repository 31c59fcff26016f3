/*
 * Follows by stream what the hub's lists show, passes the news to those lists, and keeps known_,
 * which tells who owns a building. Each frame update() pumps the open streams and sends new values
 * through the apply methods; at intervals choose() opens and closes streams to match the rows in
 * view. rebuildKnown() comes last, so known_ takes in the frame's news. If the cloud does not
 * stream, known_ follows the lists alone. Callbacks of reads test alive_, since they may end after
 * the hub is destroyed.
 */
#include "world/LiveHub.hpp"

#include <algorithm>
#include <set>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/rank_key.hpp"
#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/url.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingOwner.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/LivePath.hpp"
#include "world/MapBuilding.hpp"

namespace world {

namespace {

constexpr const char* kIndex = "allOwnedProperties/ ";  // then the building ID
constexpr const char* kRanking = "allUsers/";           // then the player's key

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string ownPath() {
    return GlobalVariablesState::userName + "/ownedProperties";
}

// The index entry of building id as the lists hold it; none when it names no owner.
std::optional<FriendsBuilding> friendsEntry(const std::string& id, const records::Json& v) {
    auto info = v.is_object() ? records::fromJson<InfoBuilding>(v) : std::nullopt;
    if (!info || info->ownerProperty.empty()) return std::nullopt;
    return FriendsBuilding{id, info->buildingName, info->buildingType, info->ownerProperty, info->ownerName};
}

// Reads the owner straight from the JSON, so an entry whose other fields do not parse still tells
// its owner; a missing or non-text owner reads as "".
std::string ownerIn(const records::Json& v) {
    return v.is_object() && v.contains("ownerProperty") && v["ownerProperty"].is_string()
               ? v["ownerProperty"].get<std::string>()
               : std::string();
}

}  // namespace

// Compares two values of a stream that holds at most limit entries. A key missing from a full
// window may only have been pushed out by a new one before it, so it counts as gone only if it
// sorts before the last key now. With limit 3, going from a, b, d to a, b, c says nothing of d,
// but going to a, b means d is gone. New and changed entries follow the gone ones.
std::vector<std::pair<std::string, std::optional<FriendsBuilding>>> windowChanges(const records::Json& before,
                                                                                  const records::Json& now,
                                                                                  std::size_t limit) {
    std::vector<std::pair<std::string, std::optional<FriendsBuilding>>> out;
    // Index keys have a space before the building ID and the lists' IDs do not: " 42" becomes
    // "42".
    auto idOf = [](const std::string& key) { return key.size() > 1 && key[0] == ' ' ? key.substr(1) : key; };
    const bool full = now.is_object() && now.size() >= limit;
    std::string lastKey;  // the window's last key now
    if (now.is_object())
        for (const auto& [key, v] : now.items()) lastKey = std::max(lastKey, key);
    if (before.is_object())
        for (const auto& [key, v] : before.items())
            if ((!now.is_object() || !now.contains(key)) && (!full || key < lastKey))
                out.emplace_back(idOf(key), std::nullopt);
    if (now.is_object())
        for (const auto& [key, v] : now.items())
            if (!before.is_object() || !before.contains(key) || before[key] != v)
                out.emplace_back(idOf(key), friendsEntry(idOf(key), v));
    return out;
}

LiveHub::LiveHub() = default;
LiveHub::~LiveHub() = default;

std::string LiveHub::tookText(const std::string& player, const std::string& building) {
    return player + " took " + building;
}

void LiveHub::start() {
    alive_ = std::make_shared<bool>(true);
    if (GlobalVariablesState::userName.empty()) return;  // no account yet: nothing of the player's to follow
    own_ = std::make_unique<LivePath>(ownPath());
}

void LiveHub::onDestroy() {
    closeAll();
    alive_.reset();
}

void LiveHub::closeAll() {
    own_.reset();
    entries_.clear();
    ownersWindow_.reset();
}

bool LiveHub::live() const {
    return own_ && own_->live() && !unavailable_;
}

int LiveHub::ownConnections() const {
    return own_ ? own_->connections() : 0;
}

std::size_t LiveHub::streams() const {
    return (own_ ? 1 : 0) + (ownersWindow_ ? 1 : 0) + entries_.size();
}

// Changes in the lists are noticed by their sizes, compared with those at the last rebuild. What
// the hub applies itself sets knownDirty_, since it can change an owner and leave the size as it
// was.
bool LiveHub::knownStale() const {
    // The lists change without the hub too: the owned list's first read, the owners' next page.
    return knownDirty_ || ListController::ownedBuildings.size() != ownedSeen_ ||
           (ownersList && ownersList->friendsBuildingsSHOW.size() != pagesSeen_);
}

void LiveHub::update() {
    if (!own_ && !unavailable_ && !GlobalVariablesState::userName.empty())
        own_ = std::make_unique<LivePath>(ownPath());  // the account came after the hub started
    if (own_ && own_->unavailable()) {
        // No streaming here: the lists stay as they were read for this visit.
        unavailable_ = true;
        // This destroys own_, and unavailable_ keeps the step above from opening it again in the
        // next frame.
        closeAll();
        engine::log::info("the cloud does not stream: the hub's lists are read once a visit");
    }
    if (unavailable_) {
        if (knownStale()) rebuildKnown();
        return;
    }
    if (own_ && own_->pump(engine::Time::time)) applyOwn();
    for (auto& [path, entry] : entries_)
        if (entry->pump(engine::Time::time)) applyEntry(path, *entry);
    if (ownersWindow_ && ownersWindow_->unavailable()) {
        engine::log::info(
            "the cloud takes no query on a stream: the hub follows the owners' rows one by one");
        ownersQueryRefused_ = true;
        ownersWindow_.reset();
        nextChoice_ = engine::Time::time;  // the single entries at once
    }
    if (ownersWindow_ && ownersWindow_->pump(engine::Time::time)) applyOwnersWindow();
    if (engine::Time::time >= nextChoice_) {
        nextChoice_ = engine::Time::time + kChooseEvery;
        choose();
    }
    if (knownStale()) rebuildKnown();
}

// Gathers the paths to follow in order of weight: nearby buildings, then the owners' rows where
// the window query was refused, then the ranking. The order matters when there are too many, as
// the cut below takes paths from the end. A stream already open for a wanted path is kept, not
// restarted.
void LiveHub::choose() {
    std::vector<std::string> wanted;
    auto want = [&](std::string path) {
        if (std::find(wanted.begin(), wanted.end(), path) == wanted.end()) wanted.push_back(std::move(path));
    };
    if (nearby) {
        std::size_t n = 0;
        for (const auto& b : nearby->surroundingArray) {
            if (n == kNearbyFollowed) break;
            if (!b) continue;
            want(kIndex + buildingID(*b));
            ++n;
        }
    }
    if (ownersList) {
        const std::vector<std::string> ids = ownersList->shownIds();
        if (ownersQueryRefused_)
            for (const std::string& id : ids) want(kIndex + id);
        else
            chooseOwnersWindow(ids);
    }
    if (ranking)
        for (const std::string& key : ranking->shownKeys()) want(kRanking + key);
    // One place is left for the player's own stream, hence the - 1.
    if (wanted.size() + 1 > kMostStreams) wanted.resize(kMostStreams - 1);
    // Closes what is no longer shown, then opens what is new.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            // A closed index stream no longer backs its verdict in known_, which has to be made
            // again from what is left.
            knownDirty_ = knownDirty_ || startsWith(it->first, kIndex);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& path : wanted)
        if (!entries_.count(path)) entries_.emplace(path, std::make_unique<LivePath>(path));
}

void LiveHub::chooseOwnersWindow(const std::vector<std::string>& ids) {
    if (ids.empty()) {
        ownersWindow_.reset();
        ownersFrom_.clear();
        return;
    }
    // A window from the first row shown, with room for a row more below.
    const std::size_t limit = ids.size() + 2;
    // The window stays while its first key stands and its limit covers the rows. For 8 rows the
    // limit is 10, so the list can grow to 10 rows on the same stream; 11 rows open a new one with
    // limit 13.
    if (ownersWindow_ && ownersFrom_ == ids.front() && ownersLimit_ >= ids.size()) return;
    ownersFrom_ = ids.front();
    ownersLimit_ = limit;
    // Null marks a window that has brought no value yet; applyOwnersWindow() then starts its
    // comparison from the pages.
    ownersSeen_ = nullptr;
    // The order key and the start value go as JSON strings, quotes included, and the start has the
    // leading space of the stored keys.
    const std::string query = "orderBy=" + http::encodeComponent("\"$key\"") +
                              "&startAt=" + http::encodeComponent("\" " + ownersFrom_ + "\"") +
                              "&limitToFirst=" + std::to_string(limit);
    ownersWindow_ = std::make_unique<LivePath>("allOwnedProperties", query);
    knownDirty_ = true;
}

void LiveHub::applyOwnersWindow() {
    knownDirty_ = true;
    const records::Json& now = ownersWindow_->value();
    // Before a window's first value, what the pages read hold from its first key on: an entry gone
    // since they were read leaves the list.
    if (ownersSeen_.is_null() && ownersList) {
        // The objects put in here are empty, so an entry with fields differs from its own and is
        // applied, while one missing from the window's range is reported as gone. No more are
        // taken than the window can hold.
        ownersSeen_ = records::Json::object();
        for (const FriendsBuilding& b : ownersList->friendsBuildingsSHOW)
            if (b.buildingID >= ownersFrom_ && ownersSeen_.size() < ownersLimit_)
                ownersSeen_[" " + b.buildingID] = records::Json::object();
    }
    for (auto& [id, entry] : windowChanges(ownersSeen_, now, ownersLimit_))
        if (ownersList) ownersList->applyEntry(id, entry);
    ownersSeen_ = now;
}

// Takes the player's buildings from the stream, has the owned list follow them, and announces
// those that went. A value that is no object leaves now empty, so everything held before counts as
// gone.
void LiveHub::applyOwn() {
    RecordMap<OwnedBuilding> now;
    if (own_->value().is_object())
        for (const auto& [key, v] : own_->value().items())
            if (auto b = records::fromJson<OwnedBuilding>(v)) {
                // An entry stored without its ID takes it from its key, because taken_ and the
                // comparison below go by ID.
                if (b->buildingID.empty()) b->buildingID = key;
                taken_.erase(b->buildingID);  // back in the player's hands
                now.emplace_back(key, std::move(*b));
            }
    // The first value is the state the visit starts from; a building gone after it was taken.
    const bool first = !ownSeen_;
    ownSeen_ = true;
    std::vector<OwnedBuilding> gone;
    if (owned) {
        gone = owned->follow(now);
    } else {
        for (const OwnedBuilding& b : ListController::ownedBuildings)
            if (std::none_of(now.begin(), now.end(),
                             [&](const auto& e) { return e.second.buildingID == b.buildingID; }))
                gone.push_back(b);
    }
    lastOwnChange_ = engine::Time::time;
    knownDirty_ = true;
    if (first) return;
    for (const OwnedBuilding& b : gone) {
        taken_.insert(b.buildingID);
        announceTaken(b);
    }
}

// Naming the new owner takes one or two reads that end later: first the index entry, then, if that
// has no name, the player's chosen name. Should the second read fail, say() gets "" and
// shownPlayerName() has only the key to work from.
void LiveHub::announceTaken(const OwnedBuilding& b) {
    const std::string id = b.buildingID;
    const std::string building = b.buildingName.empty() ? id : b.buildingName;
    std::weak_ptr<bool> alive = alive_;
    auto say = [this, alive, building](const std::string& key, const std::string& chosen) {
        if (alive.expired()) return;
        const std::string text = tookText(shownPlayerName(key, chosen), building);
        engine::log::infof("hub: {}", text);
        if (tell) tell(text);
    };
    // Who took it: its index entry, read for that building alone.
    DatabaseHandler::GetBuildingOwner(
        id,
        [this, say, alive, b](std::string owner, std::string ownerName) {
            // With no owner, or the player as owner again, there is nobody to name and no message
            // is given.
            if (alive.expired() || owner.empty() || owner == GlobalVariablesState::userName) return;
            // The all-owners list read before names the player: it names the new owner now.
            if (ownersList)
                ownersList->applyEntry(b.buildingID, FriendsBuilding{b.buildingID, b.buildingName,
                                                                     b.buildingType, owner, ownerName});
            if (!ownerName.empty()) return say(owner, ownerName);
            DatabaseHandler::GetPlayerName(
                owner, [say, owner](std::string chosen) { say(owner, chosen); },
                [say, owner](const std::string&) { say(owner, ""); });
        },
        [id](const std::string& error) { engine::log::debugf("who took {} is not known: {}", id, error); });
}

void LiveHub::applyEntry(const std::string& path, LivePath& entry) {
    const records::Json& v = entry.value();
    if (startsWith(path, kIndex)) {
        knownDirty_ = true;  // a ranking entry tells no owner
        const std::string id = path.substr(std::string_view(kIndex).size());
        if (ownersList) ownersList->applyEntry(id, friendsEntry(id, v));
    } else if (startsWith(path, kRanking) && ranking) {
        const std::string key = path.substr(std::string_view(kRanking).size());
        std::optional<PlayerRanking> now;
        // now stays empty when the value is no object, does not parse, or has a rankKey that does
        // not fit its hats; the ranking is then told that the entry is gone.
        if (auto r = v.is_object() ? records::fromJson<PlayerRanking>(v) : std::nullopt) {
            // An entry whose place in the order is not the one its hats give is not ranked.
            if (r->rankKey == cloud::rankKey(r->numberOfHats, key)) now = std::move(*r);
        }
        ranking->applyEntry(key, now);
    }
}

// Unknown means that no source spoke of the building, while Nobody means that its live index entry
// names no owner.
Owner LiveHub::ownerOf(const std::string& id) const {
    auto it = known_.find(id);
    return it == known_.end() ? Owner::Unknown : it->second;
}

// Builds the verdicts afresh, with later sources overwriting earlier ones: the pages read, the
// buildings taken, the owned list, the owners' window, the single entries. A building that an old
// page gives to the player but that is in taken_ ends as Rival, unless the owned list or a live
// stream says otherwise.
void LiveHub::rebuildKnown() {
    std::map<std::string, Owner> known;
    const std::string& me = GlobalVariablesState::userName;
    if (ownersList)
        for (const FriendsBuilding& b : ownersList->friendsBuildingsSHOW)
            known[b.buildingID] = b.ownerProperty == me ? Owner::Own : Owner::Rival;
    // A building taken from the player: a page read before says otherwise.
    for (const std::string& id : taken_) known[id] = Owner::Rival;
    for (const OwnedBuilding& b : ListController::ownedBuildings) known[b.buildingID] = Owner::Own;
    auto byEntry = [&](const std::string& id, const records::Json& v) {
        const std::string owner = ownerIn(v);
        // Where the index names no owner the owned list decides, so a building the player holds is
        // not reported as Nobody's.
        if (owner.empty())
            known[id] = ListController::holds(id) ? Owner::Own : Owner::Nobody;
        else
            known[id] = owner == me ? Owner::Own : Owner::Rival;
    };
    // Only live streams count here and below, since byEntry() turns a missing owner into Nobody
    // when the player does not hold the building.
    if (ownersWindow_ && ownersWindow_->live() && ownersWindow_->value().is_object())
        for (const auto& [key, v] : ownersWindow_->value().items())
            if (key.size() > 1 && key[0] == ' ') byEntry(key.substr(1), v);
    for (const auto& [path, entry] : entries_)
        if (startsWith(path, kIndex) && entry->live())
            byEntry(path.substr(std::string_view(kIndex).size()), entry->value());
    ownedSeen_ = ListController::ownedBuildings.size();
    pagesSeen_ = ownersList ? ownersList->friendsBuildingsSHOW.size() : 0;
    knownDirty_ = false;
    // version_ moves only when a verdict changed or a building came or went; a rebuild with the
    // same result leaves it alone.
    if (known != known_) {
        known_ = std::move(known);
        ++version_;
    }
}

}  // namespace world

#pragma once
// The hub, live: it follows the player's own buildings ("<uid>/ownedProperties") by one event stream
// for the whole visit, and the index entries and ranking entries that it shows by streams of single
// entries ("allOwnedProperties/ <ID>", "allUsers/<uid>"): those of the buildings near the player (the
// first kNearbyFollowed the nearby search collected) and those of the rows the ranking list shows now;
// the all-owners rows in view by one window of the index (its paged query: "$key" order from the
// first row shown, as many entries as rows), or, where the cloud takes no query on a stream (400),
// by their single entries. What it follows is looked at again every kChooseEvery seconds, so a
// stream opens for a row scrolled into view and closes for one scrolled out; never a whole
// collection.
//
// When a building of the player's goes, the owned list drops it and its row at once, the map colours
// it as a rival's, and `tell` says "<player> took <building>" (the taker by the name chosen: the
// index entry's ownerName, else one read of that player's name). Changed index entries change the
// all-owners rows, changed ranking entries the ranking's figures and order.
//
// Where the cloud does not stream (a proxy that passes no event stream, a service without them: the
// own stream is unavailable), every stream closes and the lists stay as they were read once for the
// visit.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloud/record_json.hpp"
#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"

class ListController;
class ListControllerSurrounding;
class ListControllerFriends;
class ListControllerRanking;

namespace world {

class LivePath;

// Who owns a building, as far as the hub knows.
enum class Owner { Unknown, Own, Rival, Nobody };

// What a window of the owned-buildings index (a query: entries from a key on, at most limit) tells
// between two of its values: each entry changed or new with its record, and each gone from inside the
// window (none: nobody owns it any more). An entry that left at the end of a full window was pushed
// out by one before it, not given up: it is not told.
std::vector<std::pair<std::string, std::optional<FriendsBuilding>>> windowChanges(const records::Json& before,
                                                                                  const records::Json& now,
                                                                                  std::size_t limit);

class LiveHub : public engine::Component {
public:
    static constexpr std::size_t kNearbyFollowed = 12;  // index entries of nearby buildings followed
    static constexpr std::size_t kMostStreams = 40;     // streams open at once, the own one included
    static constexpr double kChooseEvery = 0.5;         // seconds of game time between looks at the lists

    engine::Handle<ListController> owned;
    engine::Handle<ListControllerSurrounding> nearby;   // [opt]
    engine::Handle<ListControllerFriends> ownersList;   // [opt]
    engine::Handle<ListControllerRanking> ranking;      // [opt]
    std::function<void(const std::string& text)> tell;  // [opt] a notification for the player

    LiveHub();
    ~LiveHub() override;

    void start() override;
    void update() override;
    void onDestroy() override;

    // Who owns building id: the player's own list, then a followed index entry, then the owners pages.
    Owner ownerOf(const std::string& id) const;
    // Every building whose owner the hub knows, and a count that grows whenever that changes.
    const std::map<std::string, Owner>& knownOwners() const { return known_; }
    int version() const { return version_; }

    bool live() const;                                 // the own stream is open and has shown its value
    bool unavailable() const { return unavailable_; }  // the cloud does not stream: lists are read once
    std::size_t streams() const;                       // open now, the own one included
    int ownConnections() const;  // connections the own stream made (each one reads it whole)
    double lastOwnChange() const { return lastOwnChange_; }  // game time the own buildings last changed

    // The text said when another player took a building of the player's.
    static std::string tookText(const std::string& player, const std::string& building);

private:
    void follow(const std::string& path);
    void choose();    // the entries the hub shows now
    void applyOwn();  // the own stream changed
    void applyEntry(const std::string& path, LivePath& entry);
    void chooseOwnersWindow(const std::vector<std::string>& shownIds);
    void applyOwnersWindow();
    bool knownStale() const;  // knownOwners() may no longer hold
    void rebuildKnown();
    void announceTaken(const OwnedBuilding& b);  // says who took it, once its index entry is read
    void closeAll();

    std::unique_ptr<LivePath> own_;
    std::map<std::string, std::unique_ptr<LivePath>> entries_;  // by path
    std::unique_ptr<LivePath> ownersWindow_;  // the all-owners rows in view, by the index's query
    std::string ownersFrom_;                  // the ID its window starts at
    std::size_t ownersLimit_ = 0;             // entries it holds at most
    records::Json ownersSeen_;                // its value when last applied
    bool ownersQueryRefused_ = false;         // the cloud takes no query on a stream: single entries
    std::map<std::string, Owner> known_;
    std::set<std::string> taken_;  // the player's buildings taken during the visit
    int version_ = 0;
    bool unavailable_ = false;
    bool knownDirty_ = true;
    bool ownSeen_ = false;  // the own stream's value has been applied once
    double nextChoice_ = 0;
    double lastOwnChange_ = -1;
    std::size_t pagesSeen_ = 0;    // owners entries read when known_ was last made
    std::size_t ownedSeen_ = 0;    // own buildings when known_ was last made
    std::shared_ptr<bool> alive_;  // for answers that come after the hub went
};

}  // namespace world

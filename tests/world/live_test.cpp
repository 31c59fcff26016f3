// The hub, live: events applied to a followed value, and the hub's lists and owners following a
// real wijk-cloud's streams (or, where no stream comes, staying as read once).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../http/test_server.hpp"
#include "cloud/rank_key.hpp"
#include "hub_fixture.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/LiveHub.hpp"
#include "world/LivePath.hpp"

using namespace engine;
using records::Json;

namespace {

// Each case parses a starting value, applies one event to it in place and compares the result with
// the expected value. Both sides are compared as parsed JSON, so spacing in the literals does not
// matter.
TEST(LiveEvents, should_apply_puts_and_patches_as_the_streaming_protocol_means_them) {
    struct Case {
        const char* before;
        const char* name;
        const char* data;
        const char* after;
    };
    // The last case shows that a patch key may itself be a path: "u/x" with null removes x and
    // then the emptied u, while "v/w" creates v on the way to w. A patch leaves the children it
    // does not name, as c in the case before it.
    const Case cases[] = {
        {"null", "put", R"({"path":"/","data":{"a":1}})", R"({"a":1})"},
        {R"({"a":1})", "put", R"({"path":"/b/c","data":2})", R"({"a":1,"b":{"c":2}})"},
        {R"({"a":1,"b":{"c":2}})", "put", R"({"path":"/b/c","data":null})", R"({"a":1})"},  // empty b goes
        {R"({"a":1})", "put", R"({"path":"/","data":null})", "null"},
        {R"({"a":1})", "put", R"({"path":"/x/y","data":null})", R"({"a":1})"},  // nothing there to remove
        {"5", "put", R"({"path":"/a","data":1})", R"({"a":1})"},                // a value becomes a node
        {R"({"a":{"b":1,"c":2}})", "patch", R"({"path":"/a","data":{"b":null,"d":{"e":3}}})",
         R"({"a":{"c":2,"d":{"e":3}}})"},
        {R"({"u":{"x":1}})", "patch", R"({"path":"/","data":{"u/x":null,"v/w":4}})", R"({"v":{"w":4}})"},
    };
    for (const Case& c : cases) {
        Json v = Json::parse(c.before);
        ASSERT_TRUE(world::applyEvent(v, c.name, c.data)) << c.data;
        EXPECT_EQ(v, Json::parse(c.after)) << c.data;
    }
}

// A refusal has two halves, both checked here: the call returns false, and the value passed by
// reference is still what it was.
TEST(LiveEvents, should_refuse_events_it_cannot_read_and_leave_the_value) {
    // A put without "data" is refused, unlike one whose data is null, which is a removal. The
    // cancel event carries a readable body, so it is its name that makes it refused.
    const std::pair<const char*, const char*> bad[] = {
        {"put", "not json"},
        {"put", R"({"data":1})"},
        {"put", R"({"path":3,"data":1})"},
        {"put", R"({"path":"/"})"},
        {"patch", R"({"path":"/","data":5})"},
        {"keep-alive", "null"},
        {"cancel", R"({"path":"/","data":1})"},
    };
    for (const auto& [name, data] : bad) {
        Json v = Json::parse(R"({"a":1})");
        EXPECT_FALSE(world::applyEvent(v, name, data)) << name << " " << data;
        EXPECT_EQ(v, Json::parse(R"({"a":1})"));
    }
}

TEST(LiveEvents, should_tell_what_a_window_of_the_index_changed_but_not_what_its_end_pushed_out) {
    auto entry = [](const char* owner) {
        return std::string(R"({"buildingName": "B", "ownerProperty": ")") + owner + "\"}";
    };
    // The keys given here carry the leading space of the index (" a"), while the changes are told
    // by plain ID ("a").
    auto window = [&](std::vector<std::pair<const char*, const char*>> entries) {
        Json w = Json::object();
        for (auto [key, owner] : entries) w[key] = Json::parse(entry(owner));
        return w;
    };
    using Told = std::vector<std::pair<std::string, std::string>>;  // id, owner ("" for none)
    // Flattens the changes to pairs so that they compare in one line. The limit is the most
    // entries a window can hold: a window with fewer shows the whole rest of the index, so a
    // missing entry is really gone. In a full one, a missing entry that sorts after the last key
    // may just have been pushed out.
    auto told = [](const Json& before, const Json& now, std::size_t limit) {
        Told out;
        // A change without an entry means the building left the index. It gives the same "" as an
        // entry that names no owner, so the two cannot be told apart in these expectations.
        for (auto& [id, e] : world::windowChanges(before, now, limit))
            out.emplace_back(id, e ? e->ownerProperty : "");
        return out;
    };
    EXPECT_EQ(told(window({{" a", "ann"}, {" b", "bob"}}), window({{" a", "rita"}, {" b", "bob"}}), 5),
              (Told{{"a", "rita"}}));
    // One entry with room for five: the window is not full, so the missing b counts as removed and
    // not as pushed out.
    EXPECT_EQ(told(window({{" a", "ann"}, {" b", "bob"}}), window({{" a", "ann"}}), 5), (Told{{"b", ""}}));
    // Full: b left at the end, pushed out by a2 before it.
    EXPECT_EQ(told(window({{" a", "ann"}, {" b", "bob"}}), window({{" a", "ann"}, {" a2", "cy"}}), 2),
              (Told{{"a2", "cy"}}));
    // Full, and b gone from inside the window.
    EXPECT_EQ(told(window({{" a", "ann"}, {" b", "bob"}, {" c", "cy"}}),
                   window({{" a", "ann"}, {" c", "cy"}, {" d", "di"}}), 3),
              (Told{{"b", ""}, {"d", "di"}}));
    // A null value stands for having no earlier window, so the entry present now is told as a
    // change.
    EXPECT_EQ(told(Json(), window({{" a", ""}}), 5), (Told{{"a", ""}}));  // an entry naming nobody
}

// The player's own buildings, keyed by plain ID without the leading space that the index keys
// have.
const char* kOwned = R"({"w1": {"buildingID": "w1", "buildingName": "Bakkerij", "buildingType": "bakery"},
  "w2": {"buildingID": "w2", "buildingName": "Garage", "buildingType": "car_repair"}})";

// Gives the entry without its key, which the callers write themselves. The text contains a line
// break, harmless in JSON but not in an event's data line, so the streaming cloud's tests parse
// and dump it first.
std::string indexEntry(const std::string& id, const std::string& name, const std::string& owner,
                       const std::string& ownerName) {
    return R"({"buildingID": ")" + id + R"(", "buildingName": ")" + name + R"(", "buildingType": "shop",
      "ownerProperty": ")" +
           owner + R"(", "ownerName": ")" + ownerName + "\"}";
}

// Adds the live part to the hub fixture and records in told what it would say to the player, so
// that tests can check both the words and the number of messages.
struct LiveHubTest : worldtest::HubFixture {
    world::LiveHub* live = nullptr;
    std::vector<std::string> told;

    // The hub has to be built first, because the three lists are looked up inside it. Anything the
    // hub should find at its start, such as the cloud's link, must be set before this call.
    void buildLiveHub() {
        buildHub();
        auto& l = createObject("HubSystem").addComponent<world::LiveHub>();
        l.owned = Handle<ListController>(hub->getComponentInChildren<ListController>(true));
        l.ownersList =
            Handle<ListControllerFriends>(hub->getComponentInChildren<ListControllerFriends>(true));
        l.ranking = Handle<ListControllerRanking>(hub->getComponentInChildren<ListControllerRanking>(true));
        l.tell = [this](const std::string& text) { told.push_back(text); };
        live = &l;
    }
    // Steps frames until the condition holds: events come on the streams' own threads (bounded).
    template <class F>
    bool framesUntil(F condition) {
        // The limit is real time and not game time, because the frames step the game's clock at
        // their own pace while the events travel over real connections.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is looked at before the deadline and before a frame is stepped, so one
        // that already holds costs no frame, and a failure returns false instead of hanging.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frames(1);
            std::this_thread::yield();
        }
        return true;
    }
    // The IDs come in row order, so comparing them with a list checks the order as well as the
    // content.
    std::vector<std::string> ownedIds() {
        std::vector<std::string> ids;
        for (GameObject* r : rows("OwnedList")) ids.push_back(text(r, "BuildingID"));
        return ids;
    }
};

TEST_F(LiveHubTest, should_drop_a_taken_building_at_once_say_who_took_it_and_follow_new_ones) {
    put("me/ownedProperties", kOwned);
    put("allOwnedProperties", "{\" w1\": " + indexEntry("w1", "Bakkerij", "me", "Me") +
                                  ", \" w9\": " + indexEntry("w9", "Kiosk", "ann", "Ann") + "}");
    buildLiveHub();
    ASSERT_TRUE(framesUntil([&] { return live->live() && ownedIds().size() == 2; }));
    EXPECT_EQ(live->ownerOf("w1"), world::Owner::Own);
    // Moves the game past the moment the all-owners list is asked for. Until then nothing has told
    // the hub about w9, which is not among the player's own buildings.
    seconds(ListControllerFriends::kAskAfter + 0.5f);
    ASSERT_TRUE(framesUntil([&] { return live->ownerOf("w9") == world::Owner::Rival; }));
    // Kept to show below that the version rises when ownership changes.
    const int version = live->version();

    // The transfer as the referee writes it: one multi-path update.
    patch("", R"({"me/ownedProperties/w1": null, "allOwnedProperties/ w1": )" +
                  indexEntry("w1", "Bakkerij", "rita", "Rival Rita") + "}");
    ASSERT_TRUE(framesUntil([&] { return ownedIds() == std::vector<std::string>{"w2"}; }));
    EXPECT_FALSE(ListController::holds("w1"));
    EXPECT_EQ(live->ownerOf("w1"), world::Owner::Rival);
    EXPECT_GT(live->version(), version);
    // The message is waited for separately, since the row may go before the name of the new owner
    // is known.
    ASSERT_TRUE(framesUntil([&] { return !told.empty(); }));
    // The message uses the entry's ownerName, while the row checked next shows its ownerProperty,
    // "rita".
    EXPECT_EQ(told, (std::vector<std::string>{"Rival Rita took Bakkerij"}));
    // The all-owners list, read before, names the new owner.
    ASSERT_TRUE(framesUntil([&] {
        for (GameObject* r : rows("OwnersList"))
            if (text(r, "BuildingID") == "w1") return text(r, "Owner") == "rita";
        return false;
    }));

    // A building won elsewhere arrives with its row; none is said to be taken.
    put("me/ownedProperties/w5", R"({"buildingID": "w5", "buildingName": "Molen", "buildingType": "mill"})");
    ASSERT_TRUE(framesUntil([&] { return ownedIds() == std::vector<std::string>{"w2", "w5"}; }));
    EXPECT_EQ(live->ownerOf("w5"), world::Owner::Own);
    // Still only the message about w1: a gained building adds none.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(live->ownConnections(), 1);  // one stream all along: the list was never read again
}

TEST_F(LiveHubTest, should_hold_events_back_by_the_network_latency_as_answers_are) {
    put("me/ownedProperties", kOwned);
    buildLiveHub();
    ASSERT_TRUE(framesUntil([&] { return live->live() && ownedIds().size() == 2; }));
    // Read from the game's clock, as the latency is measured on it: the third row may appear only
    // when this clock has moved on by at least 3 seconds.
    const double sent = Time::time;
    put("me/ownedProperties/w5", R"({"buildingID": "w5", "buildingName": "Molen", "buildingType": "mill"})");
    client->setLatency(3);  // before the next frame takes the event in
    ASSERT_TRUE(framesUntil([&] { return ownedIds().size() == 3; }));
    EXPECT_GE(Time::time - sent, 3.0);
}

TEST_F(LiveHubTest, should_follow_the_index_entries_and_ranking_entries_its_rows_show) {
    put("allOwnedProperties", "{\" w9\": " + indexEntry("w9", "Kiosk", "ann", "Ann") + "}");
    // The rankKey is worked out from the hats given, so writing an entry with other hats also
    // moves it to its new place in the ranking order.
    auto rank = [](const std::string& key, int hats) {
        return R"({"userName": ")" + key + R"(", "numberOfHats": )" + std::to_string(hats) +
               R"(, "displayName": ")" + key + R"(", "rankKey": ")" + cloud::rankKey(hats, key) + "\"}";
    };
    put("allUsers", R"({"ann": )" + rank("ann", 30) + R"(, "bob": )" + rank("bob", 10) + "}");
    buildLiveHub();
    seconds(ListControllerRanking::kAskAfter + 0.5f);
    auto rankingNames = [&] {
        std::vector<std::string> names;
        for (GameObject* r : rows("RankingList")) names.push_back(text(r, "User"));
        return names;
    };
    ASSERT_TRUE(framesUntil([&] { return rankingNames() == std::vector<std::string>{"ann", "bob"}; }));
    // Waiting for the streams first means that the writes below reach rows that are already being
    // followed.
    ASSERT_TRUE(framesUntil([&] { return live->streams() >= 4; }));  // own, w9, ann, bob

    // 60 hats against ann's 30, so the rows must change places and not just their numbers.
    put("allUsers/bob", rank("bob", 60));  // bob passes ann
    ASSERT_TRUE(framesUntil([&] { return rankingNames() == std::vector<std::string>{"bob", "ann"}; }));
    put("allOwnedProperties/ w9", indexEntry("w9", "Kiosk", "bob", "Bob"));
    ASSERT_TRUE(framesUntil([&] {
        auto r = rows("OwnersList");
        return r.size() == 1 && text(r[0], "Owner") == "bob";
    }));
    put("allOwnedProperties/ w9", "null");  // nobody owns it any more: it leaves the list
    ASSERT_TRUE(framesUntil([&] { return rows("OwnersList").empty(); }));
}

// A cloud that takes queries on streams: every stream starts with the value (the page for the index),
// and the index's stream then sends what the test pushes.
struct QueryStreamingCloud {
    // Guards the event list, the asked paths and the two flags, which the server's threads use
    // too. The page needs no lock, as it does not change after construction.
    std::mutex mutex;
    std::condition_variable pushed;
    std::vector<std::string> indexEvents;  // sent in order on every stream of the index
    std::vector<std::string> streamed;     // the paths streams were asked for
    bool stopping = false;
    bool refuseQueries = false;  // answers a stream with a query 400, as a cloud without them does
    std::string page;

    // Parsing and dumping puts the page on one line. An event's data line ends at a line break, so
    // a page with one inside would reach the client cut off.
    explicit QueryStreamingCloud(const std::string& indexPage) : page(Json::parse(indexPage).dump()) {}
    // Open streams look at the flag after each wait, so setting it and waking them lets the server
    // stop. The server is the last member and so is destroyed first, while the mutex and lists its
    // handlers use still exist.
    ~QueryStreamingCloud() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        pushed.notify_all();
    }
    // The index page, one entry of it, or nothing.
    std::string valueAt(const std::string& path) const {
        // For example "allOwnedProperties/ w1" gives the entry under " w1", space included. Any
        // path outside the index gives "null", so the player owns nothing in this cloud.
        if (path == "allOwnedProperties") return page;
        const std::string prefix = "allOwnedProperties/";
        if (path.rfind(prefix, 0) != 0) return "null";
        Json all = Json::parse(page);
        const std::string key = path.substr(prefix.size());
        return all.contains(key) ? all[key].dump() : "null";
    }
    // Events are kept after sending, so a stream that opens later still gets them from the first
    // one on.
    void push(const std::string& event) {
        {
            std::lock_guard lock(mutex);
            indexEvents.push_back(event);
        }
        pushed.notify_all();
    }
    testhttp::TestServer server{[this](httplib::Server& s) {
        s.set_keep_alive_max_count(1);
        s.Get(R"(/+(.*)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string path = req.matches[1];
            const bool index = path == "allOwnedProperties";
            // The Accept header alone separates a plain read, answered once, from a stream, which
            // stays open.
            if (req.get_header_value("Accept").find("text/event-stream") == std::string::npos) {
                res.set_content(valueAt(path), "application/json");
                return;
            }
            {
                std::lock_guard lock(mutex);
                // Noted before the refusal below, so a refused stream counts among the asked paths
                // as well.
                streamed.push_back(path);
                if (refuseQueries && req.has_param("orderBy")) {
                    res.status = 400;
                    res.set_content(R"({"error" : "orderBy is not supported on streams"})",
                                    "application/json");
                    return;
                }
            }
            std::string first = "event: put\ndata: {\"path\":\"/\",\"data\":" + valueAt(path) + "}\n\n";
            // The provider is called again and again for one response, so its place in the event
            // list must outlive a call. Each stream has its own counter and misses nothing that
            // another one has already sent.
            auto sent = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(
                "text/event-stream", [this, first, index, sent](std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0 && !sink.write(first.data(), first.size())) return false;
                    std::unique_lock lock(mutex);
                    // Waits without a condition on purpose: a push, a stop or 20 ms passing all
                    // lead on to the checks below, and an early wake-up only sends one more pulse.
                    pushed.wait_for(lock, std::chrono::milliseconds(20));
                    if (stopping) {
                        sink.done();
                        return true;
                    }
                    std::string out = ":\n";  // a comment as a pulse: a gone client fails the write
                    // Sends only what this stream has not sent yet. Streams of other paths skip
                    // the loop and carry just the pulse.
                    for (; index && *sent < indexEvents.size(); ++*sent) out += indexEvents[*sent];
                    return sink.write(out.data(), out.size());
                });
        });
    }};
};

TEST_F(LiveHubTest,
       should_follow_the_owners_rows_in_view_by_a_window_of_the_index_where_streams_take_queries) {
    QueryStreamingCloud cloud("{\" w1\": " + indexEntry("w1", "Bakkerij", "ann", "Ann") +
                              ", \" w2\": " + indexEntry("w2", "Garage", "bob", "Bob") + "}");
    GlobalVariablesState::firebaseLinkToBeUsed = cloud.server.url("/");
    buildLiveHub();
    seconds(ListControllerFriends::kAskAfter + 0.5f);
    auto owners = [&] {
        std::vector<std::string> out;
        for (GameObject* r : rows("OwnersList"))
            out.push_back(text(r, "BuildingID") + ":" + text(r, "Owner"));
        return out;
    };
    ASSERT_TRUE(framesUntil([&] { return owners() == std::vector<std::string>{"w1:ann", "w2:bob"}; }));
    // Two streams: the player's own buildings and one window for both rows.
    ASSERT_TRUE(
        framesUntil([&] { return live->ownerOf("w1") == world::Owner::Rival && live->streams() == 2; }));

    // Dumped again to lose the line break in the entry, which would end the data line too early.
    cloud.push("event: put\ndata: {\"path\":\"/ w1\",\"data\":" +
               Json::parse(indexEntry("w1", "Bakkerij", "rita", "Rita")).dump() + "}\n\n");
    cloud.push("event: put\ndata: {\"path\":\"/ w2\",\"data\":null}\n\n");
    ASSERT_TRUE(framesUntil([&] { return owners() == std::vector<std::string>{"w1:rita"}; }));
    std::lock_guard lock(cloud.mutex);
    // The exact list proves that no entry got a stream of its own and that the window was not
    // opened a second time.
    EXPECT_EQ(cloud.streamed, (std::vector<std::string>{"me/ownedProperties", "allOwnedProperties"}));
}

TEST_F(LiveHubTest, should_follow_the_owners_rows_one_by_one_where_a_stream_takes_no_query) {
    QueryStreamingCloud cloud("{\" w1\": " + indexEntry("w1", "Bakkerij", "ann", "Ann") +
                              ", \" w2\": " + indexEntry("w2", "Garage", "bob", "Bob") + "}");
    // Set before the hub is built, so the first stream with a query already meets the refusal.
    cloud.refuseQueries = true;
    GlobalVariablesState::firebaseLinkToBeUsed = cloud.server.url("/");
    buildLiveHub();
    seconds(ListControllerFriends::kAskAfter + 0.5f);
    ASSERT_TRUE(framesUntil([&] {
        // Held only for this look and released before the next frame, because the handlers need
        // the same mutex to note their paths.
        std::lock_guard lock(cloud.mutex);
        return cloud.streamed.size() >= 4;
    }));
    // Four streams were asked for, but the refused one on the index is not counted.
    EXPECT_EQ(live->streams(), 3u);  // own, w1, w2
    std::lock_guard lock(cloud.mutex);
    std::sort(cloud.streamed.begin(), cloud.streamed.end());  // the entries' streams connect in any order
    EXPECT_EQ(cloud.streamed, (std::vector<std::string>{"allOwnedProperties", "allOwnedProperties/ w1",
                                                        "allOwnedProperties/ w2", "me/ownedProperties"}));
}

// The client asks for a stream and gets plain JSON. The hub must then report streams as
// unavailable and still fill its list from the ordinary read.
TEST_F(LiveHubTest, should_keep_the_lists_as_read_once_where_the_answer_is_no_event_stream) {
    // A proxy that answers every GET with the value as it stands, whatever the client accepts.
    testhttp::TestServer proxy([](httplib::Server& s) {
        s.set_keep_alive_max_count(1);  // no connection left open for the server's stop to wait on
        s.Get(R"(/+(.*)\.json)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.matches[1] == "me/ownedProperties" ? kOwned : "null", "application/json");
        });
    });
    GlobalVariablesState::firebaseLinkToBeUsed = proxy.url("/");
    buildLiveHub();
    ASSERT_TRUE(framesUntil([&] { return live->unavailable(); }));
    EXPECT_EQ(live->streams(), 0u);
    ASSERT_TRUE(framesUntil([&] { return ownedIds().size() == 2; }));
    // Ownership is still known without a stream.
    EXPECT_EQ(live->ownerOf("w1"), world::Owner::Own);
}

}  // namespace

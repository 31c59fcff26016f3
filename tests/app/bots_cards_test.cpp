#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/engine/settings.hpp"
#include "platform/http/client.hpp"
#include "server/lib/server.hpp"
#include "referee_beside.hpp"
#include "support/process.hpp"
#include "world/SavedMoment.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// The deck: a swap is kept through a pause, a second one is made and the game ends with no pause; the
// store holds both and the next start shows them.
TEST(CardBots, should_keep_a_swapped_deck_across_a_restart) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto swap = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "deck", "--profile", "P"}, env);
    ASSERT_EQ(swap.exitCode, 0) << swap.output;
    std::vector<std::pair<std::string, std::string>> drags;
    static const std::regex kDrag("bot: dragging (\\S+) onto (\\S+)");
    for (std::sregex_iterator m(swap.output.begin(), swap.output.end(), kDrag), end; m != end; ++m)
        drags.emplace_back((*m)[1].str(), (*m)[2].str());
    ASSERT_EQ(drags.size(), 2u) << swap.output;
    {
        engine::Settings settings(std::filesystem::path(home.path()) / "wijk" / "profiles" / "P" /
                                  "settings.sqlite");
        EXPECT_EQ(settings.getString("SPOT2"), drags[0].first);
        EXPECT_EQ(settings.getString("SPOT11"), drags[0].second);
        EXPECT_EQ(settings.getString("SPOT3"), drags[1].first);  // made after the pause
        EXPECT_EQ(settings.getString("SPOT12"), drags[1].second);
    }
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "deck-restored", "--profile", "P"}, env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// A chest opened card by card raises the progress the hub's card info shows.
TEST(CardBots, should_open_a_chest_and_show_the_raised_progress) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "chest", "--profile", "P"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

namespace {

std::string userIdIn(const std::string& output) {
    std::smatch m;
    static const std::regex kLine("bot: user id ([A-Za-z0-9]+)");
    return std::regex_search(output, m, kLine) ? m[1].str() : std::string();
}

// An ID token of a new account: under the rules, a signed-in onlooker reads what the bots stored.
std::string onlookerToken(http::Client& client, const std::string& base) {
    std::string token;
    client.post(base + "v1/accounts:signUp", "{}", "application/json",
                [&](const http::Response& r) {
                    auto answer = nlohmann::json::parse(r.body, nullptr, false);
                    if (answer.is_object()) token = answer.value("idToken", std::string());
                },
                {});
    client.waitForAnswers(std::chrono::seconds(10));
    client.deliver(0);
    return token;
}

// Writes from outside the game, which the rules let no player make: on the cloud's data folder and
// address, served for a moment without its rules. Each must be stored.
struct OutsideWrite {
    http::Method method;
    std::string path, body;
};
void writeWithoutRules(cloud::ServerOptions o, const std::vector<OutsideWrite>& writes) {
    o.rulesFile.clear();
    cloud::Server unguarded(o);
    unguarded.start();
    http::Client client;
    std::size_t stored = 0;
    for (const OutsideWrite& w : writes)
        client.send(http::Request{w.method, unguarded.baseUrl() + w.path, w.body, {}},
                    [&](const http::Response& a) { stored += a.status == 200 ? 1 : 0; }, {});
    ASSERT_TRUE(client.waitForAnswers(std::chrono::seconds(10)));
    client.deliver(0);
    ASSERT_EQ(stored, writes.size());
}

// Makes a new player on a cloud with the shipped rules in o's folder, then stops that cloud so that
// data from outside the game can be written. o keeps the cloud's port: the device's session belongs
// to that address. Returns the player's user id, or "" when the bot failed.
std::string newPlayerOnStoppedCloud(cloud::ServerOptions& o,
                                    const std::vector<std::pair<std::string, std::string>>& env) {
    o.rulesFile = cloud::kDefaultRulesFile;
    cloud::Server server(o);
    server.start();
    o.port = server.port();
    auto made = runProcess(
        {WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P", "--cloud", server.baseUrl()},
        env);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return made.exitCode == 0 ? userIdIn(made.output) : "";
}

}  // namespace

// A won attack's reward reaches the counters and the cloud, with the name kept, in a bounded number
// of postings; on a slow network too, where it is added to the stored figures once they are read.
// The figures before are written from outside the game; the bots play under the shipped rules.
TEST(CardBots, should_post_a_capture_reward_a_bounded_number_of_times) {
    for (const char* latency : {"0", "2.1"}) {
        SCOPED_TRACE(latency);
        TempDir home, data;
        cloud::ServerOptions o;
        o.dataDir = data.path();
        o.demo = true;
        std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
        std::string uid = newPlayerOnStoppedCloud(o, env);
        ASSERT_FALSE(uid.empty());
        // The figures and the ledger that lets the player show them, as the referee would have left them.
        writeWithoutRules(
            o, {{http::Method::Patch, uid + "/playerData.json", R"({"amountCoins":250,"numberOfHats":40})"},
                {http::Method::Put, "ledgers/" + uid + ".json", R"({"coins":250,"hats":40})"}});
        if (HasFatalFailure()) return;
        o.accessLog = (std::filesystem::path(data.path()) / "access.log").string();  // the capture's only
        auto server = std::make_unique<cloud::Server>(o);
        server->start();
        auto referee = apptest::refereeBeside(*server);

        auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "capture-reward", "--profile", "P",
                             "--cloud", server->baseUrl(), "--net-latency", latency},
                            env);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        http::Client client;
        client.setAuthToken(onlookerToken(client, server->baseUrl()));
        std::string body;
        client.get(server->baseUrl() + uid + "/playerData.json",
                   [&](const http::Response& a) { body = a.body; }, {});
        client.waitForAnswers(std::chrono::seconds(5));
        client.deliver(0);
        auto record = nlohmann::json::parse(body, nullptr, false);
        ASSERT_TRUE(record.is_object()) << body;
        EXPECT_EQ(record.value("numberOfHats", -1), 70);
        EXPECT_EQ(record.value("amountCoins", -1), 350);

        server.reset();  // the access log is complete
        std::ifstream log(o.accessLog);
        std::size_t postings = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find("PUT /" + uid + "/playerData.json") != std::string::npos) ++postings;
        EXPECT_GE(postings, 1u);
        EXPECT_LE(postings, 20u);
    }
}

// With two owned buildings and a chest saved a day ago, collecting pops 6 gold bars, restarts the
// chest at 24 hours and stores the new gold beside the player's other stored figures. On a slow network
// (answers later than the counters' 5 s mark) the counters wait for the stored figures, so the
// collection never posts figures that were not read. The buildings and figures are written from
// outside the game; the bots play under the shipped rules.
TEST(CardBots, should_collect_the_daily_earnings_of_the_owned_buildings) {
    for (const char* latency : {"0", "2.1"}) {
        SCOPED_TRACE(latency);
        TempDir home, data;
        cloud::ServerOptions o;
        o.dataDir = data.path();
        std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
        std::string uid = newPlayerOnStoppedCloud(o, env);
        ASSERT_FALSE(uid.empty());
        std::vector<OutsideWrite> writes;
        for (std::string id : {"w1", "w2"})
            writes.push_back({http::Method::Put, uid + "/ownedProperties/" + id + ".json",
                              R"({"buildingID":")" + id + R"(","buildingName":"Shop )" + id +
                                  R"(","buildingType":"shop","defenceSet":false})"});
        writes.push_back({http::Method::Patch, uid + "/playerData.json",
                          R"({"amountCoins":250,"amountGold":7,"numberOfHats":40})"});
        writes.push_back({http::Method::Put, "ledgers/" + uid + ".json", R"({"coins":250,"gold":7,"hats":40})"});
        writeWithoutRules(o, writes);
        if (HasFatalFailure()) return;
        auto server = std::make_unique<cloud::Server>(o);
        server->start();
        auto referee = apptest::refereeBeside(*server);
        {
            // The device saved its chest a day ago with an hour left.
            engine::Settings settings(std::filesystem::path(home.path()) / "wijk" / "profiles" / "P" /
                                      "settings.sqlite");
            settings.setString("sysString",
                               world::savedMomentText(world::Clock::now() - std::chrono::hours(24)));
            settings.setString("counter", "3600");
            settings.save();
        }
        auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "collection", "--profile", "P", "--cloud",
                             server->baseUrl(), "--net-latency", latency},
                            env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("bot: 6 gold bars from 2 buildings"), std::string::npos) << r.output;

        http::Client client;
        client.setAuthToken(onlookerToken(client, server->baseUrl()));
        std::string body;
        client.get(server->baseUrl() + uid + "/playerData.json",
                   [&](const http::Response& a) { body = a.body; }, {});
        client.waitForAnswers(std::chrono::seconds(5));
        client.deliver(0);
        auto record = nlohmann::json::parse(body, nullptr, false);
        ASSERT_TRUE(record.is_object()) << body;
        EXPECT_EQ(record.value("amountGold", -1), 13);
        EXPECT_EQ(record.value("numberOfHats", -1), 40);
        EXPECT_EQ(record.value("amountCoins", -1), 250);
    }
}

// A won attack whose hub is left at once (the app ends 0.5 s after it shows): the reward is kept on
// the device, the next start stores it, and a further start adds nothing again.
TEST(CardBots, should_store_a_won_reward_after_the_app_ended_early_once) {
    TempDir home, data;
    cloud::ServerOptions o;
    o.dataDir = data.path();
    o.demo = true;
    o.rulesFile = cloud::kDefaultRulesFile;
    cloud::Server server(o);
    server.start();
    auto referee = apptest::refereeBeside(server);
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    std::string uid;
    for (const char* bot : {"new-player", "battle-win", "kept-reward", "returning"}) {
        auto r = runProcess(
            {WIJK_GAME_EXE, "--headless", "--bot", bot, "--profile", "W", "--cloud", server.baseUrl()}, env,
            std::chrono::seconds(300));
        ASSERT_EQ(r.exitCode, 0) << bot << "\n" << r.output;
        if (uid.empty()) uid = userIdIn(r.output);
    }
    ASSERT_FALSE(uid.empty());
    http::Client client;
    client.setAuthToken(onlookerToken(client, server.baseUrl()));
    std::string body;
    client.get(server.baseUrl() + uid + "/playerData.json", [&](const http::Response& r) { body = r.body; },
               {});
    client.waitForAnswers(std::chrono::seconds(5));
    client.deliver(0);
    auto record = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(record.is_object()) << body;
    EXPECT_EQ(record.value("numberOfHats", -1), 30);
    EXPECT_EQ(record.value("amountCoins", -1), 100);
}

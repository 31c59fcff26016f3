#pragma once
// A real cloud on loopback with the shipped rules and tokens required, the referee's admin
// credential read from its file, and a small world: building w1 owned by "owner1" with a stored
// defence of two, and the attacker "att" with a few hats and coins of its own.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "referee/referee.hpp"
#include "referee/rest.hpp"
#include "server/lib/server.hpp"
#include "support/process.hpp"

namespace refereetest {

using nlohmann::json;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RefereeCloud : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::unique_ptr<cloud::Server> server;
    std::string token;
    std::unique_ptr<referee::Rest> admin;  // the test's own hands on the tree

    static constexpr std::int64_t kOpened = 1'790'000'000'000;
    const referee::Key claimKey{"att", "c1"};

    cloud::ServerOptions options;

    void SetUp() override {
        options.dataDir = dir.path();
        options.threads = 4;
        options.requireAuth = true;  // the shipped rules
        options.accessLog = "off";
        options.durableWrites = false;
        server = std::make_unique<cloud::Server>(options);
        options.port = server->start();
        token = readFile(server->adminTokenFile().string());
        while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();
        admin = std::make_unique<referee::Rest>(server->baseUrl(), token);
        put("allOwnedProperties/ w1",
            {{"ownerProperty", "owner1"}, {"buildingName", "Bakery"}, {"buildingID", "w1"}, {"buildingType", "shop"}});
        put("owner1/ownedProperties/w1",
            {{"buildingID", "w1"},
             {"buildingName", "Bakery"},
             {"buildingType", "shop"},
             {"defenceSet", true},
             {"characterPositions",
              {{"character0", {{"positionX", 1.5}, {"positionZ", -2}, {"characterSet", 0}}},
               {"character1", {{"positionX", -1}, {"positionZ", 3}, {"characterSet", 2}}}}}});
        put("att/playerData", {{"amountCoins", 5},
                               {"amountGold", 1},
                               {"familyName", ""},
                               {"numberOfHats", 7},
                               {"displayName", "Attila"}});
        put("allUsers/att", {{"userName", "att"}, {"numberOfHats", 7}, {"displayName", "Attila"}});
    }

    void TearDown() override { server->stop(); }

    // The cloud goes away and comes back on the same address with the same data.
    void restartCloud() {
        server->stop();
        server = std::make_unique<cloud::Server>(options);
        server->start();
    }

    json get(const std::string& path) {
        referee::Answer a = admin->get(path);
        EXPECT_TRUE(a.ok()) << path << ": " << a.status << " " << a.error;
        return json::parse(a.body, nullptr, false);
    }
    void put(const std::string& path, const json& value) {
        referee::Answer a = admin->put(path, value.dump());
        ASSERT_TRUE(a.ok()) << path << ": " << a.status << " " << a.body;
    }

    json claim(bool withReplay = true) {
        json c{{"building", "w1"}, {"buildingName", "Bakery"}, {"buildingType", "shop"}, {"opened", kOpened}};
        if (withReplay) c["replay"] = json{{"claim", "c1"}, {"end", 600}};
        return c;
    }
    void openClaim(bool withReplay = true) { put("claims/att/c1", claim(withReplay)); }

    // The match records that name player as the attacker.
    std::vector<json> matchesOf(const std::string& player) {
        std::vector<json> found;
        json all = get("allPlayedMatches");
        if (all.is_object())
            for (auto& [key, record] : all.items())
                if (record.value("attackerName", "") == player) found.push_back(record);
        return found;
    }
};

}  // namespace refereetest

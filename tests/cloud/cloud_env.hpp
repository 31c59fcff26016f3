#pragma once
// Test helpers for the game's side of the cloud: a wijk-cloud on a loopback ephemeral port with a
// fresh data folder, and a fixture that points the game's shared state and HTTP client at it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/record_json.hpp"
#include "http/frame_loop.hpp"
#include "platform/http/client.hpp"
#include "platform/http/requests.hpp"
#include "server/lib/server.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "support/process.hpp"
#include "support/shared_state.hpp"

namespace testcloud {

class LocalCloud {
public:
    explicit LocalCloud(bool requireAuth = false) : server_(options(dir_.path(), requireAuth)) {
        server_.start();
    }
    std::string base() const { return server_.baseUrl(); }  // "http://127.0.0.1:PORT/"
    const std::string& dataDir() const { return dir_.path(); }
    void stop() { server_.stop(); }  // nothing answers at base() from now on

private:
    static cloud::ServerOptions options(const std::string& dir, bool requireAuth) {
        cloud::ServerOptions o;
        o.dataDir = dir;
        o.requireAuth = requireAuth;
        o.threads = 8;
        return o;
    }
    testsupport::TempDir dir_;
    cloud::Server server_;
};

using testsupport::resetSharedState;

// A cloud, the process-wide HTTP client on it, and the game's base address set to it.
class CloudTest : public ::testing::Test {
protected:
    LocalCloud cloud;
    http::Client client;
    testhttp::FrameLoop loop{client};

    void SetUp() override {
        resetSharedState();
        http::setDefaultClient(&client);
        GlobalVariablesState::firebaseLinkBeta = cloud.base();
        GlobalVariablesState::firebaseLinkToBeUsed = cloud.base();
    }
    void TearDown() override {
        loop.settle();
        http::setDefaultClient(nullptr);
        resetSharedState();
    }

    // Stores the JSON text json at path (no ".json"), waiting for the answer; false when refused.
    bool store(const std::string& path, const std::string& json) {
        std::optional<bool> ok;
        client.put(
            cloud.base() + path + ".json", json, [&](const http::Response&) { ok = true; },
            [&](const std::string&) { ok = false; });
        loop.runUntil([&] { return ok.has_value(); });
        return ok.value_or(false);
    }

    // The value stored at path (no ".json"), as the cloud answers it; a discarded value on failure.
    nlohmann::json stored(const std::string& path) {
        std::optional<std::string> body;
        client.get(
            cloud.base() + path + ".json", [&](const http::Response& r) { body = r.body; },
            [&](const std::string& e) { body = "failed: " + e; });
        loop.runUntil([&] { return body.has_value(); });
        return nlohmann::json::parse(body.value_or(""), nullptr, false);
    }
};

}  // namespace testcloud

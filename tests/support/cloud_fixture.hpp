#pragma once
// A live scene tree against a real wijk-cloud: the server on a loopback port with a temporary folder,
// the game's HTTP client as the default client, and frames that deliver answers the way the headless
// game loop does (each answer arrives in the frame after its request).

#include <gtest/gtest.h>

#include <memory>

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "server/lib/server.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/process.hpp"
#include "support/shared_state.hpp"

namespace testsupport {

class CloudFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<cloud::Server> server;
    std::unique_ptr<http::Client> client;
    engine::Settings settings{""};  // memory only
    std::unique_ptr<engine::Engine> engine;

    void SetUp() override {
        cloud::ServerOptions o;
        o.dataDir = dir.path();
        o.threads = 4;
        server = std::make_unique<cloud::Server>(o);
        server->start();
        client = std::make_unique<http::Client>();
        http::setDefaultClient(client.get());
        engine::Settings::setCurrent(&settings);
        resetSharedState();
        GlobalVariablesState::firebaseLinkBeta = server->baseUrl();
        GlobalVariablesState::firebaseLinkToBeUsed = server->baseUrl();
        engine = std::make_unique<engine::Engine>();
        engine->addQueueStep([this] { client->deliver(engine::Time::time); });
    }

    void TearDown() override {
        engine.reset();
        engine::Settings::setCurrent(nullptr);
        http::setDefaultClient(nullptr);
        client.reset();
        server->stop();
        resetSharedState();
    }

    // Steps n frames of dt, waiting for answers in flight before each, as the headless loop does.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) {
            client->waitForAnswers(std::chrono::seconds(5));
            engine->step(dt);
        }
    }
    void seconds(float s, float dt = 1.0f / 60) { frames(static_cast<int>(s / dt + 0.5f), dt); }

    // Stores a JSON value at a path, updates children there, and reads one, through the game's
    // client (blocking).
    void put(const std::string& path, const std::string& json) { write(false, path, json); }
    void patch(const std::string& path, const std::string& json) { write(true, path, json); }
    std::string get(const std::string& path);

private:
    void write(bool patch, const std::string& path, const std::string& json);
};

}  // namespace testsupport

/*
 * Blocking reads and writes for tests: each sends a request through the game's client, waits up to
 * five seconds and delivers the answer itself, without stepping a frame.
 */
#include "support/cloud_fixture.hpp"

namespace testsupport {

void CloudFixture::write(bool patch, const std::string& path, const std::string& json) {
    bool done = false;
    auto stored = [&](const http::Response&) { done = true; };
    auto failed = [&](const std::string& e) {
        ADD_FAILURE() << (patch ? "PATCH " : "PUT ") << path << ": " << e;
        done = true;
    };
    const std::string url = server->baseUrl() + path + ".json";
    if (patch)
        client->patch(url, json, stored, failed);
    else
        client->put(url, json, stored, failed);
    client->waitForAnswers(std::chrono::seconds(5));
    // A time far past the engine's clock, so the answer is not held back for a later frame.
    client->deliver(1e9);
    EXPECT_TRUE(done);
}

std::string CloudFixture::get(const std::string& path) {
    // Stays in place if neither callback runs, so a failed comparison shows a missing answer apart
    // from an error.
    std::string body = "<no answer>";
    client->get(
        server->baseUrl() + path + ".json", [&](const http::Response& r) { body = r.body; },
        [&](const std::string& e) { body = "<failed: " + e + ">"; });
    client->waitForAnswers(std::chrono::seconds(5));
    client->deliver(1e9);
    return body;
}

}  // namespace testsupport

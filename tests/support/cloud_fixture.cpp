/*
 * Makes blocking calls out of the asynchronous HTTP client: a request is sent, its answer is
 * awaited for up to five seconds and then delivered, which runs the callback that fills a local
 * variable. put turns a failure into a test failure, while get returns it as text.
 */
#include "support/cloud_fixture.hpp"

namespace testsupport {

void CloudFixture::put(const std::string& path, const std::string& json) {
    bool done = false;
    client->put(
        server->baseUrl() + path + ".json", json, [&](const http::Response&) { done = true; },
        [&](const std::string& e) {
            ADD_FAILURE() << "PUT " << path << ": " << e;
            done = true;
        });
    client->waitForAnswers(std::chrono::seconds(5));
    // The callbacks capture locals by reference, so they have to run before this function returns.
    client->deliver(1e9);
    EXPECT_TRUE(done);
}

std::string CloudFixture::get(const std::string& path) {
    std::string body = "<no answer>";
    client->get(
        server->baseUrl() + path + ".json", [&](const http::Response& r) { body = r.body; },
        [&](const std::string& e) { body = "<failed: " + e + ">"; });
    client->waitForAnswers(std::chrono::seconds(5));
    client->deliver(1e9);
    return body;
}

}  // namespace testsupport

#pragma once
// Test helpers for wijk-cloud: a cpp-httplib client that returns status and body, and a fixture
// running cloud::Server on a free loopback port with a fresh data folder.

#include <gtest/gtest.h>
#include <httplib.h>

#include <spdlog/spdlog.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>

#include "server/lib/server.hpp"
#include "support/process.hpp"

namespace cloudtest {

// The whole content of a file; "" when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Answer {
    int status = -1;  // -1 when no answer came (body holds the client's error)
    std::string body;
    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

class CloudClient {
public:
    explicit CloudClient(int port);
    // Paths are sent as given (already percent-encoded), query included.
    Answer get(const std::string& path);
    Answer put(const std::string& path, const std::string& body);
    Answer patch(const std::string& path, const std::string& body);
    Answer post(const std::string& path, const std::string& body,
                const std::string& type = "application/json");
    Answer del(const std::string& path);
    Answer send(const std::string& method, const std::string& path, const std::string& body = "");

private:
    httplib::Client http_;
};

class CloudServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }
    void TearDown() override { server_.reset(); }

    virtual void adjust(cloud::ServerOptions&) {}  // options of the fixture's server
    void startServer();
    void restartServer();  // stops, then starts again on the same data folder
    void stopServer();     // returns when every request has been answered and logged

    CloudClient& client() { return *client_; }
    const std::string& dataDir() const { return dir_.path(); }
    // The admin credential, as the server made it in the data folder.
    std::string adminToken() const {
        std::string token = readFile(dataDir() + "/admin-token");
        while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
        return token;
    }
    int port() const { return server_->port(); }
    std::size_t openStreams() const { return server_->openStreams(); }

private:
    testsupport::TempDir dir_;
    std::unique_ptr<cloud::Server> server_;
    std::unique_ptr<CloudClient> client_;
};

// The same with the process log captured from before the server starts until after it has stopped,
// so every request line (written after its answer) is in it.
class CloudServerLogTest : public CloudServerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string log() const { return captured_.str(); }  // complete once stopServer() has returned

private:
    std::ostringstream captured_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace cloudtest

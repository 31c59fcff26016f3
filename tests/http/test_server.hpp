#pragma once
// Test helper: a small HTTP server on a loopback ephemeral port, set up by the test.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testhttp {

class TestServer {
public:
    explicit TestServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~TestServer() {
        // stop() only works once the accept loop runs; connections already queue from bind on.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        server_.stop();
        thread_.join();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace testhttp

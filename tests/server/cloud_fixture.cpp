/*
 * Runs a cloud server inside the test process and talks to it over loopback HTTP, turning each
 * reply or transport failure into an Answer. Starting builds options, server and client in that
 * order; stopping drops client, then server, and leaves the data folder for a restart.
 */
#include "cloud_fixture.hpp"

#include <spdlog/sinks/ostream_sink.h>

namespace cloudtest {

namespace {

Answer toAnswer(const httplib::Result& r) {
    // A transport failure becomes status -1, since an empty result must not be dereferenced.
    if (!r) return {-1, httplib::to_string(r.error())};
    return {r->status, r->body};
}

}  // namespace

CloudClient::CloudClient(int port) : http_("127.0.0.1", port) {
    http_.set_url_encode(false);
    http_.set_connection_timeout(5);
    http_.set_read_timeout(10);
}

Answer CloudClient::get(const std::string& path) {
    return toAnswer(http_.Get(path));
}

Answer CloudClient::put(const std::string& path, const std::string& body) {
    return toAnswer(http_.Put(path, body, "application/json"));
}

Answer CloudClient::patch(const std::string& path, const std::string& body) {
    return toAnswer(http_.Patch(path, body, "application/json"));
}

Answer CloudClient::post(const std::string& path, const std::string& body, const std::string& type) {
    return toAnswer(http_.Post(path, body, type));
}

Answer CloudClient::del(const std::string& path) {
    return toAnswer(http_.Delete(path));
}

Answer CloudClient::send(const std::string& method, const std::string& path, const std::string& body) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    if (!body.empty()) req.set_header("Content-Type", "application/json");
    return toAnswer(http_.send(req));
}

void CloudServerTest::startServer() {
    cloud::ServerOptions options;
    options.dataDir = dir_.path();
    // Runs before the server takes the options, so an override can still replace dataDir too.
    adjust(options);
    server_ = std::make_unique<cloud::Server>(options);
    server_->start();
    client_ = std::make_unique<CloudClient>(server_->port());
}

void CloudServerLogTest::SetUp() {
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured_)));
    CloudServerTest::SetUp();
}

void CloudServerLogTest::TearDown() {
    // Stopping comes first so the last request lines still reach captured_; after a test's own
    // stopServer() this does nothing.
    stopServer();
    spdlog::set_default_logger(previous_);
}

void CloudServerTest::restartServer() {
    // Any reference taken from client() dangles from here on; fetch it again.
    stopServer();
    startServer();
}

void CloudServerTest::stopServer() {
    client_.reset();
    server_.reset();
}

}  // namespace cloudtest

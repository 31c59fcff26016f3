#include "server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "seed.hpp"
#include "service.hpp"
#include "sqlite.hpp"

namespace cloud {

namespace {

constexpr std::size_t kKeepAliveRequests = 100000;  // requests per connection before it is closed
constexpr time_t kKeepAliveSeconds = 2;  // an idle connection is closed after this; also bounds stop()

// When the current request began, for its log line; set before the request is routed.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestTimed = false;

std::string_view statusText(int status) {
    switch (status) {
        case 400:
            return "Bad request";
        case 404:
            return "Not found";
        case 405:
            return "Method not allowed";
        case 413:
            return "Request body too large";
        case 414:
            return "Request URI too long";
        default:
            return status >= 500 ? "Internal error" : "Request failed";
    }
}

// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second server
// share a busy port with the first instead of failing.
void socketOptions(int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

void answerJson(httplib::Response& res, int status, std::string_view json) {
    res.status = status;
    res.set_content(std::string(json), "application/json; charset=utf-8");
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string loggablePath(const httplib::Request& req) {
    std::string_view path(req.target);
    path = path.substr(0, path.find('?'));
    std::string out;
    for (char c : path.substr(0, 300)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    if (path.size() > 300) out += "...";
    return out;
}

struct Server::Impl {
    Service service;
    httplib::Server http;
    std::thread thread;
    int port = 0;
};

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() {
    stop();
}

int Server::start() {
    if (impl_) throw std::runtime_error("wijk-cloud is already running on " + baseUrl());
    if (options_.dataDir.empty()) throw std::runtime_error("no data folder given");
    auto impl = std::make_unique<Impl>();
    Service& s = impl->service;
    s.options = options_;

    std::error_code ec;
    // A new data folder is the owner's alone: it holds the players' data and the token secret.
    if (std::filesystem::create_directories(options_.dataDir, ec)) {
        std::error_code ignored;  // a folder with wider rights still works
        std::filesystem::permissions(options_.dataDir, std::filesystem::perms::owner_all, ignored);
    }
    if (ec || !std::filesystem::is_directory(options_.dataDir))
        throw std::runtime_error("data folder " + options_.dataDir.string() + " cannot be used" +
                                 (ec ? ": " + ec.message() : ": not a folder"));
    try {
        s.store = std::make_unique<Store>(options_.dataDir / "cloud.sqlite");
    } catch (const sql::Error& e) {
        throw std::runtime_error("the store in " + options_.dataDir.string() +
                                 " cannot be opened: " + e.what());
    }
    s.tree = std::make_unique<TreeDb>(*s.store);
    s.signer =
        std::make_unique<TokenSigner>(TokenSigner::loadOrCreateSecret(options_.dataDir / "token-secret"));
    s.accounts = std::make_unique<Accounts>(*s.store, *s.signer);
    try {
        if (!options_.dataSeedDir.empty()) {
            seedGameStats(*s.tree, options_.dataSeedDir);
            if (options_.demo) seedDemo(*s.tree, options_.dataSeedDir);
        }
    } catch (const sql::Error& e) {
        throw std::runtime_error(std::string("seeding the store failed: ") + e.what());
    }

    std::filesystem::path rulesFile = options_.rulesFile;
    if (rulesFile.empty() && options_.requireAuth) rulesFile = kDefaultRulesFile;
    if (!rulesFile.empty()) {
        try {
            TreeDb* tree = s.tree.get();
            s.rules = std::make_unique<rules::Gate>(rules::Rules::load(rulesFile), [tree](const tree::Path& p) {
                return nlohmann::json::parse(tree->get(p));
            });
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("security rules ") + e.what());
        }
    }

    httplib::Server& http = impl->http;
    std::size_t threads = std::max<std::size_t>(options_.threads, 2);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_socket_options(socketOptions);
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_payload_max_length(options_.maxBodyBytes);
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        requestStart = std::chrono::steady_clock::now();
        requestTimed = true;
        static const std::string kAllowed = "GET, HEAD, PUT, POST, PATCH, DELETE";
        const std::string& m = req.method;
        if (m == "GET" || m == "HEAD" || m == "PUT" || m == "POST" || m == "PATCH" || m == "DELETE")
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Allow", kAllowed);
        answerJson(res, 405, R"({"error":"Method not allowed"})");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Errors the library answers by itself (a body over the limit, a malformed request) get a JSON body too.
    std::size_t maxBody = options_.maxBodyBytes;
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([maxBody](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string message(statusText(res.status));
            if (res.status == 413) message += ": at most " + std::to_string(maxBody) + " bytes";
            answerJson(res, res.status, nlohmann::json{{"error", message}}.dump());
            return httplib::Server::HandlerResponse::Handled;
        }));
    // One line per request; the query, which may carry a token, is left out.
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        double ms =
            requestTimed
                ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
                      .count()
                : 0.0;
        requestTimed = false;
        spdlog::info("{} {} {} {:.2f} ms", req.method, loggablePath(req), res.status, ms);
    });
    addSignInRoutes(http, s);
    addDatabaseRoutes(http, s);

    int port = options_.port;
    if (port < 0 || port > 65535)
        throw std::runtime_error("port " + std::to_string(port) + " is out of range");
    bool bound = port == 0 ? (port = http.bind_to_any_port(options_.host)) > 0
                           : http.bind_to_port(options_.host, port);
    if (!bound)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
                                 " (address in use or not available)");
    impl->port = port;
    impl->thread = std::thread([&http] { http.listen_after_bind(); });
    // stop() only reaches a server that has entered its accept loop; wait for that (bounded).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            impl->thread.join();  // listen_after_bind() gave up: the thread has ended
            throw std::runtime_error("the HTTP server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_ = std::move(impl);
    spdlog::info("wijk-cloud serving {} from {}{}{}{}", baseUrl(), options_.dataDir.string(),
                 options_.requireAuth ? ", tokens required" : "", options_.demo ? ", demo rivals" : "",
                 rulesFile.empty() ? "" : ", security rules of " + rulesFile.string());
    return port;
}

void Server::stop() {
    if (!impl_) return;
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_.reset();  // the store closes after the last request is done
}

std::string Server::baseUrl() const {
    bool v6 = options_.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + options_.host + "]" : options_.host;
    return "http://" + host + ":" + std::to_string(port()) + "/";
}

int Server::port() const {
    return impl_ ? impl_->port : 0;
}

}  // namespace cloud

#include "server.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console.hpp"
#include "data_lock.hpp"
#include "http_transport.hpp"
#include "log_sink.hpp"
#include "metrics.hpp"
#include "seed.hpp"
#include "service.hpp"
#include "sqlite.hpp"
#include "wal_check.hpp"
#include "ws_endpoint.hpp"

namespace cloud {

namespace {

// The data folder holds the players' data and the token secret: it and its files are the owner's
// alone (0700 / 0600), whatever mode the folder had. The store file is made before SQLite opens it,
// so its journal files, which SQLite creates with the store's mode, are private from the start.
void makePrivate(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    int fd = ::open((dir / "cloud.sqlite").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* name : {"cloud.sqlite", "cloud.sqlite-wal", "cloud.sqlite-shm", "token-secret"})
        if (fs::exists(dir / name, ignored))
            fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write, ignored);
}

// Every connection takes a file descriptor: allow as many as the hard limit does.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One event loop per core, as a static file server runs one worker per core: measured on 15 cores,
// small GETs from 16 and 256 keep-alive clients went faster with 15 loops than with 8 (with 8, two
// connections share each loop, whose thread then sleeps and wakes more per answer).
std::size_t defaultThreads() {
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 2);
}

std::string cannotListen(const std::string& host, int port, const std::string& why) {
    return "cannot listen on " + host + ":" + std::to_string(port) + " (address in use or not available: " +
           why + ")";
}

// Binds host:port once and lets it go again, the way the listener will (SO_REUSEADDR only), so that a
// port in use refuses the start before anything is written in the data folder. The listener's own
// bind still reports a port taken in between.
void checkCanListen(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
        throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0) throw std::runtime_error(cannotListen(host, port, std::strerror(errno)));
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int rc = bind(fd, found->ai_addr, found->ai_addrlen);
    int error = errno;
    close(fd);
    if (rc != 0) throw std::runtime_error(cannotListen(host, port, std::strerror(error)));
}

// A database write (not a sign-in call) of a request's head, bounded as the user of its token writes.
http::Admission admitWrite(Service& s, const http::Head& head) {
    const std::string_view method = head.method, target = head.target;
    if (method != "PUT" && method != "PATCH" && method != "POST" && method != "DELETE") return {};
    const auto query = target.find('?');
    if (!target.substr(0, query).ends_with(".json")) return {};
    std::string token;
    if (query != std::string_view::npos) {
        httplib::Params params;
        httplib::detail::parse_query_text(std::string(target.substr(query + 1)), params);
        if (auto it = params.find("auth"); it != params.end()) token = it->second;
    }
    if (token.empty()) token = bearerToken(head.authorization);  // as requestToken() takes it
    return admitUserWrite(s, token, head.remote);
}

// The store's write-ahead log, read before SQLite opens it (see WalReport): a torn last write is
// dropped as always; damage that would drop committed writes refuses the start, unless recover.
void checkLog(const std::filesystem::path& database, bool recover) {
    WalReport wal;
    try {
        wal = checkWal(database);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the store's write-ahead log cannot be checked: ") + e.what());
    }
    if (wal.state == WalReport::State::tornEnd)
        spdlog::info("the write-ahead log {} ends in a write cut short (a stop without closing): that write "
                     "was never answered and is dropped",
                     wal.file.string());
    if (wal.state != WalReport::State::damaged) {
        if (recover) spdlog::info("--recover: the write-ahead log {} is not damaged, nothing to recover", wal.file.string());
        return;
    }
    if (!recover)
        throw DamagedLog("the store's write-ahead log " + wal.file.string() + " is damaged: " + wal.damage +
                             ". Nothing was changed. Keep a copy of the data folder, then either restore a backup "
                             "or start once with --recover to go on from what the store holds without them (the "
                             "damaged log is kept beside it)",
                         wal);
    const std::filesystem::path aside = setDamagedWalAside(wal);
    spdlog::warn("--recover: the write-ahead log {} was damaged ({}); starting from the store's main file{}: "
                 "dropped {} frames holding {} commits; the damaged log is kept as {}",
                 wal.file.string(), wal.damage,
                 wal.keptFrames > 0 ? " and the log's " + std::to_string(wal.keptFrames) + " frames before the damage" : "",
                 wal.droppedFrames, wal.droppedCommits, aside.string());
}

}  // namespace

// The bounds on one user's writes: a write counts in flight while its hold is kept, and its body
// may hold at most userWriteBytes. The user is the token's uid; without a valid token, under
// security rules, the client address.
http::Admission admitUserWrite(Service& s, const std::string& token, const std::string& remote, bool inFlight) {
    if (!token.empty() && s.admin->matches(token)) return {};
    std::string user;
    if (!token.empty())
        if (auto check = s.signer->verify(token, nowSeconds()); check.verdict == TokenSigner::Verdict::valid)
            user = "user " + check.uid;
    // Nobody's writes (no valid token) are judged by the rules as one caller per address. Without
    // rules there are no users: any client may write anything, and only the server's limits hold.
    if (user.empty()) {
        if (!s.rules) return {};
        user = "address " + remote;
    }
    http::Admission admitted;
    const std::size_t bound = s.options.userWritesInFlight;
    if (inFlight && bound > 0 && !(admitted.hold = s.userWrites->take(user))) {
        admitted.status = 429;
        admitted.message = "Too many writes at once: one user may have at most " + std::to_string(bound) +
                           " in flight; wait for their answers";
        admitted.retryAfter = "1";
        return admitted;
    }
    if (const std::size_t bytes = s.options.userWriteBytes; bytes > 0) {
        admitted.maxBodyBytes = bytes;
        admitted.tooLarge = "Request body too large: one user's write may hold at most " + std::to_string(bytes) +
                            " bytes, as sent and inflated";
    }
    return admitted;
}

void Router::add(std::string method, std::string path, Handler handler) {
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void Router::addAny(std::string method, Handler handler) {
    routes_.push_back({std::move(method), std::nullopt, std::move(handler)});
}

void Router::addAfterFirstSegment(std::string method, std::string tail, Handler handler) {
    routes_.push_back({std::move(method), std::move(tail), std::move(handler), true});
}

const Handler* Router::find(const httplib::Request& req) const {
    auto matches = [&req](const Route& r) {
        if (!r.path) return true;
        if (!r.afterFirstSegment) return *r.path == req.path;
        const std::size_t second = req.path.find('/', 1);
        return req.path.size() > 1 && req.path[0] == '/' && second != std::string::npos && second > 1 &&
               std::string_view(req.path).substr(second) == *r.path;
    };
    for (const Route& r : routes_)
        if (r.method == req.method && matches(r)) return &r.handler;
    return nullptr;
}

void answerJson(httplib::Response& res, int status, std::string_view json) {
    res.status = status;
    res.set_content(std::string(json), "application/json; charset=utf-8");
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string requestToken(const httplib::Request& req) {
    std::string token = req.get_param_value("auth");
    if (!token.empty()) return token;
    return bearerToken(req.get_header_value("Authorization"));
}

std::string bearerToken(std::string_view header) {
    constexpr std::string_view kScheme = "bearer ";  // the scheme's name is case-insensitive
    if (header.size() <= kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), header.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return "";
    std::size_t start = header.find_first_not_of(' ', kScheme.size());
    return start == std::string::npos ? "" : std::string(header.substr(start));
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
    ~Impl() {
        if (http) http->stop();
        if (accessLog) {
            accessLog->flush();
            spdlog::drop(accessLog->name());
        }
    }
    std::unique_ptr<DataDirLock> lock;          // first: let go after everything else has closed
    std::shared_ptr<spdlog::logger> accessLog;  // when the access log goes to a file of its own
    Metrics metrics;                            // before service: the store's threads report to it
    Health health;
    Service service;
    Router routes;
    std::unique_ptr<http::Transport> http;  // last: stops before what its handlers use goes away
    int port = 0;
};

// /healthz for anyone (it tells only whether the store can be written, and why not); /metrics for
// the admin credential only, as the auth parameter or an "Authorization: Bearer" header (what a
// metrics scraper sends from a token file): the figures show the load and the sizes of the data.
void Server::addOperatorRoutes(Impl& impl) {
    Service& s = impl.service;
    impl.routes.add("GET", "/healthz", [&s, &impl](const httplib::Request&, httplib::Response& res) {
        Health::State state = impl.health.check(*s.store);
        res.set_header("Cache-Control", "no-store");
        res.status = state.writable ? 200 : 503;
        if (state.writable) return res.set_content("ok\n", "text/plain; charset=utf-8");
        res.set_content(state.why + "\n", "text/plain; charset=utf-8");
    });
    impl.routes.add("GET", "/metrics", [this, &s, &impl](const httplib::Request& req, httplib::Response& res) {
        const std::string token = requestToken(req);
        if (token.empty() || !s.admin->matches(token))
            return http::setError(res, token.empty() ? 401 : 403, "Permission denied: /metrics needs the admin credential");
        Metrics::Gauges g;
        g.openStreams = s.streams->count();
        g.waitingWrites = s.store->waitingWrites();
        std::error_code ignored;
        for (const char* name : {"cloud.sqlite", "cloud.sqlite-wal"}) {
            auto size = std::filesystem::file_size(options_.dataDir / name, ignored);
            if (!ignored) g.databaseBytes += size;
        }
        g.logBytes = logFileBytes();
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(impl.metrics.render(g), "text/plain; version=0.0.4; charset=utf-8");
    });
}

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

    // Whatever can refuse the start is checked before anything is written in the data folder.
    int port = options_.port;
    if (port < 0 || port > 65535)
        throw std::runtime_error("port " + std::to_string(port) + " is out of range");
    std::filesystem::path rulesFile = options_.rulesFile;
    if (rulesFile.empty() && options_.requireAuth) rulesFile = kDefaultRulesFile;
    std::optional<rules::Rules> rulesDocument;
    if (!rulesFile.empty()) {
        try {
            rulesDocument = rules::Rules::load(rulesFile);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("security rules ") + e.what());
        }
    }
    if (port != 0) checkCanListen(options_.host, port);

    // A write past the file-size limit fails with an error (answered 500) instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec || !std::filesystem::is_directory(options_.dataDir))
        throw std::runtime_error("data folder " + options_.dataDir.string() + " cannot be used" +
                                 (ec ? ": " + ec.message() : ": not a folder"));
    impl->lock = std::make_unique<DataDirLock>(options_.dataDir);  // before anything is written there
    makePrivate(options_.dataDir);
    checkLog(options_.dataDir / "cloud.sqlite", options_.recover);
    try {
        Store::Options storeOptions;
        storeOptions.durable = options_.durableWrites;
        s.answers = std::make_unique<AnswerCache>();
        storeOptions.committed = [answers = s.answers.get()](const std::vector<TouchedKey>& touched) {
            answers->invalidate(touched);
        };
        s.streams = std::make_unique<Streams>(
            Streams::Options{options_.streamKeepAlive, options_.streamMaxUnsentBytes});
        storeOptions.landed = [streams = s.streams.get()](const std::vector<std::shared_ptr<const WriteNote>>& notes) {
            streams->landed(notes);
        };
        storeOptions.timedCommit = [m = &impl->metrics](double seconds) { m->commit(seconds); };
        storeOptions.timedSync = [m = &impl->metrics](double seconds) { m->sync(seconds); };
        s.store = std::make_unique<Store>(options_.dataDir / "cloud.sqlite", storeOptions);
    } catch (const sql::Error& e) {
        throw std::runtime_error("the store in " + options_.dataDir.string() +
                                 " cannot be opened: " + e.what());
    }
    s.tree = std::make_unique<TreeDb>(*s.store);
    s.signer =
        std::make_unique<TokenSigner>(TokenSigner::loadOrCreateSecret(options_.dataDir / "token-secret"));
    s.admin = std::make_unique<AdminToken>(AdminToken::loadOrCreate(adminTokenFile()));
    s.accounts = std::make_unique<Accounts>(*s.store, *s.signer);
    s.signUps = std::make_unique<RateLimit>(options_.signUpBurst, options_.signUpPerSecond);
    s.allSignUps = std::make_unique<RateLimit>(options_.allSignUpBurst, options_.allSignUpPerSecond);
    s.userWrites = std::make_unique<InFlightLimit>(options_.userWritesInFlight);
    try {
        if (!options_.dataSeedDir.empty()) {
            seedGameStats(*s.tree, options_.dataSeedDir);
            if (options_.demo) seedDemo(*s.tree, options_.dataSeedDir);
        }
    } catch (const sql::Error& e) {
        throw std::runtime_error(std::string("seeding the store failed: ") + e.what());
    }

    try {
        // The indexes the rules name, built for the data already there; others are dropped.
        s.tree->setIndexes(rulesDocument ? rulesDocument->indexes()
                                         : std::vector<std::pair<tree::Path, tree::Path>>{});
    } catch (const sql::Error& e) {
        throw std::runtime_error(std::string("building the indexes failed: ") + e.what());
    }
    if (rulesDocument) {
        TreeDb* tree = s.tree.get();
        s.rules = std::make_unique<rules::Gate>(
            std::move(*rulesDocument), [tree](const tree::Path& p) { return nlohmann::json::parse(tree->get(p)); },
            [tree] { return tree->commits(); });
    }

    addSignInRoutes(impl->routes, s);
    addOperatorRoutes(*impl);
    addConsoleRoutes(impl->routes, s);
    addDatabaseRoutes(impl->routes, s);

    http::Limits limits;
    limits.maxBodyBytes = options_.maxBodyBytes;
    limits.maxConnections = options_.maxConnections;
    limits.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    limits.headDeadline = options_.headDeadline;
    limits.threads = options_.threads > 0 ? options_.threads : defaultThreads();
    limits.allowedOrigins = options_.corsOrigins;
    const Router& routes = impl->routes;
    auto handle = [&routes](const httplib::Request& req, httplib::Response& res) {
        if (const Handler* h = routes.find(req)) return (*h)(req, res);
        res.set_header("Allow", "GET, HEAD, PUT, POST, PATCH, DELETE");
        http::setError(res, 405, "Method not allowed");
    };
    // One line per request; the query, which may carry a token, is left out. Every answer is counted
    // in the metrics first.
    http::AccessLog line;
    if (options_.accessLog.empty()) {
        line = [](const httplib::Request& req, const httplib::Response& res, double ms) {
            spdlog::info("{} {} {} {:.2f} ms", req.method, loggablePath(req), res.status, ms);
        };
    } else if (options_.accessLog != "off") {
        // Registered under a name of its own, so the process's once-a-second flush reaches it.
        static std::atomic<int> serial{0};
        impl->accessLog = makeBufferedFileLogger("access-" + std::to_string(++serial), options_.accessLog);
        spdlog::register_logger(impl->accessLog);
        line = [logger = impl->accessLog](const httplib::Request& req, const httplib::Response& res,
                                          double ms) {
            logger->info("{} {} {} {} {:.2f} ms", req.remote_addr, req.method, loggablePath(req), res.status,
                         ms);
        };
    }
    http::AccessLog log = [line, m = &impl->metrics](const httplib::Request& req, const httplib::Response& res,
                                                     double ms) {
        m->request(req.method, res.status, ms / 1000);
        if (line) line(req, res, ms);
    };
    // Reads run on the loops (but the health check, which writes). Writes wait for the writer's group commit, so that as many writes as
    // clients send can share one commit: on the blocking pool, or, when they can, queued from the loop
    // and answered from the writer's thread, with no thread waiting in between.
    auto dispatch = [&s](const httplib::Request& req) {
        if (req.method == "GET" || req.method == "HEAD")
            return req.path == "/healthz" || isConsoleMapRequest(req) ? http::Run::blockingPool : http::Run::loop;
        return answersLater(s, req) ? http::Run::later : http::Run::blockingPool;
    };
    auto later = [&s](const httplib::Request& req, http::Respond respond) { writeLater(s, req, std::move(respond)); };
    impl->http = std::make_unique<http::Transport>(limits, handle, log, dispatch, later);
    impl->http->upgrade("/.ws", ws::endpoint(s));  // the client library's WebSocket
    impl->http->setAdmit([&s](const http::Head& head) { return admitWrite(s, head); });
    raiseDescriptorLimit();

    try {
        impl->port = impl->http->start(options_.host, port);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(cannotListen(options_.host, port, e.what()));
    }
    impl_ = std::move(impl);
    spdlog::info("wijk-cloud serving {} from {}{}{}{}", baseUrl(), options_.dataDir.string(),
                 options_.requireAuth ? ", tokens required" : "", options_.demo ? ", demo rivals" : "",
                 rulesFile.empty() ? "" : ", security rules of " + rulesFile.string());
    return impl_->port;
}

void Server::stop() {
    if (!impl_) return;
    if (!impl_->http->drain(options_.stopGrace))
        spdlog::warn("stopping: requests still under way after {} ms are cut off", options_.stopGrace.count());
    impl_->http->stop();
    impl_.reset();  // the store closes after the last request is done
}

std::string Server::baseUrl() const {
    bool v6 = options_.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + options_.host + "]" : options_.host;
    return "http://" + host + ":" + std::to_string(port()) + "/";
}

std::filesystem::path Server::adminTokenFile() const {
    return options_.adminTokenFile.empty() ? options_.dataDir / "admin-token" : options_.adminTokenFile;
}

std::size_t Server::openStreams() const {
    return impl_ ? impl_->service.streams->count() : 0;
}

int Server::port() const {
    return impl_ ? impl_->port : 0;
}

}  // namespace cloud

#pragma once
// wijk-cloud: the game's cloud service, as a library. Serves the realtime-database REST interface
// (GET, PUT, PATCH, POST, DELETE on <path>.json) and the anonymous sign-up and token calls over
// HTTP, stored in SQLite under dataDir. The wijk-cloud program and the game (when it is given no
// cloud address) both run it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef WIJK_DATA_DIR
#define WIJK_DATA_DIR "data"
#endif

namespace cloud {

// The shipped security rules for the game's tree.
inline const std::string kDefaultRulesFile = WIJK_DATA_DIR "/rules.json";

struct ServerOptions {
    std::filesystem::path dataDir;   // store and token secret; created when missing
    std::string host = "127.0.0.1";  // address to listen on
    int port = 0;                    // 0: any free port [Limits: 0 <= port <= 65535]
    bool demo = false;               // also seed a few rival players
    bool requireAuth = false;        // database requests need a valid ID token (auth=)
    // The security rules document every database request is judged by. Empty: kDefaultRulesFile
    // when requireAuth, else no rules (any request may read and write anything).
    std::filesystem::path rulesFile;
    std::size_t maxBodyBytes = 16u << 20;           // larger request bodies are answered 413
    // What one user (one signed-in uid, or under rules one address for requests without a valid token) may make
    // the server hold: the bytes of one write's body, as sent and inflated (larger: 413), and its
    // writes in flight at once (more: 429). The admin credential is held to neither. 0: no limit.
    std::size_t userWriteBytes = 1u << 20;
    std::size_t userWritesInFlight = 8;
    std::string dataSeedDir = WIJK_DATA_DIR;        // GameStats.json and demo-seed.json
    std::size_t threads = 0;                        // serving threads for all connections; 0: one per core (at least 2)
    std::size_t maxConnections = 10000;             // open connections; more are answered 503 and closed
    // Open connections of one client address (event streams included); more are answered 429 and
    // closed. A local game with its bots and referee stays far below the default.
    std::size_t maxConnectionsPerAddress = 256;
    std::chrono::milliseconds headDeadline{10000};  // to send a request's head, from its first byte
    bool durableWrites = true;   // synchronous=FULL (group commit keeps it fast); false: NORMAL
    std::string accessLog;       // one line per request: "" the process log, "off" none, else a file
    double signUpBurst = 50;     // sign-ups one client address may make at once; 0: no limit
    double signUpPerSecond = 5;  // ... and then each second
    double allSignUpBurst = 200;     // sign-ups of all addresses together at once; 0: no limit
    double allSignUpPerSecond = 20;  // ... and then each second
    std::chrono::milliseconds streamKeepAlive{30000};  // between keep-alive events of an event stream
    std::size_t streamMaxUnsentBytes = 4u << 20;       // a stream's reader further behind is cut off
    // The admin credential's file (see AdminToken); empty: admin-token in dataDir. Made when missing.
    std::filesystem::path adminTokenFile;
    // Origins (scheme://host[:port]) whose web pages may call the cloud (CORS); "*" for any. None by
    // default: a browser then lets no other site's page read an answer.
    std::vector<std::string> corsOrigins;
    // The operator's console at /console: the folder of its page's files (read at start); empty: no
    // console. consoleMap: the extract whose buildings its map draws; empty: none (a table instead).
    std::filesystem::path consoleDir;
    std::filesystem::path consoleMap;
    // A write-ahead log whose damage would drop committed writes refuses the start (DamagedLog);
    // recover: it is cut after its last whole commit before the damage (kept whole beside it), and the
    // start goes on from there, saying how much was dropped.
    bool recover = false;
    // stop() lets the requests under way finish for at most this long before it cuts them off.
    std::chrono::milliseconds stopGrace{10000};
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();  // stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the store, seeds it, binds and serves on threads of its own; returns the bound port.
    // Throws std::runtime_error with a clear message when any of it fails (nothing keeps running):
    // DataDirInUse when another holds the data folder, DamagedLog for a damaged write-ahead log.
    int start();
    // Stops accepting, answers the requests under way (for at most options.stopGrace), ends event
    // streams, closes the connections and the store; idempotent.
    void stop();

    std::string baseUrl() const;  // "http://HOST:PORT/" once started
    int port() const;             // the bound port once started, else 0
    // The file holding the admin credential (made at start when missing): a request whose auth
    // parameter is that token passes every security rule and limit. Give it to trusted programs
    // only (the referee), by path: never in a command line or a log.
    std::filesystem::path adminTokenFile() const;
    std::size_t openStreams() const;  // event streams open now

private:
    struct Impl;
    void addOperatorRoutes(Impl& impl);  // /healthz, /metrics
    ServerOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cloud

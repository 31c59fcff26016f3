// A returning player's start while allUsers holds N entries and the index of owned buildings B (the
// game's own hub scene and the game program itself, against an in-process wijk-cloud on loopback with
// rules open to all that name the shipped rules' indexes, so its queries are answered from them,
// through a counting relay so every byte the cloud sends is counted). Per N:
//   hub       the hub scene headless for 20 s of game time: the figures are in, the all-owners list
//             (5 s) and the ranking (17 s) show their first rows. Bytes the cloud sent until then
//             (goal: under 200 KB) and the longest frame.
//   scroll    then the ranking scrolled to the bottom of what it has read, frame after frame, until it
//             has read 10 pages: the longest frame (headless: the game's own work, no drawing).
//   journey   `wijk --headless --bot returning` as a process (after `--bot new-player` on the same
//             profile): the median wall time of --runs runs, and its ratio to the smallest N (goal at
//             1,000,000 against 1,000: at most 1.5). Bytes the cloud sent it.
//   window    with a display (run it under `xvfb-run -a`), the same hub in a real window in real
//             time: the time of every frame from the start until the figures and lists show, then
//             while the ranking is scrolled through 10 pages; percentiles and the worst frame (goal:
//             none over 16.7 ms; a frame over it is reported as such).
// A run that did not finish is reported as failed and gives no ratio. WIJK_BENCH_LOG=debug shows
// the game's and the cloud's log.
// Usage: bench_hub_start [--sizes 1000,1000000] [--buildings 100000] [--runs 3] [--game PATH] [--no-window]

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/rank_key.hpp"
#include "content/BuildList.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "platform/http/client.hpp"
#include "platform/http/requests.hpp"
#include "platform/render/window.hpp"
#include "server/lib/rules.hpp"
#include "server/lib/server.hpp"
#include "startup/GoogleLogin.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using G = GlobalVariablesState;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A folder of its own, removed at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/wijk-bench-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// A loopback relay in front of the cloud that counts the bytes the cloud sends back. One thread
// pumps every connection with poll(); it stops with the relay.
class CountingRelay {
public:
    explicit CountingRelay(int cloudPort) : cloudPort_(cloudPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CountingRelay() {
        stop_ = true;
        thread_.join();
        for (auto& [c, s] : pairs_) ::close(c), ::close(s);
        ::close(listen_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::uint64_t bytesFromCloud() const { return fromCloud_; }
    void resetCount() { fromCloud_ = 0; }

private:
    void run() {
        std::vector<char> buf(1 << 16);
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (auto& [c, s] : pairs_) fds.push_back({c, POLLIN, 0}), fds.push_back({s, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            // Only the connections polled: a pair accepted now has no events yet (a read of it
            // would block the relay until the cloud gives up on the connection).
            const std::size_t polled = pairs_.size();
            if (fds[0].revents & POLLIN) accept();
            std::vector<std::size_t> closed;
            for (std::size_t i = 0; i < polled; ++i) {
                for (int side = 0; side < 2; ++side) {
                    if (!(fds[1 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    int from = side == 0 ? pairs_[i].first : pairs_[i].second;
                    int to = side == 0 ? pairs_[i].second : pairs_[i].first;
                    ssize_t n = ::read(from, buf.data(), buf.size());
                    if (n <= 0 || !sendAll(to, buf.data(), static_cast<std::size_t>(n))) {
                        closed.push_back(i);
                        break;
                    }
                    if (side == 1) fromCloud_ += static_cast<std::uint64_t>(n);
                }
            }
            for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
                ::close(pairs_[*it].first);
                ::close(pairs_[*it].second);
                pairs_.erase(pairs_.begin() + static_cast<long>(*it));
            }
        }
    }
    void accept() {
        int c = ::accept(listen_, nullptr, nullptr);
        if (c < 0) return;
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(cloudPort_));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(c);
            ::close(s);
            return;
        }
        pairs_.emplace_back(c, s);
    }
    static bool sendAll(int fd, const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    int cloudPort_, listen_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> fromCloud_{0};
    std::vector<std::pair<int, int>> pairs_;
};

// A rules document that lets anyone read and write (the bench's player has no token) and names the
// indexes the shipped rules name, so the cloud answers the game's queries from them as the game's own
// cloud does.
std::string openRulesWithShippedIndexes() {
    nlohmann::json rules = {{".read", true}, {".write", true}};
    for (const auto& [at, child] : cloud::rules::Rules::load(cloud::kDefaultRulesFile).indexes()) {
        nlohmann::json* node = &rules;
        for (const std::string& key : at) node = &(*node)[key == "$" ? "$any" : key];
        std::string name;
        for (const std::string& k : child) name += (name.empty() ? "" : "/") + k;
        (*node)[".indexOn"].push_back(child.empty() ? ".value" : name);
    }
    return nlohmann::json{{"rules", rules}}.dump();
}

// Sends a request and waits for its answer; false when it failed.
bool call(http::Client& client, http::Method method, const std::string& url, std::string body) {
    bool ok = false;
    client.send(
        http::Request{method, url, std::move(body), {}}, [&](const http::Response&) { ok = true; },
        [](const std::string& e) { std::fprintf(stderr, "seeding failed: %s\n", e.c_str()); });
    client.waitForAnswers(std::chrono::seconds(300));
    client.deliver(0);
    return ok;
}

// n ranking entries (hats in runs, so most players share a figure with many others), b owned
// buildings in the index spread over 1,000 rivals, and the returning player "me" with a record, a
// ranking entry and two buildings; written 10,000 children a request.
bool seed(http::Client& client, const std::string& base, int n, int b) {
    auto batches = [&](const std::string& path, int count, auto child) {
        for (int from = 0; from < count; from += 10000) {
            std::string body = "{";
            for (int i = from; i < std::min(count, from + 10000); ++i)
                body += (i > from ? "," : "") + child(i);
            if (!call(client, http::Method::Patch, base + path, body + "}")) return false;
        }
        return true;
    };
    bool ok = batches("allUsers.json", n, [](int i) {
        std::string key = "u" + std::to_string(i);
        int hats = (i * 7919) % 600 < 400 ? 0 : (i * 7919) % 600;
        return "\"" + key + "\":{\"userName\":\"" + key + "\",\"numberOfHats\":" + std::to_string(hats) +
               ",\"displayName\":\"Speler " + std::to_string(i) + "\",\"rankKey\":\"" +
               cloud::rankKey(hats, key) + "\"}";
    });
    ok = ok && batches("allOwnedProperties.json", b, [](int i) {
             std::string id = "w" + std::to_string(1000000 + i);
             return "\" " + id + "\":{\"ownerProperty\":\"u" + std::to_string(i % 1000) +
                    "\",\"buildingName\":\"Gebouw " + std::to_string(i) + "\",\"buildingID\":\"" + id +
                    "\",\"buildingType\":\"building\"}";
         });
    return ok &&
           call(client, http::Method::Put, base + "allUsers/me.json",
                "{\"userName\":\"me\",\"numberOfHats\":7,\"rankKey\":\"" + cloud::rankKey(7, "me") + "\"}") &&
           call(
               client, http::Method::Put, base + "me/ownedProperties.json",
               R"({"w1":{"buildingID":"w1","buildingName":"Eigen","buildingType":"cafe","defenceSet":false}})") &&
           call(
               client, http::Method::Put, base + "me/playerData.json",
               R"({"amountCoins":77,"amountGold":1,"familyName":"No clan","numberOfHats":7,"displayName":"Ik"})");
}

struct HubRun {
    bool ok = false;             // figures in, both lists with rows
    double longestFrameMs = 0;   // longest frame of the 20 s
    std::uint64_t bytes = 0;     // the cloud sent, until the hub had shown its figures and lists
    double wallMs = 0;           // until then (game time runs as fast as the answers come)
    double longestScrollMs = 0;  // longest frame while the ranking was scrolled through 10 pages
    bool scrolled = false;       // 10 pages were read
};

// The hub of the returning player "me", headless for 20 s of game time, through the relay.
// The returning player "me" on the relay, for one hub scene: set up before the engine is made,
// undone after it is gone.
struct ReturningPlayer {
    engine::Settings settings{""};
    explicit ReturningPlayer(CountingRelay& relay) {
        settings.setInt("HasPlayed", 1);
        engine::Settings::setCurrent(&settings);
        GoogleLoginFigures::amountCoins = GoogleLoginFigures::amountGold = GoogleLoginFigures::numberOfHats =
            0;
        G::userName = "me";
        G::firebaseLinkBeta = G::firebaseLinkToBeUsed = relay.url();
        DatabaseHandler::resetForTests();
    }
    ~ReturningPlayer() { engine::Settings::setCurrent(nullptr); }
};

// The hub has shown the player's figures, the all-owners list and the ranking.
bool shownAll(engine::Engine& engine) {
    auto* login = engine.findObjectOfType<GoogleLogin>();
    auto* ranking = engine.findObjectOfType<ListControllerRanking>();
    auto* owners = engine.findObjectOfType<ListControllerFriends>();
    return login && login->recordRead() && !login->startVoderuRav && ranking && ranking->ContentPanel &&
           ranking->ContentPanel->childCount() > 0 && owners && owners->ContentPanel &&
           owners->ContentPanel->childCount() > 0 && GoogleLoginFigures::amountCoins == 77;
}

// Through 10 pages of the ranking, as a player flicking the list down would: one frame's move to the
// bottom of what it has read. True once 10 pages are read (or the ranking ended); false while it
// goes on, none when there is no ranking to scroll.
std::optional<bool> scrollRanking(engine::Engine& engine) {
    auto* ranking = engine.findObjectOfType<ListControllerRanking>();
    auto* scroll = ranking && ranking->ContentPanel && ranking->ContentPanel->parent()
                       ? ranking->ContentPanel->parent()->getComponent<engine::ScrollRect>()
                       : nullptr;
    if (!scroll) return std::nullopt;
    const std::size_t pages = 10 * static_cast<std::size_t>(ranking->pageSize);
    if (ranking->orderedPlayerRankings.size() >= pages || ranking->endReached()) return true;
    scroll->setVerticalNormalizedPosition(0);
    return false;
}

HubRun hub(http::Client& client, CountingRelay& relay) {
    ReturningPlayer me(relay);
    HubRun run;
    engine::Engine engine;
    engine.addQueueStep([&client] { client.deliver(engine::Time::time); });
    content::registerScenes(engine.scenes());
    relay.resetCount();
    auto start = Clock::now();
    engine.scenes().loadNow("VODERURAV", engine::LoadMode::Single);
    while (engine::Time::time < 20) {
        client.waitForAnswers(std::chrono::seconds(60));
        auto frameStart = Clock::now();
        engine.step(1.0f / 60);
        run.longestFrameMs = std::max(run.longestFrameMs, msSince(frameStart));
        if (!run.ok && shownAll(engine)) {
            run.ok = true;
            run.bytes = relay.bytesFromCloud();
            run.wallMs = msSince(start);
        }
    }
    for (int frame = 0; run.ok && frame < 600 && !run.scrolled; ++frame) {
        client.waitForAnswers(std::chrono::seconds(60));
        auto more = scrollRanking(engine);
        if (!more) break;
        auto frameStart = Clock::now();
        engine.step(1.0f / 60);
        run.longestScrollMs = std::max(run.longestScrollMs, msSince(frameStart));
        run.scrolled = *more;
    }
    engine.quit();
    return run;
}

constexpr double kGoalMs = 1000.0 / 60;  // a frame of a 60 Hz display

// Frame times of one stretch of a windowed run [ms].
struct Frames {
    std::vector<double> ms;
    std::vector<std::pair<double, double>> slow;  // game time and length of each frame over the goal
    double percentile(double p) const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p / 100 * sorted.size()))];
    }
    std::size_t over(double goalMs) const {
        return static_cast<std::size_t>(
            std::count_if(ms.begin(), ms.end(), [&](double m) { return m > goalMs; }));
    }
};

struct WindowRun {
    bool opened = false;    // the window opened
    bool shown = false;     // figures and lists shown
    bool scrolled = false;  // 10 pages of the ranking read
    Frames start, scroll;   // frames until they showed; frames of the scroll through 10 pages
};

// The same hub in a real window, in real time (answers come when they come): every frame's time
// from the start until the hub has shown its figures and lists, then while the ranking is scrolled
// through 10 pages. At most 60 s of real time.
WindowRun hubInWindow(http::Client& client, CountingRelay& relay) {
    ReturningPlayer me(relay);
    WindowRun run;
    engine::Engine engine;
    engine.addQueueStep([&client] { client.deliver(engine::Time::time); });
    content::registerScenes(engine.scenes());
    engine.scenes().loadNow("VODERURAV", engine::LoadMode::Single);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    render::RunOptions o;
    o.title = "Wijk (bench_hub_start)";
    o.afterFrame = [&](double ms) {
        run.opened = true;
        Frames& f = run.shown ? run.scroll : run.start;
        f.ms.push_back(ms);
        if (ms > kGoalMs) f.slow.emplace_back(engine::Time::time, ms);
    };
    o.stopRequested = [&] {
        if (Clock::now() > deadline) return true;
        if (!run.shown) {
            run.shown = shownAll(engine);
            return false;
        }
        auto done = scrollRanking(engine);
        run.scrolled = done && *done;
        return !done || *done;
    };
    render::runWindow(engine, o);
    return run;
}

struct JourneyRun {
    bool ok = false;
    double wallMs = 0;
    std::uint64_t bytes = 0;
};

// Runs the game as a process; its exit status.
int runGame(const std::string& game, const std::string& xdg, const std::string& bot,
            const std::string& cloud) {
    std::string command = "XDG_DATA_HOME='" + xdg + "' '" + game + "' --headless --bot " + bot +
                          " --profile P --cloud " + cloud + " > '" + xdg + "/" + bot + ".log' 2>&1";
    return std::system(command.c_str());
}

// The median of `runs` returning journeys of one new player; not ok when any run failed.
JourneyRun journey(const std::string& game, CountingRelay& relay, int runs) {
    TempDir xdg;
    JourneyRun run;
    if (runGame(game, xdg.path, "new-player", relay.url()) != 0) {
        std::fprintf(stderr, "new-player failed; see the log it left\n");
        return run;
    }
    std::vector<double> walls;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        relay.resetCount();
        auto start = Clock::now();
        int status = runGame(game, xdg.path, "returning", relay.url());
        walls.push_back(msSince(start));
        run.bytes = relay.bytesFromCloud();
        if (status != 0) {
            std::system(("tail -5 '" + xdg.path + "/returning.log' >&2").c_str());
            return run;
        }
    }
    std::sort(walls.begin(), walls.end());
    run.wallMs = walls[walls.size() / 2];
    run.ok = true;
    return run;
}

std::string gameNextToThis() {
    std::error_code e;
    auto self = std::filesystem::read_symlink("/proc/self/exe", e);
    return (self.parent_path().parent_path() / "wijk").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{1000, 1000000};
    int buildings = 100000, runs = 3;
    std::string game = gameNextToThis();
    CLI::App cli{"Start of a returning player with a large ranking and index of owned buildings"};
    cli.add_option("--sizes", sizes, "Numbers of other players in allUsers")->delimiter(',');
    cli.add_option("--buildings", buildings, "Owned buildings in the index");
    cli.add_option("--runs", runs, "Returning journeys per size (the median counts)");
    cli.add_option("--game", game, "The wijk program");
    bool noWindow = false;
    cli.add_flag("--no-window", noWindow, "Skip the windowed hub (it runs when a display is there)");
    CLI11_PARSE(cli, argc, argv);
    const char* display = std::getenv("DISPLAY");
    const bool window = !noWindow && display && *display;
    engine::log::setLevel(std::getenv("WIJK_BENCH_LOG") ? std::getenv("WIJK_BENCH_LOG") : "warn");

    std::printf("%9s %10s %9s %12s %10s %14s %12s %12s %14s\n", "entries", "buildings", "hub", "hub bytes",
                "hub wall", "longest frame", "10 pages", "journey", "journey bytes");
    double firstMs = 0, lastMs = 0;
    bool allOk = true;
    std::vector<std::pair<int, WindowRun>> windowed;
    for (int n : sizes) {
        TempDir dir;
        cloud::ServerOptions o;
        o.dataDir = dir.path;
        o.rulesFile = dir.path + "/rules.json";
        std::ofstream(o.rulesFile) << openRulesWithShippedIndexes();
        o.threads = 4;
        cloud::Server server(o);
        server.start();
        http::Client client;
        http::setDefaultClient(&client);
        auto seeding = Clock::now();
        // Seeded with the admin credential, which no per-user limit holds back; the game has no token.
        std::string admin;
        std::getline(std::ifstream(dir.path + "/admin-token"), admin);
        client.setAuthToken(admin);
        if (!seed(client, server.baseUrl(), n, buildings)) return 1;
        client.setAuthToken("");
        std::fprintf(stderr, "seeded %d players and %d buildings in %.1f s\n", n, buildings,
                     msSince(seeding) / 1000);
        int port = std::stoi(server.baseUrl().substr(server.baseUrl().rfind(':') + 1));
        CountingRelay relay(port);
        HubRun h = hub(client, relay);
        if (window) windowed.emplace_back(n, hubInWindow(client, relay));
        JourneyRun j = journey(game, relay, runs);
        http::setDefaultClient(nullptr);
        server.stop();
        allOk = allOk && h.ok && h.scrolled && j.ok;
        if (j.ok) (firstMs == 0 ? firstMs : lastMs) = j.wallMs;
        std::string pagesShown =
            h.scrolled ? std::to_string(h.longestScrollMs).substr(0, 5) + "ms" : "FAILED";
        std::printf("%9d %10d %9s %10.1fKB %8.0fms %12.1fms %12s %10.0fms %12.1fKB\n", n, buildings,
                    h.ok ? "shown" : "FAILED", h.bytes / 1024.0, h.wallMs, h.longestFrameMs,
                    pagesShown.c_str(), j.ok ? j.wallMs : 0.0, j.ok ? j.bytes / 1024.0 : 0.0);
        if (!j.ok) std::printf("%9d: the returning journey FAILED\n", n);
    }
    if (sizes.size() > 1) {
        if (allOk && firstMs > 0 && lastMs > 0)
            std::printf("journey wall time, largest / smallest: %.2f (goal <= 1.5)\n", lastMs / firstMs);
        else
            std::printf("journey wall time ratio: none, a run FAILED\n");
    }
    if (!window) {
        std::printf("window: not measured (%s)\n",
                    noWindow ? "--no-window" : "no display: run under xvfb-run -a");
        return allOk ? 0 : 1;
    }
    std::printf("in the window, frame times (goal: none over %.1f ms)\n%9s %-26s %7s %7s %7s %7s %7s %6s\n",
                kGoalMs, "entries", "stretch", "frames", "p50", "p90", "p99", "worst", "over");
    for (const auto& [n, w] : windowed) {
        if (!w.opened) {
            std::printf("%9d FAILED: the window did not open\n", n);
            allOk = false;
            continue;
        }
        struct Stretch {
            const char* name;
            const Frames& frames;
            bool done;
        } stretches[] = {{"until figures and lists", w.start, w.shown},
                         {"ranking through 10 pages", w.scroll, w.scrolled}};
        for (const Stretch& s : stretches) {
            if (!s.done) {
                std::printf("%9d %-26s FAILED: not reached within 60 s\n", n, s.name);
                allOk = false;
                continue;
            }
            std::size_t over = s.frames.over(kGoalMs);
            std::printf("%9d %-26s %7zu %6.1fms %6.1fms %6.1fms %6.1fms %6zu%s\n", n, s.name,
                        s.frames.ms.size(), s.frames.percentile(50), s.frames.percentile(90),
                        s.frames.percentile(99), s.frames.percentile(100), over,
                        over ? "  OVER THE GOAL" : "");
            for (const auto& [at, ms] : s.frames.slow)
                std::printf("%9s   over the goal at %.2f s of game time: %.1f ms\n", "", at, ms);
        }
    }
    return allOk ? 0 : 1;
}

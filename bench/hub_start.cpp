// The hub start of a returning player while allUsers holds N entries: the game's own hub scene
// against an in-process wijk-cloud on loopback. Two runs per N:
//   headless  frames back to back, waiting for answers before each frame as the headless game does;
//             wall time from loading the hub until the player's record is in (the account check
//             runs 3 s of game time after the hub starts). Goal at 100,000 entries: under 0.5 s.
//   paced     frames at 60 Hz as the window runs them, never waiting for an answer; the longest
//             frame between the user-list request and the frame after the list was handed to the
//             account component. Goal: no frame longer than 50 ms.
//   lists     headless again for 20 s of game time: the longest frame while the hub's other lists
//             (the ranking asks 17 s after the hub starts) take their answers and build their rows.
// Also the decode of the answer alone (what the HTTP worker does), per entry, to show it is linear.
// Usage: bench_hub_start [--sizes 1000,10000,100000]

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/record_json.hpp"
#include "content/BuildList.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/client.hpp"
#include "platform/http/requests.hpp"
#include "server/lib/server.hpp"
#include "startup/GoogleLogin.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using G = GlobalVariablesState;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A data folder of its own, removed at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/wijk-bench-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Sends a request and waits for its answer; false when it failed.
bool call(http::Client& client, http::Method method, const std::string& url, std::string body) {
    bool ok = false;
    client.send(
        http::Request{method, url, std::move(body), {}}, [&](const http::Response&) { ok = true; },
        [](const std::string& e) { std::fprintf(stderr, "seeding failed: %s\n", e.c_str()); });
    client.waitForAnswers(std::chrono::seconds(120));
    client.deliver(0);
    return ok;
}

std::string entry(int i) {
    return "{\"userName\":\"u" + std::to_string(i) + "\",\"numberOfHats\":" + std::to_string(i % 500) +
           ",\"displayName\":\"Speler " + std::to_string(i) + "\"}";
}

// allUsers with n other players and the returning player "me", added 1000 at a time.
bool seed(http::Client& client, const std::string& base, int n) {
    for (int from = 0; from < n; from += 1000) {
        std::string body = "{";
        for (int i = from; i < std::min(n, from + 1000); ++i) {
            if (i > from) body += ",";
            body += "\"u" + std::to_string(i) + "\":" + entry(i);
        }
        body += "}";
        if (!call(client, http::Method::Patch, base + "allUsers.json", body)) return false;
    }
    return call(client, http::Method::Put, base + "allUsers/me.json",
                R"({"userName":"me","numberOfHats":7})") &&
           call(
               client, http::Method::Put, base + "me/playerData.json",
               R"({"amountCoins":77,"amountGold":1,"familyName":"No clan","numberOfHats":7,"displayName":"Ik"})");
}

struct Run {
    double wallMs = 0;          // until the record is in (headless) or the list is handed over (paced)
    double longestFrameMs = 0;  // longest frame while the answer was on its way and decoded
    int frames = 0;
    bool ok = false;
};

// Loads the hub as a returning player and steps frames until done(login) and two frames more, or
// 30 s of game time; with runTo > 0, until that game time whatever done says.
template <class Done>
Run startHub(http::Client& client, bool paced, Done done, float runTo = 0) {
    engine::Settings settings("");
    settings.setInt("HasPlayed", 1);
    engine::Settings::setCurrent(&settings);
    GoogleLoginFigures::amountCoins = GoogleLoginFigures::amountGold = GoogleLoginFigures::numberOfHats = 0;
    Run run;
    {
        engine::Engine engine;
        engine.addQueueStep([&client] { client.deliver(engine::Time::time); });
        content::registerScenes(engine.scenes());
        const float dt = 1.0f / 60;
        auto start = Clock::now();
        engine.scenes().loadNow("VODERURAV", engine::LoadMode::Single);
        GoogleLogin* login = engine.findObjectOfType<GoogleLogin>();
        if (!login) return run;
        int after = -1;  // frames still to run once done
        while (runTo > 0 ? engine::Time::time < runTo : engine::Time::time < 30 && after != 0) {
            if (!paced) client.waitForAnswers(std::chrono::seconds(30));
            auto frameStart = Clock::now();
            engine.step(dt);
            double frameMs = msSince(frameStart);
            ++run.frames;
            run.longestFrameMs = std::max(run.longestFrameMs, frameMs);
            if (after > 0) --after;
            if (after < 0 && done(*login)) {
                run.wallMs = msSince(start);
                run.ok = true;
                after = 2;  // the frames right after the hand-over count too
            }
            if (paced) std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
        }
        engine.quit();
    }
    engine::Settings::setCurrent(nullptr);
    return run;
}

// The worker's part alone: decoding the answer as the account component's map. [ms]
double decodeMs(const std::string& body, std::size_t& entries) {
    auto start = Clock::now();
    auto map = records::decodeMap<PlayerUser>(body);
    double ms = msSince(start);
    entries = map ? map->size() : 0;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{1000, 10000, 100000};
    CLI::App cli{"Hub start of a returning player with a large user list"};
    cli.add_option("--sizes", sizes, "Numbers of other players in allUsers")->delimiter(',');
    CLI11_PARSE(cli, argc, argv);
    engine::log::setLevel("warn");

    std::printf("%9s %10s %12s %16s %14s %16s %20s\n", "entries", "answer", "decode/entry", "headless start",
                "paced: list", "longest frame", "longest, first 20 s");
    double firstPerEntry = 0, lastPerEntry = 0;
    for (int n : sizes) {
        TempDir dir;
        cloud::ServerOptions o;
        o.dataDir = dir.path;
        o.threads = 4;
        cloud::Server server(o);
        server.start();
        http::Client client;
        http::setDefaultClient(&client);
        const std::string base = server.baseUrl();
        if (!seed(client, base, n)) return 1;

        std::string body;
        client.get(base + "allUsers.json", [&](const http::Response& r) { body = r.body; }, {});
        client.waitForAnswers(std::chrono::seconds(60));
        client.deliver(0);
        std::size_t entries = 0;
        double perEntryUs = decodeMs(body, entries) * 1000 / std::max<std::size_t>(1, entries);
        if (firstPerEntry == 0) firstPerEntry = perEntryUs;
        lastPerEntry = perEntryUs;

        G::userName = "me";
        G::firebaseLinkBeta = G::firebaseLinkToBeUsed = base;
        DatabaseHandler::resetForTests();
        Run headless = startHub(client, false, [](GoogleLogin& l) {
            return l.userListArrived() && GoogleLogin::amountCoins == 77 &&
                   (!l.newUserPanel || !l.newUserPanel->activeSelf());
        });
        Run paced = startHub(client, true, [](GoogleLogin& l) { return l.userListArrived(); });
        // The hub's other lists ask later (the ranking 17 s after the hub starts) and build their rows.
        Run lists = startHub(
            client, false, [](GoogleLogin&) { return true; }, 20);
        http::setDefaultClient(nullptr);
        server.stop();

        std::printf("%9zu %8.1fMB %10.2fus %14.1fms %12.1fms %14.1fms %18.1fms%s\n", entries,
                    body.size() / 1e6, perEntryUs, headless.wallMs, paced.wallMs, paced.longestFrameMs,
                    lists.longestFrameMs, headless.ok && paced.ok ? "" : "  (did not finish)");
    }
    if (sizes.size() > 1)
        std::printf("decode time per entry, largest / smallest list: %.2f (flat = linear)\n",
                    lastPerEntry / firstPerEntry);
    return 0;
}

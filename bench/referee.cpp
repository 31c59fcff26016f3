// The referee under load: wijk-referee processes against an in-process wijk-cloud on loopback with
// the shipped rules, judging claims whose replays are played again for real.
//   throughput  claims judged per second with 1, 2 and 4 referee processes: all claims finished at
//               once, timed until the last verdict is in; the ratios to one process
//   latency     claims finished at 10 a second (each opened a second before, as a battle is), the
//               time from the replay's write to its verdict's arrival on a stream of the verdicts:
//               p50, p99 and the longest (goal: p99 under 1 s)
// Also the CPU time of judging one replay in this process, against the game time it covers.
// A run that does not finish (a verdict missing at its deadline, a referee that will not start) is
// reported as FAILED and the program ends with 1: no figure is printed for it.
// Usage: bench_referee [--claims 80] [--processes 1,2,4] [--steps 1200] [--rate 10] [--latency-claims 100]
//                      [--latency-processes 2]

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/http/event_stream.hpp"
#include "referee/rest.hpp"
#include "replay/Judge.hpp"
#include "replay/Replay.hpp"
#include "server/lib/server.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/wijk-bench-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Referee processes, stopped (SIGTERM, then waited for) when this goes.
class Referees {
public:
    Referees(int count, const std::string& url, const std::string& tokenFile) {
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> args{WIJK_REFEREE_EXE, "--cloud", url, "--admin-token-file", tokenFile,
                                          "--name", "bench-" + std::to_string(i), "--log-level", "warn"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                throw Failure("cannot start " + args[0]);
            pids_.push_back(pid);
        }
    }
    ~Referees() {
        for (pid_t p : pids_) kill(p, SIGTERM);
        for (pid_t p : pids_) waitpid(p, nullptr, 0);
    }
    // A referee that ended already failed the run.
    void check() const {
        for (pid_t p : pids_)
            if (waitpid(p, nullptr, WNOHANG) == p) throw Failure("a referee process ended");
    }

private:
    std::vector<pid_t> pids_;
};

struct Bench {
    cloud::Server* server;
    referee::Rest* admin;
    std::string tokenFile;
    json stats;
    replay::Replay model;  // a battle that is lost by giving up after --steps steps
    int next = 0;          // claim numbers used so far

    json claimFor() const {
        return json{{"building", "bench-w1"}, {"buildingName", "Bench"}, {"buildingType", "shop"}, {"opened", model.opened}};
    }
    json replayFor(const std::string& id) const {
        replay::Replay r = model;
        r.claim = id;
        return replay::toJson(r);
    }
    std::string newId() { return "c" + std::to_string(next++); }

    void reset() {
        for (const char* p : {"claims", "verdicts", "refereeCopies", "allPlayedMatches"})
            if (!admin->put(p, "null").ok()) throw Failure(std::string("cannot clear ") + p);
    }
    // Every verdict of uid is the loss a given-up battle is; anything else fails the run.
    void checkVerdicts(const std::string& uid) {
        json all = json::parse(admin->get("verdicts/" + uid).body, nullptr, false);
        if (!all.is_object()) throw Failure("no verdicts for " + uid);
        for (auto& [id, v] : all.items())
            if (v.value("result", "") != "lost")
                throw Failure("claim " + uid + "/" + id + " was judged " + v.dump() + ", not lost");
    }
    std::size_t verdicts(const std::string& uid) {
        referee::Answer a = admin->get("verdicts/" + uid, "shallow=true");
        if (!a.ok()) throw Failure("cannot read the verdicts");
        json v = json::parse(a.body, nullptr, false);
        return v.is_object() ? v.size() : 0;
    }
    // Waits (bounded) until uid has count verdicts.
    void awaitVerdicts(const std::string& uid, std::size_t count, const Referees& referees,
                       std::chrono::seconds bound) {
        const auto deadline = Clock::now() + bound;
        while (verdicts(uid) < count) {
            referees.check();
            if (Clock::now() > deadline)
                throw Failure("only " + std::to_string(verdicts(uid)) + " of " + std::to_string(count) +
                              " verdicts after " + std::to_string(bound.count()) + " s");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void warmUp(const std::string& uid, const Referees& referees) {
        std::string id = newId();
        json c = claimFor();
        c["replay"] = replayFor(id);
        if (!admin->put("claims/" + uid + "/" + id, c.dump()).ok()) throw Failure("cannot write a claim");
        awaitVerdicts(uid, 1, referees, std::chrono::seconds(60));
    }
};

double throughput(Bench& b, int processes, int claims) {
    b.reset();
    Referees referees(processes, b.server->baseUrl(), b.tokenFile);
    b.warmUp("warm", referees);
    // All claims finished at once, in one write, as many players ending their battles together.
    json update = json::object();
    for (int i = 0; i < claims; ++i) {
        std::string id = b.newId();
        json c = b.claimFor();
        c["replay"] = b.replayFor(id);
        update["claims/p" + std::to_string(i % 20) + "/" + id] = c;
    }
    const auto start = Clock::now();
    if (!b.admin->patch("", update.dump()).ok()) throw Failure("cannot write the claims");
    std::size_t done = 0;
    const auto deadline = start + std::chrono::seconds(600);
    while (done < std::size_t(claims)) {
        referees.check();
        if (Clock::now() > deadline) throw Failure("claims left unjudged after 600 s");
        done = 0;
        for (int p = 0; p < 20; ++p) done += b.verdicts("p" + std::to_string(p));
        if (done < std::size_t(claims)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double rate = claims / secondsSince(start);
    for (int p = 0; p < 20; ++p) b.checkVerdicts("p" + std::to_string(p));
    return rate;
}

struct Latencies {
    double p50, p99, longest;
};

Latencies latency(Bench& b, int processes, int claims, double rate) {
    b.reset();
    Referees referees(processes, b.server->baseUrl(), b.tokenFile);
    b.warmUp("lat", referees);
    std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, Clock::time_point> verdictAt;  // claim id → arrival of its verdict
    http::EventStream stream(
        b.admin->signedUrl("verdicts/lat"), "verdicts",
        [&](const http::StreamEvent& e) {
            if (e.name != "put" && e.name != "patch") return;
            json d = json::parse(e.data, nullptr, false);
            if (d.is_discarded()) return;
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            std::string path = d.value("path", "");
            if (path.size() > 1 && d["data"].is_object() && e.name == "put") verdictAt.emplace(path.substr(1), now);
            if (e.name == "patch" || path == "/")
                if (d["data"].is_object())
                    for (auto& [k, v] : d["data"].items()) verdictAt.emplace(k, now);
            arrived.notify_all();
        },
        {});
    stream.start();
    std::vector<std::string> ids;
    for (int i = 0; i < claims; ++i) ids.push_back(b.newId());
    std::map<std::string, Clock::time_point> finishedAt;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const int lead = std::max(1, int(rate));  // a claim is finished a second after it opened
    const auto start = Clock::now();
    for (int tick = 0; tick < claims + lead; ++tick) {
        std::this_thread::sleep_until(start + tick * period);
        if (tick < claims) {
            const std::string& id = ids[tick];
            if (!b.admin->put("claims/lat/" + id, b.claimFor().dump()).ok()) throw Failure("cannot open a claim");
        }
        if (tick >= lead) {
            const std::string& id = ids[tick - lead];
            if (!b.admin->put("claims/lat/" + id + "/replay", b.replayFor(id).dump()).ok())
                throw Failure("cannot finish a claim");
            finishedAt[id] = Clock::now();
        }
        referees.check();
    }
    {
        std::unique_lock lock(mutex);
        bool all = arrived.wait_for(lock, std::chrono::seconds(120), [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return verdictAt.count(id); });
        });
        if (!all) throw Failure("verdicts missing 120 s after the last claim");
    }
    stream.stop();
    b.checkVerdicts("lat");
    std::vector<double> waits;
    for (const auto& id : ids)
        waits.push_back(std::chrono::duration<double>(verdictAt[id] - finishedAt[id]).count());
    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) { return waits[std::min(waits.size() - 1, std::size_t(q * waits.size()))]; };
    return {at(0.5), at(0.99), waits.back()};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"bench_referee: claims judged per second and the time to a verdict"};
    int claims = 80, steps = 1200, latencyClaims = 100, latencyProcesses = 2;
    double rate = 10;
    std::vector<int> processes{1, 2, 4};
    app.add_option("--claims", claims, "claims per throughput run")->check(CLI::PositiveNumber);
    app.add_option("--processes", processes, "referee processes per throughput run")->delimiter(',');
    app.add_option("--steps", steps, "game steps of each battle (given up then)")->check(CLI::PositiveNumber);
    app.add_option("--rate", rate, "claims finished per second in the latency run")->check(CLI::PositiveNumber);
    app.add_option("--latency-claims", latencyClaims, "claims in the latency run")->check(CLI::PositiveNumber);
    app.add_option("--latency-processes", latencyProcesses, "referee processes in the latency run")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);
    engine::log::setLevel("warn");

    try {
        TempDir dir;
        cloud::ServerOptions o;
        o.dataDir = dir.path;
        o.requireAuth = true;
        o.accessLog = "off";
        o.threads = 8;
        cloud::Server server(o);
        server.start();
        Bench b;
        b.server = &server;
        b.tokenFile = server.adminTokenFile().string();
        std::string token;
        {
            FILE* f = std::fopen(b.tokenFile.c_str(), "r");
            if (!f) throw Failure("cannot read the admin token");
            char text[512] = {};
            std::size_t n = std::fread(text, 1, sizeof text - 1, f);
            std::fclose(f);
            token.assign(text, n);
            while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();
        }
        referee::Rest admin(server.baseUrl(), token);
        b.admin = &admin;
        b.stats = json::parse(admin.get("GameStats").body, nullptr, false);
        if (!b.stats.is_object()) throw Failure("no GameStats");

        // The model battle: no card played, given up after --steps steps, on an unowned building
        // (the default layout). Its layout hash is what the run fights.
        b.model.version = replay::kSimulationVersion;
        b.model.claim = "model";
        b.model.building = "bench-w1";
        b.model.opened = 1'790'000'000'000;
        b.model.gameStats = replay::gameStatsHash(b.stats);
        b.model.giveUp = steps;
        b.model.end = steps;
        double cpu = cpuSeconds();
        replay::Result run = replay::judge(b.model, b.stats, {});
        cpu = cpuSeconds() - cpu;
        if (!run.problem.empty()) throw Failure("the model replay cannot be judged: " + run.problem);
        b.model.layout = run.layoutFought;
        const double gameSeconds = steps / 60.0;
        std::printf("judging one replay in this process: %.1f ms CPU for %.1f s of game time (%.3f %%), %.0f claims/s of CPU\n",
                    cpu * 1e3, gameSeconds, 100 * cpu / gameSeconds, 1 / cpu);

        std::map<int, double> rates;
        for (int n : processes) {
            rates[n] = throughput(b, n, claims);
            std::printf("throughput  %d referee process(es): %.1f claims/s (%d claims of %.1f s game time)\n", n,
                        rates[n], claims, gameSeconds);
            std::fflush(stdout);
        }
        if (rates.count(1))
            for (auto [n, r] : rates)
                if (n != 1) std::printf("ratio %d:1 processes: %.2f\n", n, r / rates[1]);

        Latencies l = latency(b, latencyProcesses, latencyClaims, rate);
        std::printf("latency     %d referee process(es), %.0f claims/s: p50 %.0f ms, p99 %.0f ms, longest %.0f ms "
                    "(goal p99 < 1000 ms: %s)\n",
                    latencyProcesses, rate, l.p50 * 1e3, l.p99 * 1e3, l.longest * 1e3, l.p99 < 1 ? "met" : "missed");
        server.stop();
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    return 0;
}

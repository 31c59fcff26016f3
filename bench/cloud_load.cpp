// Load driver for wijk-cloud: starts the real wijk-cloud and, as a yardstick, nginx serving a static
// file of the same size as the small value; drives both over keep-alive loopback connections from
// this process (one cpp-httplib client per thread) and prints requests per second and p99 latency
// for a small GET and a small PUT on wijk-cloud and the static GET on nginx, with the goals; and the
// signed PUT rate of a second wijk-cloud that enforces the shipped security rules against the first
// (no rules), each player writing under their own user id.
//
//   bench_cloud_load [--cloud-exe PATH] [--nginx PATH] [--threads 16] [--seconds 3]
//                    [--max-requests 500000] [--nginx-workers auto] [--only nginx,get,put,rules]

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kSmallValue = R"({"positionX":1.25,"positionZ":3.5,"characterSet":1})";

// A child process; killed (TERM, then KILL after a bounded wait) when it goes out of scope.
class Child {
public:
    Child(const std::vector<std::string>& args, int stdoutFd, const std::string& stderrFile) {
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (stdoutFd >= 0) dup2(stdoutFd, 1);
            int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        kill(pid_, SIGTERM);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Reads one line from fd within the deadline.
std::string readLine(int fd, std::chrono::seconds limit) {
    std::string line;
    auto deadline = Clock::now() + limit;
    char c;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("no line from the program within the time limit (got \"" + line + "\")");
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

void waitForHttp(int port, const std::string& path, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(1);
        if (auto r = c.Get(path); r && r->status == 200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("nothing answered on port " + std::to_string(port));
}

// A wijk-cloud with extra arguments, on a free port (its first line tells which).
std::pair<std::unique_ptr<Child>, int> startCloud(const std::string& exe, std::vector<std::string> args,
                                                  const fs::path& log) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), exe);
    auto child = std::make_unique<Child>(args, pipeFds[1], log.string());
    close(pipeFds[1]);
    std::string line = readLine(pipeFds[0], std::chrono::seconds(20));
    close(pipeFds[0]);
    return {std::move(child), std::stoi(line.substr(line.rfind(':') + 1))};
}

// A new anonymous player on the cloud at port: user id and ID token.
std::pair<std::string, std::string> signUp(int port) {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post("/v1/accounts:signUp?key=bench", "{}", "application/json");
    if (!r || r->status != 200) throw std::runtime_error("sign-up failed");
    auto body = nlohmann::json::parse(r->body);
    return {body["localId"], body["idToken"]};
}

struct Result {
    double perSecond = 0;
    double p99Ms = 0;
    std::size_t requests = 0;
    std::size_t failures = 0;
    double serverCpuUs = 0;  // CPU time of the server per request, microseconds (wijk-cloud only)
};

// CPU seconds (user + system) a process has used so far; 0 when unknown.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) user = std::stod(f);
        if (i == 15) system = std::stod(f);
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `threads` clients, each with its own keep-alive connection, for `seconds` (or `maxRequests`
// per thread, whichever comes first). request(client, thread) returns whether the answer was right.
Result drive(int port, int threads, double seconds, std::size_t maxRequests,
             const std::function<bool(httplib::Client&, int)>& request) {
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::vector<float>> latencies(threads);
    std::vector<std::size_t> failures(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);  // as libcurl does: no Nagle delay between headers and body
            c.set_read_timeout(10);
            for (int i = 0; i < 200; ++i) request(c, t);  // warm-up: connection made, caches filled
            auto& mine = latencies[t];
            mine.reserve(std::min<std::size_t>(maxRequests, 4'000'000));
            ++ready;
            while (!go) std::this_thread::yield();
            while (!stop && mine.size() < maxRequests) {
                auto start = Clock::now();
                bool ok = request(c, t);
                mine.push_back(std::chrono::duration<float, std::milli>(Clock::now() - start).count());
                if (!ok) ++failures[t];
            }
        });
    }
    while (ready < threads) std::this_thread::yield();
    auto start = Clock::now();
    go = true;
    auto deadline = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        bool allDone = true;
        for (int t = 0; t < threads; ++t) allDone = allDone && latencies[t].size() >= maxRequests;
        if (allDone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (auto& th : pool) th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<float> all;
    Result r;
    for (int t = 0; t < threads; ++t) {
        all.insert(all.end(), latencies[t].begin(), latencies[t].end());
        r.failures += failures[t];
    }
    r.requests = all.size();
    r.perSecond = static_cast<double>(all.size()) / elapsed;
    if (!all.empty()) {
        auto p99 = all.begin() + static_cast<std::ptrdiff_t>(0.99 * static_cast<double>(all.size() - 1));
        std::nth_element(all.begin(), p99, all.end());
        r.p99Ms = *p99;
    }
    return r;
}

void print(const char* what, const Result& r) {
    std::printf("%-40s %9.0f req/s   p99 %7.3f ms", what, r.perSecond, r.p99Ms);
    if (r.serverCpuUs > 0) std::printf("   server CPU %5.1f us/req", r.serverCpuUs);
    std::printf("   (%zu requests, %zu failed)\n", r.requests, r.failures);
}

}  // namespace

int main(int argc, char** argv) {
    std::string cloudExe = (fs::absolute(argv[0]).parent_path().parent_path() / "wijk-cloud").string();
    std::string nginxExe = "/usr/sbin/nginx";
    std::string nginxWorkers = "auto";
    int threads = 16;
    double seconds = 3;
    std::size_t maxRequests = 500'000;
    std::string only = "nginx,get,put,rules";
    std::string rulesFile = WIJK_DATA_DIR "/rules.json";
    CLI::App app{"wijk-cloud load driver"};
    app.add_option("--cloud-exe", cloudExe, "the wijk-cloud program")->capture_default_str();
    app.add_option("--nginx", nginxExe, "the nginx program")->capture_default_str();
    app.add_option("--nginx-workers", nginxWorkers, "nginx worker_processes")->capture_default_str();
    app.add_option("--threads", threads, "client threads, one keep-alive connection each")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--seconds", seconds, "length of each measurement")
        ->check(CLI::Range(0.1, 600.0))
        ->capture_default_str();
    app.add_option("--max-requests", maxRequests, "cap of requests per thread and measurement")
        ->capture_default_str();
    app.add_option("--only", only, "measurements to run, of nginx,get,put,rules")->capture_default_str();
    app.add_option("--rules", rulesFile, "security rules of the rules measurement")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    signal(SIGPIPE, SIG_IGN);
    std::string tmpl = (fs::temp_directory_path() / "wijk-cloud-load-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path dir = tmpl;
    // nginx workers may run as another user: they need to read the static file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    int rc = 0;
    try {
        // wijk-cloud, on a free port; its first line tells which.
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        Child cloud({cloudExe, "--data", (dir / "cloud").string(), "--port", "0"}, pipeFds[1],
                    (dir / "cloud-stderr.log").string());
        close(pipeFds[1]);
        std::string line = readLine(pipeFds[0], std::chrono::seconds(20));
        close(pipeFds[0]);
        int cloudPort = std::stoi(line.substr(line.rfind(':') + 1));

        httplib::Client setup("127.0.0.1", cloudPort);
        auto put = setup.Put("/bench/small.json", kSmallValue, "application/json");
        auto got = setup.Get("/bench/small.json");
        if (!put || put->status != 200 || !got || got->status != 200)
            throw std::runtime_error("wijk-cloud did not take the small value");
        const std::string smallAnswer = got->body;

        // nginx with its own prefix, config, pid and logs in the temporary folder.
        fs::create_directories(dir / "www");
        fs::create_directories(dir / "nginx-tmp");
        std::ofstream(dir / "www" / "small.json") << smallAnswer;
        int nginxPort = freePort();
        {
            std::ofstream conf(dir / "nginx.conf");
            conf << "worker_processes " << nginxWorkers << ";\n"
                 << "daemon off;\n"
                 << "pid " << (dir / "nginx.pid").string() << ";\n"
                 << "error_log " << (dir / "nginx-error.log").string() << ";\n"
                 << "events { worker_connections 1024; }\n"
                 << "http {\n"
                 << "  access_log off;\n"
                 << "  default_type application/json;\n"
                 << "  keepalive_requests 10000000;\n"
                 << "  keepalive_timeout 60s;\n";
            for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
                conf << "  " << t << "_temp_path " << (dir / "nginx-tmp" / t).string() << ";\n";
            conf << "  server {\n"
                 << "    listen 127.0.0.1:" << nginxPort << ";\n"
                 << "    root " << (dir / "www").string() << ";\n"
                 << "  }\n"
                 << "}\n";
        }
        Child nginx({nginxExe, "-p", dir.string() + "/", "-e", (dir / "nginx-error.log").string(), "-c",
                     (dir / "nginx.conf").string()},
                    -1, (dir / "nginx-stderr.log").string());
        waitForHttp(nginxPort, "/small.json", std::chrono::seconds(20));

        std::printf("wijk-cloud load, %d client threads, keep-alive loopback, %.1f s per measurement\n",
                    threads, seconds);
        std::printf("small value: %zu bytes; nginx workers: %s\n\n", smallAnswer.size(),
                    nginxWorkers.c_str());

        auto wanted = [&](const char* m) { return only.find(m) != std::string::npos; };
        auto onCloud = [&](const std::function<Result()>& run) {
            double before = cpuSeconds(cloud.pid());
            Result r = run();
            if (r.requests > 0)
                r.serverCpuUs = (cpuSeconds(cloud.pid()) - before) * 1e6 / static_cast<double>(r.requests);
            return r;
        };
        Result nginxGet, cloudGet, cloudPut;
        if (wanted("nginx")) {
            nginxGet = drive(nginxPort, threads, seconds, maxRequests, [&](httplib::Client& c, int) {
                auto r = c.Get("/small.json");
                return r && r->status == 200 && r->body.size() == smallAnswer.size();
            });
            print("nginx static GET", nginxGet);
        }
        if (wanted("get")) {
            cloudGet = onCloud([&] {
                return drive(cloudPort, threads, seconds, maxRequests, [&](httplib::Client& c, int) {
                    auto r = c.Get("/bench/small.json");
                    return r && r->status == 200 && r->body == smallAnswer;
                });
            });
            print("wijk-cloud small GET", cloudGet);
        }
        if (wanted("put")) {
            cloudPut = onCloud([&] {
                return drive(cloudPort, threads, seconds, maxRequests, [&](httplib::Client& c, int t) {
                    auto r =
                        c.Put("/bench/put/t" + std::to_string(t) + ".json", kSmallValue, "application/json");
                    return r && r->status == 200;
                });
            });
            print("wijk-cloud small PUT (answered = kept)", cloudPut);
        }
        // Signed PUTs under one's own user id, on this cloud (no rules) and on one with the rules, taken
        // in turns (off, on, off, on) so that a change in the machine's load falls on both; best of two.
        Result rulesOff, rulesOn;
        if (wanted("rules")) {
            auto [ruled, ruledPort] = startCloud(
                cloudExe, {"--data", (dir / "ruled").string(), "--port", "0", "--rules", rulesFile},
                dir / "ruled-stderr.log");
            auto signedPut = [&](int port) {
                auto [uid, token] = signUp(port);
                return [&, uid, token, port] {
                    return drive(port, threads, seconds, maxRequests, [&](httplib::Client& c, int t) {
                        auto r = c.Put("/" + uid + "/ownedProperties/b" + std::to_string(t) +
                                           "/characterPositions/character0.json?auth=" + token,
                                       kSmallValue, "application/json");
                        return r && r->status == 200;
                    });
                };
            };
            auto off = signedPut(cloudPort), on = signedPut(ruledPort);
            for (int round = 0; round < 2; ++round) {
                Result a = off(), b = on();
                if (a.perSecond > rulesOff.perSecond) rulesOff = a;
                if (b.perSecond > rulesOn.perSecond) rulesOn = b;
            }
            print("wijk-cloud signed PUT, rules off", rulesOff);
            print("wijk-cloud signed PUT, shipped rules", rulesOn);
        }
        if (wanted("nginx") && wanted("get")) {
            double ratio = nginxGet.perSecond > 0 ? cloudGet.perSecond / nginxGet.perSecond : 0;
            std::printf("\nGET / nginx: %.2f   (goal >= 0.50: %s)\n", ratio, ratio >= 0.5 ? "met" : "MISSED");
        }
        if (wanted("put"))
            std::printf("PUT per second: %.0f   (goal >= 10000: %s)\n", cloudPut.perSecond,
                        cloudPut.perSecond >= 10000 ? "met" : "MISSED");
        if (wanted("rules")) {
            double ratio = rulesOff.perSecond > 0 ? rulesOn.perSecond / rulesOff.perSecond : 0;
            std::printf("PUT with rules / without: %.2f   (goal >= 0.80: %s)\n", ratio,
                        ratio >= 0.8 ? "met" : "MISSED");
        }
        if (nginxGet.failures + cloudGet.failures + cloudPut.failures + rulesOff.failures + rulesOn.failures > 0) {
            std::printf("some requests failed; see the logs in %s\n", dir.c_str());
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cloud_load: %s (logs in %s)\n", e.what(), dir.c_str());
        return 1;
    }
    if (rc == 0) fs::remove_all(dir);
    return rc;
}

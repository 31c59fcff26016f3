// Event streams of wijk-cloud at scale. The cloud runs in a child process of its own (forked before
// any thread starts, its connection caps raised by option), so its memory is its own; this process
// holds the streams on raw loopback connections, spread over source addresses across 127.0.0.0/8
// (each address has its own range of ephemeral ports), and reads them all with a few epoll threads.
//
//   idle    --idle streams held open: the cloud's memory per stream (goal <= 4 KB) and how many it
//           holds (goal 200,000, with --idle 200000), then one write whose event must reach its stream
//   fanout  10,000 streams on distinct paths and 1,000 on one hot path; writes paced at --rate a
//           second for --seconds (one in 100 to the hot path): events delivered a second (goal >=
//           100,000), the delay from each write's answer to its event at every stream (p99 goal <
//           50 ms), every event counted, and the writes done a second against the same paced load
//           with no stream open (goal >= 0.9 x); then writes as fast as --writers clients go, with
//           the streams open and with none
//
//   bench_streams [--only idle,fanout] [--idle 20000] [--rate 10000] [--seconds 5] [--writers 16]
//                 [--cloud-threads 0] [--readers 4]

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/lib/server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A wijk-cloud in a child process; stops when this goes.
class Cloud {
public:
    Cloud(const std::filesystem::path& dir, std::size_t threads, std::size_t maxConnections) {
        std::filesystem::remove_all(dir);
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(toParent[0]);
            close(toChild[1]);
            spdlog::set_level(spdlog::level::warn);
            cloud::ServerOptions o;
            o.dataDir = dir;
            o.durableWrites = false;
            o.accessLog = "off";
            o.threads = threads;
            o.maxConnections = maxConnections;
            o.maxConnectionsPerAddress = maxConnections;
            o.stopGrace = 1s;
            int port = 0;
            {
                cloud::Server server(o);
                try {
                    port = server.start();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "the cloud did not start: %s\n", e.what());
                }
                if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
                char c;
                while (port != 0 && read(toChild[0], &c, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        control_ = toChild[1];
        if (read(toParent[0], &port_, sizeof port_) != sizeof port_ || port_ == 0)
            throw std::runtime_error("the cloud did not start");
        close(toParent[0]);
    }
    ~Cloud() {
        close(control_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    int port() const { return port_; }
    long rssBytes() const {  // resident memory of the cloud's process
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
        return 0;
    }

private:
    pid_t pid_ = -1;
    int control_ = -1;
    int port_ = 0;
};

// A stream's connection from one of the loopback source addresses, its request sent.
int openStream(int port, int measurement, int index, const std::string& path) {
    constexpr int kPerAddress = 20000;  // well inside one address's ephemeral ports
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Addresses of their own for each run and each measurement (127.N.M.x, N from the process id):
    // the ports of earlier connections may still be in TIME_WAIT.
    static const unsigned base = 0x7f000000u | ((10u + static_cast<unsigned>(getpid()) % 240u) << 16);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(base + (static_cast<unsigned>(measurement) << 8) + 2u + static_cast<unsigned>(index / kPerAddress));
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
        throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        throw std::runtime_error("send failed");
    return fd;
}

// Reads many streams at once. Each event's data is {"path":...,"data":N}: with a number N (a
// write's id), the time it came is kept; the first events are counted apart.
class Readers {
public:
    struct Seen {
        std::int64_t id;
        Clock::time_point at;
    };

    explicit Readers(int threads) {
        for (int i = 0; i < threads; ++i) loops_.push_back(std::make_unique<Loop>());
        for (auto& l : loops_) {
            l->epoll = epoll_create1(0);
            l->thread = std::thread([this, loop = l.get()] { run(*loop); });
        }
    }
    ~Readers() {
        stop_ = true;
        for (auto& l : loops_) {
            l->thread.join();
            close(l->epoll);
            for (auto& [fd, c] : l->conns) close(fd);
        }
    }
    void add(int fd) {
        Loop& l = *loops_[next_++ % loops_.size()];
        {
            std::lock_guard lock(l.mutex);
            l.conns[fd];
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(l.epoll, EPOLL_CTL_ADD, fd, &e);
    }
    std::size_t firsts() const { return firsts_; }
    std::size_t closed() const { return closed_; }
    std::size_t events() const { return events_; }
    void recording(bool on) { recording_ = on; }
    std::vector<Seen> seen() {  // once nothing more comes
        std::vector<Seen> all;
        for (auto& l : loops_) {
            std::lock_guard lock(l->mutex);
            all.insert(all.end(), l->seen.begin(), l->seen.end());
        }
        return all;
    }

private:
    struct Conn {
        std::string buffer;
        bool started = false;
    };
    struct Loop {
        int epoll = -1;
        std::thread thread;
        std::mutex mutex;  // conns while adding, seen
        std::unordered_map<int, Conn> conns;
        std::vector<Seen> seen;
    };

    void run(Loop& l) {
        std::vector<epoll_event> ready(256);
        std::vector<char> chunk(1 << 16);
        while (!stop_) {
            int n = epoll_wait(l.epoll, ready.data(), static_cast<int>(ready.size()), 50);
            const auto now = Clock::now();
            for (int i = 0; i < n; ++i) {
                const int fd = ready[static_cast<std::size_t>(i)].data.fd;
                ssize_t got = recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                std::lock_guard lock(l.mutex);
                Conn& c = l.conns[fd];
                if (got <= 0) {
                    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                        epoll_ctl(l.epoll, EPOLL_CTL_DEL, fd, nullptr);
                        ++closed_;
                    }
                    continue;
                }
                c.buffer.append(chunk.data(), static_cast<std::size_t>(got));
                parse(l, c, now);
            }
        }
    }

    void parse(Loop& l, Conn& c, Clock::time_point now) {
        std::size_t from = 0;
        for (;;) {
            std::size_t at = c.buffer.find("data: {", from);
            if (at == std::string::npos) break;
            std::size_t end = c.buffer.find('\n', at);
            if (end == std::string::npos) break;
            from = end;
            if (!c.started) {
                c.started = true;
                ++firsts_;
                continue;
            }
            ++events_;
            std::size_t data = c.buffer.rfind("\"data\":", end);
            if (data == std::string::npos || data < at + 6) continue;
            char* stop = nullptr;
            const char* text = c.buffer.c_str() + data + 7;
            long long id = std::strtoll(text, &stop, 10);
            if (stop != text && recording_) l.seen.push_back({id, now});
        }
        c.buffer.erase(0, from);
    }

    std::vector<std::unique_ptr<Loop>> loops_;
    std::size_t next_ = 0;
    std::atomic<bool> stop_{false}, recording_{false};
    std::atomic<std::size_t> firsts_{0}, closed_{0}, events_{0};
};

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Raises the open-file limit towards wanted (the hard limit too, where this process may); the limit
// it has then.
rlim_t raiseFileLimit(rlim_t wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    rlimit raised{std::max(limit.rlim_cur, wanted), std::max(limit.rlim_max, wanted)};
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised = {limit.rlim_max, limit.rlim_max};
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("open files allowed: %llu (wanted %llu)\n", static_cast<unsigned long long>(limit.rlim_cur),
                static_cast<unsigned long long>(wanted));
    return limit.rlim_cur;
}

void idle(const std::filesystem::path& dir, int count, std::size_t threads, int readerThreads) {
    Cloud cloud(dir, threads, static_cast<std::size_t>(count) + 100);
    std::printf("idle streams: %d\n", count);
    Readers readers(readerThreads);
    // One stream first, so the memory counted is that of the streams and not of the first one's
    // threads, pools and caches.
    httplib::Client http("127.0.0.1", cloud.port());
    http.Put("/idle/warm.json", "1", "application/json");
    readers.add(openStream(cloud.port(), 1, 0, "/idle/warm.json"));
    waitFor([&] { return readers.firsts() == 1; }, 10s);
    const long before = cloud.rssBytes();
    const auto start = Clock::now();
    int opened = 0;
    try {
        for (; opened < count; ++opened) {
            readers.add(openStream(cloud.port(), 1, opened + 1, "/idle/s" + std::to_string(opened) + ".json"));
            // Not too many requests ahead of their answers: the listen backlog is finite.
            if (opened % 1000 == 999)
                waitFor([&] { return readers.firsts() + readers.closed() + 2000 > static_cast<std::size_t>(opened); }, 30s);
        }
    } catch (const std::exception& e) {
        std::printf("  stopped opening after %d streams: %s\n", opened, e.what());
    }
    waitFor([&] { return readers.firsts() + readers.closed() >= static_cast<std::size_t>(opened) + 1; }, 60s);
    const std::size_t held = readers.firsts() - 1;
    const long after = cloud.rssBytes();
    std::printf("  opened in %.1f s; streams that had their first event: %zu, closed by the cloud: %zu\n",
                secondsSince(start), held, readers.closed());
    const double perStream = held ? static_cast<double>(after - before) / static_cast<double>(held) : 0;
    std::printf("  cloud memory: %.1f MB before, %.1f MB after: %.0f bytes a stream (goal <= 4096: %s)\n",
                before / 1e6, after / 1e6, perStream, perStream <= 4096 && held ? "met" : "not met");
    std::printf("  streams held: %zu (goal 200000: %s)\n", held, held >= 200000 ? "met" : "not met");
    readers.recording(true);
    auto put = http.Put("/idle/s0.json", "42", "application/json");
    const bool told = put && put->status == 200 && waitFor([&] { return readers.events() >= 1; }, 10s);
    std::printf("  a write to one of them reaches it: %s\n\n", told ? "yes" : "no");
}

// Writes from `writers` clients: paced to `rate` a second in all (0: as fast as they go) for
// `seconds`; one in 100 to /hot, the others to /d/<k>. Each body is the write's id; the time of each
// answer is kept by id.
struct Writes {
    std::int64_t count = 0;
    double seconds = 0;
    std::vector<Clock::time_point> answered;  // by id
    std::vector<double> latency;               // ms from sending each to its answer, sorted
    std::int64_t hot = 0;                      // of them to /hot
    std::int64_t failed = 0;
};

Writes write(int port, int writers, double rate, double seconds, int distinct) {
    Writes w;
    const std::int64_t most = rate > 0 ? static_cast<std::int64_t>(rate * seconds) : static_cast<std::int64_t>(seconds * 200000);
    w.answered.resize(static_cast<std::size_t>(most));
    w.latency.resize(static_cast<std::size_t>(most));
    std::atomic<std::int64_t> next{0}, failed{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            for (;;) {
                const std::int64_t id = next++;
                if (id >= most) break;
                if (rate > 0) {
                    auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(id / rate));
                    std::this_thread::sleep_until(due);
                } else if (Clock::now() >= end) {
                    break;
                }
                const std::string path = id % 100 == 0 ? "/hot.json" : "/d/" + std::to_string(id % distinct) + ".json";
                const auto sent = Clock::now();
                auto r = http.Put(path, std::to_string(id), "application/json");
                w.answered[static_cast<std::size_t>(id)] = Clock::now();
                w.latency[static_cast<std::size_t>(id)] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                if (!r || r->status != 200) ++failed;
            }
        });
    for (auto& t : threads) t.join();
    w.seconds = secondsSince(start);
    w.count = std::min(next.load(), most);
    w.answered.resize(static_cast<std::size_t>(w.count));
    w.latency.resize(static_cast<std::size_t>(w.count));
    std::sort(w.latency.begin(), w.latency.end());
    w.hot = (w.count + 99) / 100;
    w.failed = failed;
    return w;
}

double p99(const std::vector<double>& sorted) {
    return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
}

void fanout(const std::filesystem::path& dir, double rate, double seconds, int writers, std::size_t threads,
            int readerThreads) {
    constexpr int kDistinct = 10000, kHot = 1000;
    std::printf("fan-out: %d streams on distinct paths, %d on one hot path\n", kDistinct, kHot);
    double without = 0, pacedWithout = 0, latencyWithout = 0;
    {
        Cloud cloud(dir / "none", threads, 20000);
        write(cloud.port(), writers, 0, 1, kDistinct);  // warm-up
        Writes paced = write(cloud.port(), writers * 4, rate, seconds, kDistinct);
        pacedWithout = paced.count / paced.seconds;
        latencyWithout = p99(paced.latency);
        std::printf("  no stream open: writes paced at %.0f a second: %.0f a second done, p99 answer %.2f ms\n", rate,
                    pacedWithout, latencyWithout);
        Writes w = write(cloud.port(), writers, 0, seconds, kDistinct);
        without = w.count / w.seconds;
        std::printf("  no stream open: writes as fast as %d clients go: %.0f a second (%lld failed)\n", writers,
                    without, static_cast<long long>(w.failed));
    }
    Cloud cloud(dir / "streams", threads, 20000);
    Readers readers(readerThreads);
    for (int i = 0; i < kDistinct + kHot; ++i)
        readers.add(openStream(cloud.port(), 2, i, i < kDistinct ? "/d/" + std::to_string(i) + ".json" : "/hot.json"));
    if (!waitFor([&] { return readers.firsts() == kDistinct + kHot; }, 60s)) {
        std::printf("  only %zu streams opened\n", readers.firsts());
        return;
    }
    write(cloud.port(), writers, 0, 1, kDistinct);  // warm-up, its events read and not kept
    waitFor([&, last = std::size_t(0)]() mutable {
        std::this_thread::sleep_for(200ms);
        return std::exchange(last, readers.events()) == readers.events();
    }, 30s);

    readers.recording(true);
    const std::size_t eventsBefore = readers.events();
    Writes w = write(cloud.port(), writers * 4, rate, seconds, kDistinct);  // enough to keep the pace
    const std::int64_t expected = (w.count - w.hot) + w.hot * kHot;
    waitFor([&] { return readers.events() - eventsBefore >= static_cast<std::size_t>(expected); }, 30s);
    readers.recording(false);
    std::vector<Readers::Seen> seen = readers.seen();
    Clock::time_point last = w.answered.empty() ? Clock::now() : w.answered.front();
    std::vector<double> delays;
    delays.reserve(seen.size());
    for (const auto& s : seen) {
        if (s.id < 0 || s.id >= w.count) continue;
        last = std::max(last, s.at);
        delays.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(s.at - w.answered[static_cast<std::size_t>(s.id)]).count()));
    }
    std::sort(delays.begin(), delays.end());
    auto pct = [&](double p) { return delays.empty() ? 0 : delays[static_cast<std::size_t>(p * (delays.size() - 1))]; };
    const double span = std::chrono::duration<double>(last - w.answered.front()).count();
    const double perSecond = span > 0 ? delays.size() / span : 0;
    const double pacedWith = w.count / w.seconds;
    std::printf("  streams open: %lld writes paced at %.0f a second: %.0f a second done (%lld failed), p99 answer %.2f ms\n",
                static_cast<long long>(w.count), rate, pacedWith, static_cast<long long>(w.failed), p99(w.latency));
    std::printf("  writes a second at this load with the streams / without: %.2f (goal >= 0.9: %s)\n",
                pacedWithout > 0 ? pacedWith / pacedWithout : 0, pacedWithout > 0 && pacedWith / pacedWithout >= 0.9 ? "met" : "not met");
    std::printf("  events: %zu of %lld expected (%s), %.0f delivered a second (goal >= 100000: %s)\n", delays.size(),
                static_cast<long long>(expected), static_cast<std::int64_t>(delays.size()) == expected ? "none lost" : "NOT ALL",
                perSecond, perSecond >= 100000 ? "met" : "not met");
    std::printf("  delay from a write's answer to its event at each stream: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                "(p99 goal < 50: %s)\n",
                pct(0.5), pct(0.99), delays.empty() ? 0 : delays.back(), pct(0.99) < 50 ? "met" : "not met");

    Writes fast = write(cloud.port(), writers, 0, seconds, kDistinct);
    const double with = fast.count / fast.seconds;
    std::printf("  streams open: writes as fast as %d clients go: %.0f a second (%lld failed), each telling the streams\n",
                writers, with, static_cast<long long>(fast.failed));
    std::printf("  as fast as they go, with the streams / without: %.2f (the events made grow with the writes)\n\n",
                without > 0 ? with / without : 0);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"event streams of wijk-cloud at scale"};
    std::string only = "idle,fanout";
    int idleCount = 20000, writers = 16, readerThreads = 4;
    double rate = 10000, seconds = 5;
    std::size_t threads = 0;
    app.add_option("--only", only, "measurements to run, of idle,fanout");
    app.add_option("--idle", idleCount, "idle streams to hold");
    app.add_option("--rate", rate, "writes a second in the paced fan-out");
    app.add_option("--seconds", seconds, "length of each write run");
    app.add_option("--writers", writers, "writing clients");
    app.add_option("--readers", readerThreads, "threads reading the streams");
    app.add_option("--cloud-threads", threads, "the cloud's serving threads (0: one per core)");
    CLI11_PARSE(app, argc, argv);
    signal(SIGPIPE, SIG_IGN);
    // The cloud and this driver each hold one end of every stream.
    const rlim_t files = raiseFileLimit(static_cast<rlim_t>(std::max(idleCount, 11000)) + 1000);
    if (static_cast<rlim_t>(idleCount) + 500 > files) {
        idleCount = static_cast<int>(files) - 500;
        std::printf("idle streams capped at %d by the open-file limit (raising it needs the right to)\n", idleCount);
    }
    const auto dir = std::filesystem::temp_directory_path() / ("bench-streams-" + std::to_string(getpid()));
    std::printf("%u cores, shared by the cloud and this driver\n\n", std::thread::hardware_concurrency());
    if (only.find("idle") != std::string::npos) idle(dir / "idle", idleCount, threads, readerThreads);
    if (only.find("fanout") != std::string::npos) fanout(dir, rate, seconds, writers, threads, readerThreads);
    std::filesystem::remove_all(dir);
    return 0;
}

// Load driver for wijk-cloud: starts the real wijk-cloud (access log off) and, as a yardstick, nginx
// serving a static file of the same size as the small value; drives both over keep-alive loopback
// connections from this process (one cpp-httplib client per thread) and prints, with the goals:
//   get    small GET against nginx, for each client count of --clients
//   put    durable PUT (the default: group commit, log fsynced before the answer) against a second
//          server with --sync normal, per count,
//          and the server CPU of a PUT against the same rows written straight into SQLite; the
//          fsync latency of this disk and the bound it sets on durable / normal
//   rules  signed PUTs with the shipped security rules against none
//   tree   PUT and GET of objects with 1k, 10k, 100k children, and 1M written by PATCHes of 100k:
//          time per child
//   random small GET of random keys among 200k (the answer cache misses) against nginx serving the
//          same bytes as 200k files, per count of --clients
//   query  at 10k, 100k and 1M children: "$key" and an indexed child, limit 10 and limit 1000 (the
//          cost per answer row), and shallow=true against the full read
//   large  1-byte PUT latency beside repeated PUTs of a 100k-child object
//   memory server memory after 64 PUTs of a 4.5 MB object to one path, from 16 clients
//   stall  1-byte PUT latency beside a 10 MB value and a 20k-key object
//   readers  --readers clients reading a streamed answer (20k children) slowly: the server's open
//          files and memory meanwhile and once they have gone, and a 1-byte PUT's time meanwhile
//   idle   server memory with --idle idle keep-alive connections
//   wal    the write-ahead log's size during --wal-seconds of steady PUTs on 16 keys
//   streams  PUT rate with --streams event streams open beside the written paths, and with 100
//          streams of the written paths' parent (each write an event to each), every event read
//
//   bench_cloud_load [--cloud-exe PATH] [--nginx PATH] [--clients 16,64,256] [--seconds 3]
//                    [--max-requests 500000] [--nginx-workers auto] [--cloud-threads 0] [--idle 10000] [--wal-seconds 10]
//                    [--rules FILE] [--streams 1000] [--readers 500]
//                    [--only get,put,rules,tree,stall,idle,wal,streams,random,query,large,memory,readers]

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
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
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// It holds three leaves, positionX, positionZ and characterSet, and rawTransactionCpuUs inserts
// the same three names and values. Keep the two in step, or the server CPU of a PUT is divided by
// the cost of different rows.
const std::string kSmallValue = R"({"positionX":1.25,"positionZ":3.5,"characterSet":1})";

// A child process; killed (TERM, then KILL after a bounded wait) when it goes out of scope.
class Child {
public:
    // env: NAME=VALUE settings for the program alone (an allocator to preload, say).
    Child(const std::vector<std::string>& args, int stdoutFd, const std::string& stderrFile,
          const std::vector<std::string>& env = {}) {
        // From here two processes run the same code: the parent leaves with the pid, and the child
        // goes through the block below and never returns from the constructor, since it ends in
        // execv or _exit.
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // putenv keeps the pointer it is given, not a copy. The strings of env live in the
            // child's own copy of the memory and stay in place until execv has built the new
            // environment from them.
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            // A negative stdoutFd leaves the program writing to the driver's own standard output,
            // as nginx is started. A pipe's write end here lets startCloud read what the program
            // prints.
            if (stdoutFd >= 0) dup2(stdoutFd, 1);
            int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
            // execv wants an array of writable pointers ending in a null pointer. The pointers
            // refer into args, which does not change before the call.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // execv does no search of PATH, so args[0] has to be a path to the program. It returns
            // only when the start failed.
            execv(argv[0], argv.data());
            // _exit skips the exit handlers and stdio buffers copied from the driver, which would
            // otherwise run or print twice. The parent sees a failed start indirectly: the child's
            // end of the pipe closes, readLine gets no byte and throws.
            _exit(127);
        }
    }
    ~Child() {
        kill(pid_, SIGTERM);
        // The program has ten seconds after SIGTERM to end by itself. The loop polls with WNOHANG,
        // which returns 0 while the child still runs and its pid once it has ended, so a normal
        // end is also reaped here and leaves no zombie.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // SIGKILL cannot be refused, so this wait may block: it just collects the process
                // that was killed.
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Each object stands for one process. A copy would signal and wait for the same pid twice, so
    // Cloud and Nginx hold a Child through a unique_ptr and can be moved.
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
        // The wait is cut into slices of 100 ms so that the deadline is checked even when the
        // program prints nothing.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        // One byte is read at a time, so nothing after the newline is taken from the pipe. End of
        // file, which comes when the program has exited, leaves the loop early and ends in the
        // exception below with the text read so far.
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("no line from the program within the time limit (got \"" + line + "\")");
}

// Binding to port 0 makes the kernel pick an unused port, and getsockname tells which. The socket
// is closed before the number is returned, so that nginx can bind it; wijk-cloud needs no such
// step, as it is started with port 0 and prints its own.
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
        // A new client is made for each attempt, so a connection refused while the server is still
        // starting leaves no state behind. Anything but status 200 counts as not ready, so the
        // path asked for must exist on the server.
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(1);
        if (auto r = c.Get(path); r && r->status == 200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("nothing answered on port " + std::to_string(port));
}

// A new anonymous player on the cloud at port: user id and ID token.
std::pair<std::string, std::string> signUp(int port) {
    // The account belongs to the server on this port. The token goes into the auth parameter of
    // later requests, and the user id is the first part of the path they write to, so both must be
    // used against the same server.
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post("/v1/accounts:signUp?key=bench", "{}", "application/json");
    if (!r || r->status != 200) throw std::runtime_error("sign-up failed");
    auto body = nlohmann::json::parse(r->body);
    return {body["localId"], body["idToken"]};
}

// The outcome of one drive call. drive fills in all but serverCpuUs, which the caller works out
// from the server's CPU time before and after; where it stays 0, print leaves that column out.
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
    // The second field of the stat line is the program's name in parentheses, which may itself
    // hold spaces and parentheses. Searching for the last one and skipping it with the space after
    // it makes the next word field 3 whatever the name is.
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double user = 0, system = 0;
    // Fields 14 and 15 are the user and system time in clock ticks, so the count starts at 3 to
    // match the numbering of proc. With 100 ticks a second, 250 user and 50 system ticks give 3
    // seconds.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) user = std::stod(f);
        if (i == 15) system = std::stod(f);
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of a process and of its child processes (nginx's workers under its master).
double treeCpuSeconds(pid_t pid) {
    // One level of children is added, read from the list of the process's main thread. That suits
    // nginx run in the foreground, where the master started by Child is the parent of the workers
    // that do the serving.
    double total = cpuSeconds(pid);
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) total += cpuSeconds(child);
    return total;
}

double threadCpuSeconds() {
    // The clock of the calling thread alone, so CPU used by other threads of the driver does not
    // enter. The work to be measured must therefore run on the thread that calls this, as the
    // SQLite transactions do.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The yardstick of a PUT's server CPU: the same rows written by one thread straight into SQLite, one
// transaction each, in a table of the store's layout with the store's journal settings (WAL,
// synchronous=NORMAL): remove the old subtree and the ancestors' leaves, insert the new leaves,
// commit. Returns the CPU time (user and system) of one such transaction, microseconds.
double rawTransactionCpuUs(const fs::path& file, int transactions) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    // Used for the setup statements, where a failure has to stop the measurement with SQLite's own
    // message.
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(db));
    };
    exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
         "CREATE TABLE nodes (k BLOB NOT NULL UNIQUE, v TEXT NOT NULL);");
    // The order is fixed by the indexes used below: 0 begins, 1 deletes a key range, 2 deletes one
    // key, 3 inserts a leaf, 4 commits. Adding a statement means changing the size of st and the
    // loop bound as well.
    const char* sql[] = {"BEGIN IMMEDIATE", "DELETE FROM nodes WHERE k >= ?1 AND k < ?2",
                         "DELETE FROM nodes WHERE k = ?1", "INSERT INTO nodes (k, v) VALUES (?1, ?2)", "COMMIT"};
    sqlite3_stmt* st[5] = {};
    for (int i = 0; i < 5; ++i)
        if (sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(db));
    // A statement must be reset after it has been stepped before it can be bound and run again.
    // Preparing the five once and reusing them keeps the cost of parsing SQL out of the figure.
    auto run = [](sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    };
    auto blob = [](sqlite3_stmt* s, int i, const std::string& b) {
        sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    };
    // Keys are path segments, each preceded by a byte 1. That byte sorts below any printable
    // character, so a node's descendants lie directly after the node itself in key order.
    const std::string sep(1, '\x01');
    // The ancestors of the written nodes, from the root down to /bench/put. The last one is also
    // the prefix of the keys, which matches the paths the put measurement writes to.
    const std::vector<std::string> above{"", sep + "bench", sep + "bench" + sep + "put"};
    const std::pair<const char*, const char*> leaves[] = {
        {"positionX", "1.25"}, {"positionZ", "3.5"}, {"characterSet", "1"}};
    double start = 0;
    // The first 200 rounds have negative numbers and run before the clock is read at 0, so the
    // division by transactions covers exactly the timed ones.
    for (int i = -200; i < transactions; ++i) {  // the first 200 fill the caches
        if (i == 0) start = threadCpuSeconds();
        // The mask keeps the rounds on 16 keys, t0 to t15, and works for the negative rounds too:
        // -200 & 15 is 8. After the first 16 rounds each transaction therefore replaces an
        // existing subtree instead of adding a new one.
        const std::string key = above.back() + sep + "t" + std::to_string(i & 15);
        run(st[0]);
        blob(st[1], 1, key);
        // The range from key up to key plus byte 2 takes the node and all below it, whose keys go
        // on with byte 1. A sibling that merely starts alike stays out: t10 goes on with the
        // character 0, which sorts after byte 2, so it is not removed with t1.
        blob(st[1], 2, key + '\x02');
        run(st[1]);
        for (const std::string& a : above) {
            blob(st[2], 1, a);
            run(st[2]);
        }
        // The subtree was removed first because k is unique: inserting positionX over an existing
        // row would be refused.
        for (const auto& [name, value] : leaves) {
            blob(st[3], 1, key + sep + name);
            sqlite3_bind_text(st[3], 2, value, -1, SQLITE_TRANSIENT);
            run(st[3]);
        }
        run(st[4]);
    }
    double us = (threadCpuSeconds() - start) * 1e6 / transactions;
    for (sqlite3_stmt* s : st) sqlite3_finalize(s);
    sqlite3_close(db);
    return us;
}

// What one durable commit waits for on this disk: the median time of fdatasync after a 4 KB write (a
// log frame), microseconds, for a file that grows with each write and for one overwritten in place
// (as the store's write-ahead log is once it has started over).
struct SyncLatency {
    // The median wait when each write lengthens the file, so that the sync must also record the
    // new size.
    double growingUs = 0;
    // The median wait when the blocks exist already. The put measurement uses this one for the
    // bound it prints on the durable rate.
    double inPlaceUs = 0;
};
SyncLatency syncLatency(const fs::path& file, int writes) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    // The size of one frame of SQLite's write-ahead log with 4 KB pages: the page and a frame
    // header of 24 bytes. The writes are therefore not aligned to 4 KB, as in the real log.
    const std::string frame(4096 + 24, 'f');
    // Writes the same sequence of frames in both cases; only the state of the file beforehand
    // differs. It is empty for the growing case and already written to the same length for the
    // other.
    auto medianUs = [&](bool grow) {
        if (!grow) {  // the file already holds every block the writes below go to
            for (int i = 0; i < writes; ++i)
                if (pwrite(fd, frame.data(), frame.size(), static_cast<off_t>(i * frame.size())) < 0)
                    throw std::runtime_error("write failed");
        } else if (ftruncate(fd, 0) != 0) {
            throw std::runtime_error("truncate failed");
        }
        // Flushes what the preparation wrote or truncated, so that the first timed sync does not
        // pay for it.
        fdatasync(fd);
        std::vector<double> us;
        for (int i = 0; i < writes; ++i) {
            if (pwrite(fd, frame.data(), frame.size(), static_cast<off_t>(i * frame.size())) < 0)
                throw std::runtime_error("write failed");
            // The clock starts after pwrite, which normally just copies into the page cache, so
            // the figure is the wait for the disk alone.
            auto start = Clock::now();
            fdatasync(fd);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::sort(us.begin(), us.end());
        // The middle element after sorting: of 1000 times, the one at index 500. There has to be
        // at least one write.
        return us[us.size() / 2];
    };
    SyncLatency s;
    s.growingUs = medianUs(true);
    s.inPlaceUs = medianUs(false);
    ::close(fd);
    fs::remove(file);
    return s;
}

// Runs `threads` clients, each with its own keep-alive connection, for `seconds` (or `maxRequests`
// per thread, whichever comes first). request(client, thread) returns whether the answer was right.
Result drive(int port, int threads, double seconds, std::size_t maxRequests,
             const std::function<bool(httplib::Client&, int)>& request) {
    // The three flags carry the run. Each thread raises ready after its warm-up and spins on go,
    // so all start measuring together when the connections exist, and stop ends the loops after
    // the request each is in.
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // One list per client thread, so recording a time needs no lock. They are merged after the
    // threads have been joined.
    std::vector<std::vector<float>> latencies(threads);
    std::vector<std::size_t> failures(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);  // as libcurl does: no Nagle delay between headers and body
            c.set_read_timeout(10);
            // These answers are neither timed nor counted, failures included, but they do reach
            // the server. The streams measurement relies on the number 200 when it works out how
            // many events must arrive, so change both together.
            for (int i = 0; i < 200; ++i) request(c, t);  // warm-up: connection made, caches filled
            auto& mine = latencies[t];
            // Space is taken before the clock starts, so the list need not move while requests are
            // timed. At the default cap of 500,000 requests this is 2 MB per thread; the upper
            // limit keeps a very high cap from reserving without bound.
            mine.reserve(std::min<std::size_t>(maxRequests, 4'000'000));
            ++ready;
            while (!go) std::this_thread::yield();
            while (!stop && mine.size() < maxRequests) {
                auto start = Clock::now();
                bool ok = request(c, t);
                mine.push_back(std::chrono::duration<float, std::milli>(Clock::now() - start).count());
                // A wrong answer is still timed and counted as a request, so perSecond includes
                // it. The failure count, printed beside the rate, tells whether the rate can be
                // relied on.
                if (!ok) ++failures[t];
            }
        });
    }
    while (ready < threads) std::this_thread::yield();
    // Taken before go is set, so no request can begin before the measured time does.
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
    // Read after the joins, so the requests still under way when stop was set count with the time
    // they took. Dividing by the nominal seconds would overstate the rate when the last answers
    // are slow.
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
        // The index of the 99th percentile, rounded down: for 1000 times it is 0.99 * 999, so 989.
        // nth_element puts the right value at that place without sorting the rest, which is enough
        // for one percentile.
        auto p99 = all.begin() + static_cast<std::ptrdiff_t>(0.99 * static_cast<double>(all.size() - 1));
        std::nth_element(all.begin(), p99, all.end());
        r.p99Ms = *p99;
    }
    return r;
}

// The label is padded to 40 characters so that the columns of related runs line up. The failed
// count is printed with each rate, since wrong answers are part of the request total.
void print(const char* what, const Result& r) {
    std::printf("%-40s %9.0f req/s   p99 %7.3f ms", what, r.perSecond, r.p99Ms);
    if (r.serverCpuUs > 0) std::printf("   server CPU %5.1f us/req", r.serverCpuUs);
    std::printf("   (%zu requests, %zu failed)\n", r.requests, r.failures);
}

// A wijk-cloud of its own on a free port, with its data in dir.
struct Cloud {
    // Owns the server: when the Cloud goes out of scope, Child's destructor ends the process. A
    // measurement that makes its own Cloud thus has it stopped at the end of its block.
    std::unique_ptr<Child> process;
    int port = 0;
};

// Filled by the command line parser and read by startCloud, so it applies to each wijk-cloud
// started here and not to nginx or the driver.
std::vector<std::string> gCloudEnv;  // --cloud-env

// Starts the server on a port of its own choosing and learns the port from the first line it
// prints. That line also serves as the sign that the server is up, so no polling over HTTP is
// needed as for nginx.
Cloud startCloud(const std::string& exe, const fs::path& dir, int threads, const std::vector<std::string>& extra) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    // Every client of the driver comes from one loopback address, most without a token, and the
    // signed ones share one: the bounds on one client are lifted.
    std::vector<std::string> args{exe, "--data", dir.string(), "--port", "0", "--access-log", "off",
                                  "--max-connections-per-address", "100000", "--max-write-per-user", "0",
                                  "--max-writes-in-flight-per-user", "0"};
    // With 0 the option is left out altogether, which leaves the number of threads to the server's
    // default.
    if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
    args.insert(args.end(), extra.begin(), extra.end());
    Cloud c;
    // The error log goes beside the data folder, not into it, under the folder's name with
    // -stderr.log added.
    c.process = std::make_unique<Child>(args, pipeFds[1], dir.string() + "-stderr.log", gCloudEnv);
    // The driver's copy of the write end has to be closed before reading. While it is open the
    // pipe never reports end of file, and a server that died at start would be noticed only after
    // the full 20 seconds.
    close(pipeFds[1]);
    std::string line = readLine(pipeFds[0], std::chrono::seconds(20));
    close(pipeFds[0]);
    // The port is what follows the last colon: a line ending in :41234 gives 41234. stoi throws
    // when no number is there, which ends the run through the handler in main.
    c.port = std::stoi(line.substr(line.rfind(':') + 1));
    return c;
}

// Event streams of one path held open on raw connections, all read by one thread that counts the
// events as they come.
class StreamReaders {
public:
    // Connects and sends the requests one after another on the calling thread, so when the
    // constructor returns all requests are on their way. The answers are left to the reading
    // thread.
    StreamReaders(int port, const std::string& target, int count) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
        for (int i = 0; i < count; ++i) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            // A short send counts as a failure too: a request cut in half would leave a connection
            // that never yields an event.
            if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
                if (s >= 0) close(s);
                throw std::runtime_error("cannot open event stream " + std::to_string(i));
            }
            polls_.push_back({s, POLLIN, 0});
        }
        // tails_ runs parallel to polls_: entry i holds the end of what connection i sent last.
        tails_.resize(polls_.size());
        // Started last, when both vectors have their final size. Nothing but the reading thread
        // touches their contents until it is joined, so they need no lock.
        thread_ = std::thread([this] { run(); });
    }
    // The thread is stopped and joined before the sockets are closed; otherwise it could poll or
    // read descriptors that are gone or already reused. It notices the flag within about 50 ms
    // when nothing arrives.
    ~StreamReaders() {
        stop_ = true;
        thread_.join();
        for (auto& p : polls_) close(p.fd);
    }
    long events() const { return events_; }  // first events and keep-alives included

private:
    void run() {
        std::vector<char> buffer(1 << 16);
        // The leading newline ties the match to the start of a line, so the word event inside a
        // line of data is not counted.
        static const std::string mark = "\nevent: ";
        while (!stop_) {
            // The timeout makes the loop look at stop_ regularly when no stream has anything to
            // send.
            if (poll(polls_.data(), polls_.size(), 50) <= 0) continue;
            for (std::size_t i = 0; i < polls_.size(); ++i) {
                if (!(polls_[i].revents & POLLIN)) continue;
                ssize_t n = recv(polls_[i].fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) continue;
                // Counted across reads: the last bytes of each read are kept for the next.
                std::string text = tails_[i] + std::string(buffer.data(), static_cast<std::size_t>(n));
                for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++events_;
                // The mark has 8 characters and at most 7 are kept. That is enough to complete a
                // mark split between two reads, and too little to hold a whole one, so no event is
                // counted twice.
                tails_[i] = text.substr(text.size() - std::min(text.size(), mark.size() - 1));
            }
        }
    }

    std::vector<pollfd> polls_;
    std::vector<std::string> tails_;
    std::atomic<bool> stop_{false};
    std::atomic<long> events_{0};
    std::thread thread_;
};

// Resident memory of a process in KB: all of it, or (field "RssAnon:") what is not a mapped file.
long residentKb(pid_t pid, const std::string& field = "VmRSS:") {
    // The field name is compared with the start of each line and must include the colon. stol
    // skips the blanks after it and stops before the unit: a line VmRSS: 20480 kB gives 20480. A
    // process that is gone, or a missing field, gives 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}

// Files a process holds open (its descriptors).
long openFiles(pid_t pid) {
    // The calls that report through ec are used so that a process which has ended, or a folder
    // that cannot be read, gives a count instead of an exception.
    std::error_code ec;
    long n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

long fileBytes(const fs::path& p) {
    // A file that does not exist counts as 0 bytes, which the wal measurement needs when it
    // samples the log before the server has created it.
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<long>(n);
}

// Children p<from>..p<from + children - 1>, each a ranking entry (with rankKey when asked).
std::string objectOf(std::size_t children, std::size_t from = 0, bool rankKey = false) {
    // Called with (2, 5) it gives children p5 and p6. The from argument lets a large list be
    // written in several PATCHes whose keys do not overlap. Counts of hats repeat after 1000
    // children, so a larger list has ties.
    std::string s = "{";
    for (std::size_t i = from; i < from + children; ++i) {
        s += (i > from ? ",\"p" : "\"p") + std::to_string(i) + R"(":{"userName":"u)" + std::to_string(i) +
             R"(","numberOfHats":)" + std::to_string(i % 1000);
        // More hats give a smaller number, so ascending order of the key is a ranking from the
        // top. The number has 11 digits for 0 to 999 hats, which makes text order equal to numeric
        // order; the child's name after the colon makes the key unique. Child p1005 has 5 hats and
        // gets 19999999995:p1005.
        if (rankKey) s += R"(,"rankKey":")" + std::to_string(20000000000 - i % 1000) + ":p" + std::to_string(i) + "\"";
        s += "}";
    }
    return s + "}";
}

// Turns a goal's outcome into the printed word. A missed goal changes nothing else: the exit
// status depends on failed requests and exceptions.
const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

// Each measurement is a block of its own that runs when its name is in --only, in the order
// written here. They share the first cloud, the temporary folder and the failure count, so some
// blocks see the data earlier ones left on that cloud.
int main(int argc, char** argv) {
    // The default is the program one folder above the driver's own: started as /build/bench/driver
    // it looks for /build/wijk-cloud.
    std::string cloudExe = (fs::absolute(argv[0]).parent_path().parent_path() / "wijk-cloud").string();
    std::string nginxExe = "/usr/sbin/nginx";
    std::string nginxWorkers = "auto";
    int cloudThreads = 0;
    std::vector<int> clients{16, 64, 256};
    double seconds = 3;
    std::size_t maxRequests = 500'000;
    int idle = 10000;
    double walSeconds = 10;
    std::string only = "get,put,rules,tree,stall,idle,wal,streams,random,query,large,memory,readers";
    int streams = 1000;
    int readers = 500;
    // The macro has to expand to a string literal, as it is joined with the file name at compile
    // time.
    std::string rulesFile = WIJK_DATA_DIR "/rules.json";
    CLI::App app{"wijk-cloud load driver"};
    app.add_option("--cloud-exe", cloudExe, "the wijk-cloud program")->capture_default_str();
    app.add_option("--nginx", nginxExe, "the nginx program")->capture_default_str();
    app.add_option("--nginx-workers", nginxWorkers, "nginx worker_processes")->capture_default_str();
    app.add_option("--cloud-threads", cloudThreads, "wijk-cloud --threads (0: its default)")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    // One option takes the whole list, split at commas. The rules measurement uses the first entry
    // alone, so the order given matters there.
    app.add_option("--clients", clients,
                   "client counts for the GET comparison, one keep-alive connection each")
        ->delimiter(',')
        ->check(CLI::Range(1, 512));
    app.add_option("--seconds", seconds, "length of each measurement")
        ->check(CLI::Range(0.1, 600.0))
        ->capture_default_str();
    app.add_option("--max-requests", maxRequests, "cap of requests per thread and measurement")
        ->capture_default_str();
    app.add_option("--idle", idle, "idle connections for the memory measurement")->capture_default_str();
    app.add_option("--wal-seconds", walSeconds, "length of the steady PUT load for the log size")
        ->capture_default_str();
    app.add_option("--streams", streams, "event streams open beside the writes in the streams measurement")
        ->capture_default_str();
    app.add_option("--readers", readers, "slow readers of a large answer in the readers measurement")
        ->check(CLI::Range(1, 20000))
        ->capture_default_str();
    app.add_option("--only", only,
                   "measurements to run, of get,put,rules,tree,stall,idle,wal,streams,random,query,large,memory,"
                   "readers")
        ->capture_default_str();
    app.add_option("--rules", rulesFile, "security rules of the rules measurement")->capture_default_str();
    app.add_option("--cloud-env", gCloudEnv,
                   "NAME=VALUE in wijk-cloud's environment alone (LD_PRELOAD=..., MALLOC_ARENA_MAX=2)");
    // Returns from main for a bad option or a request for help, before any folder or server has
    // been made.
    CLI11_PARSE(app, argc, argv);

    // A server that closes a connection while the driver writes to it must show up as a failed
    // request, not end the driver by a signal.
    signal(SIGPIPE, SIG_IGN);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit on open files is raised to the hard one because the idle and readers
    // measurements hold thousands of sockets. Limits pass through fork and execv, so this must
    // come before the servers are started for them to have it too.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::string tmpl = (fs::temp_directory_path() / "wijk-cloud-load-XXXXXX").string();
    // mkdtemp replaces the six X in place with the name it found, so it needs the string's own
    // buffer, and tmpl is the real folder only after this call.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path dir = tmpl;
    // nginx workers may run as another user: they need to read the static file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // A plain search in the text of --only. It works because no measurement's name is part of
    // another's; a new name must keep to that, or choosing one would also run the other.
    auto wanted = [&](const char* m) { return only.find(m) != std::string::npos; };
    // The total over all measurements. Anything above 0 makes the exit status 1 and keeps the
    // folder with the logs.
    std::size_t failures = 0;
    // The servers are objects inside this block, so they are ended when it is left, by an
    // exception as well as normally, and before the handler or the clean-up below it runs.
    try {
        // The cloud shared by most measurements, with the durable default settings. The wal
        // measurement looks for its log under this folder name.
        Cloud cloud = startCloud(cloudExe, dir / "cloud", cloudThreads, {});
        const int cloudPort = cloud.port;
        // Wraps a drive against a wijk-cloud: it divides the growth of the server's CPU time
        // during the run by the requests counted, and adds the failures to the total. The pid must
        // be that of the server the run talks to.
        auto onCloud = [&](pid_t pid, const std::function<Result()>& run) {
            double before = cpuSeconds(pid);
            Result r = run();
            if (r.requests > 0)
                r.serverCpuUs = (cpuSeconds(pid) - before) * 1e6 / static_cast<double>(r.requests);
            failures += r.failures;
            return r;
        };

        httplib::Client setup("127.0.0.1", cloudPort);
        // Two minutes, because this client also writes and reads the trees of up to a million
        // children.
        setup.set_read_timeout(120);
        setup.set_write_timeout(120);
        auto put = setup.Put("/bench/small.json", kSmallValue, "application/json");
        auto got = setup.Get("/bench/small.json");
        if (!put || put->status != 200 || !got || got->status != 200)
            throw std::runtime_error("wijk-cloud did not take the small value");
        // The server's own answer, not kSmallValue, is what later GETs are compared with and what
        // nginx's files contain, so both servers send the same body even if the cloud writes the
        // JSON differently.
        const std::string smallAnswer = got->body;
        std::printf("wijk-cloud load, keep-alive loopback, %.1f s per measurement, small value %zu bytes\n",
                    seconds, smallAnswer.size());
        std::printf("%u cores, shared by the servers and this driver's client threads; wijk-cloud threads: %s\n\n",
                    std::thread::hardware_concurrency(),
                    cloudThreads > 0 ? std::to_string(cloudThreads).c_str()
                                     : "its default (one per core, as nginx's worker_processes auto)");

        // nginx with its own prefix, config, pid and logs in the temporary folder, serving dir/www.
        struct Nginx {
            // Ends nginx when the object goes away. Its pid is that of the master, from which
            // treeCpuSeconds finds the workers.
            std::unique_ptr<Child> process;
            int port = 0;
            pid_t pid() const { return process->pid(); }
        };
        // The caller must have written www/small.json already: the function returns only when that
        // file is served and throws after 20 seconds otherwise.
        auto startNginx = [&] {
            fs::create_directories(dir / "nginx-tmp");
            int nginxPort = freePort();
            {
                // The inner block closes the file, and so writes it out, before nginx is started
                // and reads it.
                std::ofstream conf(dir / "nginx.conf");
                // daemon off keeps the master in the foreground as the process Child forked. If it
                // detached, the pid would be that of a process already gone, and neither the CPU
                // figure nor the clean-up would reach nginx.
                conf << "worker_processes " << nginxWorkers << ";\n"
                     << "daemon off;\n"
                     << "pid " << (dir / "nginx.pid").string() << ";\n"
                     << "error_log " << (dir / "nginx-error.log").string() << ";\n"
                     << "events { worker_connections 4096; }\n"
                     << "http {\n"
                     << "  access_log off;\n"
                     << "  default_type application/json;\n"
                     << "  keepalive_requests 10000000;\n"
                     << "  keepalive_timeout 60s;\n";
                // nginx creates these folders at start, by default in places that may need more
                // rights than the driver has, so each is moved into the temporary folder.
                for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
                    conf << "  " << t << "_temp_path " << (dir / "nginx-tmp" / t).string() << ";\n";
                conf << "  server {\n"
                     << "    listen 127.0.0.1:" << nginxPort << ";\n"
                     << "    root " << (dir / "www").string() << ";\n"
                     << "  }\n"
                     << "}\n";
            }
            Nginx n;
            n.process = std::make_unique<Child>(
                std::vector<std::string>{nginxExe, "-p", dir.string() + "/", "-e", (dir / "nginx-error.log").string(),
                                         "-c", (dir / "nginx.conf").string()},
                -1, (dir / "nginx-stderr.log").string());
            n.port = nginxPort;
            waitForHttp(nginxPort, "/small.json", std::chrono::seconds(20));
            return n;
        };

        if (wanted("get")) {
            fs::create_directories(dir / "www");
            std::ofstream(dir / "www" / "small.json") << smallAnswer;
            Nginx nginx = startNginx();
            const int nginxPort = nginx.port;
            std::printf("small GET against nginx serving the same bytes (nginx workers: %s)\n",
                        nginxWorkers.c_str());
            for (int n : clients) {
                // Read for the master and its workers, as the serving is done in the workers. The
                // value is taken before each client count, so each line shows the cost of its own
                // run.
                double nginxBefore = treeCpuSeconds(nginx.pid());
                Result ng = drive(nginxPort, n, seconds, maxRequests, [&](httplib::Client& c, int) {
                    auto r = c.Get("/small.json");
                    // For nginx the length is compared; the cloud's answer below is compared byte
                    // for byte.
                    return r && r->status == 200 && r->body.size() == smallAnswer.size();
                });
                if (ng.requests > 0)
                    ng.serverCpuUs =
                        (treeCpuSeconds(nginx.pid()) - nginxBefore) * 1e6 / static_cast<double>(ng.requests);
                failures += ng.failures;
                Result cg = onCloud(cloud.process->pid(), [&] {
                    return drive(cloudPort, n, seconds, maxRequests, [&](httplib::Client& c, int) {
                        auto r = c.Get("/bench/small.json");
                        return r && r->status == 200 && r->body == smallAnswer;
                    });
                });
                std::string what = std::to_string(n) + " clients";
                print(("  nginx, " + what).c_str(), ng);
                print(("  wijk-cloud, " + what).c_str(), cg);
                // A run in which nginx answered nothing gives 0, which shows as a missed goal
                // instead of a division by zero.
                double ratio = ng.perSecond > 0 ? cg.perSecond / ng.perSecond : 0;
                std::printf("  GET / nginx with %d clients: %.2f   (goal >= 1.0: %s)\n", n, ratio,
                            verdict(ratio >= 1.0));
            }
            std::printf("\n");
        }

        if (wanted("put")) {
            // Runs beside the shared cloud, with its own data. The two are driven one after the
            // other, so they do not compete for the disk during a run.
            Cloud fast = startCloud(cloudExe, dir / "cloud-normal", cloudThreads, {"--sync", "normal"});
            // Each client writes a key of its own, so the PUTs do not replace one another's value,
            // though all of them share the parent /bench/put.
            auto putOn = [&](const Cloud& c, int n) {
                return onCloud(c.process->pid(), [&] {
                    return drive(c.port, n, seconds, maxRequests, [&](httplib::Client& h, int t) {
                        auto r = h.Put("/bench/put/t" + std::to_string(t) + ".json", kSmallValue,
                                       "application/json");
                        return r && r->status == 200;
                    });
                });
            };
            const double rawUs = rawTransactionCpuUs(dir / "raw.sqlite", 20000);
            std::printf("raw SQLite transaction of the same rows (one thread, WAL, NORMAL): %.1f us CPU\n", rawUs);
            const SyncLatency sync = syncLatency(dir / "sync-probe", 1000);
            std::printf("fdatasync after a 4 KB write on this disk, median: %.0f us overwriting in place, %.0f us "
                        "growing the file\n\n",
                        sync.inPlaceUs, sync.growingUs);
            for (int n : clients) {
                Result durable = putOn(cloud, n);
                Result normal = putOn(fast, n);
                std::printf("small PUT, %d clients\n", n);
                print("  durable (group commit, fsync)", durable);
                print("  --sync normal", normal);
                double ratio = normal.perSecond > 0 ? durable.perSecond / normal.perSecond : 0;
                std::printf("  durable / normal: %.2f   (goal >= 0.80: %s)\n", ratio, verdict(ratio >= 0.8));
                // n closed-loop clients all wait in the same few groups: each answer comes at least
                // one fsync after the normal round trip, which bounds the durable rate.
                if (normal.perSecond > 0) {
                    // With n clients that each wait for their answer, the mean round trip is n
                    // divided by the rate. For 64 clients at 32,000 PUTs a second it is 2000 us;
                    // with a sync of 500 us the durable rate can reach 2000 / 2500, so 0.80 of the
                    // normal one.
                    const double roundTripUs = n * 1e6 / normal.perSecond;
                    std::printf("  the disk's bound on it (%d / (normal round trip %.0f us + fsync %.0f us)): %.2f\n", n,
                                roundTripUs, sync.inPlaceUs, roundTripUs / (roundTripUs + sync.inPlaceUs));
                }
                // The yardstick is the same for all client counts, so this ratio shows whether the
                // cost of a PUT changes as more writes are committed together.
                double durableCost = durable.serverCpuUs / rawUs, normalCost = normal.serverCpuUs / rawUs;
                std::printf("  server CPU per PUT / raw transaction: durable %.2f, normal %.2f   (goal <= 2.0: %s)\n\n",
                            durableCost, normalCost, verdict(durableCost <= 2.0));
            }
        }

        if (wanted("rules")) {
            // Signed PUTs under one's own user id, durable, on this cloud (no rules) and on one with the
            // shipped rules, taken in turns (off, on, off, on) so that a change in the machine's load
            // falls on both; best of two.
            Cloud ruled = startCloud(cloudExe, dir / "cloud-rules", cloudThreads, {"--rules", rulesFile});
            const int n = clients.front();
            auto signedPut = [&](const Cloud& c) {
                // Signed up once on the server the PUTs go to, outside the timed part.
                auto [uid, token] = signUp(c.port);
                // The closure is called later, so the id, the token, the port and the pid are kept
                // as values; the parameter c is not used after signedPut has returned.
                return [&, uid, token, port = c.port, pid = c.process->pid()] {
                    return onCloud(pid, [&] {
                        return drive(port, n, seconds, maxRequests, [&](httplib::Client& h, int t) {
                            auto r = h.Put("/" + uid + "/ownedProperties/b" + std::to_string(t) +
                                               "/characterPositions/character0.json?auth=" + token,
                                           kSmallValue, "application/json");
                            return r && r->status == 200;
                        });
                    });
                };
            };
            auto off = signedPut(cloud), on = signedPut(ruled);
            Result rulesOff, rulesOn;
            for (int round = 0; round < 2; ++round) {
                Result a = off(), b = on();
                // Keeps the whole Result of the faster round, so the percentile and the CPU figure
                // printed come from the same run as the rate.
                if (a.perSecond > rulesOff.perSecond) rulesOff = a;
                if (b.perSecond > rulesOn.perSecond) rulesOn = b;
            }
            std::printf("signed PUT under the player's own id, %d clients\n", n);
            print("  no rules", rulesOff);
            print("  shipped security rules", rulesOn);
            double ratio = rulesOff.perSecond > 0 ? rulesOn.perSecond / rulesOff.perSecond : 0;
            std::printf("  with rules / without: %.2f   (goal >= 0.80: %s)\n\n", ratio,
                        verdict(ratio >= 0.8));
        }

        if (wanted("tree")) {
            std::printf("PUT and GET of one object with N children (2 leaves each), one client; 1M written by "
                        "10 PATCHes of 100k\n");
            // Index 0 is the PUT and index 1 the GET. first is set at 1000 children and last is
            // overwritten at each size, so at the end it holds the figures for a million.
            double first[2] = {0, 0}, last[2] = {0, 0};
            bool failed = false;
            for (std::size_t n : {1000u, 10000u, 100000u, 1000000u}) {
                std::string path = "/bench/tree" + std::to_string(n) + ".json";
                auto t0 = Clock::now();
                bool written = true;
                if (n <= 100000) {
                    auto p = setup.Put(path, objectOf(n), "application/json");
                    written = p && p->status == 200;
                } else {
                    // Ten requests that each add 100,000 new children. The loop stops at the first
                    // refusal, as the object could no longer be complete.
                    for (std::size_t from = 0; from < n && written; from += 100000) {
                        auto p = setup.Patch(path, objectOf(100000, from), "application/json");
                        written = p && p->status == 200;
                    }
                }
                auto t1 = Clock::now();
                auto g = setup.Get(path);
                auto t2 = Clock::now();
                // A failed read is a failure, never a figure.
                if (!written || !g || g->status != 200 || g->body.size() < n * 30) {
                    std::printf("  %7zu children: FAILED (%s)\n", n, written ? "the read" : "the write");
                    failed = true;
                    ++failures;
                    continue;
                }
                double putUs =
                    std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(n);
                double getUs =
                    std::chrono::duration<double, std::micro>(t2 - t1).count() / static_cast<double>(n);
                std::printf("  %7zu children: PUT %6.2f us/child   GET %6.2f us/child\n", n, putUs, getUs);
                if (n == 1000) first[0] = putUs, first[1] = getUs;
                last[0] = putUs, last[1] = getUs;
            }
            // The ratio needs both ends of the series. With a size missing, first could still be 0
            // or last could belong to a smaller object.
            if (!failed) {
                double putRatio = last[0] / first[0], getRatio = last[1] / first[1];
                std::printf("  per child, 1M / 1k: PUT %.2f  GET %.2f   (goal <= 2.0: %s)\n\n", putRatio, getRatio,
                            verdict(putRatio <= 2.0 && getRatio <= 2.0));
            }
        }

        if (wanted("random")) {
            // 200k keys, the same bytes in the cloud and in nginx's files; each request a random one.
            constexpr int kKeys = 200000;
            fs::create_directories(dir / "www" / "r");
            // Written again because the get measurement may not have been chosen, and startNginx
            // waits for this file.
            std::ofstream(dir / "www" / "small.json") << smallAnswer;
            // Twenty PATCHes of 10,000 keys each. The same loop writes nginx's file for each key,
            // so k0 to k199999 exist on both sides.
            for (int from = 0; from < kKeys; from += 10000) {
                std::string body = "{";
                for (int i = from; i < from + 10000; ++i) {
                    body += (i > from ? ",\"k" : "\"k") + std::to_string(i) + "\":" + kSmallValue;
                    std::ofstream(dir / "www" / "r" / ("k" + std::to_string(i) + ".json")) << smallAnswer;
                }
                auto r = setup.Patch("/bench/r.json", body + "}", "application/json");
                if (!r || r->status != 200) throw std::runtime_error("writing the random keys failed");
            }
            Nginx nginx = startNginx();
            std::printf("small GET of random keys among %d (answer cache misses) against nginx serving the same bytes\n",
                        kKeys);
            for (int n : clients) {
                auto randomGet = [&](const std::string& prefix, bool exact) {
                    return [&, prefix, exact](httplib::Client& c, int t) {
                        // A xorshift generator per client thread. It would stay at 0 for ever if
                        // seeded with 0, which the odd factor times t + 1 rules out, and different
                        // threads get different sequences. drive makes new threads for each run,
                        // so nginx and the cloud are asked for the same keys in the same order.
                        thread_local std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(t + 1);
                        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                        auto r = c.Get(prefix + std::to_string(state % kKeys) + ".json");
                        return r && r->status == 200 && (exact ? r->body == smallAnswer : r->body.size() == smallAnswer.size());
                    };
                };
                Result ng = drive(nginx.port, n, seconds, maxRequests, randomGet("/r/k", false));
                failures += ng.failures;
                Result cg = onCloud(cloud.process->pid(),
                                    [&] { return drive(cloudPort, n, seconds, maxRequests, randomGet("/bench/r/k", true)); });
                std::string what = std::to_string(n) + " clients";
                print(("  nginx, " + what).c_str(), ng);
                print(("  wijk-cloud, " + what).c_str(), cg);
                // A rate that includes wrong answers says nothing about speed, so no ratio is
                // given. The failures are in the total already.
                if (ng.failures + cg.failures > 0) {
                    std::printf("  random GET with %d clients: FAILED requests, no ratio\n", n);
                    continue;
                }
                double ratio = ng.perSecond > 0 ? cg.perSecond / ng.perSecond : 0;
                std::printf("  random GET / nginx with %d clients: %.2f   (goal >= 1.0: %s)\n", n, ratio,
                            verdict(ratio >= 1.0));
            }
            std::printf("\n");
        }

        if (wanted("query")) {
            // A cloud whose rules index the children of q/<list> by numberOfHats.
            const fs::path rules = dir / "query-rules.json";
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete when the server starts and reads it. Reading and writing are open, as the
            // queries carry no token.
            std::ofstream(rules) << R"({"rules": {".read": true, ".write": true,
                                      "q": {"$list": {".indexOn": ["numberOfHats"]}}}})";
            Cloud c = startCloud(cloudExe, dir / "cloud-query", cloudThreads, {"--sync", "normal", "--rules", rules.string()});
            httplib::Client h("127.0.0.1", c.port);
            h.set_read_timeout(300);
            h.set_write_timeout(300);
            // Median milliseconds of a GET whose answer holds `children` children (-1 when one failed).
            auto medianMs = [&](const std::string& target, std::size_t children, int runs) {
                std::vector<double> ms;
                for (int i = 0; i < runs; ++i) {
                    auto t0 = Clock::now();
                    auto r = h.Get(target);
                    // The time is taken before the answer is parsed, so the check of the number of
                    // children does not count.
                    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (!r || r->status != 200) return -1.0;
                    // Parsing without exceptions gives a discarded value for broken text. That is
                    // not an object, so the next line turns it into -1 like any other wrong
                    // answer.
                    auto body = nlohmann::json::parse(r->body, nullptr, false);
                    if (!body.is_object() || body.size() != children) return -1.0;
                }
                std::sort(ms.begin(), ms.end());
                return ms[ms.size() / 2];
            };
            std::printf("queries on one list of N children (3 leaves each; hats 0..999, so ties), median of 21\n");
            // The quotes and the dollar sign are percent-encoded, as they stand in a URL: %22 is
            // the quote and %24 the dollar sign.
            const std::string byKey = "orderBy=%22%24key%22", byHats = "orderBy=%22numberOfHats%22";
            std::vector<std::size_t> sizes{10000, 100000, 1000000};
            // The first index is the order, 0 for $key and 1 for hats; the second follows sizes,
            // so a fourth size needs a wider array.
            double perRow[2][3] = {};
            bool failed = false;
            std::size_t written = 0;
            for (std::size_t si = 0; si < sizes.size(); ++si) {
                const std::size_t n = sizes[si];
                const std::string list = "/q/list.json";
                // written goes on from the size before: the step from 100,000 to a million adds
                // the 900,000 that are missing. The sizes must therefore be in ascending order.
                for (; written < n; written += 10000) {
                    auto r = h.Patch(list, objectOf(10000, written, true), "application/json");
                    if (!r || r->status != 200) throw std::runtime_error("writing the query list failed");
                }
                // Starting in the middle makes the server find its place in the list; a query from
                // the first key would not show that cost.
                const std::string mid = "p" + std::to_string(n / 2);
                double k10 = medianMs(list + "?" + byKey + "&startAt=%22" + mid + "%22&limitToFirst=10", 10, 21);
                // Half the children have 500 hats or more, so 1000 rows exist even in the smallest
                // list. There each count of hats has 10 children and 1000 rows cover 500 to 599;
                // among a million children each count has 1000, so the whole answer is one tie.
                double h10 = medianMs(list + "?" + byHats + "&startAt=500&limitToFirst=10", 10, 21);
                double k1000 = medianMs(list + "?" + byKey + "&startAt=%22" + mid + "%22&limitToFirst=1000", 1000, 21);
                double h1000 = medianMs(list + "?" + byHats + "&startAt=500&limitToFirst=1000", 1000, 21);
                // medianMs gives -1 for a failed query, so the smallest of the four shows whether
                // any of them failed.
                if (std::min({k10, h10, k1000, h1000}) < 0) {
                    std::printf("  %7zu children: FAILED (a query's answer was refused or wrong)\n", n);
                    failed = true;
                    ++failures;
                    continue;
                }
                // Milliseconds for 1000 rows become milliseconds per row; the print multiplies by
                // 1000 for microseconds. An answer in 4 ms is stored as 0.004 and shown as 4.0
                // us/row.
                perRow[0][si] = k1000 / 1000, perRow[1][si] = h1000 / 1000;
                std::printf("  %7zu children: $key limit 10 %.3f ms, by hats limit 10 %.3f ms   (goal < 1 ms: %s); "
                            "limit 1000: $key %.1f us/row, hats %.1f us/row\n",
                            n, k10, h10, verdict(k10 < 1 && h10 < 1), perRow[0][si] * 1000, perRow[1][si] * 1000);
                if (n == sizes.back()) {
                    // Both reads are checked for all n children. They are repeated 3 times instead
                    // of 21, as the full one carries the entire list.
                    double shallow = medianMs(list + "?shallow=true", n, 3);
                    double full = medianMs(list, n, 3);
                    if (shallow < 0 || full < 0) {
                        std::printf("  shallow or full read of %zu children: FAILED\n", n);
                        ++failures;
                    } else {
                        std::printf("  shallow=true %.0f ms, full read %.0f ms: %.3f   (goal <= 0.1: %s)\n", shallow,
                                    full, shallow / full, verdict(shallow / full <= 0.1));
                    }
                }
            }
            if (!failed) {
                // Columns 0 and 2 are 10,000 and a million children. Equal cost per row at both
                // sizes gives 1.0.
                double k = perRow[0][2] / perRow[0][0], hr = perRow[1][2] / perRow[1][0];
                std::printf("  cost per answer row, 1M / 10k: $key %.2f, by hats %.2f   (goal <= 1.5, flat: %s)\n\n", k,
                            hr, verdict(k <= 1.5 && hr <= 1.5));
            }
        }

        if (wanted("large")) {
            Cloud c = startCloud(cloudExe, dir / "cloud-large", cloudThreads, {});
            const std::string big = objectOf(100000);
            httplib::Client small("127.0.0.1", c.port);
            small.set_keep_alive(true);
            small.set_tcp_nodelay(true);
            std::atomic<bool> stop{false};
            // The rewriting thread counts its failures apart, in an atomic, because the total is a
            // plain number that the main thread changes during the loop below.
            std::atomic<int> rewrites{0}, bigFailures{0};
            std::thread rewriter([&] {
                httplib::Client w("127.0.0.1", c.port);
                w.set_read_timeout(120);
                w.set_write_timeout(120);
                while (!stop) {
                    auto r = w.Put("/large/big.json", big, "application/json");
                    (r && r->status == 200 ? rewrites : bigFailures)++;
                }
            });
            while (rewrites == 0 && bigFailures == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Small PUTs one after another for the time of several large ones (bounded).
            std::vector<double> ms;
            // Six more large PUTs from now on. The loop goes on until they are done and at least
            // 400 small ones are too, and ends early at 200,000 small ones or when a large one
            // fails.
            const int until = rewrites + 6;
            for (int i = 0; i < 200000 && (rewrites < until || i < 400) && bigFailures == 0; ++i) {
                auto t0 = Clock::now();
                auto r = small.Put("/large/one.json", std::to_string(i), "application/json");
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!r || r->status != 200) ++failures;
            }
            stop = true;
            // The thread refers to big, stop and the counters in this block, so it has to be
            // finished before they go; after the join its counts are final.
            rewriter.join();
            failures += static_cast<std::size_t>(bigFailures.load());
            std::sort(ms.begin(), ms.end());
            double p99 = ms[ms.size() * 99 / 100];
            std::printf("small PUT beside repeated PUTs of a 100k-child object (%zu small, %d large of %zu bytes)\n",
                        ms.size(), rewrites.load(), big.size());
            std::printf("  median %.2f ms, p99 %.2f ms, worst %.2f ms   (goal p99 < 5 ms: %s)\n\n", ms[ms.size() / 2],
                        p99, ms.back(), verdict(p99 < 5));
        }

        if (wanted("memory")) {
            Cloud c = startCloud(cloudExe, dir / "cloud-memory", cloudThreads, {});
            // Doubles the number until the text reaches 4.5 MB, which happens at 131,072 children,
            // then takes off a 64th at a time, at first 2048, until it fits. The body ends just
            // under the limit without a formula for the length of a child.
            std::size_t children = 1;
            while (objectOf(children).size() < 4'500'000) children *= 2;
            while (objectOf(children).size() > 4'500'000) children -= children / 64;
            const std::string body = objectOf(children);
            const long before = residentKb(c.process->pid());
            // next hands out the 64 PUTs: a thread goes on while the number it drew is below 64,
            // so the requests are shared among the 16 clients however fast each of them is.
            std::atomic<int> next{0}, bad{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < 16; ++t)
                pool.emplace_back([&] {
                    httplib::Client w("127.0.0.1", c.port);
                    w.set_read_timeout(120);
                    w.set_write_timeout(120);
                    while (next++ < 64)
                        if (auto r = w.Put("/memory/one.json", body, "application/json"); !r || r->status != 200) ++bad;
                });
            for (auto& t : pool) t.join();
            failures += static_cast<std::size_t>(bad.load());
            const long after = residentKb(c.process->pid());
            // Allocators give memory back with some delay: the figure once they have had the time.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            // The second figure leaves out pages of mapped files, so it shows what the server
            // itself has allocated. The goal is checked against the full resident size.
            const long later = residentKb(c.process->pid()), laterAnon = residentKb(c.process->pid(), "RssAnon:");
            std::printf("server memory after 64 PUTs of a %.1f MB object to one path, 16 clients: %ld MB -> %ld MB, "
                        "%ld MB 2 s later (%ld MB of it not the mapped store)   (goal <= 300 MB: %s)%s\n\n",
                        static_cast<double>(body.size()) / 1e6, before >> 10, after >> 10, later >> 10, laterAnon >> 10,
                        verdict(later <= 300 * 1024), bad > 0 ? " (some PUTs FAILED)" : "");
        }

        if (wanted("stall")) {
            setup.Put("/stall/big.json", "\"" + std::string(10'000'000, 'x') + "\"", "application/json");
            // Built once, before the timing, and sent again and again by the rewriting thread, so
            // making the text costs nothing while PUTs are timed.
            const std::string keys20k = [] {
                std::string s = "{";
                for (int i = 0; i < 20000; ++i)
                    s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
                return s + "}";
            }();
            setup.Put("/stall/keys.json", keys20k, "application/json");
            httplib::Client small("127.0.0.1", cloudPort);
            small.set_keep_alive(true);
            small.set_tcp_nodelay(true);
            // Returns the median and hands the 99th percentile back through the parameter: of 200
            // sorted times, those at index 100 and 198.
            auto medianOf200 = [&](double& p99) {
                std::vector<double> ms;
                for (int i = 0; i < 200; ++i) {
                    auto t0 = Clock::now();
                    auto r = small.Put("/stall/one.json", "1", "application/json");
                    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (!r || r->status != 200) ++failures;
                }
                std::sort(ms.begin(), ms.end());
                p99 = ms[ms.size() * 99 / 100];
                return ms[ms.size() / 2];
            };
            double standingP99 = 0, busyP99 = 0;
            // Measured before the rewriting thread exists, so it shows the effect of the large
            // values merely being stored.
            double standing = medianOf200(standingP99);
            std::atomic<bool> stop{false};
            std::atomic<int> rewrites{0};
            // It has a client of its own, so its long requests do not hold up the connection on
            // which the small PUTs are timed.
            std::thread rewriter([&] {
                httplib::Client c("127.0.0.1", cloudPort);
                c.set_read_timeout(120);
                while (!stop)
                    if (auto r = c.Put("/stall/keys.json", keys20k, "application/json");
                        r && r->status == 200)
                        ++rewrites;
            });
            double busy = medianOf200(busyP99);
            stop = true;
            rewriter.join();
            std::printf("1-byte PUT beside a 10 MB value and a 20k-key object\n");
            std::printf(
                "  standing beside it:        median %.2f ms, p99 %.2f ms   (goal median < 5 ms: %s)\n",
                standing, standingP99, verdict(standing < 5));
            std::printf("  while the 20k-key object is rewritten (%d times): median %.2f ms, p99 %.2f ms\n\n",
                        rewrites.load(), busy, busyP99);
        }

        if (wanted("readers")) {
            Cloud c = startCloud(cloudExe, dir / "cloud-readers", cloudThreads, {});
            httplib::Client h("127.0.0.1", c.port);
            h.set_read_timeout(120);
            const std::string list = objectOf(20000);
            if (auto r = h.Put("/slow/list.json", list, "application/json"); !r || r->status != 200)
                throw std::runtime_error("writing the list failed");
            // One complete read before the first figures, so that what the server opens or
            // allocates for it is part of the state it is compared with later.
            h.Get("/slow/list.json");
            const pid_t pid = c.process->pid();
            const long filesBefore = openFiles(pid), kbBefore = residentKb(pid);
            // Each reader asks for the list and takes its first bytes, then reads no more: a small
            // receive buffer keeps the rest of the answer waiting on the server.
            std::vector<int> sockets;
            const std::string request = "GET /slow/list.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(c.port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 0; i < readers; ++i) {
                int s = socket(AF_INET, SOCK_STREAM, 0);
                int small = 4096;
                // The buffer has to be made small before connecting, because the window the
                // connection can offer is settled then. A large buffer would take in much of the
                // answer, and the server would have less left to hold.
                if (s >= 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                    send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
                    if (s >= 0) close(s);
                    // A refused connection ends the series without failing the run. The figures
                    // below print the number of sockets really opened.
                    break;
                }
                sockets.push_back(s);
            }
            std::size_t answered = 0;
            for (int s : sockets) {
                pollfd p{s, POLLIN, 0};
                char b[256];
                // Waits up to 10 seconds for the first bytes and takes at most 256, which proves
                // that the server has begun the answer. The rest stays unread.
                if (poll(&p, 1, 10000) > 0 && recv(s, b, sizeof b, 0) > 0) ++answered;
            }
            // Taken while all sockets are still open, so both figures show the cost of the waiting
            // answers.
            const long filesDuring = openFiles(pid), kbDuring = residentKb(pid);
            std::vector<double> ms;
            for (int i = 0; i < 20; ++i) {
                auto t0 = Clock::now();
                auto r = h.Put("/slow/one.json", std::to_string(i), "application/json");
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!r || r->status != 200) ++failures;
            }
            std::sort(ms.begin(), ms.end());
            // Closing with data unread breaks off the answers, and from here the server can
            // release what it held for them.
            for (int s : sockets) close(s);
            // Bounded: the figures once the open files are back within kPoolFiles of what they were, or
            // after 10 s. SQLite keeps the descriptor of a closed connection for the next one while
            // others hold locks on the file: what the store's reader pool may have open at once.
            constexpr long kPoolFiles = 72;  // 64 connections, 4 of them idle with their logs
            const auto gone = Clock::now();
            long filesAfter = openFiles(pid);
            while (filesAfter > filesBefore + kPoolFiles && Clock::now() - gone < std::chrono::seconds(10)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                filesAfter = openFiles(pid);
            }
            const double settleS = std::chrono::duration<double>(Clock::now() - gone).count();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Counted again after a further second, so that the files and the memory printed are
            // read at the same moment.
            filesAfter = openFiles(pid);
            const long kbAfter = residentKb(pid), anonAfter = residentKb(pid, "RssAnon:");
            std::printf("%zu clients reading a streamed answer of %zu bytes slowly (%zu of them answered)\n",
                        sockets.size(), list.size(), answered);
            std::printf("  server: %ld files, %ld MB before; %ld files, %ld MB while they read; 1-byte PUT median "
                        "%.2f ms, worst %.2f ms\n",
                        filesBefore, kbBefore >> 10, filesDuring, kbDuring >> 10, ms[ms.size() / 2], ms.back());
            // Memory is in KB, so 64 << 10 allows 64 MB above the figure from before the readers
            // came.
            const bool back = filesAfter <= filesBefore + kPoolFiles && kbAfter <= kbBefore + (64 << 10);
            std::printf("  once they have gone: %ld files, %ld MB (%ld MB not the mapped store; %.1f s, then 1 s more)"
                        "   (goal back to idle: %s)\n\n",
                        filesAfter, kbAfter >> 10, anonAfter >> 10, settleS, verdict(back));
        }

        if (wanted("idle")) {
            // The shared cloud may have served other measurements already, so the growth from this
            // value is what counts, not the final size.
            long before = residentKb(cloud.process->pid());
            std::vector<int> sockets;
            for (int i = 0; i < idle; ++i) {
                int s = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(static_cast<uint16_t>(cloudPort));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                // The connections send nothing; each just has to stay open. The series stops at
                // the first that fails, and the result is divided by the number reached: 20,000 KB
                // more for 10,000 connections is 2.0 KB each.
                if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    if (s >= 0) close(s);
                    break;
                }
                sockets.push_back(s);
            }
            // Each one has been accepted once a request on a new connection is answered after them all.
            httplib::Client probe("127.0.0.1", cloudPort);
            probe.Get("/bench/small.json");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            long after = residentKb(cloud.process->pid());
            std::printf("%zu idle connections: server memory %ld KB -> %ld KB (%.1f KB each)\n\n",
                        sockets.size(), before, after,
                        sockets.empty()
                            ? 0.0
                            : static_cast<double>(after - before) / static_cast<double>(sockets.size()));
            for (int s : sockets) close(s);
        }

        if (wanted("streams")) {
            // A cloud of its own, so the streams see only these writes.
            Cloud c = startCloud(cloudExe, dir / "cloud-streams", cloudThreads, {"--sync", "normal"});
            // Always 16 clients, whatever --clients says. The expected number of events below
            // counts on the same 16.
            auto putOn = [&] {
                return onCloud(c.process->pid(), [&] {
                    return drive(c.port, 16, seconds, maxRequests, [&](httplib::Client& h, int t) {
                        auto r = h.Put("/bench/put/t" + std::to_string(t) + ".json", kSmallValue, "application/json");
                        return r && r->status == 200;
                    });
                });
            };
            std::printf("PUT with event streams open (16 clients, --sync normal)\n");
            Result none = putOn();
            print("  no stream", none);
            Result beside;
            {
                std::vector<std::unique_ptr<StreamReaders>> aside;
                // One object, and so one reading thread and one path, for each 100 streams. With
                // 250 streams these are s0 and s100 with 100 each and s200 with 50. They are
                // closed at the end of this block, before the next run is measured.
                for (int i = 0; i < streams; i += 100)
                    aside.push_back(std::make_unique<StreamReaders>(c.port, "/bench/aside/s" + std::to_string(i) + ".json",
                                                                    std::min(100, streams - i)));
                beside = putOn();
                print(("  " + std::to_string(streams) + " streams beside the writes").c_str(), beside);
            }
            // Opened before the writes, as an event stream reports what happens after it was
            // opened.
            StreamReaders watching(c.port, "/bench/put.json", 100);
            Result watched = putOn();
            print("  100 streams of the written paths", watched);
            // Every write is an event to each of the 100: wait (bounded) until they have all come.
            const long expected = 100 * (1 + static_cast<long>(watched.requests) + 16 * 200);  // warm-ups too
            // At most 600 waits of 50 ms, so 30 seconds. If events are missing after that, the
            // line below shows the shortfall.
            for (int i = 0; i < 600 && watching.events() < expected; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::printf("  events read by those 100: %ld, expected at least %ld (%.0f a second while writing)\n",
                        watching.events(), expected, static_cast<double>(watched.requests) * 100 / seconds);
            std::printf("  PUT rate beside %d streams / without: %.2f (goal >= 0.9: %s); with 100 watching: %.2f\n\n",
                        streams, none.perSecond > 0 ? beside.perSecond / none.perSecond : 0,
                        verdict(none.perSecond > 0 && beside.perSecond >= 0.9 * none.perSecond),
                        none.perSecond > 0 ? watched.perSecond / none.perSecond : 0);
        }

        if (wanted("wal")) {
            std::atomic<bool> stop{false};
            std::vector<std::thread> writers;
            std::atomic<long> writes{0};
            for (int t = 0; t < 16; ++t)
                writers.emplace_back([&, t] {
                    httplib::Client c("127.0.0.1", cloudPort);
                    c.set_keep_alive(true);
                    c.set_tcp_nodelay(true);
                    while (!stop)
                        if (auto r = c.Put("/bench/wal/k" + std::to_string(t) + ".json", kSmallValue,
                                           "application/json");
                            r && r->status == 200)
                            ++writes;
                });
            // Reads the parent of the written keys without pause. SQLite cannot start its log over
            // while a reader still uses it, so a reader makes the test of the log's size harder
            // than writes alone.
            std::thread reader([&] {
                httplib::Client c("127.0.0.1", cloudPort);
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                while (!stop) c.Get("/bench/wal.json");
            });
            long largest = 0;
            auto end = Clock::now() + std::chrono::duration<double>(walSeconds);
            while (Clock::now() < end) {
                // The size is sampled every 50 ms, so largest is the highest sample. The path is
                // that of the shared cloud's data folder.
                largest = std::max(largest, fileBytes(dir / "cloud" / "cloud.sqlite-wal"));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            stop = true;
            for (auto& w : writers) w.join();
            reader.join();
            // Read once the writers and the reader have ended, while the server is still running
            // and has the log open.
            long final = fileBytes(dir / "cloud" / "cloud.sqlite-wal");
            std::printf(
                "write-ahead log over %.0f s of steady PUTs on 16 keys (%ld writes, a reader alongside)\n",
                walSeconds, writes.load());
            std::printf("  largest %.1f MB, at the end %.1f MB   (goal <= 64 MB: %s)\n", largest / 1048576.0,
                        final / 1048576.0, verdict(largest <= (64L << 20)));
        }
    } catch (const std::exception& e) {
        // The folder is left in place here and after failed requests, since the servers' logs are
        // in it.
        std::fprintf(stderr, "cloud_load: %s (logs in %s)\n", e.what(), dir.c_str());
        return 1;
    }
    if (failures > 0) {
        std::printf("%zu requests failed; see the logs in %s\n", failures, dir.c_str());
        return 1;
    }
    // Safe to delete only now: the servers that wrote here were ended when the block above was
    // left.
    fs::remove_all(dir);
    return 0;
}

// The wijk-cloud program itself: its first output line, signals, exit codes, durability of answered
// writes across kill -9, and its command-line options.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cloud_fixture.hpp"
#include "cloud_process.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// The port of a "listening on http://127.0.0.1:PORT/" line, or 0 when the line is not that.
int portOf(const std::string& line) {
    std::smatch m;
    // The whole line has to match, so text before or after the address gives 0, as does an empty
    // line. A line ending in ":8080/" gives 8080 from the one capture group.
    if (!std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)"))) return 0;
    return std::stoi(m[1]);
}

// GoogleTest builds a new fixture object for each test, so each test gets its own temporary folder
// and cannot see another test's data. Within one test, processes that are given data() share the
// folder, and the restart tests rely on that.
class CloudProgram : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    // This only names a path and does not create the folder. Tests that check a refused start made
    // nothing depend on that.
    std::string data() const { return dir_.path() + "/data"; }
    std::string errFile() const { return dir_.path() + "/stderr.txt"; }
};

TEST_F(CloudProgram, should_print_the_listening_line_first_and_stop_cleanly_on_sigterm_or_sigint) {
    // Both rounds use the same data folder, so the SIGINT round also shows that the SIGTERM round
    // left a folder that can be opened again.
    for (int sig : {SIGTERM, SIGINT}) {
        CloudProcess p({"--data", data(), "--port", "0"}, errFile());
        std::string line = p.firstLine();
        int port = portOf(line);
        ASSERT_GT(port, 0) << "first line: " << line;
        // No request wrote this value, so a new data folder must already answer it, even without
        // --demo.
        EXPECT_EQ(CloudClient(port).get("/GameStats/lv1hpDon.json").body, "340");
        p.signal(sig);
        EXPECT_EQ(p.wait(), 0) << "signal " << sig;
    }
}

TEST_F(CloudProgram, should_keep_every_answered_write_after_kill_9) {
    {
        CloudProcess p({"--data", data()}, errFile());
        int port = portOf(p.firstLine());
        ASSERT_GT(port, 0);
        CloudClient c(port);
        // The loop writes m0 to m49, which gives the count of 50 and the last key checked after
        // the restart. A write not answered with 200 ends the test here, because those later
        // checks need all of them.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(
                c.put("/allPlayedMatches/m" + std::to_string(i) + ".json", json{{"n", i}}.dump()).status,
                200);
        ASSERT_EQ(c.patch("/last.json", R"({"a":0.56})").status, 200);
        // SIGKILL cannot be caught, so no shutdown code runs. The signal follows straight after
        // the answer to the PATCH, so that write must already be kept when its 200 is sent.
        p.signal(SIGKILL);
        // A process ended by a signal has no exit code of its own, and wait() reports -1 for it,
        // against 0 for a clean stop.
        EXPECT_EQ(p.wait(), -1);
    }
    CloudProcess again({"--data", data()}, errFile());
    int port = portOf(again.firstLine());
    ASSERT_GT(port, 0);
    CloudClient c(port);
    // With shallow=true the answer holds the keys without their contents, so its size is the
    // number of stored matches.
    EXPECT_EQ(c.get("/allPlayedMatches.json?shallow=true").json().size(), 50u);
    EXPECT_EQ(c.get("/allPlayedMatches/m49/n.json").body, "49");
    EXPECT_EQ(c.get("/last/a.json").body, "0.56");
}

TEST_F(CloudProgram,
       should_keep_every_answered_write_and_no_half_of_another_when_killed_during_group_commits) {
    // Each write is one object of ten keys, so a write stored only in part would show up as an
    // object with fewer than ten.
    constexpr int kWriters = 8, kKeys = 10;
    // Each writer appends only to its own inner vector, and the outer one has its full size before
    // the threads start, so no lock is needed. The lists are read only after the threads are
    // joined.
    std::vector<std::vector<int>> answered(kWriters);
    {
        CloudProcess p({"--data", data()}, errFile());
        int port = portOf(p.firstLine());
        ASSERT_GT(port, 0);
        std::atomic<int> total{0};
        std::atomic<bool> killed{false};
        std::vector<std::thread> writers;
        // The writer number is captured by value because the loop goes on changing w. The rest is
        // captured by reference, so the threads must be joined before this block ends.
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                // One client for each thread lets up to eight writes be under way at once, which
                // is what fills a group.
                CloudClient c(port);
                for (int i = 0; i < 5000 && !killed; ++i) {
                    json value;
                    for (int k = 0; k < kKeys; ++k) value["k" + std::to_string(k)] = i;
                    // A status other than 200 ends this writer, which is what happens once the
                    // server is gone. That last write is not recorded as answered, although it may
                    // have been stored.
                    if (c.put("/g/w" + std::to_string(w) + "/i" + std::to_string(i) + ".json", value.dump())
                            .status != 200)
                        break;
                    // A number goes on the list only after its 200 arrived, so the list holds
                    // exactly the writes that the restarted server must still have.
                    answered[w].push_back(i);
                    ++total;
                }
            });
        // Many writers keep the writer's queue full, so the kill lands in the middle of a group.
        for (int wait = 0; wait < 2000 && total < 400; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The signal goes out before the flag is set. The other way round the writers could stop
        // by themselves first, and the kill would then hit an idle server.
        p.signal(SIGKILL);
        killed = true;
        for (auto& t : writers) t.join();
        EXPECT_EQ(p.wait(), -1);
    }
    CloudProcess again({"--data", data()}, errFile());
    int port = portOf(again.firstLine());
    ASSERT_GT(port, 0);
    json all = CloudClient(port).get("/g.json").json();
    for (int w = 0; w < kWriters; ++w) {
        // A writer with nothing stored gives an empty object here instead of an exception, so the
        // checks below report its missing writes one by one.
        json mine = all.value("w" + std::to_string(w), json::object());
        // The check goes one way only: an answered write must be stored, but a stored write may be
        // unanswered, since the kill can fall between the commit and the answer.
        for (int i : answered[w])
            EXPECT_TRUE(mine.contains("i" + std::to_string(i))) << "writer " << w << " write " << i;
        // This covers the unanswered writes as well: whatever is stored must have all ten keys.
        for (auto& [key, value] : mine.items())
            EXPECT_EQ(value.size(), static_cast<std::size_t>(kKeys)) << key;
    }
}

TEST_F(CloudProgram, should_exit_2_with_a_one_line_message_for_a_wrong_command_line) {
    // The values fail in different ways: 70000 is above the highest port, 65535; the long run of
    // nines does not fit in 64 bits; "5" has no slash part, and "0/1" starts with zero.
    const std::vector<std::vector<std::string>> cases = {
        {"--data", data(), "--bogus"},
        {"--port", "1234"},  // no --data
        {"--data", data(), "--port", "seventy"},
        {"--data", data(), "--port", "70000"},
        {"--data", data(), "--max-body", "-5"},
        {"--data", data(), "--max-body", "0"},
        {"--data", data(), "--max-body", "99999999999999999999999"},
        {"--data", data(), "--signup-limit", "5"},
        {"--data", data(), "--signup-limit", "0/1"},
        {"--data", data(), "--sync", "sometimes"},
        {"--data", data(), "--threads", "-1"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> all{WIJK_CLOUD_EXE};
        all.insert(all.end(), args.begin(), args.end());
        auto r = testsupport::runProcess(all, {}, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // Exactly one newline means one complete line, with no usage text or second message after
        // it.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    // The loop checks only the shape of the message. This repeats one of its cases to check the
    // wording too.
    auto zero = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", data(), "--max-body", "0"}, {},
                                        std::chrono::seconds(20));
    EXPECT_NE(zero.output.find("--max-body: must be a whole number of at least 1"), std::string::npos)
        << zero.output;
    // The runs above that named this folder must all have been refused before creating it, so the
    // command line has to be judged before storage is touched.
    EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(CloudProgram, should_exit_1_with_a_clear_message_when_it_cannot_start) {
    cloud::ServerOptions options;
    options.dataDir = dir_.path() + "/other";
    // This server has a data folder of its own, so a start on its port is refused for the port and
    // not for the folder. It lives until the test ends, which keeps the port taken for the later
    // cases as well.
    cloud::Server busy(options);
    int busyPort = busy.start();
    auto portTaken =
        testsupport::runProcess({WIJK_CLOUD_EXE, "--data", data(), "--port", std::to_string(busyPort)});
    EXPECT_EQ(portTaken.exitCode, 1);
    EXPECT_NE(portTaken.output.find("cannot listen on 127.0.0.1:" + std::to_string(busyPort)),
              std::string::npos)
        << portTaken.output;
    // The listening line may appear only once the port is really held, because whoever starts the
    // program reads the port from it.
    EXPECT_EQ(portTaken.output.find("listening on"), std::string::npos);

    // A start refused for its port or its rules leaves the data folder as it was: not made, or empty.
    std::filesystem::create_directories(data() + "-empty");
    std::string missingRules = dir_.path() + "/none.json", badRules = dir_.path() + "/bad.json";
    { std::ofstream(badRules) << R"({"rules": {".reed": true}})"; }
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--port", std::to_string(busyPort), "--demo"}, "cannot listen on"},
        {{"--rules", missingRules}, "security rules file " + missingRules + " cannot be read"},
        {{"--rules", badRules, "--demo"}, "security rules " + badRules + ":1:12:"},
    };
    for (const auto& [args, message] : refused) {
        for (const std::string& folder : {data(), data() + "-empty"}) {
            std::vector<std::string> all{WIJK_CLOUD_EXE, "--data", folder};
            all.insert(all.end(), args.begin(), args.end());
            auto r = testsupport::runProcess(all, {}, std::chrono::seconds(20));
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
            // The expected value differs by folder: data() must still be absent, also after the
            // earlier start on the taken port, while the empty folder made above must still be
            // there.
            EXPECT_EQ(std::filesystem::exists(folder), folder != data()) << folder;
            // is_empty throws for a path that does not exist, so it is asked only when the folder
            // is there.
            if (std::filesystem::exists(folder)) {
                EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder << ": " << r.output;
            }
        }
    }

    std::string aFile = dir_.path() + "/stderr.txt";
    { std::ofstream(aFile) << "not a folder"; }
    auto badFolder = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", aFile});
    EXPECT_EQ(badFolder.exitCode, 1);
    EXPECT_NE(badFolder.output.find("data folder " + aFile), std::string::npos) << badFolder.output;
}

// One data folder is served by one cloud at a time: a second start on it is refused with one line
// naming the folder and the holder, and leaves the first serving; once the first stops, it starts.
TEST_F(CloudProgram, should_refuse_a_second_cloud_on_a_data_folder_in_use_until_the_first_stops) {
    // Both kinds of holder, another process and this test program, must give the same refusal, so
    // the checks are shared and only the expected pid differs.
    auto refusal = [&](const std::string& output, const std::string& pid) {
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find("wijk-cloud: cannot start: data folder " + data() + " is in use by another"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("(pid " + pid + ")"), std::string::npos) << output;
        EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
    };
    {
        CloudProcess first({"--data", data()}, errFile());
        int port = portOf(first.firstLine());
        ASSERT_GT(port, 0);
        ASSERT_EQ(CloudClient(port).put("/x.json", "1").status, 200);
        // The --demo option makes a late refusal visible: if the second start seeded its data
        // before finding the folder in use, /allUsers would no longer be null in the first server.
        auto second = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", data(), "--demo"}, {},
                                              std::chrono::seconds(20));
        EXPECT_EQ(second.exitCode, 1);
        refusal(second.output, std::to_string(first.pid()));
        EXPECT_EQ(CloudClient(port).get("/x.json").body, "1");
        EXPECT_EQ(CloudClient(port).get("/allUsers.json").body, "null");  // the refused --demo seeded nothing
        first.signal(SIGTERM);
        // Waiting for the exit, not just sending the signal, makes sure the folder is free before
        // the server below takes it.
        EXPECT_EQ(first.wait(), 0);
    }
    // A server inside another program (the game's embedded cloud) holds the folder the same way, and
    // so does each server within one process.
    cloud::ServerOptions options;
    options.dataDir = data();
    // A unique_ptr lets the test end this server, and so release the folder, at a chosen moment
    // further down.
    auto inProcess = std::make_unique<cloud::Server>(options);
    inProcess->start();
    auto refused = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", data()}, {}, std::chrono::seconds(20));
    EXPECT_EQ(refused.exitCode, 1);
    // The holder is now this test program, so the refusal must name its own pid.
    refusal(refused.output, std::to_string(getpid()));
    // The constructor stands outside the try block, so the refusal has to come from start(). A
    // lock owned by the process as a whole, like a POSIX fcntl record lock, would let this second
    // server in.
    cloud::Server twin(options);
    try {
        twin.start();
        ADD_FAILURE() << "a second server started on " << data();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is in use by another"), std::string::npos) << e.what();
    }
    // The folder must be released here, or the start below would be refused. The twin is still
    // alive at this point, so its failed start must not have kept a hold on the folder.
    inProcess.reset();

    CloudProcess again({"--data", data()}, errFile());
    int port = portOf(again.firstLine());
    ASSERT_GT(port, 0);
    EXPECT_EQ(CloudClient(port).get("/x.json").body, "1");
}

TEST_F(CloudProgram, should_apply_the_demo_require_auth_max_body_and_threads_options) {
    CloudProcess plain({"--data", data()}, errFile());
    CloudClient plainClient(portOf(plain.firstLine()));
    EXPECT_EQ(plainClient.get("/allUsers.json").body, "null");
    // The body is 302 bytes, 300 letters and two quotes: accepted here under the default limit,
    // but above the 200 bytes allowed in the demo below.
    EXPECT_EQ(plainClient.put("/big.json", json(std::string(300, 'x')).dump()).status, 200);

    // The second process has a folder of its own because the first is still running on data().
    CloudProcess demo(
        {"--data", dir_.path() + "/demo", "--demo", "--no-referee", "--require-auth", "--max-body", "200", "--threads", "1"},
        errFile());
    CloudClient demoClient(portOf(demo.firstLine()));
    EXPECT_EQ(demoClient.get("/allUsers.json").status, 401);
    std::string token = demoClient.post("/v1/accounts:signUp?key=K", "{}").json()["idToken"];
    EXPECT_GE(demoClient.get("/allUsers.json?shallow=true&auth=" + token).json().size(), 3u);
    // The token is sent along so that the answer shows the size limit, and not the 401 that a
    // request without one gets.
    EXPECT_EQ(demoClient.put("/big.json?auth=" + token, json(std::string(300, 'x')).dump()).status, 413);
}

TEST_F(CloudProgram, should_start_a_referee_beside_a_demo_with_the_token_file_and_stop_it_or_warn_without_one) {
    // A stand-in referee: writes its arguments and its pid, then waits to be stopped.
    const std::string referee = dir_.path() + "/referee.sh", seen = dir_.path() + "/referee-args";
    // The script writes to a ".new" file and renames it, so the file the test waits for is
    // complete as soon as it exists. With exec, sleep keeps the shell's pid, so the recorded pid
    // stays the right one to check.
    std::ofstream(referee) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << seen << ".new\necho $$ >> " << seen
                           << ".new\nmv " << seen << ".new " << seen << "\nexec sleep 60\n";
    chmod(referee.c_str(), 0700);
    {
        CloudProcess demo({"--data", data(), "--demo", "--referee", referee}, errFile());
        int port = portOf(demo.firstLine());
        ASSERT_GT(port, 0);
        for (int i = 0; i < 2000 && !std::filesystem::exists(seen); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(seen);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);) args.push_back(line);
        // Four arguments and the pid, one on each line, make five. The assertion stops the test
        // before args is read by index.
        ASSERT_EQ(args.size(), 5u);
        EXPECT_EQ(args[0], "--cloud");
        EXPECT_EQ(args[1], "http://127.0.0.1:" + std::to_string(port) + "/");
        EXPECT_EQ(args[2], "--admin-token-file");
        EXPECT_EQ(args[3], std::filesystem::absolute(data() + "/admin-token").string());
        demo.signal(SIGTERM);
        EXPECT_EQ(demo.wait(), 0);
        // Signal 0 sends nothing and only asks whether the pid exists. An ended process that
        // nobody has collected still counts as existing, so the referee must be fully gone.
        EXPECT_NE(kill(std::stoi(args[4]), 0), 0) << "the referee still runs after the cloud stopped";
    }
    // Without the program the demo still runs, and says why no referee does.
    CloudProcess alone({"--data", data(), "--demo", "--referee", dir_.path() + "/missing"}, errFile());
    int port = portOf(alone.firstLine());
    ASSERT_GT(port, 0);
    EXPECT_EQ(CloudClient(port).get("/GameStats/lv1hpDon.json").body, "340");
    alone.signal(SIGTERM);
    EXPECT_EQ(alone.wait(), 0);
    std::ifstream err(errFile());
    std::string log((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("no referee runs beside this demo: " + dir_.path() + "/missing is not there"), std::string::npos)
        << log;
}

TEST_F(CloudProgram, should_write_the_access_log_where_asked_and_keep_the_error_log_on_standard_error) {
    // A file that cannot be opened reads as an empty string. The first two cases need this,
    // because the access log file does not exist yet.
    auto readAll = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string accessFile = dir_.path() + "/access.log";
    // An empty option means that --access-log is not passed at all. The case that writes the file
    // must come last: the file stays, and a later case would find its line there.
    struct Case {
        std::string option, stderrFile;
        bool inStderr, inFile;
    } cases[] = {
        {"", dir_.path() + "/e1.txt", true, false},
        {"off", dir_.path() + "/e2.txt", false, false},
        {accessFile, dir_.path() + "/e3.txt", false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--data", data()};
        if (!c.option.empty()) args.insert(args.end(), {"--access-log", c.option});
        CloudProcess p(args, c.stderrFile);
        int port = portOf(p.firstLine());
        ASSERT_GT(port, 0) << c.option;
        EXPECT_EQ(CloudClient(port).get("/logged.json").status, 200);
        // The logs are read only after the process has ended, so nothing is still waiting to be
        // written.
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait(), 0);
        std::string err = readAll(c.stderrFile);
        EXPECT_NE(err.find("wijk-cloud serving"), std::string::npos) << c.option << ": " << err;
        // Comparing the search result with the expected flag checks both directions: the line must
        // be there when wanted and absent when not.
        EXPECT_EQ(err.find("GET /logged.json 200") != std::string::npos, c.inStderr)
            << c.option << ": " << err;
        EXPECT_EQ(readAll(accessFile).find("127.0.0.1 GET /logged.json 200") != std::string::npos, c.inFile)
            << c.option;
    }
    struct stat st {};
    ASSERT_EQ(stat(accessFile.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CloudProgram, should_make_the_data_folder_and_its_files_private_whatever_mode_they_had) {
    namespace fs = std::filesystem;
    // If stat fails, the zeroed struct gives mode 0, which matches none of the expected modes, so
    // a missing file fails the check.
    auto mode = [](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 0777;
    };
    fs::create_directories(data());
    fs::permissions(data(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // The first run meets an open folder (0755) without files; the second meets files set to 0644
    // at the end of the first.
    for (int run = 0; run < 2; ++run) {
        CloudProcess p({"--data", data()}, errFile());
        int port = portOf(p.firstLine());
        ASSERT_GT(port, 0);
        ASSERT_EQ(CloudClient(port).put("/x.json", "1").status, 200);
        EXPECT_EQ(mode(data()), 0700u) << "run " << run;
        // The modes are checked while the server runs and after a write, because SQLite normally
        // removes its -wal and -shm files when the last connection closes.
        for (const char* file :
             {"/cloud.sqlite", "/cloud.sqlite-wal", "/cloud.sqlite-shm", "/token-secret", "/cloud.lock"})
            EXPECT_EQ(mode(data() + file), 0600u) << file << ", run " << run;
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait(), 0);
        // The second run finds files an older version left readable to all.
        for (const auto& entry : fs::directory_iterator(data()))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
    }
}

TEST_F(CloudProgram, should_answer_500_keeping_what_it_had_when_the_file_size_limit_is_reached) {
    // The limit is 4 << 20 bytes, 4 MiB. On POSIX systems a write beyond a process's file size
    // limit raises SIGXFSZ, which ends a process that neither handles nor ignores it.
    CloudProcess p({"--data", data()}, errFile(), 4L << 20);
    int port = portOf(p.firstLine());
    ASSERT_GT(port, 0);
    CloudClient c(port);
    ASSERT_EQ(c.put("/kept.json", R"({"a":1})").status, 200);
    const std::string big = json(std::string(1 << 20, 'x')).dump();
    int status = 200, writes = 0;
    // The counter also goes up after the write that failed, so the failed key is writes - 1: if b3
    // is refused, the loop ends with writes at 4. The bound of 20 ends the loop if the limit never
    // takes effect.
    for (; writes < 20 && status == 200; ++writes)
        status = c.put("/big/b" + std::to_string(writes) + ".json", big).status;
    EXPECT_EQ(status, 500) << "after " << writes << " writes of 1 MB";
    EXPECT_EQ(c.get("/big/b" + std::to_string(writes - 1) + ".json").body, "null");  // nothing half stored
    EXPECT_EQ(c.get("/kept.json").body, R"({"a":1})");
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);  // still running: the limit did not end it
}

}  // namespace
}  // namespace cloudtest

// The wijk-cloud program as an operator runs it: signals and logs, backup and restore while it
// serves, the health check on a store that can no longer be written, the log level.

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cloud_fixture.hpp"
#include "cloud_process.hpp"
#include "raw_http.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

int portOf(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)"))) return 0;
    return std::stoi(m[1]);
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each match, so overlapping ones count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission bits, so the result compares directly
    // with 0600. If stat fails, the zeroed struct gives 0.
    return st.st_mode & 0777;
}

class CloudOperations : public ::testing::Test {
protected:
    // One folder per test, so several processes of the same test can share a data folder, one
    // after another or against each other.
    testsupport::TempDir dir_;
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
};

TEST_F(CloudOperations, should_reopen_moved_log_files_on_sighup_losing_no_line) {
    CloudProcess p({"--data", path("data"), "--access-log", path("access.log"), "--log", path("cloud.log")},
                   path("stderr.txt"));
    int port = portOf(p.firstLine());
    ASSERT_GT(port, 0);
    CloudClient c(port);
    // Counts every request across all three phases, to be matched against the lines of both log
    // files together.
    int sent = 0;
    for (; sent < 20; ++sent) ASSERT_EQ(c.get("/before.json").status, 200);
    // A renamed file stays open in the process that writes it, so lines keep going to access.log.1
    // until the signal makes the server open the old name anew.
    fs::rename(path("access.log"), path("access.log.1"));
    fs::rename(path("cloud.log"), path("cloud.log.1"));
    p.signal(SIGHUP);
    // Until the new file is there, each request still goes to the old one: none may be lost.
    for (int i = 0; i < 5000 && !fs::exists(path("access.log")); ++i, ++sent) ASSERT_EQ(c.get("/between.json").status, 200);
    ASSERT_TRUE(fs::exists(path("access.log")));
    for (int i = 0; i < 20; ++i, ++sent) ASSERT_EQ(c.get("/after.json").status, 200);
    p.signal(SIGTERM);
    // The logs are read only after the process has ended, when no line can still be on its way.
    ASSERT_EQ(p.wait(), 0);

    const std::string old = readFile(path("access.log.1")), now = readFile(path("access.log"));
    EXPECT_EQ(countOf(old + now, " GET /"), static_cast<std::size_t>(sent));
    EXPECT_EQ(countOf(now, "GET /after.json 200"), 20u);
    // The new file existed before the first of these requests, so none of them may have gone to
    // the moved one.
    EXPECT_EQ(countOf(old, "GET /after.json"), 0u);
    EXPECT_EQ(modeOf(path("access.log")), 0600u);
    EXPECT_NE(readFile(path("cloud.log.1")).find("wijk-cloud serving"), std::string::npos);
    EXPECT_NE(readFile(path("cloud.log")).find("opened the log files again"), std::string::npos);
    EXPECT_NE(readFile(path("cloud.log")).find("stopped"), std::string::npos);
}

TEST_F(CloudOperations, should_answer_the_request_under_way_on_sigterm_then_stop) {
    CloudProcess p({"--data", path("data"), "--access-log", path("access.log")}, path("stderr.txt"));
    int port = portOf(p.firstLine());
    ASSERT_GT(port, 0);
    RawConnection inFlight(port);
    // The body will be 7 bytes: the 4 of {"a" go out before the signal and the 3 of :1} after it,
    // so the request is truly half done when the stop begins.
    ASSERT_TRUE(inFlight.send("PUT /late.json HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\nExpect: 100-continue\r\n\r\n"));
    // The head has been read once the server asks for the body.
    ASSERT_NE(inFlight.readUntil("100 Continue").find("100 Continue"), std::string::npos);
    ASSERT_TRUE(inFlight.send("{\"a\""));
    p.signal(SIGTERM);
    bool refused = false;  // the listener closes first: new connections are refused
    // A refused connection proves that the signal has been acted on. Only then is the rest of the
    // body sent; otherwise the request might finish before the stop had begun.
    for (int i = 0; i < 5000 && !refused; ++i) refused = !RawConnection(port).connected();
    ASSERT_TRUE(refused);
    ASSERT_TRUE(inFlight.send(":1}"));
    std::string answer = inFlight.readAnswers(1);
    EXPECT_EQ(statusesOf(answer), std::vector<int>{200}) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(readFile(path("access.log")).find("PUT /late.json 200"), std::string::npos);

    // A second process on the same folder shows that the write answered during the stop was really
    // stored.
    CloudProcess again({"--data", path("data")}, path("stderr.txt"));
    EXPECT_EQ(CloudClient(portOf(again.firstLine())).get("/late.json").body, R"({"a":1})");
}

TEST_F(CloudOperations, should_back_up_a_consistent_copy_while_writes_go_on_and_restore_it) {
    CloudProcess p({"--data", path("data")}, path("stderr.txt"));
    int port = portOf(p.firstLine());
    ASSERT_GT(port, 0);
    CloudClient c(port);
    // The player signs up before the backup is taken, so that the account and its value belong to
    // the copy.
    json player = c.post("/v1/accounts:signUp?key=K", "{}").json();
    const std::string token = player["idToken"], uid = player["localId"];
    ASSERT_EQ(c.put("/" + uid + "/mine.json?auth=" + token, "1").status, 200);

    // Each write changes both halves of a pair in one request: a consistent copy has them equal.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        CloudClient w(port);
        for (int i = 1; !stop && i < 100000; ++i) {
            // The 50 pairs are written over and over: i = 53 sets both p3/a and p3/b to 53. A copy
            // taken between the two halves would show different numbers.
            if (w.patch("/pairs.json", json{{"p" + std::to_string(i % 50) + "/a", i}, {"p" + std::to_string(i % 50) + "/b", i}}.dump())
                    .status == 200)
                ++written;
        }
    });
    // Waits until 100 writes have gone through, so the backup meets a store already in motion. The
    // reads serve as the pause and check that the server still answers.
    for (int i = 0; i < 100000 && written < 100; ++i) ASSERT_EQ(c.get("/pairs/p0.json").status, 200);
    auto backup = testsupport::runProcess({WIJK_CLOUD_EXE, "backup", "--data", path("data"), path("cloud.backup")});
    // Another 50 writes after this count show that the backup did not leave the writer stuck.
    const int writtenAtBackup = written;
    for (int i = 0; i < 100000 && written < writtenAtBackup + 50; ++i) ASSERT_EQ(c.get("/pairs/p0.json").status, 200);
    stop = true;
    writer.join();
    ASSERT_EQ(backup.exitCode, 0) << backup.output;
    EXPECT_EQ(modeOf(path("cloud.backup")), 0600u);

    // Not over the folder the running cloud holds, nor over a backup already there.
    auto over = testsupport::runProcess({WIJK_CLOUD_EXE, "restore", "--data", path("data"), path("cloud.backup")});
    EXPECT_EQ(over.exitCode, 1);
    // The refusal has to name the process that holds the folder, so an operator knows what to
    // stop.
    EXPECT_NE(over.output.find(std::to_string(p.pid())), std::string::npos) << over.output;
    auto twice = testsupport::runProcess({WIJK_CLOUD_EXE, "backup", "--data", path("data"), path("cloud.backup")});
    EXPECT_EQ(twice.exitCode, 1) << twice.output;

    auto restore = testsupport::runProcess({WIJK_CLOUD_EXE, "restore", "--data", path("copy"), path("cloud.backup")});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
    // Besides the database, the two token files must come along, not empty and readable by their
    // owner only.
    for (const char* file : {"/cloud.sqlite", "/token-secret", "/admin-token"}) {
        EXPECT_EQ(modeOf(path("copy") + file), 0600u) << file;
        EXPECT_EQ(readFile(path("copy") + file).empty(), false) << file;
    }
    EXPECT_EQ(readFile(path("copy/admin-token")), readFile(path("data/admin-token")));
    CloudProcess restored({"--data", path("copy")}, path("stderr2.txt"));
    CloudClient r(portOf(restored.firstLine()));
    json pairs = r.get("/pairs.json").json();
    ASSERT_FALSE(pairs.is_null());
    for (auto& [key, pair] : pairs.items()) EXPECT_EQ(pair["a"], pair["b"]) << key;
    // The players' sign-ins are those of the cloud it was taken from.
    EXPECT_EQ(r.get("/" + uid + "/mine.json?auth=" + token).body, "1");
    EXPECT_EQ(r.put("/" + uid + "/mine.json?auth=" + token, "2").status, 200);

    // The file offered is a plain text log. It must be turned down before a store is created in
    // the new folder.
    auto notBackup = testsupport::runProcess({WIJK_CLOUD_EXE, "restore", "--data", path("other"), path("stderr.txt")});
    EXPECT_EQ(notBackup.exitCode, 1) << notBackup.output;
    EXPECT_FALSE(fs::exists(path("other/cloud.sqlite")));
}

TEST_F(CloudOperations, should_answer_healthz_503_with_the_reason_once_the_store_cannot_be_written) {
    CloudProcess p({"--data", path("data")}, path("stderr.txt"), 1L << 20);
    int port = portOf(p.firstLine());
    ASSERT_GT(port, 0);
    CloudClient c(port);
    EXPECT_EQ(c.get("/healthz").status, 200);
    // Up to 200 values of 32 KiB are offered, over 6 MiB, far more than the 1 MiB given to the
    // process above, so a write has to fail before the loop runs out.
    const std::string chunk = json(std::string(32 << 10, 'x')).dump();
    int status = 200;
    for (int i = 0; i < 200 && status == 200; ++i) status = c.put("/fill/f" + std::to_string(i) + ".json", chunk).status;
    ASSERT_EQ(status, 500);
    Answer health;
    // The check is fresh at most once a second: ask until it has been made again since.
    for (int i = 0; i < 100000 && health.status != 503; ++i) health = c.get("/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_NE(health.body.find("the store cannot be written"), std::string::npos) << health.body;
}

TEST_F(CloudOperations, should_log_at_the_level_asked) {
    CloudProcess quiet({"--data", path("data"), "--log-level", "warn"}, path("quiet.txt"));
    // The line with the port must come out even at warn, or neither this test nor an operator
    // would learn where the server listens.
    int port = portOf(quiet.firstLine());
    ASSERT_GT(port, 0);
    EXPECT_EQ(CloudClient(port).get("/x.json").status, 200);
    quiet.signal(SIGTERM);
    ASSERT_EQ(quiet.wait(), 0);
    const std::string log = readFile(path("quiet.txt"));
    EXPECT_EQ(log.find("wijk-cloud serving"), std::string::npos) << log;
    EXPECT_EQ(log.find("GET /x.json"), std::string::npos) << log;
    auto wrong = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", path("data"), "--log-level", "loud"});
    // An unknown level is a mistake in the command line and ends with 2, apart from the 1 of a
    // backup or restore that failed.
    EXPECT_EQ(wrong.exitCode, 2);
}

}  // namespace
}  // namespace cloudtest

// The store's write-ahead log read at start: a log left by kill -9, whole, with its last write torn,
// with its header or a frame in its middle damaged; the start refused for damage, and --recover.

#include <signal.h>

#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud_fixture.hpp"
#include "cloud_process.hpp"
#include "server/lib/data_lock.hpp"
#include "server/lib/wal_check.hpp"

namespace cloudtest {
namespace {

namespace fs = std::filesystem;
using State = cloud::WalReport::State;

constexpr int kWrites = 6;

std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A data folder as kill -9 leaves it: the writes w/0 .. w/5, each its own commit, in the log.
class KilledStore : public ::testing::Test {
protected:
    void SetUp() override {
        CloudProcess p({"--data", data(), "--access-log", "off"}, dir_.path() + "/stderr.txt");
        const std::string line = p.firstLine();
        const int port = std::stoi(line.substr(line.rfind(':') + 1));
        CloudClient c(port);
        for (int i = 0; i < kWrites; ++i) ASSERT_EQ(c.put("/w/" + std::to_string(i) + ".json", std::to_string(i)).status, 200);
        p.signal(SIGKILL);
        ASSERT_EQ(p.wait(), -1);
        log_ = readFile(wal());
        pageSize_ = bigEndian(log_, 8);
        ASSERT_GT(log_.size(), 32u);
        for (std::size_t at = 32; at + 24 + pageSize_ <= log_.size(); at += 24 + pageSize_)
            if (bigEndian(log_, at + 4) != 0) commitEnds_.push_back(at + 24 + pageSize_);
        ASSERT_GE(commitEnds_.size(), static_cast<std::size_t>(kWrites));
    }

    std::string data() const { return dir_.path() + "/data"; }
    std::string wal() const { return data() + "/cloud.sqlite-wal"; }
    std::size_t frameBytes() const { return 24 + pageSize_; }
    // The log with count bytes changed from offset on.
    std::string flipped(std::size_t offset, std::size_t count = 1) const {
        std::string bytes = log_;
        for (std::size_t i = offset; i < offset + count; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        return bytes;
    }

    // The writes an in-process server on the folder finds (i for each w/i there).
    std::vector<int> writesFound(cloud::ServerOptions options) {
        options.dataDir = data();
        options.dataSeedDir = "";
        cloud::Server server(options);
        server.start();
        CloudClient c(server.port());
        std::vector<int> found;
        for (int i = 0; i < kWrites; ++i)
            if (c.get("/w/" + std::to_string(i) + ".json").body == std::to_string(i)) found.push_back(i);
        return found;
    }

    testsupport::TempDir dir_;
    std::string log_;
    std::uint32_t pageSize_ = 0;
    std::vector<std::size_t> commitEnds_;  // where each commit frame ends in the log
};

std::vector<int> upTo(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

// What the reading says of each log, and what a start makes of it.
TEST_F(KilledStore, should_tell_a_whole_log_and_a_torn_end_from_damage) {
    const std::size_t lastCommit = commitEnds_.back(), beforeLast = commitEnds_[commitEnds_.size() - 2];
    struct Case {
        const char* what;
        std::string bytes;
        State state;
    } cases[] = {
        {"as kill -9 left it", log_, State::whole},
        {"its last frame cut short", log_.substr(0, lastCommit - frameBytes() / 2), State::tornEnd},
        {"its last frame damaged", flipped(lastCommit - 100), State::tornEnd},
        {"a frame begun after the last commit", log_ + std::string(frameBytes() - 7, 'x'), State::tornEnd},
        {"its header cut short", log_.substr(0, 20), State::tornEnd},
        {"4 bytes of its header flipped", flipped(16, 4), State::damaged},
        {"its magic number damaged", flipped(2), State::damaged},
        {"the page of a frame in its middle damaged", flipped(beforeLast - frameBytes() * 2 - 100), State::damaged},
        {"a frame header in its middle damaged", flipped(beforeLast - frameBytes() + 9), State::damaged},
    };
    for (const Case& c : cases) {
        writeFile(wal(), c.bytes);
        cloud::WalReport report = cloud::checkWal(data() + "/cloud.sqlite");
        EXPECT_EQ(report.state, c.state) << c.what;
        EXPECT_EQ(report.file, wal()) << c.what;
        if (c.state == State::damaged) {
            EXPECT_GE(report.droppedCommits, 1u) << c.what;
            EXPECT_FALSE(report.damage.empty()) << c.what;
        }
        if (c.state == State::whole) { EXPECT_EQ(report.keptBytes, log_.size()) << c.what; }
    }
    fs::remove(wal());
    EXPECT_EQ(cloud::checkWal(data() + "/cloud.sqlite").state, State::none);

    // A torn end starts as always: every write but the torn last one is there.
    writeFile(wal(), log_.substr(0, lastCommit - frameBytes() / 2));
    EXPECT_EQ(writesFound({}), upTo(kWrites - 1));
}

// A damaged header is what SQLite would take for no log at all: the start is refused, naming the log
// and what to do, and nothing in the folder changes; --recover starts from the main file and says
// what it dropped, keeping the damaged log beside it.
TEST_F(KilledStore, should_refuse_a_damaged_header_and_recover_only_when_asked) {
    const std::string damaged = flipped(16, 4);
    writeFile(wal(), damaged);
    cloud::ServerOptions options;
    options.dataDir = data();
    options.dataSeedDir = "";
    try {
        cloud::Server(options).start();
        ADD_FAILURE() << "started on a damaged log";
    } catch (const cloud::DamagedLog& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("write-ahead log " + wal() + " is damaged: its header does not read"), std::string::npos) << what;
        EXPECT_NE(what.find("--recover"), std::string::npos) << what;
        EXPECT_NE(what.find("restore a backup"), std::string::npos) << what;
    }
    EXPECT_EQ(readFile(wal()), damaged);
    { cloud::DataDirLock free(data()); }  // a refused start has let the folder go (else this throws)

    std::ostringstream logged;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(logged)));
    options.recover = true;
    const std::vector<int> found = writesFound(options);
    spdlog::set_default_logger(previous);
    EXPECT_LT(found.size(), static_cast<std::size_t>(kWrites));
    EXPECT_NE(logged.str().find("--recover: the write-ahead log " + wal() + " was damaged"), std::string::npos)
        << logged.str();
    EXPECT_NE(logged.str().find("commits; the damaged log is kept as " + wal() + ".damaged-"), std::string::npos)
        << logged.str();
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(data()))
        if (entry.path().filename().string().rfind("cloud.sqlite-wal.damaged-", 0) == 0)
            kept = readFile(entry.path().string()) == damaged;
    EXPECT_TRUE(kept);
}

// A damaged frame with commits after it: --recover keeps the commits before the damage.
TEST_F(KilledStore, should_recover_the_commits_before_a_damaged_frame) {
    const std::size_t third = commitEnds_[commitEnds_.size() - 3];
    writeFile(wal(), flipped(third + 24 + 100));  // the page of the frame after that commit
    cloud::ServerOptions options;
    EXPECT_THROW(writesFound(options), cloud::DamagedLog);
    options.recover = true;
    EXPECT_EQ(writesFound(options), upTo(kWrites - 2));  // the last two commits followed the damage
    // What it started from stays: the next start finds a whole log.
    EXPECT_NE(cloud::checkWal(data() + "/cloud.sqlite").state, State::damaged);
}

}  // namespace
}  // namespace cloudtest

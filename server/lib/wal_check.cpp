#include "wal_check.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

namespace cloud {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMagic = 0x377f0682;  // | 1: the checksums read the words big-endian
constexpr std::uint32_t kVersion = 3007000;
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;

std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t littleEndian(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

struct Sum {
    std::uint32_t s0 = 0, s1 = 0;
    bool operator==(const Sum&) const = default;
};

// The log's checksum over n bytes (a multiple of 8), going on from sum.
Sum checksum(Sum sum, const unsigned char* data, std::size_t n, bool big) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        sum.s0 += (big ? bigEndian(data + i) : littleEndian(data + i)) + sum.s1;
        sum.s1 += (big ? bigEndian(data + i + 4) : littleEndian(data + i + 4)) + sum.s0;
    }
    return sum;
}

bool pageSizeOk(std::uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The log, read a frame at a time.
class Log {
public:
    explicit Log(const fs::path& file) : in_(file, std::ios::binary), size_(fs::file_size(file)) {
        if (!in_) throw std::runtime_error("cannot read the write-ahead log " + file.string());
    }
    std::uint64_t size() const { return size_; }

    // size bytes at offset; false when the log ends before them.
    bool read(std::uint64_t offset, std::size_t size, std::vector<unsigned char>& out) {
        if (offset + size > size_) return false;
        out.resize(size);
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        if (!in_) throw std::runtime_error("reading the write-ahead log failed");
        return true;
    }

private:
    std::ifstream in_;
    std::uint64_t size_;
};

// One frame of a log with pages of pageSize bytes, as it stands in the file.
struct Frame {
    std::vector<unsigned char> bytes;  // frame header, then the page
    std::uint32_t commitSize() const { return bigEndian(bytes.data() + 4); }  // not 0: a commit
    std::uint32_t salt1() const { return bigEndian(bytes.data() + 8); }
    std::uint32_t salt2() const { return bigEndian(bytes.data() + 12); }
    Sum stored() const { return {bigEndian(bytes.data() + 16), bigEndian(bytes.data() + 20)}; }
    // The frame reads when its salts are the log's and its checksum runs on from seed to what it holds.
    bool reads(Sum seed, std::uint32_t s1, std::uint32_t s2, bool big) const {
        if (salt1() != s1 || salt2() != s2) return false;
        Sum sum = checksum(seed, bytes.data(), 8, big);
        sum = checksum(sum, bytes.data() + kFrameHeaderBytes, bytes.size() - kFrameHeaderBytes, big);
        return sum == stored();
    }
};

std::uint64_t frameOffset(std::uint64_t index, std::uint32_t pageSize) {
    return kHeaderBytes + index * (kFrameHeaderBytes + pageSize);
}

bool readFrame(Log& log, std::uint64_t index, std::uint32_t pageSize, Frame& frame) {
    return log.read(frameOffset(index, pageSize), kFrameHeaderBytes + pageSize, frame.bytes);
}

// Frames from `from` on that read on their own (each from the checksum the frame before it holds,
// with the salts given): a frame past damage that still holds what was written.
struct Past {
    std::uint64_t frames = 0;   // from `from` up to the last commit that reads
    std::uint64_t commits = 0;  // commits that read
};

Past readingOnTheirOwn(Log& log, std::uint64_t from, std::uint32_t pageSize, std::uint32_t s1, std::uint32_t s2,
                       bool big) {
    Past past;
    Frame before, frame;
    if (from == 0 || !readFrame(log, from - 1, pageSize, before)) return past;
    for (std::uint64_t i = from; readFrame(log, i, pageSize, frame); ++i) {
        if (frame.reads(before.stored(), s1, s2, big) && frame.commitSize() != 0) {
            ++past.commits;
            past.frames = i - from + 1;
        }
        std::swap(before, frame);
    }
    return past;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The page size the main file's header gives (0 when it has none yet).
std::uint32_t databasePageSize(const fs::path& database) {
    std::ifstream in(database, std::ios::binary);
    std::array<unsigned char, 18> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return 0;
    std::uint32_t size = std::uint32_t{head[16]} << 8 | head[17];
    if (size == 1) size = 65536;
    return pageSizeOk(size) ? size : 0;
}

// A log whose header does not read: SQLite drops it whole. What would be lost is found from the
// frames themselves, with the page size the header or the main file gives (else each one there can
// be) and the salts of the first frame, in either byte order.
void judgeWithoutHeader(Log& log, const fs::path& database, const std::vector<unsigned char>& header,
                        const std::string& why, WalReport& report) {
    std::vector<std::uint32_t> sizes;
    if (std::uint32_t fromHeader = bigEndian(header.data() + 8); pageSizeOk(fromHeader)) sizes.push_back(fromHeader);
    if (std::uint32_t fromDatabase = databasePageSize(database); fromDatabase != 0) sizes.push_back(fromDatabase);
    for (std::uint32_t size = 512; size <= 65536; size *= 2) sizes.push_back(size);
    Past worst;
    std::uint64_t frames = 0;
    for (std::uint32_t size : sizes) {
        Frame first;
        if (!readFrame(log, 0, size, first)) continue;
        const Sum seed{bigEndian(header.data() + 24), bigEndian(header.data() + 28)};
        for (bool big : {false, true}) {
            Past past = readingOnTheirOwn(log, 1, size, first.salt1(), first.salt2(), big);
            if (first.reads(seed, first.salt1(), first.salt2(), big) && first.commitSize() != 0) ++past.commits;
            if (past.commits > worst.commits) {
                worst = past;
                frames = (log.size() - kHeaderBytes) / (kFrameHeaderBytes + size);
            }
        }
        if (worst.commits > 0) break;
    }
    report.keptFrames = 0;
    report.keptBytes = 0;
    if (worst.commits == 0) {
        report.state = WalReport::State::tornEnd;  // nothing committed follows a header that never read
        return;
    }
    report.state = WalReport::State::damaged;
    report.droppedFrames = frames;
    report.droppedCommits = worst.commits;
    report.damage = "its header does not read (" + why + "), so all of its " + plural(frames, "frame", "frames") +
                    " would be dropped, " + plural(worst.commits, "commit", "commits") + " among them";
}

}  // namespace

WalReport checkWal(const fs::path& database) {
    WalReport report;
    report.file = database.string() + "-wal";
    std::error_code ec;
    if (!fs::exists(report.file, ec) || fs::file_size(report.file, ec) == 0) return report;
    Log log(report.file);
    std::vector<unsigned char> header;
    if (!log.read(0, kHeaderBytes, header)) {
        report.state = WalReport::State::tornEnd;  // a header cut short: no frame was written after it
        return report;
    }
    const std::uint32_t magic = bigEndian(header.data());
    const bool big = (magic & 1) != 0;
    const std::uint32_t pageSize = bigEndian(header.data() + 8);
    const std::uint32_t s1 = bigEndian(header.data() + 16), s2 = bigEndian(header.data() + 20);
    const Sum headerSum{bigEndian(header.data() + 24), bigEndian(header.data() + 28)};
    std::string why;
    if ((magic & ~1u) != kMagic)
        why = "its magic number is wrong";
    else if (bigEndian(header.data() + 4) != kVersion)
        why = "its format version is wrong";
    else if (!pageSizeOk(pageSize))
        why = "its page size is wrong";
    else if (checksum({}, header.data(), 24, big) != headerSum)
        why = "its checksum does not match";
    if (!why.empty()) {
        judgeWithoutHeader(log, database, header, why, report);
        return report;
    }

    // The frames SQLite keeps: up to the last commit before the first frame that does not read.
    Sum sum = headerSum;
    Frame frame;
    std::uint64_t index = 0;
    bool damagedFrame = false;
    for (; readFrame(log, index, pageSize, frame); ++index) {
        if (!frame.reads(sum, s1, s2, big)) {
            damagedFrame = true;
            break;
        }
        sum = frame.stored();
        if (frame.commitSize() != 0) report.keptFrames = index + 1;
    }
    report.keptBytes = frameOffset(report.keptFrames, pageSize);
    if (!damagedFrame) {
        // Frames after the last commit, or a frame cut short, are a write that never ended.
        report.state = report.keptBytes == log.size() ? WalReport::State::whole : WalReport::State::tornEnd;
        return report;
    }
    // A frame that does not read is the end of a torn write, unless commits that read follow it.
    const Past past = readingOnTheirOwn(log, index + 1, pageSize, s1, s2, big);
    if (past.commits == 0) {
        report.state = WalReport::State::tornEnd;
        return report;
    }
    report.state = WalReport::State::damaged;
    report.droppedFrames = past.frames + 1 + (index - report.keptFrames);
    report.droppedCommits = past.commits;
    report.damage = "frame " + std::to_string(index + 1) + " does not read, and " +
                    plural(past.commits, "commit", "commits") + " that do follow it: " +
                    plural(report.droppedFrames, "frame", "frames") + " from frame " +
                    std::to_string(report.keptFrames + 1) + " on would be dropped";
    return report;
}

fs::path setDamagedWalAside(const WalReport& report) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::path aside = report.file.string() + ".damaged-" + stamp;
    std::error_code ec;
    fs::copy_file(report.file, aside, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec) throw std::runtime_error("cannot keep a copy of the write-ahead log as " + aside.string() + ": " + ec.message());
    if (report.keptFrames == 0)
        fs::remove(report.file, ec);
    else
        fs::resize_file(report.file, report.keptBytes, ec);
    if (ec) throw std::runtime_error("cannot cut the write-ahead log " + report.file.string() + ": " + ec.message());
    std::string log = report.file.string();
    fs::remove(log.substr(0, log.size() - 4) + "-shm", ec);  // the log's index, made again from the log
    return aside;
}

}  // namespace cloud

/*
 * Collects formatted log lines in memory and hands them to a file descriptor in blocks, when 32
 * KiB are waiting, on a flush, or when the sink is destroyed. Both factories wrap the same sink in
 * a logger and make warnings and above flush at once.
 */
#include "log_sink.hpp"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace cloud {

namespace {

constexpr std::size_t kBlockBytes = 32 * 1024;  // written out once this much is waiting

class BufferedStderrSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit BufferedStderrSink(int fd = STDERR_FILENO) : fd_(fd) {}
    ~BufferedStderrSink() override {
        writeOut();
        // The sink owns any descriptor but standard error, and closes it only after the last lines
        // are written.
        if (fd_ != STDERR_FILENO) ::close(fd_);
    }

protected:
    // base_sink calls this and flush_ with its mutex held, so pending_ needs no lock of its own.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        pending_.append(line.data(), line.size());
        if (pending_.size() >= kBlockBytes) writeOut();
    }
    void flush_() override { writeOut(); }

private:
    void writeOut() {
        std::size_t done = 0;
        while (done < pending_.size()) {
            ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n <= 0) break;  // standard error is gone: the lines are dropped, nothing else can be done
            // A write may take only part of the block; the next round sends the rest.
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
    }
    int fd_;
    std::string pending_;
};

}  // namespace

std::shared_ptr<spdlog::logger> makeBufferedFileLogger(const std::string& name,
                                                       const std::filesystem::path& file) {
    // O_APPEND puts each block at the file's current end; O_CLOEXEC keeps the descriptor out of
    // programs started by exec.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<BufferedStderrSink>(fd));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

std::shared_ptr<spdlog::logger> makeBufferedStderrLogger(const std::string& name) {
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<BufferedStderrSink>());
    logger->flush_on(spdlog::level::warn);
    spdlog::flush_every(std::chrono::seconds(1));
    return logger;
}

}  // namespace cloud

#include "log_sink.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace cloud {

namespace {

constexpr std::size_t kBlockBytes = 32 * 1024;  // written out once this much is waiting

class BufferedStderrSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    ~BufferedStderrSink() override { writeOut(); }

protected:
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
            ssize_t n = ::write(STDERR_FILENO, pending_.data() + done, pending_.size() - done);
            if (n <= 0) break;  // standard error is gone: the lines are dropped, nothing else can be done
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
    }
    std::string pending_;
};

}  // namespace

std::shared_ptr<spdlog::logger> makeBufferedStderrLogger(const std::string& name) {
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<BufferedStderrSink>());
    logger->flush_on(spdlog::level::warn);
    spdlog::flush_every(std::chrono::seconds(1));
    return logger;
}

}  // namespace cloud

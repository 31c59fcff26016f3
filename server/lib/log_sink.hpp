#pragma once
// The wijk-cloud program's log: spdlog lines to standard error, gathered in a buffer and written in
// blocks, at the latest every second and at once for warnings and errors, so that one line per
// request costs no system call of its own. (The game, which runs the server inside, keeps its own log.)

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <string>

namespace cloud {

// A logger named name on the buffered standard-error sink; flushing each second is switched on.
std::shared_ptr<spdlog::logger> makeBufferedStderrLogger(const std::string& name);

// A logger on a buffered sink that appends to file (created with mode 0600). Not registered: whoever
// wants it flushed each second registers it. Throws std::runtime_error when the file cannot be opened.
std::shared_ptr<spdlog::logger> makeBufferedFileLogger(const std::string& name,
                                                       const std::filesystem::path& file);

}  // namespace cloud

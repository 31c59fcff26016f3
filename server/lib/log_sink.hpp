#pragma once
// The wijk-cloud program's log: spdlog lines to standard error or a file, gathered in a buffer and
// written in blocks, at the latest every second and at once for warnings and errors, so that one
// line per request costs no system call of its own. (The game, which runs the server inside, keeps
// its own log.)

#include <spdlog/logger.h>

#include <cstdint>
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

// Writes out what every file sink holds, then opens each file by its name again (after the file
// was moved away, a new one is made there): what SIGHUP asks for. A file that cannot be opened
// again keeps the old one (a warning says so). Thread-safe.
void reopenLogFiles();

// Bytes written so far to the log files of the live file sinks (what /metrics shows).
std::uint64_t logFileBytes();

}  // namespace cloud

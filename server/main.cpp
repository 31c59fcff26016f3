// wijk-cloud: runs the game's cloud service until SIGTERM or SIGINT (SIGHUP opens the log files
// again); `wijk-cloud backup` and `wijk-cloud restore` copy a data folder into one file and back.
// Exit codes: 0 after a clean stop, 1 when it cannot start (or a backup or restore fails), 2 for a
// wrong command line.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "server/lib/backup.hpp"
#include "server/lib/child_process.hpp"
#include "server/lib/log_sink.hpp"
#include "platform/map/map_data.hpp"
#include "server/lib/server.hpp"

namespace {

// "50/5": a burst of 50, then 5 a second; both positive numbers.
bool parseRate(const std::string& text, double& burst, double& perSecond) {
    // The text is cut at its first slash, so "50/5" gives "50" and "5", while "1/2/3" fails
    // because the second half "2/3" is not read to its end. Both outputs may already be written
    // when the answer is false, so a caller must not use them then.
    auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    try {
        std::size_t used = 0;
        burst = std::stod(text.substr(0, slash), &used);
        // stod stops at the first character it cannot use. For "50x/5" it reads 2 characters while
        // the slash sits at 3, and the text is refused. The same test on the second half refuses
        // "5s".
        if (used != slash) return false;
        std::string rate = text.substr(slash + 1);
        perSecond = std::stod(rate, &used);
        // A burst below 1 is refused here, which leaves a burst of 0 free to mean "off" in
        // setRate().
        return used == rate.size() && burst >= 1 && perSecond > 0;
    } catch (const std::exception&) {
        // stod throws invalid_argument when a half holds no number, as in "/5" or "50/", and
        // out_of_range for one a double cannot hold. Both count as a malformed rate.
        return false;
    }
}

// The check of a rate option: BURST/PER_SECOND or off.
std::string rateOrOff(const std::string& v) {
    // The parsed numbers are thrown away: an option check may answer with an error text alone,
    // where an empty text accepts the value. setRate() parses the same string again once the
    // command line is through.
    double burst, perSecond;
    return v == "off" || parseRate(v, burst, perSecond) ? "" : "expected BURST/PER_SECOND or off";
}

// A checked rate, or off (a burst of 0).
void setRate(const std::string& text, double& burst, double& perSecond) {
    // The result of parseRate() is ignored, so the text must have passed rateOrOff() or be one of
    // the built-in defaults. "off" leaves perSecond as it was.
    if (text == "off")
        burst = 0;
    else
        parseRate(text, burst, perSecond);
}

// A whole number no smaller than least (a range check would print the type's limit as its end).
std::string wholeNumberFrom(const std::string& v, std::uint64_t least) {
    std::uint64_t n = 0;
    // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-1"
    // all fail instead of wrapping round to a huge number.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // This case is told apart first, since "must be at least 1" would mislead someone who typed
    // 18446744073709551616, one more than 64 bits hold.
    if (ec == std::errc::result_out_of_range) return "is too large";
    // The end pointer must reach the end of the text: "12k" parses as 12 but stops at the k and is
    // refused. An empty text fails with an error code of its own.
    return ec == std::errc() && end == v.data() + v.size() && n >= least
               ? ""
               : "must be a whole number of at least " + std::to_string(least);
}
// Used by the options where 0 has no meaning. An option check takes the text alone, so the least
// value is bound in a small function for each case.
std::string wholeNumber(const std::string& v) {
    return wholeNumberFrom(v, 1);
}
// For the per-user limits, where 0 is a real choice and stands for no limit.
std::string wholeNumberOrZero(const std::string& v) {
    return wholeNumberFrom(v, 0);
}

}  // namespace

// The order of the phases matters: parse, run a copy command and leave, settle the options, block
// the signals, set up the log, start the server, start the referee, wait. Shutdown goes backwards
// from the referee to the server to the log, so each part can still use what was started before
// it.
int main(int argc, char** argv) {
    // Options bound straight to a field of this struct keep the field's initial value when they
    // are not given, and capture_default_str() shows that value in the help.
    cloud::ServerOptions options;
    std::string dataDir;
    CLI::App app{"wijk-cloud: the cloud service of Wijk (realtime database and anonymous sign-in)"};
    // Not marked as required to the parser, because that would also refuse the backup and restore
    // commands, which bring a --data of their own. The check follows by hand after parsing.
    app.add_option("--data", dataDir, "folder of the store and the token secret (required)");
    std::string logLevel = "info";
    app.add_option("--log-level", logLevel, "the process log's level: trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    std::string logFile;
    app.add_option("--log", logFile, "write the process log to FILE (appended, mode 0600) instead of standard error");
    app.add_option("--cors-origin", options.corsOrigins,
                   "an origin (scheme://host[:port]) whose web pages may call this cloud; repeat for more, "
                   "* for any (default: none)");

    // Subcommands on a data folder, with no server started.
    std::string copyData, copyFile;
    // Both commands write to the same two strings, which works because at most one of them is
    // accepted on a command line.
    CLI::App* backup = app.add_subcommand(
        "backup", "copy the data folder's store (while a cloud serves it) and secrets into FILE (mode 0600)");
    backup->add_option("--data", copyData, "the data folder")->required();
    backup->add_option("FILE", copyFile, "the backup to write (must not exist)")->required();
    CLI::App* restore = app.add_subcommand(
        "restore", "make the data folder hold what a backup holds (refused while a cloud serves it)");
    restore->add_option("--data", copyData, "the data folder (created when missing)")->required();
    restore->add_option("FILE", copyFile, "the backup to restore")->required();
    // From none to one subcommand: none means serve, and backup together with restore is a parse
    // error.
    app.require_subcommand(0, 1);
    app.add_option("--host", options.host, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_flag("--demo", options.demo, "seed a few rival players to attack");
    app.add_flag("--require-auth", options.requireAuth,
                 "refuse database requests without a valid ID token; the shipped security rules apply "
                 "unless --rules names others");
    std::string rulesFile;
    app.add_option("--rules", rulesFile,
                   "security rules document (JSON with .read, .write, .validate) every database request "
                   "is judged by");
    app.add_option("--max-body", options.maxBodyBytes, "largest request body in bytes")
        ->check(wholeNumber)
        ->capture_default_str();
    app.add_option("--threads", options.threads,
                   "threads serving the connections (reads run on them); 0 picks one per core (at least 2)")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    std::string sync = "full";
    app.add_option("--sync", sync,
                   "full: an answered write survives a power loss (group commit keeps it fast); normal: "
                   "it survives a killed process only")
        ->check(CLI::IsMember({"full", "normal"}))
        ->capture_default_str();
    app.add_option("--access-log", options.accessLog,
                   "one line per request: off, or a FILE to append to (default: standard error)");
    std::string signUpLimit = "50/5";
    app.add_option("--signup-limit", signUpLimit,
                   "sign-ups per client address: BURST/PER_SECOND (a burst, then so many a second), or off")
        ->check(rateOrOff)
        ->capture_default_str();
    std::string allSignUpLimit = "200/20";
    app.add_option("--signup-limit-total", allSignUpLimit,
                   "sign-ups of all client addresses together: BURST/PER_SECOND, or off")
        ->check(rateOrOff)
        ->capture_default_str();
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "open connections one client address may hold (event streams included); more are "
                   "answered 429 and closed")
        ->check(wholeNumber)
        ->capture_default_str();
    app.add_option("--max-write-per-user", options.userWriteBytes,
                   "bytes one user's write may hold, as sent and inflated (more: 413); a user is a "
                   "signed-in uid, or under security rules an address without a valid token; the admin credential has only "
                   "--max-body; 0: no limit")
        ->check(wholeNumberOrZero)
        ->capture_default_str();
    app.add_option("--max-writes-in-flight-per-user", options.userWritesInFlight,
                   "writes one user may have in flight at once (more: 429); 0: no limit")
        ->check(wholeNumberOrZero)
        ->capture_default_str();
    app.add_flag("--recover", options.recover,
                 "start even when the store's write-ahead log is damaged: go on from what the store holds "
                 "without the writes past the damage, saying how much was dropped (the log is kept beside it)");
    bool noReferee = false;
    std::string referee;
    app.add_flag("--no-referee", noReferee, "with --demo: start no referee beside the cloud");
    app.add_option("--referee", referee,
                   "with --demo: the referee program to start beside the cloud (default: wijk-referee "
                   "in the folder of this program)");
    std::string adminTokenFile;
    app.add_option("--admin-token-file", adminTokenFile,
                   "file of the admin credential, a token that passes every security rule and limit "
                   "(made there, mode 0600, when missing); default: admin-token in the data folder");
    std::string consoleDir, consoleMap;
    app.add_option("--console", consoleDir,
                   "folder of the operator's console served at /console, or off (default: console in the "
                   "folder of this program)");
    app.add_option("--console-map", consoleMap,
                   "OpenStreetMap extract (.osm, .osm.bz2, .osm.pbf) whose buildings the console draws, or "
                   "off for a table (default: the game's default extract)");
    try {
        // CallForHelp derives from ParseError, so its handler has to come first. In the other
        // order --help would print an error and exit with 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "wijk-cloud: " << e.what() << " (see --help)\n";
        return 2;
    }
    // This comes before the test of dataDir, which is still empty here when --data was given after
    // the subcommand's name: that value went to copyData.
    if (backup->parsed() || restore->parsed()) {
        try {
            if (backup->parsed()) {
                cloud::backupDataDir(copyData, copyFile);
                std::cout << "backed up " << copyData << " into " << copyFile << "\n";
            } else {
                cloud::restoreDataDir(copyData, copyFile);
                std::cout << "restored " << copyFile << " into " << copyData << "\n";
            }
        } catch (const std::exception& e) {
            std::cerr << "wijk-cloud: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    if (dataDir.empty()) {
        std::cerr << "wijk-cloud: --data is required (see --help)\n";
        return 2;
    }
    options.dataDir = dataDir;
    // Absolute, so that a program started beside the cloud finds it from any folder.
    if (!adminTokenFile.empty()) options.adminTokenFile = std::filesystem::absolute(adminTokenFile);
    setRate(signUpLimit, options.signUpBurst, options.signUpPerSecond);
    setRate(allSignUpLimit, options.allSignUpBurst, options.allSignUpPerSecond);
    // Three cases: "off" leaves the option untouched, no value takes the folder beside the running
    // binary, and anything else is used as given. The link /proc/self/exe names the binary itself,
    // so the default does not depend on the working directory or on how the program was called.
    if (consoleDir != "off")
        options.consoleDir = consoleDir.empty()
                                 ? std::filesystem::read_symlink("/proc/self/exe").parent_path() / "console"
                                 : std::filesystem::path(consoleDir);
    if (consoleMap != "off") options.consoleMap = consoleMap.empty() ? map::defaultMapFile() : std::filesystem::path(consoleMap);
    options.rulesFile = rulesFile;
    options.durableWrites = sync == "full";

    // Block the signals before any thread starts, so every server thread inherits the mask and
    // only sigwait() below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the process

    // Standard output carries only the "listening on" line; the log goes to standard error (or --log).
    try {
        std::shared_ptr<spdlog::logger> logger;
        if (logFile.empty()) {
            logger = cloud::makeBufferedStderrLogger("wijk-cloud");
        } else {
            logger = cloud::makeBufferedFileLogger("wijk-cloud", logFile);
            // This starts a thread inside spdlog, one more reason for the log to be set up after
            // the signals are blocked.
            spdlog::flush_every(std::chrono::seconds(1));
        }
        // from_str() turns a name it does not know into "off", which would silence the log without
        // a word. The list of allowed names on --log-level rules that out.
        logger->set_level(spdlog::level::from_str(logLevel));
        spdlog::set_default_logger(logger);
    } catch (const std::exception& e) {
        std::cerr << "wijk-cloud: cannot start: the log " << e.what() << "\n";
        return 1;
    }

    cloud::Server server(options);
    try {
        server.start();
    } catch (const std::exception& e) {
        // The log is closed before the message is printed, so lines it still buffers come out
        // ahead of the final reason.
        spdlog::shutdown();
        std::cerr << "wijk-cloud: cannot start: " << e.what() << "\n";
        return 1;
    }
    // Printed after start() has returned, so whoever reads the line can connect at once. With
    // --port 0 it also tells which port was picked.
    std::printf("listening on %s\n", server.baseUrl().c_str());
    // Standard output is fully buffered when it is a pipe, and the process now waits for signals:
    // without the flush a reader would not see the line until the end.
    std::fflush(stdout);

    // A demo judges its battles: the referee runs beside it, signed in with the admin credential's
    // file (never the token itself on a command line).
    std::unique_ptr<cloud::ChildProcess> refereeProcess;
    if (options.demo && !noReferee) {
        std::filesystem::path program =
            referee.empty() ? std::filesystem::read_symlink("/proc/self/exe").parent_path() / "wijk-referee"
                            : std::filesystem::path(referee);
        // Fails for a file that is missing as well as for one that may not be executed. Either way
        // the cloud goes on serving, with a warning in the log.
        if (::access(program.c_str(), X_OK) != 0) {
            spdlog::warn("no referee runs beside this demo: {} is not there (build wijk-referee, name one "
                         "with --referee, or say --no-referee); battles wait for a referee",
                         program.string());
        } else {
            try {
                // The server must be running by now, since its base address is handed over as an
                // argument. If the constructor throws, the pointer stays null and the shutdown
                // below skips the referee.
                refereeProcess = std::make_unique<cloud::ChildProcess>(
                    program, std::vector<std::string>{"--cloud", server.baseUrl(), "--admin-token-file",
                                                      server.adminTokenFile().string()});
                spdlog::info("started the referee {} (pid {})", program.string(), refereeProcess->pid());
            } catch (const std::exception& e) {
                spdlog::warn("no referee runs beside this demo: {}", e.what());
            }
        }
    }

    // SIGHUP: the log files (--log, --access-log FILE) are opened again by name, after what they hold
    // is written out, so a log moved away by a rotation goes on in a new file and loses no line.
    int received = 0;
    for (;;) {
        // A blocked signal stays pending, so a SIGTERM that arrived during start-up is not lost:
        // the first call here returns it at once.
        sigwait(&signals, &received);
        if (received != SIGHUP) break;
        cloud::reopenLogFiles();
        spdlog::info("opened the log files again (SIGHUP)");
    }
    spdlog::info("stopping on signal {}: answering the requests under way", received);
    if (refereeProcess) {
        // stop() gives a wait status, not an exit code, hence the macros: on Linux 256 reads as
        // exit code 1, and 15 as ended by signal 15.
        int status = refereeProcess->stop();
        spdlog::info("the referee has stopped ({})",
                     WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status)));
    }
    server.stop();  // answers what is under way (10 s at most), then closes the store
    spdlog::info("stopped");
    spdlog::shutdown();  // writes out what the logs still hold
    return 0;
}

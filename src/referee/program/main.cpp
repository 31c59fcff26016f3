// wijk-referee: judges the battles and gold collections players claim on a cloud, with the cloud's
// admin credential, until SIGTERM or SIGINT (or once, with --once).
// Exit codes: 0 after a clean stop (--once: every claim looked at), 1 when it cannot run or the
// cloud failed, 2 for a wrong command line.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/engine/log.hpp"
#include "platform/http/url.hpp"
#include "referee/judge.hpp"
#include "referee/referee.hpp"
#include "referee/watch.hpp"

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) { stopRequested = true; }

// The credential: the file's text without the blanks around it.
std::string readToken(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the admin token file " + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!token.empty() && blank(token.back())) token.pop_back();
    std::size_t start = 0;
    while (start < token.size() && blank(token[start])) ++start;
    token.erase(0, start);
    if (token.empty()) throw std::runtime_error("the admin token file " + file + " is empty");
    return token;
}

std::string defaultName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return "referee-" + std::string(host[0] ? host : "host") + "-" + std::to_string(getpid());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wijk-referee: plays claimed battles again and writes what they earned"};
    std::string cloudUrl, tokenFile, name = defaultName(), level = "info";
    bool once = false;
    app.add_option("--cloud", cloudUrl, "the database address, such as http://127.0.0.1:8080/")->required();
    app.add_option("--admin-token-file", tokenFile, "file holding the cloud's admin credential")->required();
    app.add_option("--name", name,
                   "the name written into the claims this referee takes (default: referee-<host>-<pid>)");
    app.add_option("--log-level", level, "trace, debug, info, warn, error or off")->capture_default_str();
    double takeOver = 30;
    app.add_option("--take-over", takeOver,
                   "seconds after which a claim another referee holds and leaves unjudged is taken over")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    bool withParent = false;
    app.add_flag("--stop-with-parent", withParent,
                 "end when the program that started this one ends (a referee beside an embedded cloud)");
    app.add_flag("--once", once, "judge what is open now and exit (claims another referee holds are left to it)");
    CLI11_PARSE(app, argc, argv);

    try {
        engine::log::setLevel(level);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "--log-level: %s\n", e.what());
        return 2;
    }
    std::string token;
    try {
        token = readToken(tokenFile);
    } catch (const std::exception& e) {
        engine::log::error(e.what());
        return 1;
    }

    referee::Rest rest(cloudUrl, token);
    referee::RefereeOptions options;
    options.name = name;
    options.takeOver = std::chrono::milliseconds(static_cast<long long>(takeOver * 1000));
    referee::Referee judge(rest, referee::judgeReplay, options);
    engine::log::infof("wijk-referee {} judging on {}", name, http::forLog(rest.baseUrl()));
    if (once) return referee::judgeOpen(rest, judge) ? 0 : 1;

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (withParent) {
        // The parent's end sends SIGTERM; one that ended before this line leaves init as the parent.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) stopRequested = true;
    }
    referee::watch(rest, judge, stopRequested);
    engine::log::infof("wijk-referee {} stopped after {} verdict(s)", name, judge.judged());
    return 0;
}

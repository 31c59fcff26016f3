/*
 * Turns the command line into an Options value and reports what is wrong with it. Each option is
 * tied to a field of the caller's Options and, where its text can be malformed, to a check that
 * returns an empty string to accept or a message to refuse. CLI11 runs these checks while it
 * parses, so main acts on the result only after the values have passed. Checks look at one value
 * at a time; rules between options, such as a bot needing the headless run, are left to main.
 */
#include "app/options.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>

#include "app/bot.hpp"
#include "platform/engine/paths.hpp"
#include "platform/map/geo.hpp"

namespace app {

namespace {

// A base address of a service: http:// or https://, a host, no query or fragment (the game's paths
// and keys follow it, and every character after the host is sent as part of the path).
std::string badBaseAddress(const std::string& v) {
    // rfind with start 0 can match only at the front, so this is a prefix test.
    bool scheme = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
    std::size_t host = v.find("://") + 3;
    if (!scheme || host >= v.size() || v[host] == '/') return "use an http:// or https:// address";
    if (v.find_first_of("?#") != std::string::npos) return "an address cannot hold a query or fragment";
    return {};
}

// A number option's check, with a message that says what is wrong with the value: not a number at
// all, or outside its range (a range with no upper end reads "0 or more").
std::function<std::string(const std::string&)> number(double lo, double hi = HUGE_VAL, bool whole = false) {
    // The limits are captured by copy: the check runs during the parse, long after number() has
    // returned.
    return [=](const std::string& v) -> std::string {
        double x = 0;
        // The whole text must be used up, so "5s" is refused; from_chars also reads "inf" and
        // "nan", hence the isfinite test.
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        bool parsed = ec == std::errc() && end == v.data() + v.size() && std::isfinite(x);
        if (!parsed || (whole && x != std::floor(x)))
            return fmt::format("{} is not a {}", v, whole ? "whole number" : "number");
        // Both ends belong to the range: with 180 to 4096, 180 passes and 100 gives "must be from
        // 180 to 4096, not 100".
        if (x >= lo && x <= hi) return {};
        if (std::isinf(hi)) return fmt::format("must be {:g} or more, not {}", lo, v);
        return fmt::format("must be from {:g} to {:g}, not {}", lo, hi, v);
    };
}

}  // namespace

// Returns -1 when the launch should go on; main exits with any result from 0 up. Fields whose
// options are not given keep the values they came with.
int parseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"Wijk: take the buildings of your neighbourhood", "wijk"};
    cli.add_flag("--headless", o.headless, "Run without a window (tests, bots)");
    cli.add_option("--seconds", o.seconds, "Run this many seconds of game time, then quit")->check(number(0));
    cli.add_option("--dt", o.dt, "Fixed frame time of the headless loop, seconds")->check(number(1e-4, 1.0));
    cli.add_option("--profile", o.profile, "Device profile under the user's data folder")
        ->check([](const std::string& v) {
            return engine::paths::validProfileName(v) ? std::string()
                                                      : "use 1 to 64 letters, digits, '_' or '-'";
        });
    // Read as a 64-bit integer rather than through number(), since a double cannot hold every
    // whole number above 2^53. A minus sign or an overflow is refused.
    cli.add_option("--seed", o.seed, "Seed of the random generator")->check([](const std::string& v) {
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        return ec == std::errc() && end == v.data() + v.size() && !v.empty()
                   ? std::string()
                   : v + " is not a whole number from 0 to " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max());
    });
    cli.add_option("--log-level", o.logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));
    cli.add_option("--cloud", o.cloud, "Database base address (default: start the embedded cloud)")
        ->check(badBaseAddress);
    cli.add_option("--auth", o.auth, "Sign-up base address (default: the cloud address)")
        ->check(badBaseAddress);
    cli.add_option("--token", o.token, "Token-refresh base address (default: the sign-up address)")
        ->check(badBaseAddress);
    cli.add_option("--net-latency", o.netLatency, "Hold every cloud answer back this many game seconds")
        ->check(number(0));
    cli.add_option("--start-scene", o.startScene, "Scene to launch with (for example Empty)");
    cli.add_option("--player-name", o.playerName, "Game-services user name (default: the OS user name)");
    std::string bots;
    for (const std::string& name : botNames()) bots += (bots.empty() ? "" : ", ") + name;
    // The name is not checked here; main looks it up with makeBot.
    cli.add_option("--bot", o.bot,
                   "Play a journey headless through input events (" + bots +
                       "); every bot but new-player plays the profile's account: run --bot new-player "
                       "first on a new profile");
    cli.add_option("--screenshot", o.screenshot, "Write the screen as a PNG");
    cli.add_option("--at", o.screenshotAt, "Game seconds after which the screenshot is taken")
        ->check(number(0));
    // The leading "!" makes CLI11 store false when the flag is given.
    cli.add_flag("!--no-demo", o.demo, "The embedded cloud seeds no rival players");
    cli.add_flag("!--no-referee", o.referee, "The embedded cloud runs without its referee (wins then wait)");
    cli.add_flag("--recover-cloud", o.recoverCloud,
                 "The embedded cloud starts even when its write-ahead log is damaged, from what its store "
                 "holds without the writes past the damage (the log is kept beside it)");
    cli.add_option("--map", o.map, "Map extract to play on (.osm, .osm.bz2 or .osm.pbf)")
        ->check(CLI::ExistingFile);
    // Only tests the text; main parses it again to set the position.
    cli.add_option("--position", o.position, "Device position LAT,LON (kept for the profile)")
        ->check([](const std::string& v) {
            return map::parseLatLon(v) ? std::string()
                                       : "use decimal degrees LAT,LON, for example 48.136,10.07";
        });
    cli.add_option("--width", o.width, "Window width")->check(number(180, 4096, true));
    cli.add_option("--height", o.height, "Window height")->check(number(320, 4096, true));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp is itself a ParseError, so it has to be caught first or --help would end as
        // an error with 2.
        std::cout << cli.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "wijk: " << e.what() << " (see wijk --help)\n";
        return 2;
    }
    return -1;
}

}  // namespace app

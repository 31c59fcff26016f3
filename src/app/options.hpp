#pragma once
// Command-line options of `wijk`.

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
    bool headless = false;            // no window; fixed frame time, as fast as the machine steps
    std::optional<double> seconds;    // game seconds to run, then quit and exit 0
    double dt = 1.0 / 60;             // fixed frame time of the headless loop, seconds
    std::string profile = "default";  // device profile under the user's data folder
    std::uint64_t seed = 0x5eed;      // seed of the one random generator
    std::string logLevel = "info";
    std::optional<std::string> cloud;       // database base address; none = start the embedded cloud
    std::optional<std::string> auth;        // sign-up base address; defaults to the cloud address
    std::optional<std::string> token;       // token-refresh base address; defaults to the sign-up address
    double netLatency = 0;                  // game seconds every cloud answer is held back
    std::string startScene;                 // scene to launch with; empty = the first of the build list
    std::optional<std::string> playerName;  // game-services user name; default: the OS user name
    std::string bot;                        // headless journey to play, empty = none
    std::optional<std::string> screenshot;  // PNG to write
    double screenshotAt = 0;                // game seconds after which the screenshot is taken
    bool demo = true;                       // the embedded cloud seeds rival players
    bool referee = true;                    // the embedded cloud's referee runs beside it
    bool recoverCloud = false;              // the embedded cloud starts even on a damaged log (wijk-cloud --recover)
    int width = 540, height = 960;          // window size
    std::string map;                        // map extract (.osm, .osm.bz2, .osm.pbf); empty = the shipped default
    std::optional<std::string> position;    // device position "LAT,LON"; default: the stored one, else the map's centre
};

// Parses argv into options. Returns -1 to go on, or the exit code to end with (0 for --help,
// 2 for a wrong option, after a one-line message on stderr).
int parseOptions(int argc, char** argv, Options& out);

}  // namespace app

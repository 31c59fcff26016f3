#pragma once
// Headless journeys: a bot is a list of steps, each an action and a condition that must hold within
// a bounded stretch of game time. The bot acts only through input events (taps, typing) and reads
// what the screen shows; it ends the run with 0 when every step held, else names the failed step.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct BotStep {
    BotStep(std::string stepName, std::function<void()> action, std::function<bool()> condition, double limit)
        : name(std::move(stepName)), act(std::move(action)), done(std::move(condition)), timeout(limit) {}

    std::string name;           // said in the log and in the failure message
    std::function<void()> act;  // once, when the step begins [opt]
    std::function<bool()>
        done;             // checked every frame from the next one on; true ends the step [opt: done at once]
    double timeout = 20;  // game seconds the condition may take
    std::function<bool()> skip;  // when it holds as the step begins, the step is passed over [opt]
};

class Bot {
public:
    explicit Bot(std::string name, std::vector<BotStep> steps)
        : name_(std::move(name)), steps_(std::move(steps)) {}

    // Called once a frame, before the engine steps. Returns the exit code once the bot is over.
    std::optional<int> frame(double gameTime);
    const std::string& failedStep() const { return failed_; }
    const std::vector<BotStep>& steps() const { return steps_; }  // for a journey that continues another
    // A watch on the run, called every frame; when a step fails its hint ("" when none) is said with it.
    struct Watch {
        std::function<void()> frame;
        std::function<std::string()> hint;
    };
    void setWatch(Watch watch) { watch_ = std::move(watch); }

private:
    std::string name_;
    std::vector<BotStep> steps_;
    std::size_t at_ = 0;
    bool begun_ = false;
    double since_ = 0;
    std::string failed_;
    Watch watch_;
};

// The journeys `wijk --bot NAME` knows; nullopt for an unknown name.
std::optional<Bot> makeBot(const std::string& name);
std::vector<std::string> botNames();  // sorted

// A journey file registers its bots at start-up: `const JourneyRegistration kX("name", makeX);`
struct JourneyRegistration {
    JourneyRegistration(std::string name, std::function<Bot()> make);
};

}  // namespace app

#pragma once
// Asking the cloud to judge something: a battle, a collection of the daily earnings. The device writes
// a claim under its own player id with the cloud's own timestamp ({".sv":"timestamp"}), which the
// cloud's answer carries (CloudClaim); the judge (the cloud's referee) then writes its verdict at a
// path of its own, which the device asks for until it is there (CloudWait).
//
// Both wait on a steady wall clock, not the game's clock: a headless game runs far ahead of the wall
// clock, the network does not. A claim the cloud refuses, or does not answer within answerSeconds,
// counts as refused.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cloud/record_json.hpp"
#include "platform/engine/engine.hpp"

namespace startup {

// Seconds of a steady wall clock (not the game's clock). For waits on the network.
double realSeconds();

// A new claim id: 20 characters that sort in creation order, unique across devices.
std::string newClaimId();

// The millisecond timestamp the cloud resolved at `member` of a write's answer; none when absent.
std::optional<std::int64_t> resolvedTimestamp(const records::Json& answer, const char* member);

}  // namespace startup

// One claim written and its answer waited for. Lives on an object of its own where the control that
// sends it may go meanwhile.
class CloudClaim : public engine::Component {
public:
    using Opened = std::function<void(std::int64_t openedMs)>;
    using Refused = std::function<void(const std::string& why)>;

    double answerSeconds = 10;  // real seconds without an answer: refused [Limits: > 0]

    // PUTs body (whose member "opened" is the server timestamp) to url; exactly one of onOpened or
    // onRefused follows, never after this component has gone.
    void open(const std::string& url, const records::Json& body, Opened onOpened, Refused onRefused);
    void update() override;  // the answer time-out

    bool waiting() const { return waiting_; }

    static constexpr const char* kNoAnswer = "no answer from the cloud";

private:
    void finish();
    bool waiting_ = false;
    double giveUpAt_ = 0;
    Opened onOpened_;
    Refused onRefused_;
};

// Asks for the value at a URL again and again until the answer is taken or the time is up.
class CloudWait : public engine::Component {
public:
    // Looks at a value read (null included); true takes it and ends the wait.
    using Take = std::function<bool(const records::Json& value)>;

    double waitSeconds = 8;     // real seconds the value is waited for [Limits: >= 0]
    double pollSeconds = 0.1;   // real seconds between two asks [Limits: > 0]
    double answerSeconds = 10;  // real seconds the last ask's answer is waited for after that [Limits: > 0]

    // Starts asking; onNone follows when waitSeconds pass with no value taken. An ask still on its way
    // then (a slow network) is waited for: its answer decides.
    void begin(std::string url, Take take, std::function<void()> onNone);
    void update() override;

    bool waiting() const { return waiting_; }
    int asks() const { return asks_; }

private:
    void ask();
    void none();

    std::string url_;
    Take take_;
    std::function<void()> onNone_;
    bool waiting_ = false, inFlight_ = false;
    double until_ = 0, nextAsk_ = 0;
    int asks_ = 0;
};

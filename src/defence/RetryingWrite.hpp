#pragma once
// A cloud write that must not be lost, kept going behind the loading screen: the building transfer
// after a won attack (with its match record), the loss record and the defence save. It sends the write; when the cloud refuses it, the request
// fails or no answer comes within answerSeconds, the loading screen shows why and offers the way back
// to the hub without the write, and the write is sent again after a pause that doubles each time
// (firstPause, 2 x, 4 x ... up to maxPause). It stops once the write is stored or the player goes back.
//
// Every attempt sends the whole write again, so the write must be one request (or a read and then one
// request) that is safe to repeat. A success of an earlier attempt that arrives late still counts.
// Main thread only; answers come through the HTTP client's main-thread delivery.

#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"

class RetryingWrite : public engine::Component {
public:
    using Stored = std::function<void()>;
    using Failed = std::function<void(const std::string& error)>;
    // One attempt: sends the write and calls exactly one of stored() or failed(error) later (or never,
    // which the answer time-out covers). Either may be called after the component is gone: harmless.
    using Attempt = std::function<void(Stored stored, Failed failed)>;

    std::string what = "Saving";                // opens the error text: "<what> failed: <error>"
    float firstPause = 1;                       // real seconds before the second attempt [Limits: > 0]
    float maxPause = 15;                        // real seconds, the longest pause [Limits: >= firstPause]
    float answerSeconds = 10;                   // real seconds without an answer: a failure [Limits: > 0]
    engine::Handle<engine::Text> errorText;     // [opt] shows the error; made on first need when unset
    engine::Handle<engine::Button> backButton;  // [opt] the way back without it; made on first need
    std::function<void()> onStored;             // once, when the write is stored
    std::function<void()> onBack;               // once, when the player goes back without it

    // Starts sending; a second call while one is under way (a double tap) does nothing.
    void begin(Attempt attempt);
    // The player goes back without the write: no more attempts; onBack runs once.
    void goBack();
    void update() override;  // answer time-out, the next attempt when due, the error's count-down

    bool started() const { return started_; }
    bool isStored() const { return stored_; }
    bool wentBack() const { return wentBack_; }
    int attempts() const { return attempts_; }  // attempts sent so far
    const std::string& lastError() const { return lastError_; }
    float nextPause() const { return pause_; }  // seconds before the next attempt

    static constexpr const char* kErrorTextName = "WriteErrorText";
    static constexpr const char* kBackButtonName = "BackWithoutButton";
    static constexpr const char* kBackCaption = "Back to the hub without it";

private:
    void send();
    void succeeded();
    void failed(int attempt, const std::string& error);
    void showError();
    void refreshError();
    void makeErrorUi();

    Attempt attempt_;
    bool started_ = false;
    bool stored_ = false;
    bool wentBack_ = false;
    int attempts_ = 0;
    bool waiting_ = false;  // the current attempt has not answered yet
    float pause_ = 0;
    bool retryPending_ = false;
    double retryAt_ = 0;     // Time::unscaledTime of the next attempt [seconds]
    double noAnswerAt_ = 0;  // Time::unscaledTime at which the current attempt counts as unanswered
    std::string lastError_;
};

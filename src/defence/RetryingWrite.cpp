#include "defence/RetryingWrite.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/http/failure_words.hpp"
#include "startup/SceneLoading.hpp"

namespace {

constexpr const char* kNoAnswer = "no answer from the cloud";

}  // namespace

void RetryingWrite::begin(Attempt attempt) {
    // Only going back allows a new start; after a stored write this does nothing as well.
    // attempts_ keeps counting: if 3 were sent before, the new one is 4, and a late failure of
    // attempt 3 is not taken for it.
    if (started_ && !wentBack_) return;
    attempt_ = std::move(attempt);
    started_ = true;
    stored_ = wentBack_ = false;
    pause_ = firstPause;
    send();
}

void RetryingWrite::send() {
    if (stored_ || wentBack_ || !attempt_) return;
    int attempt = ++attempts_;
    // Set before the call, because failed ignores an answer when nothing is being waited for.
    waiting_ = true;
    // The answer may come after this component is destroyed; the handle then tests false, where a
    // plain this would dangle.
    engine::Handle<RetryingWrite> self(this);
    attempt_(
        [self] {
            if (self) self->succeeded();
        },
        [self, attempt](const std::string& error) {
            if (self) self->failed(attempt, error);
        });
    // An attempt that never answers counts as failed; its answer may still come and is taken then.
    noAnswerAt_ = engine::Time::unscaledTime + answerSeconds;
}

void RetryingWrite::succeeded() {
    if (stored_ || wentBack_) return;
    stored_ = true;
    waiting_ = retryPending_ = false;
    if (attempts_ > 1) engine::log::infof("{}: stored after {} attempts", what, attempts_);
    if (errorText) errorText->gameObject().setActive(false);
    if (backButton) backButton->gameObject().setActive(false);
    // Called last, with the flags set and the error hidden, so the callback already sees
    // isStored() as true.
    if (onStored) onStored();
}

void RetryingWrite::failed(int attempt, const std::string& error) {
    // Only the newest attempt decides; an older one failing late changes nothing.
    if (stored_ || wentBack_ || attempt != attempts_ || !waiting_) return;
    waiting_ = false;
    lastError_ = error;
    engine::log::warnf("{} failed (attempt {}): {}; trying again in {} s", what, attempt, error, pause_);
    retryAt_ = engine::Time::unscaledTime + pause_;
    retryPending_ = true;
    showError();
    // Doubled after use, so this failure waits the old pause. With the defaults the waits are 1,
    // 2, 4, 8, then 15, as 16 is cut to maxPause.
    pause_ = std::min(pause_ * 2, maxPause);
}

void RetryingWrite::goBack() {
    if (stored_ || wentBack_) return;
    wentBack_ = true;
    // A request under way is not cancelled; its answer is ignored while wentBack_ is set.
    waiting_ = retryPending_ = false;
    engine::log::warnf("{}: the player went back without it after {} attempts", what, attempts_);
    if (backButton) backButton->gameObject().setActive(false);
    if (onBack) onBack();
}

void RetryingWrite::update() {
    // Real seconds, not game seconds: a battle that is over runs at half speed, the network does not.
    const double now = engine::Time::unscaledTime;
    // Passing the newest number gets through the check in failed, which clears waiting_, so an
    // attempt times out once at most. The retry time it sets lies a pause ahead, so the test below
    // does not send in the same frame.
    if (waiting_ && now >= noAnswerAt_) failed(attempts_, kNoAnswer);
    if (retryPending_ && now >= retryAt_) {
        retryPending_ = false;
        send();
    }
    refreshError();
}

void RetryingWrite::refreshError() {
    // The error counts down to the next attempt, and says so while that attempt is on its way.
    if (!errorText || !errorText->gameObject().activeSelf() || stored_ || wentBack_) return;
    const double left = std::max(0.0, retryAt_ - engine::Time::unscaledTime);
    std::string next =
        waiting_ ? "Trying again..."
                 : "Trying again in " + std::to_string(static_cast<int>(std::ceil(left - 1e-6))) + " s.";
    // The failure's own text is in the log (failed()); the player reads what it means.
    errorText->text = what + " failed: " + http::playerWords(lastError_) + ".\n" + next;
}

void RetryingWrite::showError() {
    // One missing piece is enough to call this; the builder keeps whichever was set from outside.
    if (!errorText || !backButton) makeErrorUi();
    errorText->gameObject().setActive(true);
    backButton->gameObject().setActive(true);
    // Filled in at once, so the text doesn't show an older error until the next update.
    refreshError();
}

void RetryingWrite::makeErrorUi() {
    // On the loading screen when the scene has one shown, else on a canvas of its own over everything.
    engine::GameObject& layer = startup::messageLayer();
    if (!errorText)
        errorText = engine::Handle<engine::Text>(
            &startup::messageText(layer, kErrorTextName, engine::Color::rgb(255, 210, 200)));
    if (!backButton) {
        engine::Handle<RetryingWrite> self(this);
        backButton = engine::Handle<engine::Button>(
            &startup::messageButton(layer, kBackButtonName, kBackCaption, [self] {
                if (self) self->goBack();
            }));
    }
}

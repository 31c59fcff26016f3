#include "startup/FirebaseAuth.hpp"

#include <cmath>

#include "cloud/keys.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/failure_words.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

using G = GlobalVariablesState;

void FirebaseAuth::awake() {
    G::firebaseLinkToBeUsed = G::firebaseLinkBeta;
    signIn();
}

void FirebaseAuth::signIn(bool newUser) {
    if (!signInService) {
        engine::log::error("SignInAnonymouslyAsync encountered an error: no sign-in service");
        std::lock_guard lock(shared_->mutex);
        shared_->error = "no sign-in service";
        shared_->failed.store(true, std::memory_order_release);
        return;
    }
    std::shared_ptr<Shared> shared = shared_;
    auth::PendingSignIn pending =
        newUser ? signInService->SignInAsNewUserAsync() : signInService->SignInAnonymouslyAsync();
    pending.ContinueWith([shared](const auth::SignInResult& result) {
        auto fail = [&](std::string error) {
            std::lock_guard lock(shared->mutex);
            shared->error = std::move(error);
            shared->refused.store(result.IsRefused(), std::memory_order_relaxed);
            shared->failed.store(true, std::memory_order_release);
        };
        if (result.IsCanceled()) {
            engine::log::error("SignInAnonymouslyAsync was canceled.");
            fail("canceled");
            return;
        }
        if (result.IsFaulted()) {
            engine::log::error("SignInAnonymouslyAsync encountered an error: " + result.error);
            fail(result.error);
            return;
        }
        engine::log::debugf("User signed in successfully: {} ({})", result.user.displayName,
                            result.user.userId);
        G::userName = result.user.userId;                                // first the key,
        shared->isAuthenticated.store(true, std::memory_order_release);  // then the flag
    });
}

void FirebaseAuth::update() {
    // A failed or cancelled sign-in: say so on the loading screen and try again, waiting longer each time.
    if (!shared_->failed.load(std::memory_order_acquire)) return;
    shared_->failed.store(false, std::memory_order_relaxed);
    std::string error;
    {
        std::lock_guard lock(shared_->mutex);
        error = shared_->error;
    }
    nextRetry_ = nextRetry_ <= 0 ? retrySeconds : std::min(nextRetry_ * 2, retryMaxSeconds);
    // The cloud does not know the kept account (restored from an older copy, or another cloud): the
    // account is never given up on its own. It is tried again, and the player may start a new one.
    bool refused = shared_->refused.load(std::memory_order_relaxed);
    if (newAccount) newAccount->setActive(refused);
    if (errorText)
        errorText->text = refused ? std::string(kUnknownAccount)
                                  : http::failureMessage("Could not sign in", error,
                                                         fmt::format("Trying again in {:.0f} s.", nextRetry_));
    invoke(
        "signIn",
        [this] {
            if (errorText) errorText->text = "Signing in...";
            signIn();
        },
        nextRetry_);
}

void FirebaseAuth::StartNewAccount() {
    cancelInvoke("signIn");
    if (newAccount) newAccount->setActive(false);
    if (errorText) errorText->text = "Starting a new account...";
    nextRetry_ = 0;
    signIn(true);
}

void FirebaseAuth::start() {
    startRoutine(loading());
}

engine::Routine FirebaseAuth::loading() {
    engine::SceneManager& sm = engine::scenes();
    engine::Scene* first = sm.active();
    auto hub = sm.loadAsync("VODERURAV", engine::LoadMode::Additive);
    auto map = sm.loadAsync("Mapbox", engine::LoadMode::Additive);
    if (!hub || !map) co_return;  // not in the build list; the scene manager logged it
    hub->allowSceneActivation = false;
    map->allowSceneActivation = false;
    while (!hub->isDone() && !map->isDone()) {
        // The hub's progress is not shown; the first start's two loads read as one.
        float p = startup::startupProgress(map->progress() / 0.9f);
        if (progressText) progressText->text = startup::progressText(p);
        if (progressBar) progressBar->setFillAmount(p);
        if (hub->progress() >= 0.9f && map->progress() >= 0.9f && isAuthenticated()) {
            hub->allowSceneActivation = true;
            map->allowSceneActivation = true;
        }
        co_await engine::nextFrame();
    }
    auto unload = sm.unloadAsync(first);  // this component goes with it
    while (unload && !unload->isDone()) co_await engine::nextFrame();
}

void CheckUserGoogle::start() {
    // Read once, so a key that changes later does not show here.
    if (characterText) characterText->text = G::userName;
}

std::string Google2::fallbackKey() {
    return engine::Settings::current().getString("fallbackPlayerKey", "VbxSpgd6");
}

void Google2::start() {
    G::firebaseLinkToBeUsed = G::firebaseLinkBeta;
    if (sceneEmpty) sceneEmpty->setActive(false);
    if (mainText) mainText->text = account::GameServicesAccount::userName();
    G::FromEmpty = true;
}

void Google2::SignInCallback(bool success) {
    // The name becomes the key of every address of the player's records: one with a path character
    // (or none at all) would read and write elsewhere, so it counts as a failed sign-in.
    if (success) {
        if (std::string problem = cloud::keyProblem(account::GameServicesAccount::userName());
            !problem.empty()) {
            engine::log::errorf("Google2: the game-services name '{}' cannot be the player's key: {}",
                                account::GameServicesAccount::userName(), problem);
            // From here a bad name is handled like a failed sign-in: the label reads "error" and
            // the fallback key is used.
            success = false;
        }
    }
    if (mainText) mainText->text = success ? account::GameServicesAccount::userName() : "error";
    // Both scenes are loaded whether or not the sign-in succeeded.
    engine::scenes().loadAsync("Mapbox", engine::LoadMode::Additive);
    engine::scenes().loadAsync("4. Scenes/VODERURAV", engine::LoadMode::Additive);
    G::FromEmpty = true;
    G::userName = success ? account::GameServicesAccount::userName() : fallbackKey();
}

#pragma once
// Start-up: signs the player in anonymously while the hub and the map load behind the loading screen,
// shows both once they are loaded and the player's key is known, then removes the first scene.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/auth/sign_in.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class FirebaseAuth : public engine::Component {
public:
    static inline auth::SignIn* signInService = nullptr;  // installed by the launch

    engine::Handle<engine::GameObject> sceneEmpty;  // not used
    engine::Handle<engine::Image> progressBar;      // loading bar
    engine::Handle<engine::Text> progressText;      // loading percentage
    engine::Handle<engine::Text> errorText;         // [opt] why sign-in failed, while it is tried again
    engine::Handle<engine::GameObject> newAccount;  // [opt] control shown while the cloud does not know
                                                    // the kept account; pressing it calls StartNewAccount
    float retrySeconds = 2;                         // first wait before signing in again [seconds]
    float retryMaxSeconds = 30;                     // longest wait [seconds]

    // True once GlobalVariables' userName holds the user id. Read with acquire ordering: the sign-in
    // completion may run on a worker thread and writes the id first, then this with release ordering.
    bool isAuthenticated() const { return shared_->isAuthenticated.load(std::memory_order_acquire); }

    void awake() override;
    void start() override;
    void update() override;

    // The player gives up the account the cloud does not know: a new one is made (the old session is
    // kept aside on the device). Bound to newAccount's control.
    void StartNewAccount();

    static constexpr const char* kUnknownAccount =
        "This cloud does not know your account: start a new one, or try again later";

private:
    // What the completion publishes; shared so that a completion arriving after this component has
    // gone writes into something alive.
    struct Shared {
        std::atomic<bool> isAuthenticated{false};
        std::atomic<bool> failed{false};
        std::atomic<bool> refused{false};  // the last failure was the cloud not knowing the account
        std::mutex mutex;
        std::string error;  // under mutex
    };
    void signIn(bool newUser = false);
    engine::Routine loading();

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    float nextRetry_ = 0;  // seconds
};

// A label that shows the player's key.
class CheckUserGoogle : public engine::Component {
public:
    engine::Handle<engine::Text> characterText;
    void start() override;
};

// The older start-up: the player's key is the phone's game-services user name.
class Google2 : public engine::Component {
public:
    engine::Handle<engine::Text> mainText;
    engine::Handle<engine::GameObject> sceneEmpty;
    engine::Handle<engine::GameObject> progressBar;  // not used

    void start() override;
    void SignInCallback(bool success);

    // The key every device shares after a failed game-services sign-in: the setting
    // "fallbackPlayerKey" in the device settings, "VbxSpgd6" when it is not set.
    static std::string fallbackKey();
};

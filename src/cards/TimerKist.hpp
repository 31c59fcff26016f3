#pragma once
// The daily earnings chest: a countdown that runs while the app is open and, through a saved moment,
// while it is closed. While time remains it shows the wait; once it has run out it invites the player
// to collect 3 per owned building, or says there is nothing to collect. A collect (RoyalCollecting-
// Controller) asks for a restart at 24 hours through Resetknopje.

#include <cstdint>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class TimerKist : public engine::Component {
public:
    static inline double counter = 1000;  // seconds left; keeps falling below 0 until a collect
    static inline int Resetknopje = 0;    // 1 asks the next frame to restart the countdown
    static constexpr double kRestartSeconds = 86400;
    // When the cloud says the next collection is due later than this device's countdown said: shown
    // in place of the wait while the countdown runs ("Next collection at 14:05"); "" otherwise.
    static inline std::string nextCollectionText;

    engine::Handle<engine::Text> score;   // status line
    engine::Handle<engine::Text> score2;  // earnings line: "<owned> x 3"
    double currentDate = 0;               // saved-moment seconds at start-up (UTC)

    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;  // pause and resume both save
    void onApplicationQuit() override;
    void onDestroy() override;  // the hub left: a desktop game may end elsewhere without a notice

    static std::string waitText(double seconds);  // "Wait 23h 59 min"
    // "Next collection at HH:MM", the local time of a moment in ms since 1970.
    static std::string nextCollectionAt(std::int64_t dueMs);

private:
    void save();
};

// The crates beside the chest: an unlock offer, an already-unlocking notice and a confirmation per
// crate. Which crate unlocks is not kept; once any has been asked to unlock, every crate says so.
class unlockScript : public engine::Component {
public:
    static inline bool alreadyUnlockingChest = false;
    engine::Handle<engine::GameObject> panelLock, panelUnlock, closePanel;

    void Unlock();
};

class alreadyUnlockingChest : public engine::Component {
public:
    engine::Handle<engine::GameObject> unlockFalseCrateItself, unlockTrueCrateItself;
    engine::Handle<engine::GameObject> unlockFalseCrate2, unlockTrueCrate2, unlockFalseCrate3,
        unlockTrueCrate3;
    engine::Handle<engine::GameObject> confirmPanelCrate1, confirmPanelCrate2;

    void OpenCratePanel();
};

class confirmCrateToggler : public engine::Component {
public:
    engine::Handle<engine::GameObject> confirmPanelCrateItself, truePanelCrate1, truePanelCrate2;

    void OpenConfirmPanel();
};

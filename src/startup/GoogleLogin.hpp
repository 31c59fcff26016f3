#pragma once
// The hub's account component: finds out whether the signed-in player has an account, reads the
// player's record (the source of the shared figures) or lets a new player choose a name, tidies up the
// scene the player came back from, fills the hub counters once, and restarts the game on the very
// first launch on a device.
// Until this visit has read the player's figures from the cloud, the counters show the figures the
// profile kept from its last visit (0 on a new profile), dimmed and marked as updating. A marked counter
// holds no number, so the rewards, which read the counters, never post the kept figures: they would
// wipe the stored ones. A failed read (of the user list or of the record, as when the cloud cannot be
// reached) is told to the player once and tried again; once the cloud answers, the player is told
// that too.

#include <optional>
#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GoogleLoginFigures.hpp"

class GoogleLogin : public engine::Component, public GoogleLoginFigures {
public:
    engine::Handle<engine::Text> userName;            // shows the record's displayName
    UserFireBaseGet userFireBaseGet;                  // the player's current record
    engine::Handle<engine::GameObject> newUserPanel;  // the new-player panel
    engine::Handle<engine::InputField> newUsername;   // where a new player types a name
    engine::Handle<engine::Text> amountCoinsTEXT, goldBarsTEXT, numberOfHatsTEXT, familyNameTEXT;
    // Known players, from the user list: the player alone when the cloud holds the player's own entry
    // (only that entry is read), else nobody.
    std::vector<PlayerUser> allPlayerNames;
    std::vector<std::string> allPlayerNamesStrings;  // their userName values
    std::string playerNameString;                    // the player's key at creation
    engine::Handle<engine::GameObject> Popup;        // first-run popup
    engine::Handle<engine::Image> popupBar;          // [opt] its bar: the start-up's progress goes on
    engine::Handle<engine::Text> popupPercent;       // [opt] and its percentage
    float counter = 0;                               // seconds the first-run popup has been up
    float loadTime = 0;                              // seconds since the first frame
    static constexpr float kFirstRunPopupSeconds = 1.5f;
    bool startVoderuRav = true;                      // the counters have not been filled yet

    // How long to wait for the user list before looking again, and the longest wait. [seconds]
    float listRetrySeconds = 2;
    float listRetryMaxSeconds = 30;
    // The same for a failed read of the player's record.
    float recordRetrySeconds = 2;
    float recordRetryMaxSeconds = 30;

    // Settings keys of the figures last shown in the counters, and the mark of kept figures.
    static constexpr const char *kKeptCoins = "keptCoins", *kKeptGold = "keptGold", *kKeptHats = "keptHats";
    static constexpr const char* kUpdatingMark = " \u21bb";
    engine::Color updatingColor = engine::Color::rgb(150, 146, 170);  // kept figures are dimmed

    // A counter's figure: its text when that is a whole number; none while it shows no figure or the
    // kept figures (marked). The rewards read the counters through this, so they never post kept ones.
    static std::optional<int> counterFigure(const engine::Handle<engine::Text>& counter);

    void awake() override;
    void start() override;
    void update() override;

    void GetPlayers();
    void CheckIfUserExists();
    void RetrieveFromFirebase();
    void PostNewUserData();
    void ConfirmUsername();

    bool userListArrived() const { return userListArrived_; }
    // This visit has the player's stored figures: the record arrived, or the cloud holds none.
    bool recordRead() const { return recordRead_; }

private:
    void placeInRanking(const PlayerRanking& entry);  // writes the entry's rankKey where it is not right
    void recordReadFailed(const std::string& error);
    void accountWriteFailed(const std::string& error);
    void tellNotLoaded();                // once, until the figures can be had again
    void tellBack(const char* message);  // once they can, when the player was told they could not
    void showKeptFigures();
    void fillCounters();
    void keepShownFigures();  // the counters' figures, kept for the next visit while they change

    engine::Color counterColor_ = engine::Color::white;  // the counters' own colour

    bool toldNotLoaded_ = false;  // the player was told the figures could not be loaded

    bool userListArrived_ = false;  // the first answer to the user list has come in
    float nextRetry_ = 0;           // seconds until the next look when the list is late
    bool listAwaited_ = false;      // the check has looked and waits for the list
    bool recordRead_ = false;
    float nextRecordRetry_ = 0;  // seconds until the next read after a failed one
};

// Adds a name entry to the user list.
class AddUser : public engine::Component {
public:
    void PostUserToDB(const std::string& name);
};

// A panel with the figures of the phone's game-services user.
class GetPlayerDataFireBase : public engine::Component {
public:
    engine::Handle<engine::Text> amountCoinsUI, amountGoldUI, numberOfHatsUI, familyNameUI;
    int coins = 0, gold = 0, hats = 0;
    std::string family;

    void start() override;
    void update() override;
};

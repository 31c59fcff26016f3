#pragma once
// Rewards that fly into the hub's counters, and the postings of the figures they leave there.
// - After a won attack (GlobalVariables.hasCaptured): 30 hats and 100 coins pop from 5.5 s after the
//   hub started; from 12 s on the hats and coins are posted whenever the counters show figures that
//   differ from the last posted ones (at most once a second), until the last coin has landed and
//   been posted.
// - Collecting the daily earnings (CollectItem, once the chest timer has run out and a building is
//   owned, and the cloud has granted it): the gold bars granted (3 per owned building) pop, the
//   chest restarts at 24 hours, and the new gold is posted once for that collection (tried again
//   while the hub stays when that posting fails, and kept on the device until it is stored, so a
//   later hub load completes it).
// Postings write the player's current display name along with the figures, so they never erase it.
// A capture reward is kept in the device settings store from the moment it is taken until a posting
// that holds all of it is stored, so leaving the hub or quitting early loses nothing: the next hub
// load pops and posts what the stored figures still lack (see settleOwedReward).

#include <array>
#include <optional>
#include <vector>

#include "cards/CollectingItem.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/CloudClaim.hpp"

class RoyalCollectingController : public engine::Component {
public:
    static inline engine::Handle<RoyalCollectingController> _instance;  // the most recently created
    static inline int quantity = 0;       // gold bars of one collection: 3 per owned building
    static inline int quantityHats = 0;   // hats of a capture reward (30 once it pops)
    static inline int quantityCoins = 0;  // coins of a capture reward (100 once it pops)
    static inline bool timeToPopHats = false, timeToPopCoins = false;
    static constexpr int kHatsPerCapture = 30, kCoinsPerCapture = 100, kGoldPerBuilding = 3;

    PlaySoundMode _playSoundMode = PlaySoundMode::OnArrival;
    ExpansionMode _expansionMode = ExpansionMode::Explosive;
    float emissionRate = 0.2f;  // seconds between two pops
    engine::Handle<CollectingCounter> itemDisplayer, itemDisplayerHats, itemDisplayerCoins;
    engine::Handle<engine::GameObject> popPosition, popPositionHats, popPositionCoins;
    engine::Template itemTemplate, itemTemplateHats, itemTemplateCoins;  // gold bar, hat, coin
    std::vector<engine::Handle<CollectingItem>> _itemList, _itemListHats, _itemListCoins;
    engine::Handle<engine::Text> amountOfGoldText, numberOfHatsText, amountOfCoinsText;
    int amountOfGoldTextInt = 0, numberOfHatsTextInt = 0, amountOfCoinsTextInt = 0;     // read for gold
    int amountOfGoldTextInt2 = 0, numberOfHatsTextInt2 = 0, amountOfCoinsTextInt2 = 0;  // read for hats
    bool timeToPost = false;        // a capture reward is still to be posted
    float counter2 = 0;             // seconds since the first frame
    float retrySeconds = 2;         // pause after a failed capture posting
    float postInterval = 1;         // seconds between two capture postings at least, while coins still land
    double goldVerdictSeconds = 8;  // real seconds a collection's verdict is waited for
    engine::Handle<engine::AudioSource>
        _audioSource;  // the collecting sound: its own source, found at creation
    engine::Handle<engine::Button>
        collectButton;  // [opt] the collect control: usable only while canCollect()

    void awake() override;
    void update() override;

    // The collect control; the argument is not used. The collection is asked of the cloud first (a
    // gold claim, "goldClaims/<player>/<id>"), whose referee judges it on the cloud's clock
    // ("goldVerdicts/<player>/<id>": granted with its gold, or early with the moment it is due): the
    // bars granted fly in; an early one sets the chest to the cloud's moment. Without a verdict within
    // the wait (no referee judges this cloud) the device collects on its own countdown.
    void CollectItem(int quantity);
    // A collect would take place now: the chest has run out and not been collected, a building is
    // owned, no collection is being asked for, and the counters show the player's figures.
    bool canCollect() const;
    void CollectItemAtPosition(int quantity, engine::Vector3 position);
    void PostNewGoldBarScore();  // posts the gold of the collection just started, once
    void PostNewHatsAndCoinsScore();
    void PlayCollectingSound();  // overlapping plays, one per landing item

    bool popping() const;                        // a pop routine runs or an item is still flying
    bool asking() const { return goldAsking_; }  // a collection is being asked of the cloud
    // Settings keys of a capture reward not yet stored: the hats and coins owed, and the stored hats and
    // coins they are to be added to (absent until a hub showed the stored figures before popping).
    static constexpr const char *kOwedHats = "pendingHats", *kOwedCoins = "pendingCoins",
                                *kOwedOnHats = "pendingBaseHats", *kOwedOnCoins = "pendingBaseCoins";
    // Settings keys of a capture reward the cloud has granted (its referee has already added it to the
    // stored figures): the hats and coins the figures hold with it, set by the battle's outcome before
    // the hub opens. Such a reward flies into counters lowered by it and ends at those figures, so the
    // posting agrees with the cloud and nothing is counted twice. kOwedGranted marks an owed reward
    // of that kind.
    static constexpr const char *kGrantedHats = "grantedHats", *kGrantedCoins = "grantedCoins",
                                *kOwedGranted = "pendingGranted";
    // Settings keys of a collection not yet stored: the gold figure to store, and the bars it adds.
    static constexpr const char *kOwedGold = "pendingGold", *kOwedGoldBars = "pendingGoldBars";
    int capturePostings() const { return capturePostings_; }

private:
    enum Kind { Gold, Hats, Coins };
    struct Figures {
        int gold = 0, hats = 0, coins = 0;
        bool operator==(const Figures&) const = default;
    };
    engine::Routine pop(Kind kind, int n);
    std::optional<Figures> readCounters() const;
    Figures withCollectedGold(Figures shown) const;
    void askForGold();
    void goldJudged(bool granted, int gold, std::int64_t nextMs, std::int64_t openedMs);
    void goldUnjudged();
    void collectNow(int bars);
    void postGold(const Figures& figures);
    void settleOwedGold(const Figures& shown);
    static void clearOwedGoldIfStored(int storedGold, bool anyway = false);
    void retryGold();
    void postCaptureWhenChanged();
    void oweReward(int hats, int coins, std::optional<Figures> shown);
    void settleOwedReward();
    void clearOwedRewardIfStored(const Figures& stored);
    void putFigures(const Figures& figures, bool withRanking, std::function<void()> onStored,
                    std::function<void()> onFailed);

    std::array<int, 3> runningPops_{};
    engine::Handle<CloudClaim> goldClaim_;  // made on the first collection
    engine::Handle<CloudWait> goldWait_;
    bool goldAsking_ = false;            // a collection is being asked of the cloud
    int goldToPost_ = 0;                 // bars of a collection that has not been posted yet
    int goldPosted_ = 0;                 // the gold of this visit's last collection posting
    bool goldInFlight_ = false;          // a collection posting has not answered yet
    bool goldUnstored_ = false;          // the last collection posting failed: tried again
    float goldRetryAt_ = 0;              // counter2 of the next try
    std::optional<Figures> lastPosted_;  // the figures of the last capture posting that was stored
    bool postInFlight_ = false;
    float nextTry_ = 0;  // counter2 before which no capture posting is made
    int capturePostings_ = 0;
    bool settled_ = false;                // this visit has compared the owed reward with the stored figures
    int hatsToPop_ = 0, coinsToPop_ = 0;  // what this visit pops of the owed reward
};

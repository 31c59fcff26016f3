#include "startup/GoogleLogin.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/keys.hpp"
#include "cloud/rank_key.hpp"
#include "cloud/record_json.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

using G = GlobalVariablesState;

void GoogleLogin::awake() {
    startup::FirstRunProgress::restarting = false;  // the start-up after the first-run restart is over
    playerNameString = G::userName;
    GetPlayers();
    invoke(
        "CheckIfUserExists", [this] { CheckIfUserExists(); }, 3.0f);
}

void GoogleLogin::start() {
    if (amountCoinsTEXT) counterColor_ = amountCoinsTEXT->color;
    showKeptFigures();
}

std::optional<int> GoogleLogin::counterFigure(const engine::Handle<engine::Text>& counter) {
    if (!counter) return std::nullopt;
    const std::string& t = counter->text;
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

namespace {

struct Counter {
    const engine::Handle<engine::Text>& label;
    const char* key;
};

}  // namespace

void GoogleLogin::showKeptFigures() {
    engine::Settings& s = engine::Settings::current();
    for (Counter c : {Counter{amountCoinsTEXT, kKeptCoins}, Counter{goldBarsTEXT, kKeptGold},
                      Counter{numberOfHatsTEXT, kKeptHats}}) {
        if (!c.label) continue;
        c.label->text = std::to_string(s.getInt(c.key)) + kUpdatingMark;
        c.label->color = updatingColor;
    }
}

void GoogleLogin::fillCounters() {
    for (const auto* label : {&amountCoinsTEXT, &goldBarsTEXT, &numberOfHatsTEXT})
        if (*label) (*label)->color = counterColor_;
    if (amountCoinsTEXT) amountCoinsTEXT->text = std::to_string(amountCoins);
    if (goldBarsTEXT) goldBarsTEXT->text = std::to_string(amountGold);
    if (numberOfHatsTEXT) numberOfHatsTEXT->text = std::to_string(numberOfHats);
    if (familyNameTEXT) familyNameTEXT->text = familyName;
    startVoderuRav = false;
    keepShownFigures();
    engine::Settings::current().save();
}

// Rewards landing change the counters after they were filled: the next visit starts from what was
// seen last. Written to the store with its next save (at the latest when the game quits).
void GoogleLogin::keepShownFigures() {
    engine::Settings& s = engine::Settings::current();
    for (Counter c : {Counter{amountCoinsTEXT, kKeptCoins}, Counter{goldBarsTEXT, kKeptGold},
                      Counter{numberOfHatsTEXT, kKeptHats}}) {
        auto shown = counterFigure(c.label);
        if (shown && (!s.hasKey(c.key) || s.getInt(c.key) != *shown)) s.setInt(c.key, *shown);
    }
}

namespace {
const char* const kNotLoaded = "Your figures could not be loaded; trying again";
const char* const kLoadedAgain = "Connected again: your figures are loaded";
const char* const kConnectedAgain = "Connected again";
const char* const kNameNotSaved = "Your name could not be saved; confirm it again";
}  // namespace

// The player hears once that the figures cannot be had, not at every retry, and once when they can.
void GoogleLogin::tellNotLoaded() {
    if (toldNotLoaded_) return;
    toldNotLoaded_ = true;
    MessagePopup::tell(kNotLoaded);
}

void GoogleLogin::tellBack(const char* message) {
    if (!toldNotLoaded_) return;
    toldNotLoaded_ = false;
    MessagePopup::tell(message, MessageKind::Success);
}

// The user list is the player's own entry: whatever else allUsers holds (a million players, entries
// the game cannot read) says nothing about whether this player has an account.
void GoogleLogin::GetPlayers() {
    engine::Handle<GoogleLogin> self(this);
    DatabaseHandler::GetOwnEntry(
        [self](OwnEntry own) {
            GoogleLogin* me = self.get();
            // Only the first answer counts: a late answer to a repeated read would list the player twice.
            if (!me || me->userListArrived_) return;
            me->userListArrived_ = true;
            // Anything stored under the player's key is the player's account, even an entry this game
            // cannot read: offering a new account would replace the stored records.
            if (own.stored) {
                me->allPlayerNames.push_back(PlayerUser{me->playerNameString});
                me->allPlayerNamesStrings.push_back(me->playerNameString);
                if (own.entry) me->placeInRanking(*own.entry);
                else engine::log::warnf("the player's ranking entry cannot be read; the account stands");
            }
            // The check already looked and is waiting for its next look: it goes on now instead.
            if (me->listAwaited_) {
                me->cancelInvoke("CheckIfUserExists");
                me->CheckIfUserExists();
            }
        },
        [self](const std::string& error) {
            // No answer at all (the cloud cannot be reached): the player hears it, the check asks again.
            GoogleLogin* me = self.get();
            if (!me || me->userListArrived_) return;
            engine::log::warnf("the user list was not read ({})", error);
            me->tellNotLoaded();
        });
}

// An entry written before the ranking was read in pages has no rankKey, and one whose hats were
// written without it stands at the wrong place: the player's own is put right on every start. The
// rules take it only when it is the one the stored hats give.
void GoogleLogin::placeInRanking(const PlayerRanking& entry) {
    if (cloud::rankKeyHolds(entry.rankKey, entry.numberOfHats, playerNameString)) return;
    if (entry.numberOfHats < 0 || entry.numberOfHats > cloud::kMaxRankedHats) return;
    records::Json change = {{"rankKey", cloud::rankKey(entry.numberOfHats, playerNameString)}};
    engine::log::infof("the player's ranking entry gets its place in the ranking");
    http::patch(G::firebaseLinkToBeUsed + "allUsers/" + playerNameString + ".json", records::dump(change), {},
                [](const std::string& error) {
                    engine::log::warnf("the ranking entry's place was not written ({})", error);
                });
}

void GoogleLogin::CheckIfUserExists() {
    // Deciding on a list that has not arrived would offer a known player a new account, and confirming
    // it would replace the stored records. So wait for it, asking again now and then.
    if (!userListArrived_) {
        listAwaited_ = true;
        nextRetry_ = nextRetry_ <= 0 ? listRetrySeconds : std::min(nextRetry_ * 2, listRetryMaxSeconds);
        engine::log::warnf("user list has not arrived yet; asking again, next look in {} s", nextRetry_);
        GetPlayers();
        invoke(
            "CheckIfUserExists", [this] { CheckIfUserExists(); }, nextRetry_);
        return;
    }
    listAwaited_ = false;
    if (std::find(allPlayerNamesStrings.begin(), allPlayerNamesStrings.end(), playerNameString) !=
        allPlayerNamesStrings.end()) {
        RetrieveFromFirebase();
    } else {
        tellBack(kConnectedAgain);
        if (newUserPanel) newUserPanel->setActive(true);
    }
}

void GoogleLogin::RetrieveFromFirebase() {
    engine::Handle<GoogleLogin> self(this);
    http::get(
        G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
        [self](const http::Response& r) {
            GoogleLogin* me = self.get();
            if (!me) return;
            // No record: the figures stay as they are, and they are the player's.
            if (records::isNull(r.body)) {
                me->recordRead_ = true;
                me->tellBack(kLoadedAgain);
                return;
            }
            // A record the game cannot read is not replaced by figures it never saw.
            auto record = records::decode<UserFireBaseGet>(r.body);
            if (!record) return me->recordReadFailed("the stored record cannot be read");
            me->userFireBaseGet = *record;
            me->recordRead_ = true;
            me->tellBack(kLoadedAgain);
        },
        [self](const std::string& error) {
            if (GoogleLogin* me = self.get()) me->recordReadFailed(error);
        });
}

void GoogleLogin::recordReadFailed(const std::string& error) {
    nextRecordRetry_ =
        nextRecordRetry_ <= 0 ? recordRetrySeconds : std::min(nextRecordRetry_ * 2, recordRetryMaxSeconds);
    engine::log::warnf("the player's figures were not read ({}); reading again in {} s", error,
                       nextRecordRetry_);
    tellNotLoaded();
    invoke(
        "RetrieveFromFirebase", [this] { RetrieveFromFirebase(); }, nextRecordRetry_);
}

void GoogleLogin::PostNewUserData() {
    std::string name = newUsername ? newUsername->text() : std::string();
    PlayerData data;
    data.amountCoins = 0;
    data.amountGold = 0;
    data.familyName = "No clan";
    data.numberOfHats = 0;
    data.displayName = name;
    engine::Handle<GoogleLogin> self(this);
    auto failed = [self](const std::string& error) {
        if (GoogleLogin* me = self.get()) me->accountWriteFailed(error);
    };
    http::put(G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
              records::encode(data, PlayerData::Form::Full), {}, failed);
    PlayerRanking ranking;
    ranking.userName = G::userName;
    ranking.numberOfHats = 0;
    ranking.displayName = name;
    ranking.rankKey = cloud::rankKey(0, G::userName);
    http::put(G::firebaseLinkToBeUsed + "allUsers/" + G::userName + ".json",
              records::encode(ranking, PlayerRanking::Form::Full), {}, failed);
}

// A write of the new account that did not land leaves the player without an account (or with half of
// one, which the next visit would take for none). Reading it back would find nothing and call that
// the player's figures, so the read-back is called off and the panel comes back with the typed name:
// confirming again writes both records again.
void GoogleLogin::accountWriteFailed(const std::string& error) {
    engine::log::warnf("the new account was not written ({})", error);
    cancelInvoke("RetrieveFromFirebase");
    if (newUserPanel && newUserPanel->activeSelf()) return;  // told already for this confirm
    if (newUserPanel) newUserPanel->setActive(true);
    MessagePopup::tell(kNameNotSaved);
}

void GoogleLogin::ConfirmUsername() {
    PostNewUserData();
    invoke(
        "RetrieveFromFirebase", [this] { RetrieveFromFirebase(); }, 2.0f);
    if (newUserPanel) newUserPanel->setActive(false);
}

void GoogleLogin::update() {
    // 1. The record is the source of the shared figures.
    amountCoins = userFireBaseGet.amountCoins;
    amountGold = userFireBaseGet.amountGold;
    numberOfHats = userFireBaseGet.numberOfHats;
    familyName = userFireBaseGet.familyName;
    displayName = userFireBaseGet.displayName;

    // 2-4. Tidy up the scene the player came back from; each flag is cleared by this one consumer.
    if (G::FromAttackTemp) {
        engine::scenes().unloadAsync("Aanval30");
        G::FromAttackTemp = false;
    }
    if (G::FromDefTemp) {
        engine::scenes().unloadAsync("DefenceSceneNew");
        G::FromDefTemp = false;
    }
    if (G::FromEmpty && loadTime > 5) {
        // The first-run restart replaces every scene, "Empty" too, and the flag outlives it.
        if (engine::scenes().byName("Empty")) engine::scenes().unloadAsync("Empty");
        G::FromEmpty = false;
    }

    // 5. First launch on this device: a popup, then the whole game starts again.
    engine::Settings& settings = engine::Settings::current();
    if (settings.getInt("HasPlayed") == 0) {
        if (Popup) Popup->setActive(true);
        counter += engine::Time::deltaTime;
        float fill = startup::firstRunPopupProgress(counter, kFirstRunPopupSeconds);
        if (popupBar) popupBar->setFillAmount(fill);
        if (popupPercent) popupPercent->text = startup::progressText(fill);
        if (counter > kFirstRunPopupSeconds) {
            settings.setInt("HasPlayed", 1);
            startup::FirstRunProgress::restarting = true;  // the next load goes on from the popup's bar
            engine::scenes().loadAsync(0, engine::LoadMode::Single);
        }
    }

    // 6. The counters are filled once, 5 s after the hub starts or as soon as the figures have been
    //    read, whichever is later; until then they show the kept figures, marked.
    loadTime += engine::Time::deltaTime;
    if (loadTime > 5 && startVoderuRav && recordRead_) fillCounters();
    else if (!startVoderuRav) keepShownFigures();

    // 7.
    if (userName) userName->text = userFireBaseGet.displayName;
}

void AddUser::PostUserToDB(const std::string& name) {
    // The name becomes a key of the address: one with a path character would write elsewhere.
    if (std::string problem = cloud::keyProblem(name); !problem.empty()) {
        engine::log::errorf("AddUser: '{}' was not added: {}", name, problem);
        MessagePopup::tell("This name cannot be used: " + problem);
        return;
    }
    PlayerRanking entry;
    entry.userName = name;
    http::put(G::firebaseLinkBeta + "allUsers/" + name + ".json",
              records::encode(entry, PlayerRanking::Form::Name));
}

void GetPlayerDataFireBase::start() {
    engine::Handle<GetPlayerDataFireBase> self(this);
    http::get(G::firebaseLinkBeta + account::GameServicesAccount::userName() + "/playerData.json",
              [self](const http::Response& r) {
                  auto record = records::decode<UserFireBaseGet>(r.body);
                  GetPlayerDataFireBase* me = self.get();
                  if (!me || !record) return;
                  me->coins = record->amountCoins;
                  me->gold = record->amountGold;
                  me->hats = record->numberOfHats;
                  me->family = record->familyName;
                  engine::log::debug("Data was opgehaald");
              });
}

void GetPlayerDataFireBase::update() {
    if (amountCoinsUI) amountCoinsUI->text = std::to_string(coins);
    if (amountGoldUI) amountGoldUI->text = std::to_string(gold);
    if (numberOfHatsUI) numberOfHatsUI->text = std::to_string(hats);
    if (familyNameUI) familyNameUI->text = family;
}

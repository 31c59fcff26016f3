/*
 * Handles a lost attack once. GetData() starts the cloud side through PostToFirebaseNewMatch(),
 * then moves the building to the waiting list and saves it in the device's settings. The cloud
 * side runs on through callbacks: with a claim and a finished replay it sends the replay and waits
 * for a verdict, and if none comes writes its own verdict and then the match record; otherwise it
 * writes just the record. These paths end at backToMenu.
 */
#include "outcome/GetDataLostBuilding.hpp"

#include "battle/BattleRecorder.hpp"
#include "cloud/record_json.hpp"
#include "outcome/GetDataWinBuilding.hpp"
#include "outcome/WINST.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/MapBuilding.hpp"
#include "world/Wachten.hpp"

using G = GlobalVariablesState;

void GetDataLostBuilding::start() {
    // Must run before GetData(), which counts on from this number; starting from 0 would give a
    // new building the number of one already saved.
    numberOfBuildings = ListControllerWaiting::savedCount(engine::Settings::current());
}

void GetDataLostBuilding::GetData() {
    if (recorded_) return;
    // Set before any work, so a second call does nothing even when the first one returned early.
    recorded_ = true;
    // Comes first because the loss must reach the cloud even when the list or the row is missing
    // and the method returns below.
    PostToFirebaseNewMatch();

    engine::GameObject* waiting = findTaggedAnywhere("WaitingContent");
    auto* list = waiting ? waiting->getComponent<ListControllerWaiting>() : nullptr;
    engine::GameObject* row = dataPanel.get();
    auto* item = row ? row->getComponent<ListItemControllerSurrounding>() : nullptr;
    if (!list || !item) return;
    list->handOver(*row);
    attackedLocation = item->Location ? item->Location->text : std::string();
    const std::string id = item->BuildingID ? item->BuildingID->text : std::string();
    auto& settings = engine::Settings::current();
    // One saved loss per building: a building lost against again keeps its number, and rests anew.
    int at = ListControllerWaiting::savedIndexOf(settings, id, attackedLocation);
    // 0 means not saved yet. With two saved, a new building becomes number 3 and the count is
    // stored as 3; one already saved as number 2 has its keys ending in 2 rewritten and the count
    // stays.
    if (at == 0) {
        at = ++numberOfBuildings;
        settings.setInt(ListControllerWaiting::kCountKey, numberOfBuildings);
    }
    settings.setString(ListControllerWaiting::kNameKey + std::to_string(at), attackedLocation);
    // Beside the name, its building's ID (names repeat across maps) and type, for the row after a restart.
    settings.setString(ListControllerWaiting::kIdKey + std::to_string(at), id);
    settings.setString(ListControllerWaiting::kTypeKey + std::to_string(at),
                       item->BuildingType ? item->BuildingType->text : std::string());
    settings.save();
    // Starts the rest again for the building's site already on the map. An empty id is skipped, as
    // it would match any resting object without a name.
    for (Wachten* resting : Wachten::all())
        if (!id.empty() && resting->gameObject().name == id && resting->gameObject().tag == world::kTagWachten)
            resting->counter = Wachten::kInitialCounter;
    // Destroyed last: item lives on this row, and its texts are read up to here.
    engine::destroy(row);
}

void GetDataLostBuilding::PostToFirebaseNewMatch() {
    InfoMatch match;
    match.buildingName = G::buildingName;
    match.attackerName = account::GameServicesAccount::userName();
    match.defenderName = G::ownerProperty;
    match.outcomeMatch = "Verlies";
    // The stamp and the body are fixed now: a later attempt writes the same record.
    const std::string stamp = GetDataWinBuilding::matchKey();
    const records::Json body = records::toJson(match, InfoMatch::Form::Loss);
    // A record assigned beforehand is used as it is; otherwise one is added to this object, and
    // the wait goes beside it.
    if (!record) record = engine::Handle<RetryingWrite>(&gameObject().addComponent<RetryingWrite>());
    if (!wait_) wait_ = engine::Handle<CloudWait>(&record->gameObject().addComponent<CloudWait>());
    wait_->waitSeconds = verdictSeconds;
    // Callbacks may come after this component is gone; the handle is then empty and back() does
    // nothing.
    engine::Handle<GetDataLostBuilding> self(this);
    auto back = [self] {
        if (self && self->backToMenu) self->backToMenu->popupvoid();
    };
    record->onBack = back;
    claimId_ = BattleRecorder::claimIdSTATIC;
    const auto& replay = BattleRecorder::finishedSTATIC;
    if (claimId_.empty() || !replay) {
        // No claim to finish: the device keeps the record itself, where the cloud lets it.
        record->what = "Recording the match";
        // Set before begin(), which sends the first attempt at once.
        record->onStored = back;
        record->begin([stamp, body](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
            outcome::writeMatchRecord(
                G::firebaseLinkBeta, stamp, body, [stored](const std::string&) { stored(); }, failed);
        });
        return;
    }
    if (message) message->say(OutcomeMessage::kWaitText);
    record->what = "Sending the battle";
    // Copies, so the later steps keep this battle's values if the globals change meanwhile. Claim
    // and verdict lie under this base, the match record under firebaseLinkBeta.
    const std::string base = G::firebaseLinkToBeUsed, player = G::userName, claim = claimId_;
    // Stored here means the replay, not the outcome, so the wait for the verdict starts only now.
    record->onStored = [self, base, player, claim, stamp, body, back] {
        if (!self || !self->wait_) return back();
        outcome::waitForVerdict(
            *self->wait_, base, player, claim,
            [self, back](const outcome::Verdict& v) {
                // The result is only kept; the way back is the same whatever it says.
                if (self) self->verdict_ = v.result;
                back();
            },
            [self, base, player, claim, stamp, body, back] {
                // No referee: the device's own verdict, so one starting later leaves the claim, then the
                // record. A cloud whose rules keep both for its referee loses nothing by the refusal.
                if (self) self->verdict_ = "none";
                // Firebase replaces {".sv": "timestamp"} with its own time in milliseconds when it
                // stores the value, so the device's clock does not matter.
                records::Json verdict = {{"result", "lost"},  {"reason", ""},
                                         {"hats", 0},         {"coins", 0},
                                         {"matchKey", stamp}, {"judgedAt", {{".sv", "timestamp"}}},
                                         {"by", "client"}};
                http::put(
                    base + outcome::verdictPath(player, claim) + ".json", records::dump(verdict),
                    [stamp, body, back](const http::Response&) {
                        // Nested in the verdict's success, so a refused verdict leaves the record
                        // unwritten too.
                        outcome::writeMatchRecord(
                            G::firebaseLinkBeta, stamp, body, [back](const std::string&) { back(); },
                            [back](const std::string& e) {
                                // The RetryingWrite finished with the replay, so nothing repeats
                                // this write; the failure is logged and the player still gets
                                // back.
                                engine::log::warnf("loss record not written: {}", e);
                                back();
                            });
                    },
                    [back](const std::string& e) {
                        engine::log::infof("the loss waits for the referee: {}", e);
                        back();
                    });
            });
    };
    // A copy, because a retry may send it long after finishedSTATIC has changed.
    const records::Json replayBody = *replay;
    record->begin(
        [base, player, claim, replayBody](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
            outcome::sendReplay(base, player, claim, replayBody, stored, failed);
        });
}

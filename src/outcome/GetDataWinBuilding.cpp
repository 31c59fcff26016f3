#include "outcome/GetDataWinBuilding.hpp"

#include "battle/BattleRecorder.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "cards/RoyalCollectingController.hpp"
#include "cloud/keys.hpp"
#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"

namespace {

using G = GlobalVariablesState;
constexpr const char* kTakenFirst = "Someone else took this building first";

// The building and the players of one transfer, fixed when the control is pressed, and the match
// record that goes with it (keyed by the moment of the press, whenever the write gets through).
struct Transfer {
    std::string base;      // ends with "/"
    std::string attacker;  // the new owner
    std::string fought;    // the owner whose defence the battle met ("" when nobody owned it)
    std::string id, name, type;
    std::string matchKey;  // "" when no match record goes with the transfer
    records::Json match;
    std::string claimId;  // "" for a battle opened without a claim
    std::string attackerName;  // the name the new owner chose, for the index's ownerName
};

// Why the transfer cannot be written at all (a key the cloud tree cannot hold); empty when it can.
std::string problemOf(const Transfer& t) {
    if (auto p = cloud::keyProblem(t.attacker); !p.empty()) return "the player's key: " + p;
    if (auto p = cloud::keyProblem(t.id); !p.empty()) return "the building ID: " + p;
    return {};
}

// The multi-path update of a transfer away from former ("" when nobody owns the building yet), with
// the device's own verdict on the claim.
records::Json transferUpdate(const Transfer& t, const std::string& former) {
    records::Json update = records::Json::object();
    update[t.attacker + "/ownedProperties/" + t.id] =
        records::toJson(OwnedBuilding{t.id, t.name, t.type, false});
    update["allOwnedProperties/ " + t.id] = records::toJson(InfoBuilding{t.attacker, t.name, t.id, t.type, t.attackerName});
    if (!t.claimId.empty())
        update[outcome::verdictPath(t.attacker, t.claimId)] = {
            {"result", "won"},
            {"reason", ""},
            {"hats", RoyalCollectingController::kHatsPerCapture},
            {"coins", RoyalCollectingController::kCoinsPerCapture},
            {"matchKey", t.matchKey},
            {"judgedAt", {{".sv", "timestamp"}}},
            {"by", "client"}};
    if (!former.empty() && former != t.attacker) {
        if (cloud::keyProblem(former).empty())
            update[former + "/ownedProperties/" + t.id] = nullptr;
        else
            engine::log::warnf("transfer: the stored owner of {} is not a player key; nothing to delete",
                               t.id);
    }
    return update;
}

// One attempt: read who owns the building now, then write the whole transfer in one update, then the
// match record under the first free key of its second. The building passes from the owner the battle
// was fought against: when the index names another owner by now (someone took it meanwhile), the
// transfer is refused rather than taken from a player never fought. Only an owner the index names
// loses a node.
void sendTransfer(const Transfer& t, RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
    if (std::string problem = problemOf(t); !problem.empty()) return failed(problem);
    http::get(
        t.base + "allOwnedProperties/ " + t.id + ".json",
        [t, stored, failed](const http::Response& r) {
            records::Json owner = records::parse(r.body);
            std::string former;
            if (!owner.is_null()) {
                std::optional<InfoBuilding> entry = records::fromJson<InfoBuilding>(owner);
                if (!entry) return failed("the building's owner record cannot be read");
                former = entry->ownerProperty;
            }
            // The attacker already: an earlier attempt was stored and is written again unchanged.
            if (!former.empty() && former != t.fought && former != t.attacker) return failed(kTakenFirst);
            http::patch(
                t.base + ".json", records::dump(transferUpdate(t, former)),
                [t, stored](const http::Response&) {
                    if (t.matchKey.empty()) return stored();
                    // The building is the attacker's whatever becomes of the record.
                    outcome::writeMatchRecord(
                        t.base, t.matchKey, t.match, [](const std::string&) {},
                        [](const std::string& e) { engine::log::warnf("match record not written: {}", e); });
                    stored();
                },
                [failed](const std::string& e) { failed(e); });
        },
        [failed](const std::string& e) { failed(e); });
}

std::string textOr(const engine::Handle<engine::Text>& label, const std::string& otherwise) {
    return label ? label->text : otherwise;
}

}  // namespace

std::string GetDataWinBuilding::matchKey(std::time_t when) {
    return records::matchKey(when);
}

void GetDataWinBuilding::GetData() {
    if (recorded_) return;
    recorded_ = true;
    PostToFirebaseNewMatch();
    PostToFirebaseNewBuilding();
    if (dataPanel) dataPanel->setActive(false);
}

void GetDataWinBuilding::PostToFirebaseNewMatch() {
    // Kept until the device judges the win itself; a referee writes its own record.
    matchKey_ = matchKey();
    InfoMatch match{G::buildingName,
                    G::buildingType,
                    G::userName,
                    G::ownerProperty,
                    "Winst",
                    UIScript::timeInSecondsSTATIC,
                    SpawningDefence::coltCountSTATIC,
                    SpawningDefence::buffBillCountSTATIC,
                    SpawningDefence::marlonCountSTATIC};
    match_ = records::toJson(match, InfoMatch::Form::Win);
}

// The writes and the wait run beside this component, unless it sits in dataPanel, which is hidden
// meanwhile: then on an object of their own.
void GetDataWinBuilding::holders() {
    bool hidden = dataPanel && gameObject().isChildOf(*dataPanel);
    engine::GameObject* holder = nullptr;
    auto place = [&]() -> engine::GameObject& {
        if (!holder) holder = hidden ? &engine::createObject("BuildingTransfer") : &gameObject();
        return *holder;
    };
    if (!transfer) transfer = engine::Handle<RetryingWrite>(&place().addComponent<RetryingWrite>());
    if (!wait_) wait_ = engine::Handle<CloudWait>(&transfer->gameObject().addComponent<CloudWait>());
    if (!message_)
        message_ = engine::Handle<OutcomeMessage>(&transfer->gameObject().addComponent<OutcomeMessage>());
    wait_->waitSeconds = verdictSeconds;
}

void GetDataWinBuilding::PostToFirebaseNewBuilding() {
    startup::showLoadingScreen();
    holders();
    engine::Handle<GetDataWinBuilding> self(this);
    transfer->onBack = [self] {
        if (self && self->backWithoutBuilding) self->backWithoutBuilding->popupvoid();
    };
    claimId_ = BattleRecorder::claimIdSTATIC;
    const auto& replay = BattleRecorder::finishedSTATIC;
    if (claimId_.empty() || !replay) {
        engine::log::warn("win: the battle has no claim or no replay; the device judges it");
        return judgeHere();
    }
    message_->say(OutcomeMessage::kWaitText);
    transfer->what = "Sending the battle";
    records::Json body = *replay;
    transfer->onStored = [self] {
        if (!self) return;
        outcome::waitForVerdict(
            *self->wait_, G::firebaseLinkToBeUsed, G::userName, self->claimId_,
            [self](const outcome::Verdict& v) {
                if (self) self->judged(v);
            },
            [self] {
                if (self) self->judgeHere();
            });
    };
    transfer->begin([base = G::firebaseLinkToBeUsed, player = G::userName, claim = claimId_, body](
                        RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
        outcome::sendReplay(base, player, claim, body, stored, failed);
    });
}

void GetDataWinBuilding::judged(const outcome::Verdict& v) {
    if (!v.won()) return notTaken(v.reason.empty() ? kNotAccepted : v.reason, v.result);
    outcome_ = "won";
    if (v.totalHats && v.totalCoins) {
        // The cloud has added the reward to the stored figures: the hub's reward flies up to these.
        engine::Settings& s = engine::Settings::current();
        s.setInt(RoyalCollectingController::kGrantedHats, *v.totalHats);
        s.setInt(RoyalCollectingController::kGrantedCoins, *v.totalCoins);
        s.save();
    }
    if (taken) taken->popupvoid();
    if (backToMenu) backToMenu->popupvoid();
}

void GetDataWinBuilding::notTaken(const std::string& why, const std::string& outcome) {
    outcome_ = outcome;
    engine::log::infof("win not taken: {}", why);
    message_->say(why);
    engine::Handle<GetDataWinBuilding> self(this);
    message_->offerBack(kBackCaption, [self] {
        if (self && self->backWithoutBuilding) self->backWithoutBuilding->popupvoid();
    });
}

// No verdict: the device writes the transfer itself where the cloud lets it.
void GetDataWinBuilding::judgeHere() {
    // The replay's write when the replay went first, else the transfer's own.
    if (!transfer->started()) {
        own_ = transfer;
    } else if (!own_) {
        own_ = engine::Handle<RetryingWrite>(&transfer->gameObject().addComponent<RetryingWrite>());
        own_->errorText = transfer->errorText;
        own_->backButton = transfer->backButton;
    }
    own_->what = "Taking over the building";
    Transfer t{G::firebaseLinkToBeUsed,
               G::userName,
               G::ownerProperty == G::kNoOwner ? std::string() : G::ownerProperty,
               textOr(buildingID, G::buildingIDattack),
               textOr(buildingName, G::buildingName),
               textOr(buildingType, G::buildingType),
               matchKey_,
               match_,
               claimId_,
               GoogleLoginFigures::displayName};
    engine::Handle<GetDataWinBuilding> self(this);
    own_->onStored = [self] {
        if (!self) return;
        self->outcome_ = "won";
        if (self->message_) self->message_->say("");
        if (self->taken) self->taken->popupvoid();
        if (self->backToMenu) self->backToMenu->popupvoid();
    };
    if (own_ != transfer) own_->onBack = transfer->onBack;
    own_->begin([t, self](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
        sendTransfer(t, std::move(stored), [self, failed](const std::string& e) {
            bool takenFirst = e == kTakenFirst;
            if ((!outcome::isRefusal(e) && !takenFirst) || !self || !self->own_) return failed(e);
            // Taken by someone else meanwhile, or kept by the cloud's rules for its referee: no more
            // attempts.
            self->own_->onBack = {};
            self->own_->goBack();
            if (self->own_->errorText) self->own_->errorText->gameObject().setActive(false);
            if (takenFirst)
                self->notTaken(kTakenFirst, "refused");
            else
                self->notTaken(kWaitsForReferee, "waits");
        });
    });
}

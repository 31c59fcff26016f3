#include "outcome/GetDataWinBuilding.hpp"

#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "cloud/keys.hpp"
#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

using G = GlobalVariablesState;

// The building and the players of one transfer, fixed when the control is pressed, and the match
// record that goes with it (keyed by the moment of the press, whenever the write gets through).
struct Transfer {
    std::string base;      // ends with "/"
    std::string attacker;  // the new owner
    std::string fought;    // the owner whose defence the battle met ("" when nobody owned it)
    std::string id, name, type;
    std::string matchKey;  // "" when no match record goes with the transfer
    records::Json match;
};

// Why the transfer cannot be written at all (a key the cloud tree cannot hold); empty when it can.
std::string problemOf(const Transfer& t) {
    if (auto p = cloud::keyProblem(t.attacker); !p.empty()) return "the player's key: " + p;
    if (auto p = cloud::keyProblem(t.id); !p.empty()) return "the building ID: " + p;
    return {};
}

// The multi-path update of a transfer away from former ("" when nobody owns the building yet).
records::Json transferUpdate(const Transfer& t, const std::string& former) {
    records::Json update = records::Json::object();
    update[t.attacker + "/ownedProperties/" + t.id] =
        records::toJson(OwnedBuilding{t.id, t.name, t.type, false});
    update["allOwnedProperties/ " + t.id] = records::toJson(InfoBuilding{t.attacker, t.name, t.id, t.type});
    if (!t.matchKey.empty()) update["allPlayedMatches/" + t.matchKey] = t.match;
    if (!former.empty() && former != t.attacker) {
        if (cloud::keyProblem(former).empty())
            update[former + "/ownedProperties/" + t.id] = nullptr;
        else
            engine::log::warnf("transfer: the stored owner of {} is not a player key; nothing to delete",
                               t.id);
    }
    return update;
}

// One attempt: read who owns the building now, then write the whole transfer in one update. The
// building passes from the owner the battle was fought against: when the index names another owner by
// now (someone took it meanwhile), the transfer is refused rather than taken from a player never
// fought. Only an owner the index names loses a node.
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
            if (!former.empty() && former != t.fought && former != t.attacker)
                return failed("Someone else took this building first");
            http::patch(
                t.base + ".json", records::dump(transferUpdate(t, former)),
                [stored](const http::Response&) { stored(); }, [failed](const std::string& e) { failed(e); });
        },
        [failed](const std::string& e) { failed(e); });
}

std::string textOr(const engine::Handle<engine::Text>& label, const std::string& otherwise) {
    return label ? label->text : otherwise;
}

}  // namespace

std::string GetDataWinBuilding::matchKey(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void GetDataWinBuilding::GetData() {
    if (recorded_) return;
    recorded_ = true;
    PostToFirebaseNewMatch();
    PostToFirebaseNewBuilding();
    if (dataPanel) dataPanel->setActive(false);
}

void GetDataWinBuilding::PostToFirebaseNewMatch() {
    // Kept until the transfer is sent, and written in the same update: the win is stored with its
    // building, tried again with it, or not at all when the player goes back without it.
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

void GetDataWinBuilding::PostToFirebaseNewBuilding() {
    startup::showLoadingScreen();
    Transfer t{G::firebaseLinkToBeUsed,
               G::userName,
               G::ownerProperty == G::kNoOwner ? std::string() : G::ownerProperty,
               textOr(buildingID, G::buildingIDattack),
               textOr(buildingName, G::buildingName),
               textOr(buildingType, G::buildingType),
               matchKey_,
               match_};
    // Beside this component, unless it sits in dataPanel, which is hidden meanwhile: then on an object
    // of its own.
    if (!transfer) {
        bool hidden = dataPanel && gameObject().isChildOf(*dataPanel);
        engine::GameObject& holder = hidden ? engine::createObject("BuildingTransfer") : gameObject();
        transfer = engine::Handle<RetryingWrite>(&holder.addComponent<RetryingWrite>());
    }
    transfer->what = "Taking over the building";
    engine::Handle<GetDataWinBuilding> self(this);
    transfer->onStored = [self] {
        if (!self) return;
        if (self->taken) self->taken->popupvoid();
        if (self->backToMenu) self->backToMenu->popupvoid();
    };
    transfer->onBack = [self] {
        if (self && self->backWithoutBuilding) self->backWithoutBuilding->popupvoid();
    };
    transfer->begin([t](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
        sendTransfer(t, std::move(stored), std::move(failed));
    });
}

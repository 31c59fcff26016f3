#include "startup/ToAanval30.hpp"

#include "battle/BattleRecorder.hpp"
#include "cloud/keys.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/failure_words.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {
std::string textOf(const engine::Handle<engine::Text>& label) {
    return label ? label->text : std::string();
}
}  // namespace

void ToAanval30::popupvoid() {
    using G = GlobalVariablesState;
    if (claim_ && claim_->waiting()) return;  // a double tap: the claim already on its way opens it
    engine::GameObject* screen = startup::showLoadingScreen();
    loadingScreen = engine::Handle<engine::GameObject>(engine::findWithTag("loadingScreen"));
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));

    bool wasInAttack = G::InAttack;
    G::buildingIDattack = textOf(buildingID);
    G::ownerProperty = textOf(ownerProperty);
    G::buildingName = textOf(buildingName);
    G::buildingType = textOf(buildingType);
    G::InAttack = true;

    // Refused (by the purse or by the cloud): take the loading screen away again and say why, so the
    // hub stays usable. The map hides while InAttack is set, so it goes back to what it was.
    engine::Handle<engine::GameObject> shown(screen);
    auto refuse = [shown, wasInAttack](const std::string& why, MessageKind kind = MessageKind::Error) {
        if (shown) shown->setActive(false);
        G::InAttack = wasInAttack;
        MessagePopup::tell(why, kind);
    };
    if (G::coinsUser < costAttack) return refuse("Not enough coins", MessageKind::Warning);
    G::coinsUser -= costAttack;

    int cost = costAttack;
    BattleRecorder::claimIdSTATIC.clear();
    BattleRecorder::openedSTATIC = 0;
    if (std::string p = cloud::keyProblem(G::userName); !p.empty()) {
        G::coinsUser += cost;
        engine::log::errorf("the battle cannot open with the player's key: {}", p);
        return refuse("The battle could not open: this device's account cannot be used. Start the game again.");
    }
    // The battle opens with its claim. The claim and the load that follows run on an object of their
    // own: the list row holding this control may be rebuilt meanwhile.
    auto& claim = engine::createObject("BattleClaim").addComponent<CloudClaim>();
    claim_ = engine::Handle<CloudClaim>(&claim);
    engine::Handle<CloudClaim> self = claim_;
    std::string claimId = startup::newClaimId();
    claim.open(
        G::firebaseLinkToBeUsed + "claims/" + G::userName + "/" + claimId + ".json",
        claimOf(G::buildingIDattack, G::buildingName, G::buildingType),
        [self, claimId](std::int64_t opened) {
            engine::log::infof("battle claim {} opened at {}", claimId, opened);
            BattleRecorder::claimIdSTATIC = claimId;
            BattleRecorder::openedSTATIC = opened;
            if (self) self->startRoutine(startup::loadSceneWithBar("Aanval30", startup::findProgressBar()));
        },
        [refuse, cost, self](const std::string& error) {
            G::coinsUser += cost;  // nothing was fought: the attack is not paid
            refuse(refusalText(error));
            if (self) engine::destroy(&self->gameObject());
        });
}

records::Json ToAanval30::claimOf(const std::string& buildingID, const std::string& buildingName,
                                  const std::string& buildingType) {
    return {{"building", buildingID},
            {"buildingName", buildingName},
            {"buildingType", buildingType},
            {"opened", {{".sv", "timestamp"}}}};
}

std::string ToAanval30::refusalText(const std::string& error) {
    return http::failureMessage("The battle could not open", error, "Try again in a moment.");
}

void GoCafeSpelAanval::popupvoid() {
    using G = GlobalVariablesState;
    startup::showLoadingScreen();
    loadingScreen = engine::Handle<engine::GameObject>(engine::findWithTag("loadingScreen"));
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    G::buildingIDattack = textOf(buildingID);
    G::buildingIDdefence = textOf(buildingID);
    // The building is the player's own, so the owner is the player's key and no label is read for
    // it.
    G::ownerProperty = G::userName;
    G::buildingName = textOf(buildingName);
    G::buildingType = textOf(buildingType);
    G::InDefence = true;
    startRoutine(startup::loadSceneWithBar("DefenceSceneNew", startup::findProgressBar()));
}

void GoSpelVerdediging::popupvoid() {
    engine::scenes().loadAsync("Verdediging", engine::LoadMode::Additive);
    if (scene) scene->setActive(false);
}

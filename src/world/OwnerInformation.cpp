#include "world/OwnerInformation.hpp"

#include "cloud/record_requests.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingOwner.hpp"

bool OwnerInformation::unowned(const std::string& owner) {
    return owner.empty() || owner == kUnowned || owner == world::kNoOwner;
}

void OwnerInformation::RetrieveFromFirebase() {
    using G = GlobalVariablesState;
    if (unowned(G::ownerProperty)) return;
    records::getRecord<UserFireBaseGet>(
        G::firebaseLinkBeta + G::ownerProperty + "/playerData.json",
        [self = engine::Handle<OwnerInformation>(this)](std::optional<UserFireBaseGet> record) {
            if (self && record) self->userFireBaseGet = *record;
        });
}

void OwnerInformation::update() {
    // The label is one frame behind the record, as the hats are taken after it is filled.
    if (numberOfHatsTEXT) numberOfHatsTEXT->text = std::to_string(numberOfHats);
    numberOfHats = userFireBaseGet.numberOfHats;
    familyName = userFireBaseGet.familyName;
    if (unowned(GlobalVariablesState::ownerProperty)) {
        if (rankingText) rankingText->setActive(false);
        if (rankingIcon) rankingIcon->setActive(false);
        if (nameText) nameText->text = "No owner";
    }
}

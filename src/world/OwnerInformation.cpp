/*
 * Shows the record of a building's owner: start sends one request, its answer fills
 * userFireBaseGet, and update copies from there every frame.
 */
#include "world/OwnerInformation.hpp"

#include "cloud/record_requests.hpp"
#include "state/GlobalVariablesState.hpp"

void OwnerInformation::RetrieveFromFirebase() {
    using G = GlobalVariablesState;
    records::getRecord<UserFireBaseGet>(
        G::firebaseLinkBeta + G::ownerProperty + "/playerData.json",
        [self = engine::Handle<OwnerInformation>(this)](std::optional<UserFireBaseGet> record) {
            // The answer can come after this component is gone, so the handle is tested before
            // use; without a record the current one stays.
            if (self && record) self->userFireBaseGet = *record;
        });
}

void OwnerInformation::update() {
    // The label is one frame behind the record, as the hats are taken after it is filled.
    if (numberOfHatsTEXT) numberOfHatsTEXT->text = std::to_string(numberOfHats);
    numberOfHats = userFireBaseGet.numberOfHats;
    familyName = userFireBaseGet.familyName;
    if (GlobalVariablesState::ownerProperty == kUnowned) {
        if (rankingText) rankingText->setActive(false);
        if (rankingIcon) rankingIcon->setActive(false);
        if (nameText) nameText->text = "No owner";
    }
}

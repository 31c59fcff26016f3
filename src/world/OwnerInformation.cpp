/*
 * Asks once for the owner's record and writes what is known to the labels every frame; the answer
 * comes later through a callback, which sets read_ to tell update() that ownerName_ holds the
 * record's name.
 */
#include "world/OwnerInformation.hpp"

#include "cloud/record_json.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingOwner.hpp"

bool OwnerInformation::unowned(const std::string& owner) {
    return owner.empty() || owner == kUnowned || owner == world::kNoOwner;
}

void OwnerInformation::RetrieveFromFirebase() {
    using G = GlobalVariablesState;
    if (unowned(G::ownerProperty)) return;
    http::get(G::firebaseLinkBeta + G::ownerProperty + "/playerData.json",
              [self = engine::Handle<OwnerInformation>(this)](const http::Response& r) {
                  std::optional<UserFireBaseGet> record = records::decode<UserFireBaseGet>(r.body);
                  // The panel may be gone when the answer comes, so the handle is tested before
                  // use. A body that does not decode leaves the fresh record in place and read_
                  // false.
                  if (!self || !record) return;
                  self->userFireBaseGet = *record;
                  // A record without a name would keep the player's own in a fresh UserFireBaseGet.
                  std::optional<PlayerData> named = records::decode<PlayerData>(r.body);
                  self->ownerName_ = named ? named->displayName : std::string();
                  self->read_ = true;
              });
}

void OwnerInformation::update() {
    // The label is one frame behind the record, as the hats are taken after it is filled.
    if (numberOfHatsTEXT) numberOfHatsTEXT->text = std::to_string(numberOfHats);
    numberOfHats = userFireBaseGet.numberOfHats;
    familyName = userFireBaseGet.familyName;
    const std::string& owner = GlobalVariablesState::ownerProperty;
    // The ranking objects are only hidden here; no branch shows them again.
    if (unowned(owner)) {
        if (rankingText) rankingText->setActive(false);
        if (rankingIcon) rankingIcon->setActive(false);
        if (nameText) nameText->text = "No owner";
    } else if (nameText) {
        // Before the answer an empty name is passed, just as for a record without one, which
        // leaves the key to make a name from.
        nameText->text = world::shownPlayerName(owner, read_ ? ownerName_ : std::string());
    }
}

#include "world/LastTarget.hpp"

#include "platform/engine/settings.hpp"
#include "state/GlobalVariablesState.hpp"

using G = GlobalVariablesState;

// A new start knows no chosen building yet: the kept one stands in until the player chooses another.
// Every attack and edit sets these fields before it uses them, so the kept ones never reach a battle.
void LastTarget::awake() {
    if (!G::buildingIDattack.empty()) return;
    engine::Settings& s = engine::Settings::current();
    G::buildingIDattack = s.getString(kID);
    if (G::buildingIDattack.empty()) return;
    G::buildingName = s.getString(kName);
    G::buildingType = s.getString(kType);
    G::ownerProperty = s.getString(kOwner);
}

void LastTarget::update() {
    bool known = !G::buildingIDattack.empty();
    if (control && control->activeSelf() != known) control->setActive(known);
    if (!known) return;
    // The store is read only when the chosen building differs from the one last kept.
    if (kept_[0] == G::buildingIDattack && kept_[1] == G::buildingName && kept_[2] == G::buildingType &&
        kept_[3] == G::ownerProperty)
        return;
    kept_ = {G::buildingIDattack, G::buildingName, G::buildingType, G::ownerProperty};
    engine::Settings& s = engine::Settings::current();
    if (s.getString(kID) == G::buildingIDattack && s.getString(kName) == G::buildingName &&
        s.getString(kType) == G::buildingType && s.getString(kOwner) == G::ownerProperty)
        return;
    s.setString(kID, G::buildingIDattack);
    s.setString(kName, G::buildingName);
    s.setString(kType, G::buildingType);
    s.setString(kOwner, G::ownerProperty);
    s.save();
}

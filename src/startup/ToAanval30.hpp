#pragma once
// Attack entry: the attack control beside a building's labels. Copies the building into the shared
// state, pays the attack, opens the battle's claim with the cloud (CloudClaim) and, once the cloud has
// opened it, loads the battle. A claim refused or unanswered loads nothing: the loading screen goes,
// the attack is paid back and the message popup says why.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/CloudClaim.hpp"

class ToAanval30 : public engine::Component {
public:
    engine::Handle<engine::Text> buildingID, ownerProperty, buildingName,
        buildingType;                                  // the building's labels
    int costAttack = 0;                                // coins an attack costs
    engine::Handle<engine::GameObject> loadingScreen;  // found by tag when the control is used
    engine::Handle<engine::GameObject> progressBar;

    void popupvoid();

    // "claims/<player>/<claim id>": the building attacked, opened at the cloud's time.
    static records::Json claimOf(const std::string& buildingID, const std::string& buildingName,
                                 const std::string& buildingType);
    static std::string refusalText(const std::string& error);  // what the player reads then

private:
    engine::Handle<CloudClaim> claim_;  // the claim on its way, if any
};

// Defence-editor entry: the defence control beside an owned building's labels.
class GoCafeSpelAanval : public engine::Component {
public:
    engine::Handle<engine::GameObject> scene;  // not used
    engine::Handle<engine::Text> buildingID, buildingName, buildingType;
    engine::Handle<engine::GameObject> loadingScreen;
    engine::Handle<engine::GameObject> progressBar;

    void popupvoid();
};

// Opens the older defence scene on top of the hub and hides `scene`.
class GoSpelVerdediging : public engine::Component {
public:
    engine::Handle<engine::GameObject> scene;

    void popupvoid();
};

#pragma once
// Attack entry: the attack control beside a building's labels. Copies the building into the shared
// state, pays the attack and opens the battle.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class ToAanval30 : public engine::Component {
public:
    engine::Handle<engine::Text> buildingID, ownerProperty, buildingName,
        buildingType;                                  // the building's labels
    int costAttack = 0;                                // coins an attack costs
    engine::Handle<engine::GameObject> loadingScreen;  // found by tag when the control is used
    engine::Handle<engine::GameObject> progressBar;

    void popupvoid();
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

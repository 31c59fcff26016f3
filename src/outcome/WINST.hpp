#pragma once
// Retags the attacked building's map object after a battle, so the map and the lists see the outcome:
// WINST (a win) gives it "spuitgebouwtje", VERLIES (a loss) "Wachten", which starts its cool-down.
// The map is hidden during a battle, so the object is looked for among hidden objects too, by the
// name that is the battle's building ID; it is retagged only while it is a plain map building
// ("Building", "InContentPanel" or "Challenges").

#include <string>
#include <string_view>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class WINST : public engine::Component {
public:
    engine::Handle<engine::Text> text;  // holds the attacked building's ID
    std::string winstpropertyID;        // the ID read from it

    void popupvoid();
};

// The first object of the loaded scenes tagged tag, shown or hidden, in scene and hierarchy order.
engine::GameObject* findTaggedAnywhere(std::string_view tag);

// Gives newTag to every object of the loaded scenes, shown or hidden, named id and tagged "Building",
// "InContentPanel" or "Challenges". Returns how many were retagged.
int retagBattleBuilding(std::string_view id, std::string_view newTag);

#pragma once
// Hides the map and both player objects while a battle or the defence editor is open, and shows them
// again in the first frame in which neither is. It must sit outside what it hides.

#include "platform/engine/engine.hpp"

class VisibilityMapbox : public engine::Component {
public:
    engine::Handle<engine::GameObject> mapbox, player1, player2;

    void update() override;
};

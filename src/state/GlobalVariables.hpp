#pragma once
// GlobalVariables as a component of a scene: shows the player's display name and keeps coinsUser
// equal to the player's coins (so an attack's deduction lasts until its next frame).

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GlobalVariablesState.hpp"

class GlobalVariables : public engine::Component, public GlobalVariablesState {
public:
    engine::Handle<engine::Text> userNameText;  // [opt] shows GoogleLogin's displayName

    void update() override;
};

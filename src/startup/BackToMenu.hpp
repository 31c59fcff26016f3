#pragma once
// Returns from the battle to the hub: the result panel's control after a win (BackToMenu) or a loss
// (BackToMenuAfterLoss). The hub, once loaded, unloads the battle.

#include "platform/engine/engine.hpp"

class BackToMenu : public engine::Component {
public:
    engine::Handle<engine::GameObject> progressBar;  // found by tag when the control is used

    void popupvoid();
};

class BackToMenuAfterLoss : public engine::Component {
public:
    engine::Handle<engine::GameObject> progressBar;

    void popupvoid();
};

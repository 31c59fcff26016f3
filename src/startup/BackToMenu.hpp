#pragma once
// Returns from the battle to the hub: the result panel's control after a win (BackToMenu) or a loss
// (BackToMenuAfterLoss). The hub, once loaded, unloads the battle.
//
// The return clears InAttack at once, which would let the map's visibility switch show the street
// map over the battle while the hub loads. So the return holds that switch off until the battle
// scene goes (this component goes with it); the map then shows in the next frame, over the hub.

#include "platform/engine/engine.hpp"
#include "world/VisibilityMapbox.hpp"

class BackToMenu : public engine::Component {
public:
    engine::Handle<engine::GameObject> progressBar;  // found by tag when the control is used

    void popupvoid();
    void onDestroy() override;

private:
    engine::Handle<VisibilityMapbox> heldMap_;  // the map's switch, held off while the battle shows
};

class BackToMenuAfterLoss : public engine::Component {
public:
    engine::Handle<engine::GameObject> progressBar;

    void popupvoid();
    void onDestroy() override;

private:
    engine::Handle<VisibilityMapbox> heldMap_;
};
